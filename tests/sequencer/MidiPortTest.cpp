// The outside MIDI output: the program's own engine plays through its JACK client to a JACK MIDI
// port of a private JACK server (dummy driver), where a client of the test takes down every message,
// when it came and at which frame. The timing is measured against the song's own times.

#include "Fixtures.h"
#include "support/BuiltMelodies.h"
#include "support/PrivateJack.h"

#include "sequencer/Engine.h"
#include "sequencer/MidiPortOutput.h"
#include "sequencer/MidiPorts.h"
#include "sequencer/MidiWire.h"
#include "sequencer/OutputSwitch.h"
#include "sequencer/Scheduler.h"
#include "sequencer/SequencerDevice.h"
#include "smf/MidiFile.h"

#include <RtMidi.h>
#include <gtest/gtest.h>
#include <jack/jack.h>

#include <algorithm>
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
// The dispatch clock counts 48 kHz frames: the start and each event's time fall on one, a frame
// (21 us) either way.
constexpr std::int64_t kRoundingMicros = 100;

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

/// Opens the file, lets the master volume of the output's opening come first, and plays it: when
/// the start was asked for.
std::int64_t playFromStart(
    seq::SequencerDevice& device, seqtest::MidiRecorder& recorder, const std::string& path)
{
    seqtest::openFile(device, path);
    if (!eventually([&] { return !recorder.arrivals().empty(); }))
        ADD_FAILURE() << "the master volume came first";
    recorder.clear();
    const std::int64_t t0 = seqtest::monotonicMicros();
    device.play();
    return t0;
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

// The ALSA sequencer is asked for its ports exactly where its device is: a machine without one (as
// these) hears why, one with it gets the sequencer's ports or its reason for refusing, never "missing".
TEST(MidiPortListTest, TheAlsaSequencerIsAskedWhereItsDeviceIsThere)
{
    std::vector<RtMidi::Api> apis;
    RtMidi::getCompiledApi(apis);
    EXPECT_NE(std::find(apis.begin(), apis.end(), RtMidi::LINUX_ALSA), apis.end()) << "RtMidi without ALSA";
    EXPECT_NE(std::find(apis.begin(), apis.end(), RtMidi::UNIX_JACK), apis.end()) << "RtMidi without JACK";

    jukebox::test::TempFolder dir;
    const std::string missing = dir.path() + "no-seq";
    const auto alsaNotes = [](const seq::MidiPortList::Listing& listing) {
        std::vector<std::string> notes;
        for (const std::string& note : listing.notes)
            if (note.find("ALSA") != std::string::npos)
                notes.push_back(note);
        return notes;
    };
    EXPECT_EQ(alsaNotes(seq::MidiPortList(missing).list()),
        std::vector<std::string> { "No ALSA sequencer on this machine (" + missing + " is missing)." });

    // A device there: the ALSA client is opened. Where it is a stand-in, the sequencer refuses.
    const std::string present = access(seq::kAlsaSequencerDevice, F_OK) == 0
        ? std::string(seq::kAlsaSequencerDevice)
        : dir.write("seq", "");
    seq::MidiPortList list(present);
    const auto listing = list.list();
    const auto notes = alsaNotes(listing);
    const bool alsaPorts = std::any_of(listing.ports.begin(), listing.ports.end(),
        [](const seq::MidiPort& p) { return p.system == seq::MidiPort::System::Alsa; });
    if (access(seq::kAlsaSequencerDevice, F_OK) == 0) {
        EXPECT_TRUE(alsaPorts || notes.empty()) << "the sequencer answered";
    } else {
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0].rfind("The ALSA sequencer cannot be reached: ", 0), 0u) << notes[0];
        EXPECT_FALSE(alsaPorts);
    }
}

