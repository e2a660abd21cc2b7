/*
 * Reads single words of melody text into numbers: pitch words into MIDI keys, duration words into
 * ticks, decimal words into integers checked against a range. A pitch is tried as a key number,
 * then as a drum name, then as a note name, and that order settles what a word means. Durations
 * are summed piece by piece as exact fractions of a quarter note. A word that fits no form ends in
 * fail, which throws, so callers get no error value to test for. Nothing is kept between calls.
 */
#include "NoteSyntax.h"

#include <array>
#include <charconv>
#include <stdexcept>
#include <string>
#include <utility>

namespace melody {
namespace {

    // Marked noreturn so that the compiler knows control does not run on past a call, as in the
    // default case of parseDuration's switch.
    [[noreturn]] void fail(std::string reason)
    {
        throw std::invalid_argument(std::move(reason));
    }

    std::string quoted(std::string_view word)
    {
        return "'" + std::string(word) + "'";
    }

    // The GM percussion keys our arrangements use; drum parts read better by name than by number.
    constexpr std::array<std::pair<std::string_view, int>, 17> drumNames { {
        { "kick", 36 },
        { "rim", 37 },
        { "snare", 38 },
        { "clap", 39 },
        { "ltom", 45 },
        { "hat", 42 },
        { "pedal", 44 },
        { "ohat", 46 },
        { "mtom", 47 },
        { "htom", 50 },
        { "crash", 49 },
        { "ride", 51 },
        { "tamb", 54 },
        { "cowbell", 56 },
        { "triangle", 81 },
        { "shaker", 82 },
        { "woodblock", 76 },
    } };

    // Semitones above c, lower case only. The -1 for other characters is what parsePitch tests
    // before it treats a word as a note name.
    int semitoneOf(char letter)
    {
        switch (letter) {
        case 'c':
            return 0;
        case 'd':
            return 2;
        case 'e':
            return 4;
        case 'f':
            return 5;
        case 'g':
            return 7;
        case 'a':
            return 9;
        case 'b':
            return 11;
        default:
            return -1;
        }
    }

    // An empty word gives false, and so does a sign: "-5" is not taken for a key number.
    bool allDigits(std::string_view word)
    {
        if (word.empty())
            return false;
        for (char c : word)
            if (c < '0' || c > '9')
                return false;
        return true;
    }

    // Needs a word that starts with a letter from a to g, which parsePitch has checked.
    int noteNameKey(std::string_view word)
    {
        int semitone = semitoneOf(word[0]);
        std::size_t i = 1;
        // The note letter is already taken, so a b here is a flat: "bb2" is b flat, while "b2" has
        // its digit here and stays natural.
        if (i < word.size() && (word[i] == '#' || word[i] == 'b')) {
            semitone += word[i] == '#' ? 1 : -1;
            ++i;
        }
        std::string_view octaveText = word.substr(i);
        bool negative = !octaveText.empty() && octaveText[0] == '-';
        if (negative)
            octaveText.remove_prefix(1);
        // One digit has to remain once the minus sign is gone, so "c", "c-" and "c10" are all
        // refused.
        if (octaveText.size() != 1 || !allDigits(octaveText))
            fail("unknown pitch " + quoted(word) + " (a note name needs one octave digit, as in c4)");
        int octave = (octaveText[0] - '0') * (negative ? -1 : 1);
        // Octave -1 starts at key 0, so "c4" is 12 * 5 + 0 = 60 and "g9" is 127. An accidental may
        // cross the octave: "cb4" gives 59. "cb-1" gives -1 and is refused below.
        int key = 12 * (octave + 1) + semitone;
        if (key < 0 || key > 127)
            fail("pitch " + quoted(word) + " lies outside the MIDI keys 0-127");
        return key;
    }

} // namespace

int parseNumber(std::string_view word, int low, int high, std::string_view what)
{
    int value = 0;
    const char* end = word.data() + word.size();
    auto [ptr, ec] = std::from_chars(word.data(), end, value);
    // from_chars takes a leading minus but no plus and no spaces. For a number too big for int it
    // still runs to the end of the digits, so such a word passes this test and gets the range
    // message below.
    if (word.empty() || ec == std::errc::invalid_argument || ptr != end)
        fail(std::string(what) + " " + quoted(word) + " is not a whole number");
    if (ec == std::errc::result_out_of_range || value < low || value > high)
        fail(std::string(what) + " " + quoted(word) + " is outside " + std::to_string(low) + "-"
            + std::to_string(high));
    return value;
}

int parsePitch(std::string_view word)
{
    if (word.empty())
        fail("a note without a pitch");
    if (allDigits(word))
        return parseNumber(word, 0, 127, "key");
    // Comes before the note letters because "clap", "crash" and "cowbell" also start with a c.
    // Whole words are compared, so "c4" falls through to the note names.
    for (const auto& [name, key] : drumNames)
        if (word == name)
            return key;
    if (semitoneOf(word[0]) < 0)
        fail("unknown pitch " + quoted(word));
    return noteNameKey(word);
}

// At 480 ticks per quarter "h~e" is 960 + 240 = 1200, "q." is 3 * 480 / 2 = 720 and "e3" is 2 *
// 480 / 6 = 160.
std::uint32_t parseDuration(std::string_view word, int ticksPerQuarter)
{
    if (word.empty())
        fail("empty duration after ':'");
    std::uint64_t total = 0;
    std::string_view rest = word;
    while (true) {
        std::size_t cut = rest.find('~');
        std::string_view piece = rest.substr(0, cut);
        // Catches a leading, trailing or doubled ~, and guards the read of piece[0] below.
        if (piece.empty())
            fail("empty piece in duration " + quoted(word));
        // Quarter notes as a fraction num/den, kept exact until the end.
        std::uint64_t num = 1;
        std::uint64_t den = 1;
        switch (piece[0]) {
        case 'w':
            num = 4;
            break;
        case 'h':
            num = 2;
            break;
        case 'q':
            break;
        case 'e':
            den = 2;
            break;
        case 's':
            den = 4;
            break;
        case 't':
            den = 8;
            break;
        default:
            fail("unknown duration " + quoted(word) + " (use w h q e s t)");
        }
        std::size_t i = 1;
        int dots = 0;
        while (i < piece.size() && piece[i] == '.') {
            ++dots;
            ++i;
        }
        if (dots > 3)
            fail("too many dots in duration " + quoted(word));
        // Each dot adds half of what the one before it added, so n dots multiply by (2^(n+1) - 1)
        // / 2^n: 3/2, 7/4, 15/8. Without dots the factor is 1.
        num = num * ((2u << dots) - 1);
        den = den << dots;
        // The 3 comes after the dots; in "e3." the dot is left over and the word is refused.
        if (i < piece.size() && piece[i] == '3') {
            num *= 2;
            den *= 3;
            ++i;
        }
        if (i != piece.size())
            fail("unknown duration " + quoted(word) + " (use w h q e s t)");
        // Multiplied before dividing so that a remainder shows. Each tied piece must come to whole
        // ticks by itself: "t..." at 480 would be 15 * 480 / 64 = 112.5 and is refused.
        std::uint64_t scaled = num * static_cast<std::uint64_t>(ticksPerQuarter);
        if (scaled % den != 0)
            fail("duration " + quoted(word) + " is not a whole number of ticks at "
                + std::to_string(ticksPerQuarter) + " per quarter");
        total += scaled / den;
        if (cut == std::string_view::npos)
            break;
        rest.remove_prefix(cut + 1);
    }
    return static_cast<std::uint32_t>(total);
}

} // namespace melody
