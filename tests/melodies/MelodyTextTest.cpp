// The melody text: its words, how repeats, phrases and settings unroll into notes, and the MIDI
// file that comes out, read back with the program's own reader.

#include "Melody.h"
#include "MelodyMidi.h"
#include "NoteSyntax.h"

#include "smf/MidiFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Checks the melody parser from single words up to whole files. Two tables test pitch and duration
// words alone; the MelodyText tests then parse short bodies through the parse helper and compare
// the unrolled keys, ticks and tempos. The MelodyMidi tests go one step further: they turn the
// parsed melody into bytes and read these back, so writer and reader must agree. The last test
// takes its text from disk.
struct PitchCase {
    const char* word;
    int key;
};

class PitchWords : public testing::TestWithParam<PitchCase> { };

TEST_P(PitchWords, NameTheirMidiKey)
{
    EXPECT_EQ(melody::parsePitch(GetParam().word), GetParam().key);
}

// The octave belongs to the written letter, so cb4 is one below c4, 59, and not a key near the top
// of octave 4. Octaves start at c and reach down to -1, which makes c-1 key 0; a bare number is
// the key itself, and drum names stand for fixed keys.
INSTANTIATE_TEST_SUITE_P(Table, PitchWords,
    testing::Values(PitchCase { "c4", 60 }, PitchCase { "c#4", 61 }, PitchCase { "db4", 61 },
        PitchCase { "bb3", 58 }, PitchCase { "b3", 59 }, PitchCase { "a0", 21 }, PitchCase { "c-1", 0 },
        PitchCase { "g9", 127 }, PitchCase { "cb4", 59 }, PitchCase { "42", 42 }, PitchCase { "kick", 36 },
        PitchCase { "ohat", 46 }));

struct DurationCase {
    const char* word;
    std::uint32_t ticks;
};

class DurationWords : public testing::TestWithParam<DurationCase> { };

TEST_P(DurationWords, CountTicksAt480PerQuarter)
{
    EXPECT_EQ(melody::parseDuration(GetParam().word, 480), GetParam().ticks);
}

// Each dot adds half of what was added before: q.. is 480 + 240 + 120 = 840. A closing 3 takes two
// thirds, after any dots: q.3 is 720 * 2 / 3 = 480. A tilde adds lengths: h~e is 960 + 240.
INSTANTIATE_TEST_SUITE_P(Table, DurationWords,
    testing::Values(DurationCase { "w", 1920 }, DurationCase { "h", 960 }, DurationCase { "q", 480 },
        DurationCase { "e", 240 }, DurationCase { "s", 120 }, DurationCase { "t", 60 },
        DurationCase { "q.", 720 }, DurationCase { "q..", 840 }, DurationCase { "e3", 160 },
        DurationCase { "q.3", 480 }, DurationCase { "h~e", 1200 }, DurationCase { "w~w~q", 4320 }));

std::vector<int> keysOf(const melody::Part& part)
{
    std::vector<int> keys;
    for (const melody::Note& note : part.notes)
        keys.push_back(note.key);
    return keys;
}

std::vector<std::uint32_t> ticksOf(const melody::Part& part)
{
    std::vector<std::uint32_t> ticks;
    for (const melody::Note& note : part.notes)
        ticks.push_back(note.tick);
    return ticks;
}

melody::Melody parse(const std::string& body)
{
    return melody::parseMelody("title T\ntpq 480\n" + body, "test.txt");
}

TEST(MelodyText, UnrollsNestedRepeatsAndCarriesTheLastDurationOn)
{
    // A ':|' without a count plays its passage twice. The outer passage unrolls to d4 e4 e4 e4, so
    // nine eighths of 240 ticks come before f4, which starts at 2160 and ends at 2640.
    const melody::Melody m = parse("part P\nc4:e |: d4 |: e4 :|x3 :| f4:q\n");
    const melody::Part& part = m.parts.at(0);
    EXPECT_EQ(keysOf(part), (std::vector<int> { 60, 62, 64, 64, 64, 62, 64, 64, 64, 65 }));
    EXPECT_EQ(part.notes.back().tick, 9u * 240);
    EXPECT_EQ(part.endTick, 9u * 240 + 480);
}

TEST(MelodyText, PlaysPhrasesShiftedAndDefinedAfterTheirUse)
{
    // The phrase stands after the part that uses it, so names cannot be resolved in a single pass
    // from top to bottom. The shift is in semitones: +12 turns 60 67 into 72 79.
    const melody::Melody m = parse("part P\n=riff =riff+12 =riff-2\nphrase riff\n  c4:q g4\nend\n");
    EXPECT_EQ(keysOf(m.parts.at(0)), (std::vector<int> { 60, 67, 72, 79, 58, 65 }));
    EXPECT_EQ(m.parts.at(0).endTick, 6u * 480);
}

TEST(MelodyText, SoundsChordsTogetherAndRestsAdvanceTime)
{
    const melody::Melody m = parse("part P\nc4+e4+g4:h r:q c4:q\n");
    EXPECT_EQ(keysOf(m.parts.at(0)), (std::vector<int> { 60, 64, 67, 60 }));
    // The chord's three notes share tick 0 and move time on once, by 960; the rest adds 480
    // without leaving a note.
    EXPECT_EQ(ticksOf(m.parts.at(0)), (std::vector<std::uint32_t> { 0, 0, 0, 1440 }));
}

