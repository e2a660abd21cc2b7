// Entry texts, total and running times, and the character-safe cut of long titles.

#include "core/EntryText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace jukebox {
namespace {

    // A length in milliseconds, the entry expected for the title "T", and the length part that
    // must come back out of that entry.
    struct EntryCase {
        std::int64_t lengthMs;
        const char* entry;
        const char* lengthPart;
    };

    class EntryTextForms : public testing::TestWithParam<EntryCase> { };

    // Builds an entry and takes it apart again, which holds the writer and both splitters to one
    // form. isMeasuredEntry has to accept whatever entryText wrote, the entry of a negative length
    // included.
    TEST_P(EntryTextForms, EntryTextSplitsBackIntoLengthAndTitle)
    {
        const auto& c = GetParam();
        const std::string entry = entryText(c.lengthMs, "T");
        EXPECT_EQ(entry, c.entry);
        EXPECT_EQ(entryLength(entry), c.lengthPart);
        EXPECT_EQ(entryTitle(entry), "T");
        EXPECT_TRUE(isMeasuredEntry(entry));
    }

    // Part seconds are dropped, not rounded: 185900 ms is 185 whole seconds, so 3:05, and 59999 ms
    // stays at 0:59. There is no hour field, so the minutes simply grow, and a negative length
    // reads as 0:00.
    INSTANTIATE_TEST_SUITE_P(Lengths, EntryTextForms,
        testing::Values(EntryCase { 0, "0:00 T", "0:00" }, EntryCase { 185900, "3:05 T", "3:05" },
            EntryCase { 59999, "0:59 T", "0:59" }, EntryCase { 60000, "1:00 T", "1:00" },
            EntryCase { 599999, "9:59 T", "9:59" },
            // Ten minutes and more keep all their minute digits.
            EntryCase { 600000, "10:00 T", "10:00" }, EntryCase { 725000, "12:05 T", "12:05" },
            EntryCase { 3599999, "59:59 T", "59:59" },
            EntryCase { std::numeric_limits<std::int32_t>::max(), "35791:23 T", "35791:23" },
            // Past 2^31 ms every track keeps its own minutes (a 32-bit length would stop at 35791:23).
            EntryCase { 2147483648LL + 60000, "35792:23 T", "35792:23" },
            EntryCase { 23'767'722'578LL, "396128:42 T", "396128:42" },
            EntryCase { 86'400'000'000LL, "1440000:00 T", "1440000:00" }, // 1000 days, the longest song
            EntryCase {
                std::numeric_limits<std::int64_t>::max(), "153722867280912:55 T", "153722867280912:55" },
            EntryCase { -5000, "0:00 T", "0:00" }));

    // The first space ends the length and is itself dropped; later spaces belong to the title,
    // even at its start or end. A text without a space is all length and has an empty title.
    TEST(EntryTextParts, SplitAtTheFirstSpaceOnly)
    {
        EXPECT_EQ(entryTitle("3:05 A  B "), "A  B ");
        EXPECT_EQ(entryTitle("3:05  lead"), " lead");
        EXPECT_EQ(entryTitle("3:05 "), "");
        EXPECT_EQ(entryLength("3:05 "), "3:05");
        EXPECT_EQ(entryTitle("NoSpace"), "");
        EXPECT_EQ(entryLength("NoSpace"), "NoSpace");
        EXPECT_EQ(entryTitle(entryText(61000, "")), "");
    }

    // Each parameter is a text and whether it counts as an entry with a measured length.
    class MeasuredTest : public testing::TestWithParam<std::pair<const char*, bool>> { };

    TEST_P(MeasuredTest, OnlyTheFormEntryTextWritesCounts)
    {
        EXPECT_EQ(isMeasuredEntry(GetParam().first), GetParam().second) << '"' << GetParam().first << '"';
    }

    // The accepted form is minute digits, a colon, two second digits and a space. The title behind
    // the space may be empty, as in "123:45 ", but the space itself may not be missing.
    INSTANTIATE_TEST_SUITE_P(Texts, MeasuredTest,
        testing::Values(std::pair { "3:05 T", true }, std::pair { "10:00 T", true },
            std::pair { "123:45 ", true }, std::pair { "Ode to Joy", false }, std::pair { "", false },
            std::pair { "3:05", false }, std::pair { "3:05T", false }, std::pair { "3:5 T", false },
            std::pair { ":05 T", false }, std::pair { "x3:05 T", false }, std::pair { "3:0a T", false },
            std::pair { "3-05 T", false }));

    // 3729000 ms is 3729 s, which is 1 h, 2 min and 9 s: 1:02:09. Minutes and seconds keep two
    // digits, part seconds are dropped, and a negative sum reads as zero.
    TEST(TotalTimeText, HoursTakeAsManyDigitsAsNeeded)
    {
        const std::pair<std::int64_t, const char*> cases[] = { { 0, "0:00:00" }, { 999, "0:00:00" },
            { 3600000, "1:00:00" }, { 3729000, "1:02:09" }, { 36000000, "10:00:00" },
            // Beyond what a 32-bit sum holds: 100,000 tracks of half an hour.
            { 180000000000LL, "50000:00:00" },
            // One track of 275 days; ten of the longest songs there are.
            { 23'767'722'578LL, "6602:08:42" }, { 864'000'000'000LL, "240000:00:00" }, { -1, "0:00:00" } };
        for (const auto& [sum, text] : cases)
            EXPECT_EQ(totalTimeText(sum), text) << sum;
    }

    // The display takes minutes and seconds as two separate texts, so 61000 ms gives "1" and "01".
    // Minutes are not turned into hours, and a negative position counts as 0.
    TEST(RunningTime, MinutesPlainSecondsTwoDigits)
    {
        const std::tuple<std::int64_t, const char*, const char*> cases[] = { { 0, "0", "00" },
            { 999, "0", "00" }, { 9999, "0", "09" }, { 59999, "0", "59" }, { 61000, "1", "01" },
            { 600000, "10", "00" }, { 23'767'722'578LL, "396128", "42" }, { -1, "0", "00" } };
        for (const auto& [position, minutes, seconds] : cases) {
            EXPECT_EQ(runningMinutesText(position), minutes) << position;
            EXPECT_EQ(runningSecondsText(position), seconds) << position;
        }
        EXPECT_EQ(trackCountText(0), "0");
        EXPECT_EQ(trackCountText(10), "10");
    }

    // Repeats a whole byte sequence; the fill constructor of std::string takes a single char and
    // could not repeat a multi-byte character.
    std::string repeat(const std::string& unit, int times)
    {
        std::string text;
        for (int i = 0; i < times; ++i)
            text += unit;
        return text;
    }

    struct CutCase {
        const char* name;
        std::string title;
        std::string expected;
    };

    class LongTitle : public testing::TestWithParam<CutCase> { };

    // The title goes through entryText and back out through entryTitle, so the limit applies to
    // the title alone and the "1:01 " in front does not use up any of it.
    TEST_P(LongTitle, TitlePartIsCutTo250CharactersNeverInsideOne)
    {
        const auto& c = GetParam();
        EXPECT_EQ(entryTitle(entryText(61000, c.title)), c.expected);
    }

    // The limit counts characters, so 250 four-byte ones keep 1000 bytes. In the Surrogate case
    // each byte counts as one: 83 triples make 249, and one more \xED fills the 250. ShortAtEnd
    // has 248 + 2 = 250 such characters and is therefore not cut.
    INSTANTIATE_TEST_SUITE_P(Encodings, LongTitle,
        testing::Values(CutCase { "Ascii", repeat("a", 300), repeat("a", 250) },
            CutCase { "Utf8TwoBytes", repeat("\xC3\xA9", 300), repeat("\xC3\xA9", 250) },
            CutCase { "Utf8FourBytes", repeat("\xF0\x9F\x8E\xB5", 300), repeat("\xF0\x9F\x8E\xB5", 250) },
            CutCase { "Latin1", repeat("\xE9", 300), repeat("\xE9", 250) },
            // A multi-byte character right at the limit stays whole.
            CutCase { "Utf8AtTheLimit", repeat("a", 249) + "\xE2\x82\xAC" + repeat("b", 50),
                repeat("a", 249) + "\xE2\x82\xAC" },
            // Latin-1 bytes among UTF-8: each stray byte is one character, the UTF-8 ones stay whole.
            CutCase { "Mixed", repeat("\xE9", 249) + "\xE2\x82\xAC" + "\xE9",
                repeat("\xE9", 249) + "\xE2\x82\xAC" },
            // Forms that are not UTF-8 (overlong, surrogate, cut short) count byte by byte.
            CutCase { "Overlong", repeat("\xC0\x80", 150), repeat("\xC0\x80", 125) },
            CutCase { "Surrogate", repeat("\xED\xA0\x80", 100), repeat("\xED\xA0\x80", 83) + "\xED" },
            CutCase { "ShortAtEnd", repeat("a", 248) + "\xE2\x82", repeat("a", 248) + "\xE2\x82" },
            CutCase { "Exactly250", repeat("x", 250), repeat("x", 250) }),
        [](const testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace jukebox
