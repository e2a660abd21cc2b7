/*
 * Builds and takes apart the "m:ss title" texts of the lists and formats times for labels. An
 * entry is split at its first space, which works because the length part holds none. Times are
 * clamped at zero and cut down, not rounded, and no state is kept between calls.
 */
#include "core/EntryText.h"

#include "core/DisplayText.h"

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

} // namespace

std::string cutToCharacters(std::string_view text, std::size_t maxCharacters)
{
    std::size_t end = 0;
    for (std::size_t characters = 0; characters < maxCharacters && end < text.size(); ++characters) {
        const std::size_t length = utf8SequenceLength(text.substr(end));
        // A length of 0 must still step one byte, or the loop would count the same spot until
        // maxCharacters ran out.
        end += length == 0 ? 1 : length;
    }
    return std::string(text.substr(0, end));
}

std::size_t shownItemBytes(std::string_view item)
{
    // The search cannot fail on a measured entry: "2:05 Song" gives 5, the title's first byte.
    const std::size_t title = isMeasuredEntry(item) ? item.find(' ') + 1 : 0;
    return title + cutToCharacters(item.substr(title), kMaxTitleCharacters).size();
}

std::string entryText(std::int64_t lengthMs, std::string_view title)
{
    const std::int64_t length = std::max<std::int64_t>(lengthMs, 0);
    std::string text = std::to_string(length / 60000);
    text += ':';
    // 125999 ms gives 2 and 5, so "2:05 ".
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
    return std::string(entry.substr(0, entry.find(' ')));
}

bool isMeasuredEntry(std::string_view entry)
{
    std::size_t i = 0;
    while (i < entry.size() && isDigit(entry[i]))
        ++i;
    // The size test must come before the reads up to i + 3.
    return i > 0 && entry.size() >= i + 4 && entry[i] == ':' && isDigit(entry[i + 1]) && isDigit(entry[i + 2])
        && entry[i + 3] == ' ';
}

std::string totalTimeText(std::int64_t sumMs)
{
    const std::int64_t s = std::max<std::int64_t>(sumMs, 0) / 1000;
    // Fractions are dropped only after summing: two 1500 ms tracks show 0:01 each but total
    // 0:00:03.
    return std::to_string(s / 3600) + ":" + twoDigits(s % 3600 / 60) + ":" + twoDigits(s % 60);
}

std::string runningMinutesText(std::int64_t positionMs)
{
    return std::to_string(std::max<std::int64_t>(positionMs, 0) / 60000);
}

std::string runningSecondsText(std::int64_t positionMs)
{
    return twoDigits(std::max<std::int64_t>(positionMs, 0) / 1000 % 60);
}

std::string trackCountText(int count)
{
    return std::to_string(count);
}

} // namespace jukebox
