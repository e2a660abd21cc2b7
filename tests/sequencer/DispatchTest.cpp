// What reaches the synthesizer, and when: the recording output on the manual clock.

#include "Fixtures.h"

#include "sequencer/Engine.h"
#include "sequencer/Output.h"
#include "sequencer/RecordingOutput.h"
#include "sequencer/Scheduler.h"
#include "sequencer/SequencerDevice.h"
#include "sequencer/Song.h"
#include "smf/MidiFile.h"
#include "smf/MidiWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <iostream>
#include <map>
#include <set>

namespace {

using Entry = seq::RecordingOutput::Entry;
using seqtest::isNoteOn;
using seqtest::soundingAfter;

// Fixture for one device on a manually clocked engine. Song time moves only when a test advances
// it, and what the engine sends collects in the recorder, where the test reads it back. The tests'
// positions and expected values come from the band file's own event times.
class DispatchTest : public ::testing::Test {
protected:
    // The members below are already built when this runs, so the folder, the engine and the device
    // exist before the file is written and opened.
    void SetUp() override
    {
        seqtest::writeBand(band);
        seqtest::openFile(device, band);
    }

    /// The last value each (channel, controller) had among the entries before the first note-on.
    std::map<std::pair<int, int>, int> stateBeforeFirstNote(const std::vector<Entry>& entries)
    {
        std::map<std::pair<int, int>, int> state;
        for (const Entry& e : entries) {
            // A value sent after the first strike came too late for that note, so it doesn't
            // count. With no note-on at all, the whole list is read.
            if (isNoteOn(e))
                break;
            if (!e.isChannel())
                continue;
            // Later entries overwrite earlier ones, so the last value wins. A bend joins its two
            // seven-bit halves, low one first: bytes 16 and 78 give 16 + 78 * 128 = 10000.
            if (e.type() == 0xB0)
                state[{ e.channel(), e.bytes[1] }] = e.bytes[2];
            else if (e.type() == 0xC0)
                state[{ e.channel(), kProgram }] = e.bytes[1];
            else if (e.type() == 0xE0)
                state[{ e.channel(), kBend }] = e.bytes[1] | e.bytes[2] << 7;
        }
        return state;
    }

