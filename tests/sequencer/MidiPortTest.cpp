// The outside MIDI output: the program's own engine plays through RtMidi to a JACK MIDI port of a
// private JACK server (dummy driver), where a client of the test takes down every message and when it
// came. The dispatch thread's timing is measured against the song's own times.

#include "Fixtures.h"
#include "support/PrivateJack.h"

#include "sequencer/Engine.h"
#include "sequencer/MidiPortOutput.h"
#include "sequencer/MidiPorts.h"
#include "sequencer/OutputSwitch.h"
#include "sequencer/Scheduler.h"
#include "sequencer/SequencerDevice.h"
#include "smf/MidiFile.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

#ifdef JUKEBOX_UNTIMED_TREE
// Under ThreadSanitizer: periods the slowed clients keep up with, and no timing checked.
constexpr int kJackPeriod = 1024;
constexpr bool kTimed = false;
#else
// 16 frames at 48 kHz: a cycle every 0.33 ms, so the cycle a message waits for adds little to its time.
constexpr int kJackPeriod = 16;
constexpr bool kTimed = true;
#endif

template <class F> bool eventually(F condition, std::chrono::milliseconds limit = 20s)
{
    const auto start = std::chrono::steady_clock::now();
    while (!condition()) {
        if (std::chrono::steady_clock::now() - start > limit)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

bool isNoteOn(const Bytes& b)
{
    return b.size() == 3 && (b[0] & 0xF0) == 0x90 && b[2] > 0;
}

bool isNoteOff(const Bytes& b)
{
    return b.size() == 3 && ((b[0] & 0xF0) == 0x80 || ((b[0] & 0xF0) == 0x90 && b[2] == 0));
}

bool isControl(const Bytes& b, int controller)
{
    return b.size() == 3 && (b[0] & 0xF0) == 0xB0 && b[1] == controller;
}

/// The bytes a file's event goes out as (channel messages and sysex; meta events stay home).
std::optional<Bytes> wireBytes(const smf::MidiFile& file, const smf::Event& e)
{
    if (e.isChannel()) {
        if (e.type() == 0xC0 || e.type() == 0xD0)
            return Bytes { e.status, e.data1 };
        return Bytes { e.status, e.data1, e.data2 };
    }
    if (e.status == 0xF0) {
        Bytes b { 0xF0 };
        for (std::uint8_t x : file.payloadOf(e))
            b.push_back(x);
        if (b.back() != 0xF7)
            b.push_back(0xF7);
        return b;
    }
    return std::nullopt;
}

/// Every key that a note-on pressed was released by an explicit note-off, each after its note-on.
/// Played from the middle, the song's own note-offs of notes begun before come too: strayOffs.
void expectEveryNoteReleased(const std::vector<seqtest::Arrival>& arrivals, bool strayOffs = false)
{
    std::array<std::array<int, 128>, 16> down {};
    int unmatchedOffs = 0;
    for (const auto& a : arrivals) {
        const int c = a.bytes[0] & 0x0F;
        if (isNoteOn(a.bytes))
            ++down[c][a.bytes[1]];
        else if (isNoteOff(a.bytes)) {
            if (down[c][a.bytes[1]] == 0)
                ++unmatchedOffs;
            else
                down[c][a.bytes[1]] = 0;
        }
    }
    for (int c = 0; c < 16; ++c)
        for (int k = 0; k < 128; ++k)
            EXPECT_EQ(down[c][k], 0) << "channel " << c + 1 << " key " << k << " still sounds";
    if (!strayOffs) {
        EXPECT_EQ(unmatchedOffs, 0) << "note-offs came before their note-ons";
    }
}

/// After the last note-off: pedal off, All Notes Off and Reset All Controllers on all 16 channels
/// (and later, if notes were still fading, All Sound Off on each).
void expectPanicAtEnd(std::vector<seqtest::Arrival> arrivals)
{
    while (!arrivals.empty() && isControl(arrivals.back().bytes, 120))
        arrivals.pop_back();
    ASSERT_GE(arrivals.size(), 48u);
    std::array<int, 16> seen {};
    for (std::size_t i = arrivals.size() - 48; i < arrivals.size(); ++i) {
        const Bytes& b = arrivals[i].bytes;
        ASSERT_EQ(b.size(), 3u);
        ASSERT_EQ(b[0] & 0xF0, 0xB0);
        const int expected[] = { 64, 123, 121 };
        EXPECT_EQ(b[1], expected[seen[b[0] & 0x0F] % 3]);
        ++seen[b[0] & 0x0F];
    }
    for (int c = 0; c < 16; ++c)
        EXPECT_EQ(seen[c], 3) << "channel " << c + 1;
}

class MidiPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        jack_ = std::make_unique<seqtest::PrivateJackServer>(dir_, kJackPeriod);
        if (!jack_->started())
            GTEST_SKIP() << "jackd is not installed";
        ASSERT_TRUE(jack_->waitReady()) << "the private JACK server did not start:\n" << jack_->log();
        recorder_ = std::make_unique<seqtest::MidiRecorder>("recorder");
        seq::Engine::Options options;
        options.audio = false;
        engine_ = seq::Engine::createSystem(options);
    }

    void TearDown() override
    {
        // The server's own account of a failed run (lost cycles, clients thrown out).
        if (HasFailure() && jack_)
            std::printf("jackd:\n%s", jack_->log().c_str());
        if (engine_)
            engine_->useMidiPort(nullptr, {});
    }

    std::shared_ptr<seq::MidiPortOutput> openPort(const std::string& name)
    {
        seq::MidiPortList list;
        const auto listing = list.list();
        const auto port = seq::MidiPortList::find(listing.ports, { seq::MidiPort::System::Jack, name });
        if (!port)
            throw std::runtime_error("the port " + name + " is not listed");
        return std::make_shared<seq::MidiPortOutput>(*port);
    }

    void playThrough(const std::string& name)
    {
        engine_->useMidiPort(openPort(name), [this] { lost_ = true; });
    }

    jukebox::test::TempFolder dir_;
    std::unique_ptr<seqtest::PrivateJackServer> jack_;
    std::unique_ptr<seqtest::MidiRecorder> recorder_;
    std::unique_ptr<seq::Engine> engine_;
    std::atomic<bool> lost_ { false };
};