TEST(MelodyText, GateSetsHowLongANoteSoundsWithinItsTime)
{
    // The gate is a percentage of the written time: 50 gives 240 of 480 ticks, and 300 lets e4
    // sound on past the start of f4. Settings act from their place onwards, and f4 is 65 - 12 =
    // 53.
    const melody::Melody m = parse("part P\nc4:q gate=50 d4 gate=300 e4 vel=30 transpose=-12 f4\n");
    const auto& notes = m.parts.at(0).notes;
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_EQ(notes[0].duration, 432u); // the default gate leaves a little air between notes
    EXPECT_EQ(notes[1].duration, 240u);
    EXPECT_EQ(notes[2].duration, 1440u);
    EXPECT_EQ(notes[3].key, 53);
    EXPECT_EQ(notes[3].velocity, 30);
}

TEST(MelodyText, CollectsTempoChangesOfAllPartsInTimeOrderLastWordWinning)
{
    const melody::Melody m
        = parse("tempo 90\npart A\nc4:w tempo=100 c4 tempo=140\npart B\nr:w tempo=110 c4:h tempo=120\n");
    // Both parts change the tempo at tick 1920, which must leave one entry: 110 from part B, the
    // later in the text, replaces 100. The change after part A's last note, at 3840, is kept too.
    ASSERT_EQ(m.tempos.size(), 4u);
    EXPECT_EQ(m.tempos[0].tick, 0u);
    EXPECT_DOUBLE_EQ(m.tempos[0].bpm, 90);
    EXPECT_EQ(m.tempos[1].tick, 1920u);
    EXPECT_DOUBLE_EQ(m.tempos[1].bpm, 110);
    EXPECT_EQ(m.tempos[2].tick, 2880u);
    EXPECT_EQ(m.tempos[3].tick, 3840u);
    EXPECT_DOUBLE_EQ(m.tempos[3].bpm, 140);
}

TEST(MelodyText, ChecksBarLinesAfterAPickupAndIgnoresCommentsButNotSharps)
{
    // A '#' after a space begins a comment, while the one inside f#4 is a sharp. The first bar
    // line is due after the 480 ticks of the pickup, the following ones every 1440.
    const melody::Melody m
        = parse("time 3/4\npickup q\npart P # the tune\nf#4:q | g4:h. | a4:q b4 c5 |  # end\n");
    EXPECT_EQ(m.parts.at(0).name, "P");
    EXPECT_EQ(keysOf(m.parts.at(0)), (std::vector<int> { 66, 67, 69, 71, 72 }));
}

TEST(MelodyMidi, LastsAsLongAsItsLongestPartThroughEveryTempo)
{
    // Part B lasts 480 + 1920 + 1920 + 960 = 5280 ticks, longer than part A's 3840. The 3360 ticks
    // after the tempo change are seven quarters of one second each, though the change is written
    // in part A.
    const melody::Melody m
        = parse("tempo 120\npart A\nc4:w tempo=60 c4:w\npart B\nchannel 10\nkick:q r:w~w~h\n");
    const std::vector<std::uint8_t> bytes = melody::toMidi(m).bytes();
    const smf::MidiFile file = smf::readMidi(bytes, "built.mid");
    // A bar at 120 bpm, then the drum part's closing rest: a bar and three quarters at 60 bpm.
    EXPECT_EQ(file.lengthMillis(), 2000 + 7000);
    // One track more than the melody has parts.
    EXPECT_EQ(file.trackCount, 3);
    bool drumOnTen = false;
    // Channels count from 0 in the file's events, so the text's channel 10 is 9 here; 0x90 is a
    // note-on.
    for (const smf::Event& event : file.events)
        drumOnTen |= event.type() == 0x90 && event.channel() == 9 && event.data1 == 36;
    EXPECT_TRUE(drumOnTen);
}

TEST(MelodyMidi, WritesEachPartsInstrumentAndMixOnItsChannel)
{
    const melody::Melody m = parse("part Lead\nchannel 3\nprogram 74\nvolume 101\npan 20\nc4\n");
    const smf::MidiFile file = smf::readMidi(melody::toMidi(m).bytes(), "built.mid");
    // No data byte can be -1, so an event that was never written fails its check below.
    int program = -1, volume = -1, pan = -1;
    for (const smf::Event& event : file.events) {
        if (event.channel() != 2 || !event.isChannel())
            continue;
        if (event.type() == 0xC0)
            program = event.data1;
        // 0xB0 is a control change, whose first data byte names the controller: 7 is volume, 10 is
        // pan.
        if (event.type() == 0xB0 && event.data1 == 7)
            volume = event.data2;
        if (event.type() == 0xB0 && event.data1 == 10)
            pan = event.data2;
    }
    EXPECT_EQ(program, 73); // GM's flute, numbered 74 in the printed list
    EXPECT_EQ(volume, 101);
    EXPECT_EQ(pan, 20);
}

TEST(MelodyFile, ReadsAFileAndNamesAMissingOne)
{
    // The process number keeps test runs that overlap from sharing a folder.
    const auto dir = std::filesystem::temp_directory_path() / ("melodytext-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "tune.txt").string();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read.
    std::ofstream(path) << "title Tune\npart P\nc4:q d4 e4\n";
    EXPECT_EQ(melody::readMelodyFile(path).parts.at(0).notes.size(), 3u);

    const std::string missing = (dir / "absent.txt").string();
    try {
        melody::readMelodyFile(missing);
        FAIL() << "no error for a missing file";
    } catch (const melody::ParseError& e) {
        // The message follows the path directly, with no line number between, as there is no text
        // to point into.
        EXPECT_NE(std::string(e.what()).find(missing + ": cannot open the file"), std::string::npos)
            << e.what();
    }
    std::filesystem::remove_all(dir);
}

} // namespace