// A remembered label finds its port: the same name on the same system, and an ALSA port under the
// client and port numbers it has after its device was plugged in again.
TEST(MidiPortListTest, ARememberedLabelFindsItsPort)
{
    using seq::MidiPort;
    const std::vector<MidiPort> ports = {
        { MidiPort::System::Alsa, "Midi Through:Midi Through Port-0 14:0" },
        { MidiPort::System::Alsa, "USB MIDI Interface:USB MIDI Interface MIDI 1 24:0" },
        { MidiPort::System::Jack, "synth:in" },
    };
    struct Case {
        const char* label;
        const char* found; ///< nullptr: no port
    };
    const Case cases[] = {
        { "JACK: synth:in", "synth:in" },
        { "ALSA: USB MIDI Interface:USB MIDI Interface MIDI 1 24:0",
            "USB MIDI Interface:USB MIDI Interface MIDI 1 24:0" },
        { "ALSA: USB MIDI Interface:USB MIDI Interface MIDI 1 20:0",
            "USB MIDI Interface:USB MIDI Interface MIDI 1 24:0" },
        { "ALSA: USB MIDI Interface:USB MIDI Interface MIDI 2 24:1", nullptr },
        { "JACK: synth:out", nullptr },
        { "ALSA: synth:in", nullptr },
        { "JACK: Midi Through:Midi Through Port-0 14:0", nullptr },
    };
    for (const Case& c : cases) {
        const auto wanted = MidiPort::fromLabel(c.label);
        ASSERT_TRUE(wanted) << c.label;
        EXPECT_EQ(wanted->label(), c.label);
        const auto found = seq::MidiPortList::find(ports, *wanted);
        if (c.found) {
            ASSERT_TRUE(found) << c.label;
            EXPECT_EQ(found->name, c.found) << c.label;
            EXPECT_EQ(found->system, wanted->system) << c.label;
        } else {
            EXPECT_FALSE(found) << c.label << " found " << found->label();
        }
    }
    for (const char* notALabel : { "Built-in synthesizer", "JACK: ", "OSS: /dev/midi1", "" })
        EXPECT_FALSE(MidiPort::fromLabel(notALabel)) << notALabel;
}

