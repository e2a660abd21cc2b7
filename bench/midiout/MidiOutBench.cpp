// bench_midiout [SECONDS_PER_SONG [RUNS]]: plays the built-in melodies (SECONDS_PER_SONG each, 6 by
// default) through the program's engine to JACK MIDI ports of private JACK servers with the dummy
// driver at 48 kHz, one server at a time with periods of 64, 256 and 1,024 frames, RUNS times (5 by
// default). Each server carries two engines at once, each to a client of its own: the program's own
// JACK client, which writes each event at its frame one period after its time, and RtMidi's, which
// writes what it is given at the start of the next cycle. For every note-on it takes the frame it
// came at by JACK's clock against its time in the song (for our client after the period it adds),
// and prints median, p99 and the most; how often a full buffer held messages for a later cycle; how
// late the dispatch threads woke; the machine's load. Then, for the same songs, how far the built-in
// synthesizer's dispatch between 64-frame blocks puts the notes from their time. Says whether our
// client met the goal at every period (p99 within 0.1 ms, the most within 0.3 ms) and exits with 2
// when it did not: the figure belongs to the machine it ran on, so the tests only report it.

#include "sequencer/DispatchThread.h"
#include "sequencer/Engine.h"
#include "sequencer/MidiPortOutput.h"
#include "sequencer/MidiPorts.h"
#include "sequencer/RecordingOutput.h"
#include "sequencer/Scheduler.h"
#include "sequencer/SequencerDevice.h"
#include "sequencer/SystemEngine.h"
#include "smf/MidiFile.h"
#include "support/PrivateJack.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <thread>

namespace {

constexpr std::int64_t kGoalP99Micros = 100, kGoalMaxMicros = 300;
constexpr int kPeriods[] = { 64, 256, 1024 };

const char* const kSongs[] = { "canon.mid", "entertai.mid", "furelise.mid", "greensle.mid", "minuet.mid",
    "mountain.mid", "odetojoy.mid", "saints.mid", "scarboro.mid", "turkish.mid" };

std::string songPath(const char* name)
{
    return std::string(JUKEBOX_PROGRAM_DIR) + "/MIDI/" + name;
}

bool isNoteOn(const smf::Event& e)
{
    return e.isChannel() && e.type() == 0x90 && e.data2 > 0;
}

// The bytes an event goes out as, as far as the recorder keeps them (16 bytes of a message).
std::optional<std::vector<std::uint8_t>> wireBytes(const smf::MidiFile& file, const smf::Event& e)
{
    if (e.isChannel()) {
        if (e.type() == 0xC0 || e.type() == 0xD0)
            return std::vector<std::uint8_t> { e.status, e.data1 };
        return std::vector<std::uint8_t> { e.status, e.data1, e.data2 };
    }
    if (e.status != 0xF0)
        return std::nullopt;
    std::vector<std::uint8_t> b { 0xF0 };
    const auto data = file.payloadOf(e);
    b.insert(b.end(), data.begin(), data.end());
    if (b.back() != 0xF7)
        b.push_back(0xF7);
    b.resize(std::min<std::size_t>(b.size(), 16));
    return b;
}

std::string load()
{
    std::ifstream in("/proc/loadavg");
    std::string one;
    in >> one;
    return one;
}

void print(const char* what, const seqtest::TimingFigures& f)
{
    std::printf("  %-46s %6zu note-ons: median %5lld us, p99 %5lld us, max %5lld us\n", what, f.count,
        static_cast<long long>(f.median), static_cast<long long>(f.p99), static_cast<long long>(f.max));
}

// One engine to one recorder through one kind of client.
struct Path {
    seqtest::MidiRecorder recorder;
    std::unique_ptr<seq::Engine> engine;
    std::shared_ptr<seq::MidiPortOutput> port;
    std::vector<std::int64_t> errors;

