// Bad melody text stops the build with the file, the line and what is wrong there.

#include "Melody.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Feeds faulty melody texts to parseMelody and checks the ParseError that each must raise. A row
// of the table gives the text, the expected line and a piece of the reason, and the one
// parameterised test parses that text under the name bad.txt and compares file, line and reason. A
// further rejection needs a new row and no new code.
struct BadText {
    // Becomes the test's name, so it must be unique in the table and free of spaces and
    // punctuation.
    const char* label;
    const char* text;
    int line;
    const char* reason; ///< a part of the reason that must appear
};

class BadMelodyText : public testing::TestWithParam<BadText> { };

TEST_P(BadMelodyText, NamesFileLineAndReason)
{
    const BadText& bad = GetParam();
    try {
        melody::parseMelody(bad.text, "bad.txt");
        // FAIL returns from the test and does not throw, so the handler below never sees it; an
        // exception of another type escapes the handler and fails the test as well.
        FAIL() << "accepted: " << bad.text;
    } catch (const melody::ParseError& e) {
        EXPECT_EQ(e.line(), bad.line) << e.what();
        EXPECT_NE(e.reason().find(bad.reason), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).rfind("bad.txt:" + std::to_string(bad.line) + ": ", 0), 0u)
            << e.what();
    }
}

// An open repeat is expected at its '|:', an unclosed phrase at the part line after it. The key of
// a9 is 12 * 10 + 9 = 129. After a pickup of 480 ticks, bar 1 ends at 1920, so the whole note
// ending at 2400 lies 480 into bar 2. At 100 ticks per quarter a 't' would last 12.5. Three nested
// x99 repeats play 99 * 99 * 99 = 970299 times; rests add no notes, so the last row meets the time
// limit instead.
INSTANTIATE_TEST_SUITE_P(Table, BadMelodyText,
    testing::Values(BadText { "NoTitle", "part P\nc4\n", 1, "no 'title'" },
        BadText { "NoPart", "title T\n\n", 1, "no part" },
        BadText { "NotesBeforePart", "title T\nc4:q\n", 2, "before the first part" },
        BadText { "UnknownPitch", "title T\npart P\nc4 h4:q\n", 3, "unknown pitch 'h4'" },
        BadText { "UnknownDuration", "title T\npart P\n\nc4:x\n", 4, "unknown duration 'x'" },
        BadText { "TwoDigitOctave", "title T\npart P\nc12\n", 3, "one octave digit" },
        BadText { "KeyAbove127", "title T\npart P\na9\n", 3, "outside the MIDI keys" },
        BadText { "TransposedOut", "title T\npart P\ntranspose=12 g9\n", 3, "transposed pitch" },
        BadText { "Channel17", "title T\npart P\nchannel 17\n", 3, "outside 1-16" },
        BadText { "ProgramWord", "title T\npart P\nprogram flute\n", 3, "not a whole number" },
        BadText { "OpenRepeat", "title T\npart P\nc4 |: d4\ne4\n", 3, "never closed" },
        BadText { "StrayRepeatEnd", "title T\npart P\nc4\nd4 :|\n", 4, "':|' without" },
        BadText { "RepeatZero", "title T\npart P\n|: c4 :|x0\n", 3, "repeat count" },
        BadText { "RepeatTypo", "title T\npart P\n|: c4 :|3\n", 3, "bad repeat end" },
        BadText { "MissingPhrase", "title T\npart P\n=nothing\n", 3, "no phrase named 'nothing'" },
        BadText { "SelfPhrase", "title T\nphrase a\nc4 =a\nend\npart P\n=a\n", 3, "nested too deeply" },
        BadText { "PhraseWithoutEnd", "title T\nphrase a\nc4\npart P\n", 4, "not closed with 'end'" },
        BadText { "PhraseTwice", "title T\nphrase a\nend\nphrase a\nend\n", 4, "second phrase" },
        BadText { "PhraseName", "title T\nphrase a-b\n", 2, "letters, digits" },
        BadText { "EndAlone", "title T\nend\n", 2, "without a phrase" },
        BadText { "ShortBar", "title T\npart P\nc4:q c4 c4 | c4\n", 3, "1440 ticks into bar 1" },
        BadText { "LongBarAfterPickup", "title T\ntime 3/4\npickup q\npart P\nc4:q | c4:w |\n", 5,
            "480 ticks into bar 2" },
        BadText { "UnevenTicks", "title T\ntpq 100\npart P\nc4:t\n", 4, "not a whole number of ticks" },
        BadText { "HeaderInPart", "title T\npart P\ntempo 90\n", 3, "belongs to the header" },
        BadText { "PartSettingInHeader", "title T\npan 3\n", 2, "belongs to a part" },
        BadText { "ZeroVelocity", "title T\npart P\nvel=0 c4\n", 3, "velocity" },
        BadText { "UnknownSetting", "title T\npart P\nfoo=1\n", 3, "unknown setting 'foo'" },
        BadText { "OddBeatUnit", "title T\ntime 3/5\npart P\nc4\n", 2, "beat unit" },
        BadText { "PickupOfABar", "title T\npickup w\npart P\nc4\n", 2, "shorter than a bar" },
        BadText { "EmptyChordMember", "title T\npart P\nc4+:q\n", 3, "without a pitch" },
        BadText { "RepeatsBuildTooManyNotes", "title T\npart P\n|: |: |: c4:s :|x99 :|x99 :|x99\n", 3,
            "more than 200000 notes" },
        BadText { "RepeatsRunPastTheLongestTime", "title T\npart P\n|: |: |: r:w~w~w~w :|x99 :|x99 :|x99\n",
            3, "longest time" }),
    [](const testing::TestParamInfo<BadText>& info) { return std::string(info.param.label); });

} // namespace
