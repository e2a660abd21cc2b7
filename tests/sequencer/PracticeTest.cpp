// Practising on the manual clock with the recording output: tempo, transposition, mute and solo, and
// what a mixer reads of the channels.

#include "Fixtures.h"

#include "sequencer/Engine.h"
#include "sequencer/Output.h"
#include "sequencer/RecordingOutput.h"
#include "sequencer/SequencerDevice.h"
#include "smf/MidiFile.h"
#include "smf/MidiWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace {

using seqtest::isNoteOn;
using seqtest::soundingAfter;
using Entry = seq::RecordingOutput::Entry;

// A note-on with velocity 0 is a note-off in MIDI, so both forms count. The type is tested first,
// so bytes[2] is read only of a message that carries a velocity.
bool isNoteOff(const Entry& e)
{
    return e.isChannel() && (e.type() == 0x80 || (e.type() == 0x90 && e.bytes[2] == 0));
}

// Integer division rounds down: 2'900'000 µs at 44,100 frames a second is frame 127890.
std::int64_t frameOf(std::int64_t micros)
{
    return micros * seq::kSampleRate / 1'000'000;
}

// The first frame at or after a song time played at a tempo.
std::int64_t frameAt(std::int64_t micros, int percent)
{
    // A song time lasts 100 / percent times as long on the clock. Multiplying before dividing
    // keeps the whole sum in integers, and adding scale - 1 rounds up: 2'750'000 µs at 200 percent
    // is 60637.5 frames at 44,100 a second, so the result is 60638.
    const std::int64_t scale = 1'000'000LL * percent;
    return (micros * seq::kSampleRate * 100 + scale - 1) / scale;
}

// Pairs are (channel, key). Channels count from 0 here, so 9 is MIDI's tenth channel, the drums.
// The set is taken by value, so the caller's own is left as it was.
std::set<std::pair<int, int>> withoutDrums(std::set<std::pair<int, int>> notes)
{
    std::erase_if(notes, [](auto n) { return n.first == 9; });
    return notes;
}

// Each test gets a fresh folder, recorder, engine and device with the band file already open but
// not playing. The clock moves only when a test advances the engine, so positions and frames can
// be compared exactly.
class PracticeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        seqtest::writeBand(band);
        seqtest::openFile(device, band);
    }

    /// Plays to the natural end in 10 ms steps, checking the position never goes back; returns the
    /// milliseconds of the clock it took.
    std::int64_t playToTheEnd()
    {
        // The limit of 100'000 ms ends the loop when the device never stops by itself, and the
        // check of the mode then fails instead of the test hanging. The song's 11 s at 25 percent
        // take 44 s, well inside it. The result is a multiple of 10, so it can exceed the true end
        // by up to one step.
        std::int64_t last = device.position(), took = 0;
        for (; device.mode() == seq::Mode::Playing && took < 100'000; took += 10) {
            engine->advanceMillis(10);
            EXPECT_GE(device.position(), last);
            last = device.position();
        }
        EXPECT_EQ(device.mode(), seq::Mode::Stopped);
        return took;
    }

    // A negative channel takes the note-ons of all channels. The entries are copies in the order
    // of recording, so back() is the latest note and a later clear() does not touch them.
    std::vector<Entry> noteOns(int channel = -1) const
    {
        std::vector<Entry> out;
        for (const Entry& e : recorder->entries())
            if (isNoteOn(e) && (channel < 0 || e.channel() == channel))
                out.push_back(e);
        return out;
    }

    // The order of these members matters: band is built from dir, the engine takes the recorder,
    // and the device refers to the engine. Destruction runs the other way, so the device goes
    // before the engine it uses.
    jukebox::test::TempFolder dir;
    std::string band = dir.path() + "band.mid";
    std::shared_ptr<seq::RecordingOutput> recorder = std::make_shared<seq::RecordingOutput>();
    std::unique_ptr<seq::Engine> engine = seq::Engine::createManual(recorder);
    seq::SequencerDevice device { *engine };
};

class TempoTest : public PracticeTest, public ::testing::WithParamInterface<int> { };