TEST_F(MidiPortTest, AMelodyArrivesWholeAndOnTime)
{
    const std::string path = jukebox::test::builtMelody("turkish.mid");
    const smf::MidiFile file = smf::readMidiFile(path);
    playThrough("recorder:in");
    seq::SequencerDevice device(*engine_);
    const std::int64_t t0 = playFromStart(device, *recorder_, path);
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

    // How late each event came is a figure of the machine as much as of the program: the goal, 1 ms
    // at p99 and 3 ms the most, is shown by bench_midiout, and reported here. What load cannot do is
    // bound: it only delays (a JACK cycle, a wake), so no event comes before its time, beyond the
    // clock's rounding to its frames; and a clock at another rate than the song's moves the median
    // of every event, which load leaves within a few of the server's cycles.
    const std::int64_t earliest = *std::min_element(errors.begin(), errors.end());
    const auto figures = seqtest::timingFigures(errors);
    RecordProperty("events", static_cast<int>(figures.count));
    RecordProperty("earliest_us", static_cast<int>(earliest));
    RecordProperty("median_us", static_cast<int>(figures.median));
    RecordProperty("p99_us", static_cast<int>(figures.p99));
    RecordProperty("max_us", static_cast<int>(figures.max));
    std::printf("timing over %zu events: earliest %lld us, median %lld us, p99 %lld us, max %lld us\n",
        figures.count, static_cast<long long>(earliest), static_cast<long long>(figures.median),
        static_cast<long long>(figures.p99), static_cast<long long>(figures.max));
    EXPECT_GE(earliest, -kRoundingMicros) << "an event left before its time";
    if (kTimed) {
        EXPECT_LT(figures.median, 2'000) << "the clock runs at another rate than the song";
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

// A JACK server that stops (SIGSTOP, as a hung one) while a song plays to it: the device's calls go on
// answering, since neither the port check nor a device call waits for the server, and the loss is
// told once, when the server has run no cycle for kPortAnswerMillis.
TEST_F(MidiPortTest, AServerThatStopsIsToldOnceAndHoldsUpNoCall)
{
    seqtest::writeBand(dir_.path() + "band.mid");
    std::atomic<int> told { 0 };
    engine_->useMidiPort(openPort("recorder:in"), [&] { ++told; });
    seq::SequencerDevice device(*engine_);
    seqtest::openFile(device, dir_.path() + "band.mid");
    device.play();
    ASSERT_TRUE(eventually([&] { return !recorder_->arrivals().empty(); })) << "the song reaches the port";

    jack_->hang(true);
    using Clock = std::chrono::steady_clock;
    Clock::duration slowest {};
    const auto poll = [&](int i) {
        const auto before = Clock::now();
        const seq::DeviceStatus status = device.status();
        if (i % 20 == 10 && status.mode == seq::Mode::Playing)
            device.pause();
        else if (i % 20 == 0 && status.mode == seq::Mode::Paused)
            device.resume();
        slowest = std::max(slowest, Clock::now() - before);
        std::this_thread::sleep_for(10ms);
    };
    const auto limit = Clock::now() + 10s + std::chrono::milliseconds(seq::kPortAnswerMillis);
    int i = 0;
    while (told == 0 && Clock::now() < limit)
        poll(++i);
    // The polls after it hear nothing more of the loss.
    for (int more = 0; more < 50; ++more)
        poll(++i);
    jack_->hang(false);
    EXPECT_EQ(told.load(), 1) << "the loss told once";
    EXPECT_LT(slowest, 2s) << "every call answered";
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
        seq::Scheduler::Lock clock(engine_->scheduler());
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

// At the periods desktops run, each note lands on its own frame one period after its time, not at
// the start of the cycle after it; JACK is told of that period, and the Sound settings show it.
class JackFramesTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        jack_ = std::make_unique<seqtest::PrivateJackServer>(dir_, GetParam());
        if (!jack_->started())
            GTEST_SKIP() << "jackd is not installed";
        ASSERT_TRUE(jack_->waitReady()) << "the private JACK server did not start:\n" << jack_->log();
        recorder_ = std::make_unique<seqtest::MidiRecorder>("recorder");
        seq::MidiPortList list;
        port_ = std::make_shared<seq::MidiPortOutput>(
            *seq::MidiPortList::find(list.list().ports, { seq::MidiPort::System::Jack, "recorder:in" }));
    }

    void TearDown() override
    {
        if (HasFailure() && jack_)
            std::printf("jackd:\n%s", jack_->log().c_str());
        if (engine_)
            engine_->useMidiPort(nullptr, {});
    }

    double periodMicros() const { return GetParam() * 1e6 / 48000; }

    jukebox::test::TempFolder dir_;
    std::unique_ptr<seqtest::PrivateJackServer> jack_;
    std::unique_ptr<seqtest::MidiRecorder> recorder_;
    std::shared_ptr<seq::MidiPortOutput> port_;
    std::unique_ptr<seq::Engine> engine_;
};

TEST_P(JackFramesTest, NotesComeOnTheirFramesOnePeriodLate)
{
    EXPECT_DOUBLE_EQ(port_->latencyMillis(), periodMicros() / 1000);
    {
        jack_status_t status {};
        jack_client_t* probe = jack_client_open("latency", JackNoStartServer, &status);
        ASSERT_TRUE(probe);
        // Ours is the port that feeds the recorder.
        const char** feeding = jack_port_get_all_connections(probe, jack_port_by_name(probe, "recorder:in"));
        ASSERT_TRUE(feeding && feeding[0]) << "nothing feeds the recorder";
        jack_port_t* ours = jack_port_by_name(probe, feeding[0]);
        jack_free(feeding);
        ASSERT_TRUE(ours);
        jack_latency_range_t range {};
        jack_port_get_latency_range(ours, JackCaptureLatency, &range);
        EXPECT_EQ(range.min, std::uint32_t(GetParam()));
        EXPECT_EQ(range.max, std::uint32_t(GetParam()));
        jack_client_close(probe);
    }

    const std::string path = jukebox::test::builtMelody("turkish.mid");
    const smf::MidiFile file = smf::readMidiFile(path);
    seq::Engine::Options options;
    options.audio = false;
    engine_ = seq::Engine::createSystem(options);
    engine_->useMidiPort(port_, {});
    seq::SequencerDevice device(*engine_);
    const std::int64_t t0 = playFromStart(device, *recorder_, path);
    std::this_thread::sleep_for(6s);
    device.stop();
    ASSERT_TRUE(eventually([&] {
        const auto got = recorder_->arrivals();
        return !got.empty() && isControl(got.back().bytes, 121);
    })) << "the stop's silencing";
    const auto arrivals = recorder_->arrivals();

    // The song's events in their order, their frames never going back.
    std::vector<std::int64_t> errors;
    std::size_t a = 16;
    for (const smf::Event& e : file.events) {
        const auto bytes = wireBytes(file, e);
        if (!bytes || e.micros >= 5'500'000)
            continue;
        ASSERT_LT(a, arrivals.size());
        ASSERT_EQ(arrivals[a].bytes, *bytes) << "event " << a << " at " << e.micros << " us";
        if (isNoteOn(*bytes))
            errors.push_back(
                arrivals[a].frameMicros - static_cast<std::int64_t>(periodMicros()) - (t0 + e.micros));
        ++a;
    }
    for (std::size_t i = 1; i < arrivals.size(); ++i)
        ASSERT_LE(std::int32_t(arrivals[i - 1].frame - arrivals[i].frame), 0) << "arrival " << i;
    expectEveryNoteReleased(arrivals);
    expectPanicAtEnd(arrivals);

    // On JACK's own clock a note handed over before its cycle lands on its frame: the error is the
    // start's reading of the clock and a frame's rounding, whatever the period. One handed over late
    // (the dispatch thread woke behind its cycle) comes at the next cycle's start, and the error is
    // that wake's lateness: the many on their frames hold the median, bench_midiout the tail.
    ASSERT_GT(errors.size(), 20u);
    const std::int64_t earliest = *std::min_element(errors.begin(), errors.end());
    const auto figures = seqtest::timingFigures(errors);
    std::printf("period %d: %zu note-ons, earliest %lld us, median %lld us, p99 %lld us, max %lld us\n",
        GetParam(), figures.count, static_cast<long long>(earliest), static_cast<long long>(figures.median),
        static_cast<long long>(figures.p99), static_cast<long long>(figures.max));
    EXPECT_GE(earliest, -kRoundingMicros) << "a note came before its frame";
    if (kTimed) {
        EXPECT_LT(figures.median, kRoundingMicros) << "the notes are not on their frames";
    }
}

// A burst far beyond what one cycle's buffer holds (and beyond the hand-over ring) waits for the
// next cycles: every message comes, in its order.
TEST_P(JackFramesTest, AFullBufferDelaysButNeverDrops)
{
    constexpr int kBurst = 100'000;
    // All due at one frame a while ahead, so that however slowly they are written (a sanitizer's
    // tree), they stand in the ring together when their cycle comes.
    port_->setClockOrigin(0, seq::monotonicNanos());
    for (int i = 0; i < kBurst; ++i)
        port_->send(2 * seq::kSampleRate, 0,
            { std::uint8_t(0xB0 | (i >> 14)), std::uint8_t((i >> 7) & 0x7F), std::uint8_t(i & 0x7F) });
    // What the ring had no room for goes at the latest with the next check of the port.
    ASSERT_TRUE(eventually([&] {
        port_->present();
        return recorder_->arrivals().size() >= std::size_t(kBurst);
    })) << recorder_->arrivals().size()
        << " came";
    const auto arrivals = recorder_->arrivals();
    ASSERT_EQ(arrivals.size(), std::size_t(kBurst));
    for (int i = 0; i < kBurst; ++i) {
        const Bytes& b = arrivals[std::size_t(i)].bytes;
        ASSERT_EQ(((b[0] & 0x0F) << 14) | (b[1] << 7) | b[2], i) << "message " << i << " out of its order";
    }
    EXPECT_GT(port_->deferrals(), 0u);
    EXPECT_NE(
        arrivals.front().frame / std::uint32_t(GetParam()), arrivals.back().frame / std::uint32_t(GetParam()))
        << "one cycle held it all";
}

#ifdef JUKEBOX_UNTIMED_TREE
// A burst of a full buffer every cycle takes an instrumented client longer than the shorter periods.
constexpr int kFramePeriods[] = { 1024 };
#else
constexpr int kFramePeriods[] = { 64, 256, 1024 };
#endif
INSTANTIATE_TEST_SUITE_P(Periods, JackFramesTest, ::testing::ValuesIn(kFramePeriods),
    [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "frames"; });

} // namespace