    // Controller numbers end at 127, so these two keys let programs and bends share the map
    // without meeting a real controller.
    static constexpr int kProgram = 1000, kBend = 1001;
    // The order of these members matters. The path needs the folder, the engine takes the recorder
    // and the device refers to the engine; destruction runs the other way, so the device goes
    // before the engine it uses.
    jukebox::test::TempFolder dir;
    std::string band = dir.path() + "band.mid";
    std::shared_ptr<seq::RecordingOutput> recorder = std::make_shared<seq::RecordingOutput>();
    std::unique_ptr<seq::Engine> engine = seq::Engine::createManual(recorder);
    seq::SequencerDevice device { *engine };
};

// Pairs each played event with the file's event at the same index, so a lost, added or reordered
// event shows as well as a late one.
TEST_F(DispatchTest, EveryEventReachesTheSynthesizerWithinOneBlockOfItsTime)
{
    // Read apart from the device, so the expected times don't pass through the player under test.
    const smf::MidiFile file = smf::readMidiFile(band);
    device.play();
    while (device.mode() == seq::Mode::Playing)
        engine->advanceMillis(10);

    // Bends at frame 0 are left out on both sides, because a start also sends bends to set up the
    // channels. The band's own bend comes at 3500 ms.
    std::vector<Entry> played;
    for (const Entry& e : recorder->entries())
        if (isNoteOn(e) || (e.isChannel() && e.type() == 0xE0 && e.frame > 0))
            played.push_back(e);
    std::vector<std::int64_t> expected;
    // Microseconds become whole frames, rounded down, to compare with the recorder's frame
    // numbers.
    for (const smf::Event& e : file.events)
        if ((e.type() == 0x90 && e.data2 > 0) || (e.isChannel() && e.type() == 0xE0 && e.micros > 0))
            expected.push_back(e.micros * seq::kSampleRate / 1'000'000);
    ASSERT_EQ(played.size(), expected.size());
    // The band has 16 piano, 8 string and 16 drum notes and one bend, 41 in all, so the loop below
    // can't pass on an empty list.
    ASSERT_GT(played.size(), 40u);
    for (std::size_t i = 0; i < played.size(); ++i) {
        // An event goes out at or before its exact frame, and less than one block before it.
        EXPECT_LE(played[i].frame, expected[i]) << "event " << i << " late";
        EXPECT_LT(expected[i] - played[i].frame, seq::kBlockFrames) << "event " << i << " early";
    }
}

// Rendered sound (the built-in synthesizer, the offline render) takes events between its blocks:
// each goes to the block start nearest its time, at most half a block early or late, where taking
// every event due in a block at its start would put them up to a whole block early.
TEST_F(DispatchTest, RenderedEventsGoToTheBlockStartNearestTheirTime)
{
    // One tick a millisecond; a note every millisecond falls on every offset within a block.
    smf::MidiWriter writer(500, 1);
    const int track = writer.addTrack();
    writer.tempo(track, 0, 500'000);
    // Each note lasts one tick and the key moves on every time, so a release never shares its tick
    // with a new strike of the same key. A key comes back after twelve milliseconds.
    for (std::uint32_t ms = 0; ms < 200; ++ms)
        writer.note(track, ms, 0, 60 + int(ms % 12), 100, 1);
    writer.endOfTrack(track, 300);
    const std::string path = dir.path() + "every-millisecond.mid";
    writer.save(path);
    seqtest::openFile(device, path);
    // Drops what was recorded before the play, so the onsets below belong to this song alone.
    recorder->clear();
    device.play();
    std::vector<float> left(seq::kBlockFrames), right(seq::kBlockFrames);
    // Passing sample buffers, one block at a time, is what makes this a rendered run, unlike
    // advanceMillis in the other tests.
    while (device.mode() == seq::Mode::Playing)
        engine->scheduler().advance(seq::kBlockFrames, left.data(), right.data());

    std::vector<std::int64_t> onsets;
    for (const Entry& e : recorder->entries())
        if (isNoteOn(e))
            onsets.push_back(e.frame);
    ASSERT_EQ(onsets.size(), 200u);
    for (std::int64_t ms = 0; ms < 200; ++ms) {
        const double exact = double(ms) * seq::kSampleRate / 1000.0;
        const std::int64_t onset = onsets[std::size_t(ms)];
        EXPECT_EQ(onset % seq::kBlockFrames, 0) << ms << " ms: not at a block start";
        // Half a block is the furthest a time can lie from its nearest block start, and the
        // difference is taken without sign since the event may go either way.
        EXPECT_LE(std::abs(double(onset) - exact), seq::kBlockFrames / 2.0)
            << ms << " ms: at frame " << onset;
    }
}

// A seek skips the events before the target, so their last values have to be sent before anything
// sounds.
TEST_F(DispatchTest, SeekBringsEveryChannelToItsStateBeforeTheFirstNote)
{
    // 6000 ms lies past the piano's program change at 2000 ms and the bend at 3500 ms, while the
    // string pedal stays down until just before 11000 ms. The next strike is the piano's at 6500
    // ms, within the 800 ms played.
    device.setPosition(6000);
    device.play();
    engine->advanceMillis(800);
    const auto entries = recorder->entries();
    auto state = stateBeforeFirstNote(entries);
    // Where the file sets an item twice, the later value counts: channel 0 has program 0 at the
    // start but 24 from 2000 ms.
    const std::map<std::pair<int, int>, int> expected = {
        { { 0, 0 }, 0 },
        { { 0, 32 }, 0 },
        { { 0, kProgram }, 24 },
        { { 0, 7 }, 90 },
        { { 1, kProgram }, 48 },
        { { 1, 64 }, 127 },
        { { 1, kBend }, 10000 },
        { { 1, 101 }, 0 },
        { { 1, 100 }, 0 },
        { { 1, 6 }, 12 },
        { { 1, 38 }, 0 },
    };
    for (const auto& [key, value] : expected)
        EXPECT_EQ(state[key], value) << "channel " << key.first << " item " << key.second;
    // Bank select comes before the program change it qualifies.
    auto at = [&](int type, int d1) {
        // Gives the index of the first matching message on channel 0. A program change is matched
        // by type alone, as its data byte is the program and not a controller number.
        return std::find_if(entries.begin(), entries.end(), [&](const Entry& e) {
            return e.isChannel() && e.channel() == 0 && e.type() == type
                && (type == 0xC0 || e.bytes[1] == d1);
        }) - entries.begin();
    };
    EXPECT_LT(at(0xB0, 0), at(0xC0, 0));
}

// The start position is inclusive: an event at exactly that time belongs to what is played, not to
// what is skipped.
TEST_F(DispatchTest, NoteExactlyAtTheSeekPointPlays)
{
    device.setPosition(1000); // the melody's third note
    device.play();
    // No time passes here, so the note must go out with the start itself.
    engine->advanceMillis(0);
    const auto entries = recorder->entries();
    auto it = std::find_if(entries.begin(), entries.end(), isNoteOn);
    ASSERT_NE(it, entries.end());
    // A drum stroke falls on the same tick, so this also expects the piano, whose track comes
    // earlier in the file, to be sent first.
    EXPECT_EQ(it->channel(), 0);
    EXPECT_EQ(it->bytes[1], 64);
}

// A track that has run out must be taken up again at the new position, not left marked as
// finished.
TEST_F(DispatchTest, SeekingBackIntoAnEndedTrackPlaysItAgain)
{
    device.play();
    engine->advanceMillis(7000); // the drum track ended at 5000 ms
    device.setPosition(500);
    // Cleared after the seek, so the drum strokes of the first pass can't satisfy the check. The
    // 500 ms that follow hold new ones at 500 and 750 ms.
    recorder->clear();
    device.play();
    engine->advanceMillis(500);
    const auto entries = recorder->entries();
    EXPECT_TRUE(std::any_of(
        entries.begin(), entries.end(), [](const Entry& e) { return isNoteOn(e) && e.channel() == 9; }));
}

// The second song sets no controllers, programs or bends, so the values found can only come from
// the reset at its start.
TEST_F(DispatchTest, ValuesAnEarlierSongChangedGoBackToTheirDefaults)
{
    device.play();
    // Far enough to pass the program change at 2000 ms and the bend at 3500 ms, with the pedal
    // still down.
    engine->advanceMillis(4000);
    device.close();
    seqtest::writePlainMelody(dir.path() + "plain.mid");
    device.setFileName(dir.path() + "plain.mid");
    device.open();
    // Whatever closing and opening sent is dropped, so the defaults have to be among what the play
    // sends.
    recorder->clear();
    device.play();
    engine->advanceMillis(10);
    auto state = stateBeforeFirstNote(recorder->entries());
    EXPECT_EQ((state[{ 0, kProgram }]), 0);
    EXPECT_EQ((state[{ 0, 7 }]), 100);
    EXPECT_EQ((state[{ 1, 64 }]), 0);
    EXPECT_EQ((state[{ 1, kBend }]), 8192);
    EXPECT_EQ((state[{ 1, 6 }]), 2) << "pitch bend range back to two semitones";
}

// One way to interrupt playing, with the name its test case carries.
struct SilenceCase {
    const char* name;
    std::function<void(seq::SequencerDevice&)> act;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second Test base
// beside the one from DispatchTest.
class SilenceTest : public DispatchTest, public ::testing::WithParamInterface<SilenceCase> { };

TEST_P(SilenceTest, LeavesNoNoteSounding)
{
    device.play();
    // The string keys came up at 500 ms and sound on through the pedal alone, while the piano key
    // struck at 1000 ms is down until about 1458 ms. An action must therefore end both kinds of
    // note.
    engine->advanceMillis(1300); // strings held by the pedal, a piano key down
    // Without notes sounding beforehand the final check would prove nothing.
    ASSERT_FALSE(soundingAfter(recorder->entries()).empty());
    GetParam().act(device);
    engine->advanceMillis(50);
    EXPECT_TRUE(soundingAfter(recorder->entries()).empty());
}

INSTANTIATE_TEST_SUITE_P(Actions, SilenceTest,
    ::testing::Values(SilenceCase { "stop", [](auto& d) { d.stop(); } },
        SilenceCase { "pause", [](auto& d) { d.pause(); } },
        SilenceCase { "seek", [](auto& d) { d.setPosition(200); } },
        SilenceCase { "close", [](auto& d) { d.close(); } }),
    [](const auto& info) { return std::string(info.param.name); });

// Pausing ends the notes the pedal held, so the resume has to put the pedal down again for the
// notes that follow. With the recorder cleared in between, the 127 can't be the one from the first
// start.
TEST_F(DispatchTest, ResumeRestoresThePedal)
{
    device.play();
    engine->advanceMillis(1300);
    device.pause();
    recorder->clear();
    device.resume();
    engine->advanceMillis(0);
    auto state = stateBeforeFirstNote(recorder->entries());
    EXPECT_EQ((state[{ 1, 64 }]), 127);
}

// Both devices play the same file on channel 0 of one engine, so only the port in each entry tells
// their notes apart.
TEST(DispatchPortsTest, TwoDevicesPlayOnTheirOwnChannels)
{
    jukebox::test::TempFolder dir;
    seqtest::writePlainMelody(dir.path() + "plain.mid");
    auto recorder = std::make_shared<seq::RecordingOutput>();
    auto engine = seq::Engine::createManual(recorder);
    seq::SequencerDevice main(*engine), preview(*engine);
    for (auto* d : { &main, &preview }) {
        d->setFileName(dir.path() + "plain.mid");
        d->open();
        d->play();
    }
    engine->advanceMillis(100);
    std::set<int> ports;
    for (const Entry& e : recorder->entries())
        if (isNoteOn(e))
            ports.insert(e.port);
    EXPECT_EQ(ports, (std::set<int> { 0, 1 }));
}

// Six thousand events in one block on four channels of twelve keys: strikes and releases, pedals,
// programs, volumes, bends and a sysex, over a piano note struck before and a string note that a pedal
// holds. 500 ms in (tick 480) and one tick later.
void writeCluster(const std::string& path)
{
    // With no tempo event a quarter lasts 500 ms, so tick 480 is at 500 ms and tick 481 about 1.04
    // ms later.
    smf::MidiWriter w(480, 0);
    const int t = w.addTrack();
    w.program(t, 0, 0, 5);
    // Keys 40 and 41 lie within the range 36 to 47 that the cluster uses, so its events can strike
    // or release these older notes too.
    w.raw(t, 0, { 0x90, 40, 100 });
    w.controller(t, 0, 1, 64, 127);
    w.raw(t, 0, { 0x91, 41, 100 });
    w.raw(t, 100, { 0x81, 41, 0 });
    // A fixed seed and own arithmetic give the same file on every run. The shift leaves at most
    // 65535, so the cast stays positive and the remainder falls in 0 to n - 1.
    std::uint32_t seed = 12345;
    auto random = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return int(seed >> 16) % n;
    };
    for (int i = 0; i < 6000; ++i) {
        const std::uint32_t tick = i < 3000 ? 480 : 481;
        const int ch = random(4), key = 36 + random(12);
        // Of 400 values, 35 pick a pedal, program, volume or bend and the other 365 a note event.
        // From step 5000 the pedal values 0 to 4 fall through to the program branch, so no pedal
        // goes down again.
        const int kind = random(400);
        if (i == 2000)
            w.sysex(t, tick, std::vector<std::uint8_t> { 0x7E, 0x7F, 0x09, 0x01, 0xF7 });
        if (i == 5000) {
            // The last notes sound with no pedal down, so what their keys amount to shows.
            for (int c = 0; c < 4; ++c) {
                w.controller(t, tick, c, 64, 0);
                w.controller(t, tick, c, 66, 0);
            }
        }
        // These two steps have written their own events and take no random one.
        if (i == 2000 || i == 5000)
            continue;
        if (kind < 3 && i < 5000)
            w.controller(t, tick, ch, 64, random(2) ? 127 : 0);
        else if (kind < 5 && i < 5000)
            w.controller(t, tick, ch, 66, random(2) ? 127 : 0);
        else if (kind < 15)
            w.program(t, tick, ch, random(128));
        else if (kind < 25)
            w.controller(t, tick, ch, 7, random(128));
        else if (kind < 35)
            w.pitchBend(t, tick, ch, random(16384));
        else if (random(2))
            w.raw(t, tick,
                { std::uint8_t(0x90 | ch), std::uint8_t(key),
                    std::uint8_t(random(3) ? 1 + random(127) : 0) });
        else
            w.raw(t, tick, { std::uint8_t(0x80 | ch), std::uint8_t(key), 64 });
    }
    w.endOfTrack(t, 960);
    w.save(path);
}

// Folds the messages in order into the final channel values, so two lists that differ in length
// can still be compared by where they end.
seq::ChannelState stateOf(const std::vector<Entry>& entries)
{
    seq::ChannelState state;
    for (const Entry& e : entries)
        if (e.isChannel())
            state.apply({ e.bytes[0], e.bytes[1], e.bytes[2] });
    return state;
}

struct ClusterCase {
    const char* name;
    std::int64_t from; ///< where play starts, in milliseconds
};

// GoogleTest calls this to print a parameter; otherwise it would dump the struct's bytes, pointer
// included.
void PrintTo(const ClusterCase& c, std::ostream* os)
{
    *os << c.name;
}

class ClusterTest : public ::testing::TestWithParam<ClusterCase> { };

// The player may send fewer messages than the cluster holds, so the test compares the notes left
// sounding and the channel values, not the messages.
TEST_P(ClusterTest, LeavesTheNotesAndChannelsItsEventsLeave)
{
    jukebox::test::TempFolder dir;
    const std::string path = dir.path() + "cluster.mid";
    writeCluster(path);
    // A second reading of the file, kept apart from the device's, confirms that both ticks form
    // one cluster and supplies the raw events for the comparison.
    const seq::Song song(std::make_unique<const smf::MidiFile>(smf::readMidiFile(path)));
    ASSERT_EQ(song.clusters().size(), 1u);
    auto recorder = std::make_shared<seq::RecordingOutput>();
    auto engine = seq::Engine::createManual(recorder);
    seq::SequencerDevice device(*engine);
    seqtest::openFile(device, path);
    device.setPosition(GetParam().from);
    device.play();
    // Either start ends at 600 ms of song time, after the cluster and before the track's end at
    // 1000 ms.
    engine->advanceMillis(600 - GetParam().from);

    // What the raw events would leave: every channel reset as a start resets it, then the controllers
    // before the start (the chase) and every event from the start on.
    std::vector<Entry> raw;
    for (std::uint8_t c = 0; c < 16; ++c)
        raw.push_back({ 0, 0, { std::uint8_t(0xB0 | c), 121, 0 } });
    for (const smf::Event& e : song.events()) {
        // With a start at 501 ms, the 480th tick at 500000 µs is before it and the 481st at about
        // 501041 µs is not, so the start splits the cluster. From 0, nothing is before.
        const bool before = e.micros < GetParam().from * 1000;
        // Notes struck before the start are not played, so their events are left out; controllers,
        // programs and bends still count.
        if (e.isChannel() && !(before && (e.type() == 0x80 || e.type() == 0x90)))
            raw.push_back({ 0, 0, { e.status, e.data1, e.data2 } });
    }
    const auto played = recorder->entries();
    EXPECT_EQ(soundingAfter(played), soundingAfter(raw));
    EXPECT_TRUE(stateOf(played) == stateOf(raw));
}

INSTANTIATE_TEST_SUITE_P(Starts, ClusterTest,
    ::testing::Values(ClusterCase { "from_the_start", 0 }, ClusterCase { "from_inside_the_cluster", 501 }),
    [](const auto& info) { return std::string(info.param.name); });

// The messages that reached the synthesizer, counted by kind.
struct Counts {
    std::size_t all = 0, noteOns = 0, noteOffs = 0;
    explicit Counts(const std::vector<Entry>& entries)
    {
        for (const Entry& e : entries) {
            // Counts system messages too, so the upper limits in the test cover everything sent.
            ++all;
            noteOns += isNoteOn(e);
            noteOffs += e.isChannel() && (e.type() == 0x80 || (e.type() == 0x90 && e.bytes[2] == 0));
        }
    }
};

TEST(DenseSongTest, TwoMillionNotesAtOneTickCostWhatTheirKeysCost)
{
    // Two million strikes over 2048 keys come to 976 or 977 for each, yet one strike a key is all
    // that should go out.
    constexpr int kKeys = 16 * 128;
    jukebox::test::TempFolder dir;
    const std::string path = dir.path() + "chord.mid";
    seqtest::writeChord(path, 2'000'000, 480);
    auto recorder = std::make_shared<seq::RecordingOutput>();
    auto engine = seq::Engine::createManual(recorder);
    seq::SequencerDevice device(*engine);
    using Clock = std::chrono::steady_clock;
    // The times are only printed. The checks count messages, so a slow machine doesn't fail the
    // test.
    auto millisSince = [](Clock::time_point t) {
        return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
    };
    auto t = Clock::now();
    seqtest::openFile(device, path);
    const double openMs = millisSince(t);

    t = Clock::now();
    device.play();
    engine->advanceMillis(10);
    const double playMs = millisSince(t);
    const Counts played(recorder->entries());
    EXPECT_EQ(played.noteOns, std::size_t(kKeys)) << "every key struck once";
    // Beyond the strikes there is room for one message per channel.
    EXPECT_LE(played.all, std::size_t(kKeys + 16));
    recorder->clear();

    t = Clock::now();
    device.stop();
    engine->advanceMillis(10);
    const double stopMs = millisSince(t);
    const Counts stopped(recorder->entries());
    EXPECT_EQ(stopped.noteOffs, std::size_t(kKeys));
    // Room for two further messages per channel beside the releases.
    EXPECT_LE(stopped.all, std::size_t(kKeys + 32));
    recorder->clear();

    t = Clock::now();
    device.setPosition(0);
    device.play();
    engine->advanceMillis(10);
    const double seekMs = millisSince(t);
    EXPECT_EQ(Counts(recorder->entries()).noteOns, std::size_t(kKeys));
    recorder->clear();

    // The release of all two million at 500 ms is one cluster too.
    engine->advanceMillis(600);
    const Counts released(recorder->entries());
    EXPECT_EQ(released.noteOffs, std::size_t(kKeys));
    // The track ends on the tick of the release, so the song is over by now.
    EXPECT_EQ(device.mode(), seq::Mode::Stopped);
    std::cout << "2,000,000 notes at one tick: open " << openMs << " ms, play and first block " << playMs
              << " ms, stop " << stopMs << " ms, seek and play " << seekMs << " ms\n";
}

} // namespace