TEST_P(TempoTest, EveryEventComesAtItsTimeScaledWhileThePositionReadsTheFilesMilliseconds)
{
    const int percent = GetParam();
    device.setTempoPercent(percent);
    device.play();
    // The clock time in which 3000 ms of song pass: 12000 ms at 25 percent, 2000 at 150, 1500 at
    // 200. It divides without remainder for each percentage in the suite, which lets the position
    // be compared for equality.
    const std::int64_t wall = 3000 * 100 / percent;
    engine->advanceMillis(wall);
    EXPECT_EQ(device.position(), 3000);
    EXPECT_EQ(device.length(), 11000);
    const std::int64_t took = wall + playToTheEnd();
    EXPECT_EQ(device.position(), 11000);
    // The tolerance is the 10 ms step of playToTheEnd: at 150 percent the end is due at 7333.3 ms
    // and is noticed at 7340.
    EXPECT_NEAR(double(took), 11000.0 * 100 / percent, 10) << "the end comes at the scaled length";

    // The expected frames come from reading the file separately, so a note that is lost, doubled
    // or out of order shows up in the count or at its index.
    std::vector<std::int64_t> expected;
    for (const smf::Event& e : smf::readMidiFile(band).events)
        if (e.type() == 0x90 && e.data2 > 0)
            expected.push_back(frameAt(e.micros, percent));
    const auto played = noteOns();
    ASSERT_EQ(played.size(), expected.size());
    for (std::size_t i = 0; i < played.size(); ++i) {
        // Notes go out block by block: one may leave up to kBlockFrames - 1 frames before its
        // exact frame, but not after it.
        EXPECT_LE(played[i].frame, expected[i]) << "note " << i << " late";
        EXPECT_LT(expected[i] - played[i].frame, seq::kBlockFrames) << "note " << i << " early";
    }
    EXPECT_TRUE(soundingAfter(recorder->entries()).empty());
}

INSTANTIATE_TEST_SUITE_P(Percent, TempoTest, ::testing::Values(25, 50, 100, 150, 200));

TEST_F(PracticeTest, TempoChangesWhilePlayingKeepThePositionAndTakeEffectAtTheNextBlock)
{
    device.play();
    engine->advanceMillis(2600);
    EXPECT_EQ(device.position(), 2600);
    device.setTempoPercent(50);
    EXPECT_EQ(device.position(), 2600);
    // 300 ms of the clock at half tempo are 150 ms of song: 2600 + 150 = 2750.
    engine->advanceMillis(300);
    EXPECT_EQ(device.position(), 2750);
    // The melody's note at 2750 ms came right now, at the slower pace, not 150 ms ago.
    const auto late = noteOns(0).back();
    EXPECT_EQ(late.bytes[1], 69);
    // The clock stands at 2600 + 300 = 2900 ms here, while the song is at 2750. Recorded frames
    // count the clock, so the note is compared with 2'900'000 µs.
    EXPECT_LT(frameOf(2'900'000) - late.frame, seq::kBlockFrames);

    device.setTempoPercent(200);
    EXPECT_EQ(device.position(), 2750);
    // At double tempo 1000 ms add 2000: 2750 + 2000 = 4750. Below, the lowest tempo of 25 percent
    // adds 250 in the same time, which gives 5000.
    engine->advanceMillis(1000);
    EXPECT_EQ(device.position(), 4750);
    // Out-of-range percentages are held to the range.
    device.setTempoPercent(1000);
    EXPECT_EQ(device.tempoPercent(), 200);
    device.setTempoPercent(0);
    EXPECT_EQ(device.tempoPercent(), 25);
    engine->advanceMillis(1000);
    EXPECT_EQ(device.position(), 5000);

    // Paused and stopped the tempo changes nothing but what comes later.
    device.pause();
    device.setTempoPercent(100);
    device.resume();
    engine->advanceMillis(500);
    EXPECT_EQ(device.position(), 5500);
    device.stop();
    // The clock moves on after the stop before the recording is checked, so note-offs sent with
    // the next block are counted too.
    engine->advanceMillis(50);
    EXPECT_TRUE(soundingAfter(recorder->entries()).empty());
}

