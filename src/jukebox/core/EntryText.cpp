/*
 * Builds the text of a track list entry, such as "2:05 Title", takes it apart again, and formats
 * the times and counts shown elsewhere. entryText joins length and title with one space, and
 * entryTitle and entryLength split at the first space, so the length part must never contain one.
 * Titles are cut by character through the UTF-8 helpers, so a well-formed character is not split.
 * Negative times count as zero.
 */
#include "jukebox/core/EntryText.h"

#include <algorithm>

namespace jukebox {

namespace {

    std::string twoDigits(std::int64_t value)
    {
        std::string text = std::to_string(value);
        return value < 10 ? "0" + text : text;
    }

    bool isDigit(char c)
    {
        return c >= '0' && c <= '9';
    }

    bool isContinuation(unsigned char c)
    {
        return (c & 0xC0) == 0x80;
    }

    // Length of the well-formed UTF-8 sequence at the start of text (no overlong forms, no surrogates,
    // nothing above U+10FFFF), or 0 when the first byte does not start one.
    std::size_t utf8SequenceLength(std::string_view text)
    {
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
        const unsigned char lead = byte(0);
        if (lead < 0x80)
            return 1;
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
        // C0 and C1 are left out because as lead bytes they could only start overlong forms.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            // The second byte decides the edge cases: E0 80 would be overlong and ED A0 would
            // start a surrogate, so both give 0.
            if (lead == 0xE0)
                low = 0xA0;
            if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            if (lead == 0xF4)
                high = 0x8F;
        } else {
            return 0;
        }
        // The size is tested first, so a sequence cut off at the end of the text is never read
        // past its last byte.
        if (text.size() < length || byte(1) < low || byte(1) > high)
            return 0;
        for (std::size_t i = 2; i < length; ++i)
            if (!isContinuation(byte(i)))
                return 0;
        return length;
    }

} // namespace

std::string cutToCharacters(std::string_view text, std::size_t maxCharacters)
{
    std::size_t end = 0;
    for (std::size_t characters = 0; characters < maxCharacters && end < text.size(); ++characters) {
        const std::size_t length = utf8SequenceLength(text.substr(end));
        // A malformed byte counts as one character and is kept, so the loop moves on whatever the
        // bytes are.
        end += length == 0 ? 1 : length;
    }
    return std::string(text.substr(0, end));
}

std::string entryText(std::int32_t lengthMs, std::string_view title)
{
    const std::int32_t length = std::max<std::int32_t>(lengthMs, 0);
    std::string text = std::to_string(length / 60000);
    text += ':';
    // 125000 ms gives 2 minutes and 125 % 60 = 5 seconds, so "2:05"; minutes run on past the hour,
    // as in "62:05".
    text += twoDigits(length / 1000 % 60);
    text += ' ';
    text += title;
    return text;
}

std::string entryTitle(std::string_view entry)
{
    const auto space = entry.find(' ');
    if (space == std::string_view::npos)
        return {};
    return cutToCharacters(entry.substr(space + 1), kMaxTitleCharacters);
}

std::string entryLength(std::string_view entry)
{
    // Without a space, find returns npos and the whole entry is returned, whereas entryTitle
    // returns an empty text.
    return std::string(entry.substr(0, entry.find(' ')));
}

bool isMeasuredEntry(std::string_view entry)
{
    std::size_t i = 0;
    while (i < entry.size() && isDigit(entry[i]))
        ++i;
    // The size test guards the indexing after it: i minute digits need four more characters, the
    // colon, two digits and the space. "2:05 " passes even with an empty title.
    return i > 0 && entry.size() >= i + 4 && entry[i] == ':' && isDigit(entry[i + 1]) && isDigit(entry[i + 2])
        && entry[i + 3] == ' ';
}

std::string totalTimeText(std::int64_t sumMs)
{
    const std::int64_t s = std::max<std::int64_t>(sumMs, 0) / 1000;
    // 3725000 ms is 3725 s: 1 hour, 125 / 60 = 2 minutes and 5 seconds, so "1:02:05".
    return std::to_string(s / 3600) + ":" + twoDigits(s % 3600 / 60) + ":" + twoDigits(s % 60);
}

std::string runningMinutesText(std::int32_t positionMs)
{
    return std::to_string(std::max(positionMs, 0) / 60000);
}

std::string runningSecondsText(std::int32_t positionMs)
{
    return twoDigits(std::max(positionMs, 0) / 1000 % 60);
}

std::string trackCountText(int count)
{
    return std::to_string(count);
}

} // namespace jukebox
