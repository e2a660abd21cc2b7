/*
 * Turns bytes into UTF-16 by one rule: a single malformed sequence makes the whole text Latin-1.
 * utf8SequenceLength is the gate; codePoint does no checks of its own and may only be given a
 * sequence that passed it, and appendUtf16 then stores the result.
 */
#include "core/DisplayText.h"

namespace jukebox {

namespace {

    bool isContinuation(unsigned char c)
    {
        return (c & 0xC0) == 0x80;
    }

    bool wellFormed(std::string_view bytes)
    {
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t length = utf8SequenceLength(bytes.substr(at));
            if (length == 0)
                return false;
            at += length;
        }
        return true;
    }

    std::u16string latin1(std::string_view bytes)
    {
        // The cast to unsigned char keeps byte E9 as U+00E9; where char is signed, it would
        // otherwise widen to FFE9.
        std::u16string text;
        text.reserve(bytes.size());
        for (const char byte : bytes)
            text.push_back(static_cast<unsigned char>(byte));
        return text;
    }

    // The code point of a sequence utf8SequenceLength accepted.
    char32_t codePoint(std::string_view sequence)
    {
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(sequence[i]); };
        // The lead byte's length bits are masked off and each later byte adds six bits: E2 82 AC
        // gives 2000 + 80 + 2C = U+20AC.
        switch (sequence.size()) {
        case 1:
            return byte(0);
        case 2:
            return (char32_t(byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
        case 3:
            return (char32_t(byte(0) & 0x0F) << 12) | (char32_t(byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
        default:
            return (char32_t(byte(0) & 0x07) << 18) | (char32_t(byte(1) & 0x3F) << 12)
                | (char32_t(byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
        }
    }

    void appendUtf16(std::u16string& text, char32_t point)
    {
        if (point < 0x10000) {
            text.push_back(static_cast<char16_t>(point));
            return;
        }
        // A surrogate pair carries 20 bits, ten in each half: U+1F3B5 less 10000 is F3B5, which
        // gives D83C and DFB5.
        point -= 0x10000;
        text.push_back(static_cast<char16_t>(0xD800 + (point >> 10)));
        text.push_back(static_cast<char16_t>(0xDC00 + (point & 0x3FF)));
    }

} // namespace

std::size_t utf8SequenceLength(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    // Narrowed below for four lead bytes: E0 and F0 would else allow overlong forms, ED
    // surrogates, and F4 points above U+10FFFF.
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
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
    // The size test must come first, as it keeps byte(1) and the loop below within the text.
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (!isContinuation(byte(i)))
            return 0;
    return length;
}

bool isWellFormedUtf8(std::string_view bytes)
{
    return wellFormed(bytes);
}

std::u16string displayUtf16(std::string_view bytes)
{
    std::u16string text;
    text.reserve(bytes.size());
    std::size_t at = bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    while (at < bytes.size()) {
        const std::size_t length = utf8SequenceLength(bytes.substr(at));
        // What was decoded so far is dropped and all the bytes are read again, a leading byte
        // order mark included, which then shows as three characters.
        if (length == 0)
            return latin1(bytes);
        appendUtf16(text, codePoint(bytes.substr(at, length)));
        at += length;
    }
    return text;
}

std::vector<std::u16string> displayUtf16(std::span<const std::string_view> pieces)
{
    // Joined first, because a character may be split between pieces: C3 and A9 are each malformed
    // alone, but together they are one character, shown in the first piece while the second stays
    // empty.
    std::string whole;
    for (const std::string_view piece : pieces)
        whole += piece;
    std::vector<std::u16string> shown(pieces.size());
    if (!wellFormed(whole)) {
        for (std::size_t i = 0; i < pieces.size(); ++i)
            shown[i] = latin1(pieces[i]);
        return shown;
    }
    std::size_t at = whole.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    std::size_t piece = 0, pieceEnd = pieces.empty() ? 0 : pieces[0].size();
    while (at < whole.size()) {
        // A loop and not a single step, to pass over empty pieces and ones whose bytes an earlier
        // character used up. With sizes 1, 0 and 3, offset 1 moves on to the third piece. The
        // index stays in range because at is below the sum of all sizes.
        while (at >= pieceEnd) {
            ++piece;
            pieceEnd += pieces[piece].size();
        }
        const std::size_t length = utf8SequenceLength(std::string_view(whole).substr(at));
        appendUtf16(shown[piece], codePoint(std::string_view(whole).substr(at, length)));
        at += length;
    }
    return shown;
}

} // namespace jukebox