TEST_F(PracticeTest, TempoStaysForTheNextFileWhileMutesAndSolosAreTheSongs)
{
    // The values are tempo, transposition, muted and solo, the last two written as bits. After the
    // file is closed and opened again the first two must survive and the masks must be zero.
    device.setPlaySettings({ 60, -4, 0b10, 0b1 });
    EXPECT_EQ(device.playSettings().tempoPercent, 60);
    EXPECT_EQ(device.playSettings().solo, 1);
    device.close();
    seqtest::openFile(device, band);
    const seq::PlaySettings kept = device.playSettings();
    EXPECT_EQ(kept.tempoPercent, 60);
    EXPECT_EQ(kept.transpose, -4);
    EXPECT_EQ(kept.muted, 0);
    EXPECT_EQ(kept.solo, 0);
    // Tempo and transposition beyond their limits are clamped, 300 to 200 and 40 to 12. A channel
    // number outside 0 to 15 throws instead.
    device.setPlaySettings({ 300, 40, 0, 0 });
    EXPECT_EQ(device.playSettings().tempoPercent, 200);
    EXPECT_EQ(device.playSettings().transpose, 12);
    EXPECT_THROW(device.setChannelMuted(16, true), std::out_of_range);
}

TEST_F(PracticeTest, TransposeMovesEveryNoteButTheDrumChannels)
{
    // The song is played twice from start to end, first as written and then three semitones up.
    // Clearing the recorder in between makes index i mean the same note in both lists.
    device.play();
    playToTheEnd();
    const auto plain = noteOns();
    recorder->clear();
    device.setTranspose(3);
    device.play();
    playToTheEnd();
    const auto moved = noteOns();
    ASSERT_EQ(moved.size(), plain.size());
    int drums = 0;
    for (std::size_t i = 0; i < moved.size(); ++i) {
        ASSERT_EQ(moved[i].channel(), plain[i].channel());
        const int by = moved[i].channel() == 9 ? 0 : 3;
        // The comparison adds 1 for each drum note. The count is checked afterwards, because
        // without a drum note in the song the exception for channel 9 would go untested.
        drums += moved[i].channel() == 9;
        EXPECT_EQ(moved[i].bytes[1], plain[i].bytes[1] + by) << "note " << i;
    }
    EXPECT_GT(drums, 0);
    EXPECT_TRUE(soundingAfter(recorder->entries()).empty());
}

TEST_F(PracticeTest, ATranspositionMidNoteEndsItAtItsOldPitch)
{
    device.play();
    engine->advanceMillis(1300); // piano key 64 down since 1000 ms; the strings held by the pedal
    // The number of entries so far marks where the recording of the change begins, so what was
    // sent earlier cannot satisfy the checks below.
    const auto before = recorder->entries().size();
    device.setTranspose(3);
    engine->advanceMillis(1);
    const auto entries = recorder->entries();
    const std::vector<Entry> change(entries.begin() + std::ptrdiff_t(before), entries.end());
    auto sent = [&](std::vector<std::uint8_t> bytes) {
        return std::any_of(change.begin(), change.end(), [&](const Entry& e) { return e.bytes == bytes; });
    };
    // The two 64s differ in meaning: after 0x80 it is the key that is down, after 0xB1 it is
    // controller 64, the sustain pedal. The pedal goes up to release the old strings and down
    // again because the song still has it pressed.
    EXPECT_TRUE(sent({ 0x80, 64, 0 })) << "the piano's note ends at its old pitch";
    EXPECT_TRUE(sent({ 0xB1, 64, 0 }) && sent({ 0xB1, 64, 127 })) << "the pedal lets go of the strings";
    EXPECT_TRUE(withoutDrums(soundingAfter(entries)).empty()) << "the drums' keys do not move";
    for (const Entry& e : change)
        EXPECT_EQ(e.frame, change.front().frame) << "all within the one block";

    // The clock now stands at 1701 ms. The old key 64 would be 67 after the shift, and a note-off
    // for 67 would belong to a note that never started there.
    engine->advanceMillis(400);
    // Its own note-off (at 1458 ms) sends nothing at the new pitch; the next note sounds at it.
    for (const Entry& e : recorder->entries())
        EXPECT_FALSE(isNoteOff(e) && e.channel() == 0 && e.bytes[1] == 67);
    EXPECT_EQ(noteOns(0).back().bytes[1], 65 + 3);
    device.stop();
    engine->advanceMillis(10);
    EXPECT_TRUE(soundingAfter(recorder->entries()).empty());
}