TEST_F(MidiPortTest, ListsTheJackPortAndSaysWhyThereIsNoAlsa)
{
    seq::MidiPortList list;
    const auto listing = list.list();
    ASSERT_TRUE(seq::MidiPortList::find(listing.ports, { seq::MidiPort::System::Jack, "recorder:in" }));
    EXPECT_EQ(seq::MidiPort::fromLabel("JACK: recorder:in"),
        (seq::MidiPort { seq::MidiPort::System::Jack, "recorder:in" }));
    if (access(seq::kAlsaSequencerDevice, F_OK) != 0) {
        ASSERT_EQ(listing.notes.size(), 1u);
        EXPECT_EQ(listing.notes[0], "No ALSA sequencer on this machine (/dev/snd/seq is missing).");
    }
}

TEST_F(MidiPortTest, AMelodyArrivesWholeAndOnTime)
{
    const std::string path = std::string(std::getenv("JUKEBOX_PROGRAM_DIR")) + "/MIDI/turkish.mid";
    const smf::MidiFile file = smf::readMidiFile(path);
    playThrough("recorder:in");
    seq::SequencerDevice device(*engine_);
    seqtest::openFile(device, path);
    ASSERT_TRUE(eventually([&] { return !recorder_->arrivals().empty(); })) << "the master volume came first";
    recorder_->clear();

    const std::int64_t t0 = seqtest::monotonicMicros();
    device.play();
    std::this_thread::sleep_for(22s);
    const std::int64_t stoppedAt = seqtest::monotonicMicros();
    device.stop();
    std::this_thread::sleep_for(100ms);
    const auto arrivals = recorder_->arrivals();

    // The start's chase (nothing played yet: a reset on each channel), then the song in its order.
    ASSERT_GT(arrivals.size(), 16u);
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_TRUE(isControl(arrivals[i].bytes, 121)) << i;
    std::vector<std::int64_t> errors;
    std::size_t a = 16;
    for (const smf::Event& e : file.events) {
        const auto bytes = wireBytes(file, e);
        if (!bytes)
            continue;
        if (t0 + e.micros >= stoppedAt - 50'000)
            break; // near the stop it is a race which side an event falls
        ASSERT_LT(a, arrivals.size()) << "the song's events stop short at " << e.micros << " us";
        ASSERT_EQ(arrivals[a].bytes, *bytes) << "event " << a << " at " << e.micros << " us";
        errors.push_back(arrivals[a].micros - (t0 + e.micros));
        ++a;
    }
    ASSERT_GT(errors.size(), 100u);
    expectEveryNoteReleased(arrivals);
    expectPanicAtEnd(arrivals);

    // The goal is 1 ms at p99 and 3 ms the most; the benchmark shows it on a quiet machine. Here a
    // loaded one must not fail the test (the JACK server's own cycles come late then, by tens of
    // milliseconds at worst), so only what such load leaves alone is bound: the median within the
    // goal's p99, and p99 within ten times it. The most is reported.
    const auto figures = seqtest::timingFigures(errors);
    RecordProperty("events", static_cast<int>(figures.count));
    RecordProperty("median_us", static_cast<int>(figures.median));
    RecordProperty("p99_us", static_cast<int>(figures.p99));
    RecordProperty("max_us", static_cast<int>(figures.max));
    std::printf("timing over %zu events: median %lld us, p99 %lld us, max %lld us\n", figures.count,
        static_cast<long long>(figures.median), static_cast<long long>(figures.p99),
        static_cast<long long>(figures.max));
    if (kTimed) {
        EXPECT_LT(figures.median, 1'000);
        EXPECT_LT(figures.p99, 10'000);
    }
}

TEST_F(MidiPortTest, ASeekSendsTheChasedStateBeforeTheFirstNote)
{
    seqtest::writeBand(dir_.path() + "band.mid");
    playThrough("recorder:in");
    seq::SequencerDevice device(*engine_);
    seqtest::openFile(device, dir_.path() + "band.mid");
    device.setPosition(5500);
    recorder_->clear();
    device.play();
    ASSERT_TRUE(eventually([&] {
        const auto got = recorder_->arrivals();
        return std::any_of(got.begin(), got.end(), [](const auto& x) { return isNoteOn(x.bytes); });
    }));
    device.stop();
    std::this_thread::sleep_for(100ms);
    const auto arrivals = recorder_->arrivals();
    const auto firstNote
        = std::find_if(arrivals.begin(), arrivals.end(), [](const auto& x) { return isNoteOn(x.bytes); });
    std::vector<Bytes> chase;
    for (auto it = arrivals.begin(); it != firstNote; ++it)
        chase.push_back(it->bytes);
    const auto has = [&](const Bytes& b) { return std::find(chase.begin(), chase.end(), b) != chase.end(); };
    EXPECT_TRUE(has({ 0xC0, 24 })) << "the guitar of bar 2";
    EXPECT_TRUE(has({ 0xB0, 7, 90 })) << "the piano's volume";
    EXPECT_TRUE(has({ 0xC1, 48 })) << "the strings";
    EXPECT_TRUE(has({ 0xB1, 64, 127 })) << "the strings' pedal";
    EXPECT_TRUE(has({ 0xE1, 10000 & 0x7F, 10000 >> 7 })) << "the bend at 3500 ms";
    EXPECT_TRUE(has({ 0xB1, 6, 12 })) << "the bend range";
    expectEveryNoteReleased(arrivals, true);
    expectPanicAtEnd(arrivals);
}

TEST_F(MidiPortTest, SwitchingPortsWhilePlayingGoesOnAtTheSamePlace)
{
    seqtest::MidiRecorder other("other");
    seqtest::writeBand(dir_.path() + "band.mid");
    playThrough("recorder:in");
    seq::SequencerDevice device(*engine_);
    seqtest::openFile(device, dir_.path() + "band.mid");
    device.play();
    std::this_thread::sleep_for(1500ms);
    seq::switchOutput(*engine_, { &device }, openPort("other:in"));
    const std::int64_t switchedAt = device.position();
    std::this_thread::sleep_for(1000ms);
    device.stop();
    std::this_thread::sleep_for(100ms);

    const auto first = recorder_->arrivals();
    expectEveryNoteReleased(first);
    expectPanicAtEnd(first);
    const auto second = other.arrivals();
    ASSERT_FALSE(second.empty());
    // The other port hears the piano's state of 1.5 s into the song before its notes, and notes from
    // there on: the melody's fourth note (1500 ms) or later, never its first.
    const auto firstNote
        = std::find_if(second.begin(), second.end(), [](const auto& x) { return isNoteOn(x.bytes); });
    ASSERT_NE(firstNote, second.end());
    EXPECT_NE(std::find_if(second.begin(), firstNote,
                  [](const auto& x) {
                      return x.bytes == Bytes { 0xB0, 7, 90 };
                  }),
        firstNote);
    EXPECT_GE(switchedAt, 1500);
    EXPECT_LT(switchedAt, 2500);
    for (const auto& x : second) {
        if (isNoteOn(x.bytes) && (x.bytes[0] & 0x0F) == 0) {
            EXPECT_NE(x.bytes[1], 60) << "the melody started again from its beginning";
        }
    }
    expectEveryNoteReleased(second, true);
}

TEST_F(MidiPortTest, APortThatDisappearsIsReportedAndNothingHangs)
{
    seqtest::writeBand(dir_.path() + "band.mid");
    playThrough("recorder:in");
    seq::SequencerDevice device(*engine_);
    seqtest::openFile(device, dir_.path() + "band.mid");
    device.play();
    std::this_thread::sleep_for(300ms);
    recorder_->unregisterPort();
    ASSERT_TRUE(eventually([&] { return lost_.load(); }, 5s)) << "the loss was never told";
    device.stop();
    device.close();
    engine_->useMidiPort(nullptr, {});
}

TEST_F(MidiPortTest, VolumeGoesOutAsMasterVolumeOrChannelVolume)
{
    auto port = openPort("recorder:in");
    engine_->useMidiPort(port, {});
    ASSERT_TRUE(eventually([&] { return !recorder_->arrivals().empty(); })) << "the master volume on opening";
    recorder_->clear();
    engine_->setVolume(0.5);
    {
        auto clock = engine_->scheduler().lock();
        port->setVolumeBy(seq::MidiPortOutput::VolumeBy::ChannelVolume);
    }
    ASSERT_TRUE(eventually([&] { return recorder_->arrivals().size() >= 1 + 1 + 16; }));
    const auto got = recorder_->arrivals();
    EXPECT_EQ(got[0].bytes, (Bytes { 0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0x40, 0xF7 })) << "half of 16383";
    // Changing the way: master volume back to full, every channel's volume to half its 100.
    EXPECT_EQ(got[1].bytes, (Bytes { 0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x7F, 0x7F, 0xF7 }));
    for (int c = 0; c < 16; ++c)
        EXPECT_EQ(got[2 + c].bytes, (Bytes { std::uint8_t(0xB0 | c), 7, 50 }));
}

} // namespace
