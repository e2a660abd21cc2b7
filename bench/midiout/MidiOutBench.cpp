// bench_midiout [SECONDS_PER_SONG]: plays the built-in melodies (SECONDS_PER_SONG each, 20 by default)
// through the program's engine to a JACK MIDI port of a private JACK server with the dummy driver
// (periods of 16 frames at 48 kHz), and prints the timing error of every event (median, p99, most):
// when it reached the JACK client, and how late the dispatch thread woke for it; then, for the same
// events, how far the built-in synthesizer's dispatch between 64-frame blocks puts them from their time.
// Says whether the outside port met the goal (p99 within 1 ms, the most within 3 ms) and exits with 2
// when it did not: the figure belongs to the machine it ran on, so the tests only report it.

#include "sequencer/DispatchThread.h"
#include "sequencer/Engine.h"
#include "sequencer/MidiPortOutput.h"
#include "sequencer/MidiPorts.h"
#include "sequencer/RecordingOutput.h"
#include "sequencer/SequencerDevice.h"
#include "sequencer/SystemEngine.h"
#include "smf/MidiFile.h"
#include "support/PrivateJack.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

constexpr std::int64_t kGoalP99Micros = 1000, kGoalMaxMicros = 3000;

const char* const kSongs[] = { "canon.mid", "entertai.mid", "furelise.mid", "greensle.mid", "minuet.mid",
    "mountain.mid", "odetojoy.mid", "saints.mid", "scarboro.mid", "turkish.mid" };

std::string songPath(const char* name)
{
    return std::string(JUKEBOX_PROGRAM_DIR) + "/MIDI/" + name;
}

bool carried(const smf::Event& e)
{
    return e.isChannel() || e.status == 0xF0;
}

// The bytes an event goes out as.
std::vector<std::uint8_t> wireBytes(const smf::MidiFile& file, const smf::Event& e)
{
    if (e.isChannel()) {
        if (e.type() == 0xC0 || e.type() == 0xD0)
            return { e.status, e.data1 };
        return { e.status, e.data1, e.data2 };
    }
    std::vector<std::uint8_t> b { 0xF0 };
    const auto data = file.payloadOf(e);
    b.insert(b.end(), data.begin(), data.end());
    if (b.back() != 0xF7)
        b.push_back(0xF7);
    b.resize(std::min<std::size_t>(b.size(), 16)); // the recorder keeps 16 bytes of a message
    return b;
}

void print(const char* what, const seqtest::TimingFigures& f)
{
    std::printf("%-58s %7zu events: median %5lld us, p99 %5lld us, max %5lld us\n", what, f.count,
        static_cast<long long>(f.median), static_cast<long long>(f.p99), static_cast<long long>(f.max));
}

// The song's events of the first `seconds` on the built-in path: the manual clock in the audio
// callback's 64-frame blocks, each event handed to the synthesizer at the start of its block.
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
    engine->advanceMillis(seconds * 1000);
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
        if (!carried(e))
            continue;
        const std::vector<std::uint8_t> bytes = wireBytes(file, e);
        while (first && i < entries.size() && !same(entries[i].bytes, bytes))
            ++i;
        first = false;
        if (i >= entries.size() || e.micros >= seconds * 1'000'000 - 10'000)
            break;
        errors.push_back(entries[i++].frame * 1'000'000 / seq::kSampleRate - e.micros);
    }
    return errors;
}

} // namespace

int main(int argc, char** argv)
{
    const std::int64_t seconds = argc > 1 ? std::atoll(argv[1]) : 20;
    jukebox::test::TempFolder dir;
    seqtest::PrivateJackServer jack(dir);
    if (!jack.started() || !jack.waitReady()) {
        std::fprintf(stderr, "the private JACK server did not start:\n%s", jack.log().c_str());
        return 1;
    }
    seqtest::MidiRecorder recorder("bench");
    seq::Engine::Options options;
    options.audio = false;
    auto engine = seq::Engine::createSystem(options);
    seq::MidiPortList list;
    const auto port = seq::MidiPortList::find(list.list().ports, { seq::MidiPort::System::Jack, "bench:in" });
    if (!port) {
        std::fprintf(stderr, "the bench's JACK port is not listed\n");
        return 1;
    }
    engine->useMidiPort(std::make_shared<seq::MidiPortOutput>(*port), {});
    const auto& dispatcher = *dynamic_cast<seq::SystemEngine&>(*engine).dispatcher();

    std::vector<std::int64_t> arrival, builtIn;
    for (const char* song : kSongs) {
        const std::string path = songPath(song);
        const smf::MidiFile file = smf::readMidiFile(path);
        seq::SequencerDevice device(*engine);
        device.setFileName(path);
        device.open();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        recorder.clear();
        const std::int64_t t0 = seqtest::monotonicMicros();
        device.play();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const std::int64_t stoppedAt = seqtest::monotonicMicros();
        device.stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto got = recorder.arrivals();
        // The start's chase comes first; from the song's first event on, the arrivals are the song's.
        std::size_t a = 0;
        bool first = true;
        for (const smf::Event& e : file.events) {
            if (!carried(e))
                continue;
            if (t0 + e.micros >= stoppedAt - 50'000)
                break;
            const std::vector<std::uint8_t> bytes = wireBytes(file, e);
            while (first && a < got.size() && got[a].bytes != bytes)
                ++a;
            first = false;
            if (a >= got.size() || got[a].bytes != bytes) {
                std::fprintf(stderr, "%s: the arrivals differ from the song at %lld us\n", song,
                    static_cast<long long>(e.micros));
                if (a < got.size())
                    std::fprintf(stderr, "  arrived %02x %02x, the song has %02x %02x\n", got[a].bytes[0],
                        got[a].bytes.size() > 1 ? got[a].bytes[1] : 0, bytes[0],
                        bytes.size() > 1 ? bytes[1] : 0);
                return 1;
            }
            arrival.push_back(got[a++].micros - (t0 + e.micros));
        }
        const auto errors = builtInErrors(path, seconds);
        builtIn.insert(builtIn.end(), errors.begin(), errors.end());
    }
    const auto late = dispatcher.lateness();
    const auto atClient = seqtest::timingFigures(arrival);
    std::printf("dispatch thread under %s\n", dispatcher.realTime() ? "SCHED_FIFO" : "normal priority");
    print("outside port: arrival at the JACK client against the song", atClient);
    std::printf("%-58s %7lld wakes:  median %5lld us, p99 %5lld us, max %5lld us\n",
        "outside port: the dispatch thread's wake behind deadline", static_cast<long long>(late.wakes),
        static_cast<long long>(late.quantile(0.5)), static_cast<long long>(late.quantile(0.99)),
        static_cast<long long>(late.maxMicros));
    print("built-in synthesizer: 64-frame block dispatch (early)", seqtest::timingFigures(builtIn));
    engine->useMidiPort(nullptr, {});
    const bool met = atClient.p99 <= kGoalP99Micros && atClient.max <= kGoalMaxMicros;
    std::printf("goal at the JACK client (p99 within %lld us, the most within %lld us): %s\n",
        static_cast<long long>(kGoalP99Micros), static_cast<long long>(kGoalMaxMicros),
        met ? "met" : "missed");
    return met ? 0 : 2;
}