TEST_F(PracticeTest, NotesPushedOutOfRangeAreDroppedWithTheirNoteOffs)
{
    // Up an octave, 120 becomes 132, above the highest key 127; down an octave, 5 becomes -7. So
    // each direction drops one of the two notes on channel 0, while the same key 120 on the drum
    // channel stays put.
    smf::MidiWriter w(480, 0);
    const int t = w.addTrack();
    w.note(t, 0, 0, 120, 90, 400);
    w.note(t, 0, 0, 5, 90, 400);
    w.note(t, 0, 9, 120, 90, 400);
    w.endOfTrack(t, 480);
    w.save(dir.path() + "edges.mid");
    for (const int semitones : { 12, -12 }) {
        recorder->clear();
        seqtest::openFile(device, dir.path() + "edges.mid");
        device.setTranspose(semitones);
        device.play();
        playToTheEnd();
        std::set<std::pair<int, int>> keys;
        for (const Entry& e : recorder->entries())
            if (isNoteOn(e))
                keys.insert({ e.channel(), e.bytes[1] });
        // The survivor is 5 + 12 = 17 going up and 120 - 12 = 108 going down.
        const int kept = semitones > 0 ? 5 + 12 : 120 - 12;
        EXPECT_EQ(keys, (std::set<std::pair<int, int>> { { 0, kept }, { 9, 120 } })) << semitones;
        for (const Entry& e : recorder->entries())
            EXPECT_FALSE(isNoteOff(e) && e.channel() == 0 && e.bytes[1] != kept)
                << "a note-off for a note that never sounded";
    }
}

TEST_F(PracticeTest, AMutedChannelKeepsItsProgramAndControllersAndUnmutedPlaysTheRightInstrument)
{
    device.play();
    engine->advanceMillis(1200); // the piano's key 64 sounds
    const auto before = recorder->entries().size();
    device.setChannelMuted(0, true);
    engine->advanceMillis(1);
    const auto atMute = recorder->entries();
    // Muting must end the note that is already sounding, not just hold back later ones; otherwise
    // key 64 would ring on, because its own note-off belongs to a silenced channel.
    EXPECT_TRUE(std::any_of(atMute.begin() + std::ptrdiff_t(before), atMute.end(), [](const Entry& e) {
        return e.bytes == std::vector<std::uint8_t> { 0x80, 64, 0 };
    }));

    // 1200 + 1 + 1400 puts the clock at 2601 ms, after the program change and before the melody's
    // next note at 2750 ms.
    engine->advanceMillis(1400); // past the change to the guitar at 2000 ms
    const auto all = recorder->entries();
    const std::size_t muted = all.size();
    for (auto e = all.begin() + std::ptrdiff_t(before); e != all.end(); ++e)
        EXPECT_FALSE(isNoteOn(*e) && e->channel() == 0) << "note-on at frame " << e->frame;
    EXPECT_TRUE(std::any_of(all.begin() + std::ptrdiff_t(before), all.end(), [](const Entry& e) {
        return e.bytes[0] == 0xC0 && e.bytes[1] == 24;
    })) << "the program change reached the synthesizer";
    // The other channels have to keep playing, or a mute that silenced everything would pass.
    EXPECT_GT(noteOns(1).size() + noteOns(9).size(), 0u);

    device.setChannelMuted(0, false);
    engine->advanceMillis(400); // the melody's note at 2750 ms
    const auto entries = recorder->entries();
    ASSERT_GT(entries.size(), muted);
    // Replays the recording as a synthesizer would see it, remembering the last program on channel
    // 0. It starts from the first entry because the change to 24 was sent during the mute. The
    // first note after 2600 ms is the first one since unmuting, and the loop ends there.
    int program = -1;
    for (const Entry& e : entries) {
        if (e.isChannel() && e.channel() == 0 && e.type() == 0xC0)
            program = e.bytes[1];
        if (isNoteOn(e) && e.channel() == 0 && e.frame > frameOf(2'600'000)) {
            EXPECT_EQ(program, 24) << "the guitar plays";
            EXPECT_EQ(e.bytes[1], 69);
            break;
        }
    }
    device.stop();
    engine->advanceMillis(10);
    EXPECT_TRUE(soundingAfter(recorder->entries()).empty());
}