    Path(const std::string& name, seq::MidiPortOutput::Client client)
        : recorder(name)
    {
        seq::Engine::Options options;
        options.audio = false;
        engine = seq::Engine::createSystem(options);
        seq::MidiPortList list;
        const auto found
            = seq::MidiPortList::find(list.list().ports, { seq::MidiPort::System::Jack, name + ":in" });
        if (!found)
            throw std::runtime_error("the bench's JACK port " + name + ":in is not listed");
        port = std::make_shared<seq::MidiPortOutput>(*found, client);
        engine->useMidiPort(port, {});
    }
    ~Path() { engine->useMidiPort(nullptr, {}); }

    const seq::DispatchThread& dispatcher() const
    {
        return *dynamic_cast<seq::SystemEngine&>(*engine).dispatcher();
    }

    // The note-ons of the song as they came, against t0 + their time + latency.
    bool take(const smf::MidiFile& file, const char* song, std::int64_t t0, std::int64_t until,
        double latencyMicros)
    {
        const auto got = recorder.arrivals();
        // The start's chase comes first; from the song's first event on, the arrivals are the song's.
        std::size_t a = 0;
        bool first = true;
        for (const smf::Event& e : file.events) {
            const auto bytes = wireBytes(file, e);
            if (!bytes)
                continue;
            if (t0 + e.micros >= until)
                break;
            while (first && a < got.size() && got[a].bytes != *bytes)
                ++a;
            first = false;
            if (a >= got.size() || got[a].bytes != *bytes) {
                std::fprintf(stderr, "%s: the arrivals differ from the song at %lld us\n", song,
                    static_cast<long long>(e.micros));
                return false;
            }
            if (isNoteOn(e))
                errors.push_back(
                    got[a].frameMicros - static_cast<std::int64_t>(latencyMicros) - (t0 + e.micros));
            ++a;
        }
        return true;
    }
};

// The song's note-ons of the first `seconds` on the built-in path: the clock moved as the audio
// callback moves it, rendering 64-frame blocks, each event handed to the synthesizer at the block
// start nearest its time.
std::vector<std::int64_t> builtInErrors(const std::string& path, std::int64_t seconds)
{
    auto recorder = std::make_shared<seq::RecordingOutput>();
    auto engine = seq::Engine::createManual(recorder);
    seq::SequencerDevice device(*engine);
    device.setFileName(path);
    device.open();
    const smf::MidiFile file = smf::readMidiFile(path);
    device.play();
    recorder->clear();
    std::vector<float> left(seq::kBlockFrames), right(seq::kBlockFrames);
    for (std::int64_t frame = 0; frame < seconds * seq::kSampleRate; frame += seq::kBlockFrames)
        engine->scheduler().advance(seq::kBlockFrames, left.data(), right.data());
    const auto entries = recorder->entries();
    // The recording keeps a channel message as three bytes and a sysex without its F7: the first
    // bytes tell them apart well enough to find the song's first event after the start's chase.
    const auto same = [](const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
        const std::size_t n = std::min({ a.size(), b.size(), std::size_t(3) });
        return std::equal(a.begin(), a.begin() + std::ptrdiff_t(n), b.begin());
    };
    std::vector<std::int64_t> errors;
    std::size_t i = 0;
    bool first = true;
    for (const smf::Event& e : file.events) {
        const auto bytes = wireBytes(file, e);
        if (!bytes)
            continue;
        while (first && i < entries.size() && !same(entries[i].bytes, *bytes))
            ++i;
        first = false;
        if (i >= entries.size() || e.micros >= seconds * 1'000'000 - 10'000)
            break;
        if (isNoteOn(e))
            errors.push_back(entries[i].frame * 1'000'000 / seq::kSampleRate - e.micros);
        ++i;
    }
    return errors;
}

// One server at `period` frames, both paths playing every song at once. False: a path went wrong.
bool measure(int period, std::int64_t seconds, std::map<int, std::vector<seqtest::TimingFigures>>& ours)
{
    jukebox::test::TempFolder dir;
    seqtest::PrivateJackServer jack(dir, period);
    if (!jack.started() || !jack.waitReady()) {
        std::fprintf(stderr, "the private JACK server did not start:\n%s", jack.log().c_str());
        return false;
    }
    const double periodMicros = period * 1e6 / 48000;
    Path own("own", seq::MidiPortOutput::Client::Own);
    Path rtmidi("rtmidi", seq::MidiPortOutput::Client::RtMidi);
    const std::string loadBefore = load();
    for (const char* song : kSongs) {
        const std::string path = songPath(song);
        const smf::MidiFile file = smf::readMidiFile(path);
        seq::SequencerDevice a(*own.engine), b(*rtmidi.engine);
        a.setFileName(path);
        a.open();
        b.setFileName(path);
        b.open();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        own.recorder.clear();
        rtmidi.recorder.clear();
        const std::int64_t t0a = seqtest::monotonicMicros();
        a.play();
        const std::int64_t t0b = seqtest::monotonicMicros();
        b.play();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const std::int64_t stoppedAt = seqtest::monotonicMicros();
        a.stop();
        b.stop();
        std::this_thread::sleep_for(
            std::chrono::milliseconds(50) + std::chrono::microseconds(2 * period * 1'000'000 / 48000));
        // Near the stop it is a race which side an event falls.
        if (!own.take(file, song, t0a, stoppedAt - 50'000, periodMicros)
            || !rtmidi.take(file, song, t0b, stoppedAt - 50'000, 0))
            return false;
    }
    const auto mine = seqtest::timingFigures(own.errors);
    ours[period].push_back(mine);
    std::printf("%d frames (%.2f ms), load %s to %s:\n", period, periodMicros / 1000, loadBefore.c_str(),
        load().c_str());
    print("our JACK client, its period taken away", mine);
    print("RtMidi (nothing taken away)", seqtest::timingFigures(rtmidi.errors));
    std::printf("  %-46s %llu (ours), %s\n", "messages held for a later cycle (full buffer)",
        static_cast<unsigned long long>(own.port->deferrals()),
        own.dispatcher().realTime() ? "dispatch threads under SCHED_FIFO"
                                    : "dispatch threads at normal priority");
    for (const Path* p : { &own, &rtmidi }) {
        const auto late = p->dispatcher().lateness();
        std::printf("  %-46s %6lld wakes:     median %5lld us, p99 %5lld us, max %5lld us\n",
            p == &own ? "dispatch thread's wake behind deadline (ours)" : "the same (RtMidi's engine)",
            static_cast<long long>(late.wakes), static_cast<long long>(late.quantile(0.5)),
            static_cast<long long>(late.quantile(0.99)), static_cast<long long>(late.maxMicros));
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const std::int64_t seconds = argc > 1 ? std::atoll(argv[1]) : 6;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    std::map<int, std::vector<seqtest::TimingFigures>> ours;
    try {
        for (int run = 1; run <= runs; ++run) {
            std::printf("run %d of %d\n", run, runs);
            for (int period : kPeriods) {
                if (!measure(period, seconds, ours))
                    return 1;
                std::fflush(stdout);
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::vector<std::int64_t> builtIn;
    for (const char* song : kSongs) {
        const auto errors = builtInErrors(songPath(song), seconds);
        builtIn.insert(builtIn.end(), errors.begin(), errors.end());
    }
    std::printf("the same songs on the built-in synthesizer:\n");
    print("64-frame blocks, the nearest block start", seqtest::timingFigures(builtIn));

    bool met = true;
    for (const auto& [period, figures] : ours) {
        std::int64_t worstP99 = 0, worstMax = 0;
        for (const auto& f : figures) {
            worstP99 = std::max(worstP99, f.p99);
            worstMax = std::max(worstMax, f.max);
        }
        std::printf("%d frames over %zu runs: p99 at most %lld us, max at most %lld us\n", period,
            figures.size(), static_cast<long long>(worstP99), static_cast<long long>(worstMax));
        met = met && worstP99 <= kGoalP99Micros && worstMax <= kGoalMaxMicros;
    }
    std::printf("goal for our JACK client (p99 within %lld us, the most within %lld us, every period): %s\n",
        static_cast<long long>(kGoalP99Micros), static_cast<long long>(kGoalMaxMicros),
        met ? "met" : "missed");
    return met ? 0 : 2;
}