TEST_F(PracticeTest, AChannelMutedThroughTheSongStillGetsItsControllersAndPitchBend)
{
    // The strings: a pitch-bend range (RPN 0), the pedal down from the start, a bend at 3500 ms and the
    // pedal up just before the end; muted, every one of these still reaches the synthesizer.
    device.setChannelMuted(1, true);
    device.play();
    playToTheEnd();
    const auto entries = recorder->entries();
    // Here after is a frame of the recording, not a time in milliseconds.
    auto sent = [&](std::vector<std::uint8_t> bytes, std::int64_t after) {
        return std::any_of(entries.begin(), entries.end(),
            [&](const Entry& e) { return e.bytes == bytes && e.frame >= after; });
    };
    // Controllers 101 and 100 select the registered parameter 0, and controller 6 then sets its
    // value, a bend range of 12 semitones.
    EXPECT_TRUE(sent({ 0xB1, 101, 0 }, 0) && sent({ 0xB1, 100, 0 }, 0) && sent({ 0xB1, 6, 12 }, 0));
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
        [](const Entry& e) { return e.bytes[0] == 0xC1 && e.bytes[1] == 48; }));
    // A pitch bend carries 14 bits, the low seven first: 10000 is 78 * 128 + 16, so the bytes are
    // 16 and 78. The limit lies one block early because an event may go out up to a block ahead of
    // its time.
    EXPECT_TRUE(sent({ 0xE1, 10000 & 0x7F, 10000 >> 7 }, frameOf(3'500'000) - seq::kBlockFrames));
    // The time limit ties this to the song's own pedal release near the end at 11000 ms, not to
    // one sent earlier for another reason.
    EXPECT_TRUE(sent({ 0xB1, 64, 0 }, frameOf(10'900'000)));
    EXPECT_TRUE(noteOns(1).empty());
    EXPECT_FALSE(noteOns(0).empty());
    EXPECT_TRUE(soundingAfter(entries).empty());
}

TEST_F(PracticeTest, SoloOfTwoChannelsSilencesTheOthers)
{
    // Solos add up: with two set, both channels sound and every other one is silent. Four seconds
    // reach past the strings' bend at 3500 ms.
    device.setChannelSolo(0, true);
    device.setChannelSolo(9, true);
    device.play();
    engine->advanceMillis(4000);
    EXPECT_GT(noteOns(0).size(), 0u);
    EXPECT_GT(noteOns(9).size(), 0u);
    EXPECT_EQ(noteOns(1).size(), 0u);
    const auto entries = recorder->entries();
    // Frame 0 is left out, so a bend value sent as part of starting up does not count as the
    // song's own.
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const Entry& e) {
        return e.isChannel() && e.type() == 0xE0 && e.channel() == 1 && e.frame > 0;
    })) << "the strings' pitch bend still went out";

    // Muting a soloed channel silences it too; lifting every solo brings the rest back.
    device.setChannelMuted(9, true);
    device.setChannelSolo(0, false);
    device.setChannelSolo(9, false);
    // Clearing before the seek and the new start makes the counts below cover only the playing
    // after the solos were lifted. The mute of channel 9 is still in force.
    recorder->clear();
    device.setPosition(0);
    device.play();
    engine->advanceMillis(2000);
    EXPECT_GT(noteOns(0).size(), 0u);
    EXPECT_GT(noteOns(1).size(), 0u);
    EXPECT_EQ(noteOns(9).size(), 0u);
    device.stop();
    engine->advanceMillis(10);
    EXPECT_TRUE(soundingAfter(recorder->entries()).empty());
}

TEST_F(PracticeTest, TheChannelViewFollowsProgramsSeeksAndNotes)
{
    // Nothing has played yet, so the channels in use and their first programs must be known from
    // opening the file.
    auto views = device.channels();
    std::set<int> used;
    for (int c = 0; c < 16; ++c)
        if (views[c].used)
            used.insert(c);
    EXPECT_EQ(used, (std::set<int> { 0, 1, 9 }));
    EXPECT_EQ(views[0].program, 0);
    EXPECT_EQ(views[1].program, 48);

    device.play();
    engine->advanceMillis(2100);
    views = device.channels();
    EXPECT_EQ(views[0].program, 24);
    EXPECT_TRUE(views[0].holding);
    EXPECT_GT(views[9].struck, 0u);
    // The count of notes struck only serves as a baseline: it must grow during the muted second
    // that follows.
    const auto struck = views[0].struck;
    device.setChannelMuted(0, true);
    engine->advanceMillis(1000);
    EXPECT_GT(device.channels()[0].struck, struck) << "the song's notes count, heard or not";

    // Going back to 500 ms crosses the program change at 2000 ms, so the view must return to the
    // program valid at the target, and no key may still count as held.
    device.setPosition(500);
    views = device.channels();
    EXPECT_EQ(views[0].program, 0) << "a seek back before the guitar";
    EXPECT_FALSE(views[0].holding);
    device.close();
    EXPECT_FALSE(device.channels()[0].used);
}

} // namespace
