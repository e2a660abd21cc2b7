// Speed of the sequencer: offline rendering through FluidSynth, dispatch on the manual clock, and the
// chase a seek costs on a file dense with controllers.

#include "Fixtures.h"

#include "sequencer/Engine.h"
#include "sequencer/OfflineEngine.h"
#include "sequencer/Output.h"
#include "sequencer/Scheduler.h"
#include "sequencer/SequencerDevice.h"
#include "smf/MidiWriter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* const kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

const std::string& bandFile()
{
    static jukebox::test::TempFolder dir;
    static const std::string path = [] {
        std::string p = dir.path() + "band.mid";
        seqtest::writeBand(p);
        return p;
    }();
    return path;
}

// Ten minutes of a controller sweep on every channel, with notes: the worst case for a seek's chase.
const std::string& denseFile()
{
    static jukebox::test::TempFolder dir;
    static const std::string path = [] {
        smf::MidiWriter w(480, 1);
        const int t = w.addTrack();
        for (std::uint32_t tick = 0; tick < 480 * 1200; tick += 24) {
            const int ch = int(tick / 24 % 16);
            w.controller(t, tick, ch, 7, int(tick / 24 % 128));
            w.pitchBend(t, tick, ch, int(tick % 16384));
            if (tick % 480 == 0)
                w.note(t, tick, ch, 60, 90, 240);
        }
        std::string p = dir.path() + "dense.mid";
        w.save(p);
        return p;
    }();
    return path;
}

void BM_RenderOffline(benchmark::State& state)
{
    seq::OfflineEngine engine(kSoundFont);
    seq::SequencerDevice device(engine);
    device.setFileName(bandFile());
    device.open();
    const std::int64_t frames = device.length() * seq::kSampleRate / 1000;
    std::vector<float> left(4096), right(4096);
    for (auto _ : state) {
        device.setPosition(0);
        device.play();
        for (std::int64_t done = 0; done < frames; done += 4096)
            engine.render(left.data(), right.data(), 4096);
        benchmark::DoNotOptimize(left.data());
    }
    state.counters["audio_s_per_s"] = benchmark::Counter(
        double(frames) / seq::kSampleRate * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderOffline)->Unit(benchmark::kMillisecond);

void BM_DispatchManualClock(benchmark::State& state)
{
    auto engine = seq::Engine::createManual();
    seq::SequencerDevice device(*engine);
    device.setFileName(denseFile());
    device.open();
    for (auto _ : state) {
        device.setPosition(0);
        device.play();
        for (int i = 0; i < 6000; ++i) // one minute in 10 ms polls
            engine->advanceMillis(10);
        benchmark::DoNotOptimize(device.position());
    }
}
BENCHMARK(BM_DispatchManualClock)->Unit(benchmark::kMillisecond);

// Ten minutes of controllers and notes with about this many events.
const std::string& sweepFile(std::size_t events)
{
    static jukebox::test::TempFolder dir;
    static std::map<std::size_t, std::string> paths;
    auto [it, fresh] = paths.try_emplace(events, dir.path() + "sweep" + std::to_string(events) + ".mid");
    if (fresh)
        seqtest::writeSweep(it->second, events);
    return it->second;
}

// A seek to anywhere, play, and the first block: the chase, the messages that restore every channel
// and their dispatch.
void BM_SeekAndPlay(benchmark::State& state)
{
    auto engine = seq::Engine::createManual();
    seq::SequencerDevice device(*engine);
    device.setFileName(sweepFile(std::size_t(state.range(0))));
    device.open();
    std::int64_t at = 0;
    for (auto _ : state) {
        at = (at + 7919 * 37) % device.length();
        device.setPosition(at);
        device.play();
        engine->advanceMillis(0);
    }
}
BENCHMARK(BM_SeekAndPlay)->Arg(48'000)->Arg(480'000)->Arg(4'800'000)->Unit(benchmark::kMicrosecond);

// What the audio thread waits for the lock while another thread seeks and plays all the time: the
// longest wait and the 99.9th percentile over every take of the lock (the audio callback takes it
// once a block).
void BM_AudioWaitWhileSeeking(benchmark::State& state)
{
    auto engine = seq::Engine::createManual();
    seq::SequencerDevice device(*engine);
    device.setFileName(sweepFile(std::size_t(state.range(0))));
    device.open();
    using Clock = std::chrono::steady_clock;
    std::atomic<bool> done { false };
    std::vector<double> waits;
    waits.reserve(1 << 22);
    std::thread audio([&] {
        while (!done) {
            const auto t = Clock::now();
            seq::Scheduler::Lock guard(engine->scheduler());
            const auto waited = Clock::now() - t;
            guard.unlock();
            if (waits.size() < waits.capacity())
                waits.push_back(std::chrono::duration<double, std::micro>(waited).count());
            std::this_thread::yield();
        }
    });
    std::int64_t at = 0;
    for (auto _ : state) {
        at = (at + 7919 * 37) % device.length();
        device.setPosition(at);
        device.play();
    }
    done = true;
    audio.join();
    std::sort(waits.begin(), waits.end());
    if (!waits.empty()) {
        state.counters["wait_max_us"] = waits.back();
        state.counters["wait_p999_us"] = waits[waits.size() * 999 / 1000];
    }
}
BENCHMARK(BM_AudioWaitWhileSeeking)->Arg(4'800'000)->Unit(benchmark::kMicrosecond);

// Opening a big file: reading it and preparing it to play.
void BM_OpenDense(benchmark::State& state)
{
    auto engine = seq::Engine::createManual();
    seq::SequencerDevice device(*engine);
    device.setFileName(sweepFile(std::size_t(state.range(0))));
    for (auto _ : state) {
        device.open();
        benchmark::DoNotOptimize(device.length());
        device.close();
    }
}
BENCHMARK(BM_OpenDense)->Arg(4'800'000)->Iterations(3)->Unit(benchmark::kMillisecond);

const std::string& chordFile()
{
    static jukebox::test::TempFolder dir;
    static const std::string path = [] {
        std::string p = dir.path() + "chord.mid";
        seqtest::writeChord(p, 2'000'000, 480);
        return p;
    }();
    return path;
}

// Two million notes struck at one tick: play and the first block, then stop and its block.
void BM_PlayAndStopChord(benchmark::State& state)
{
    const std::string& path = chordFile();
    auto engine = seq::Engine::createManual();
    seq::SequencerDevice device(*engine);
    device.setFileName(path);
    device.open();
    for (auto _ : state) {
        device.setPosition(0);
        device.play();
        engine->advanceMillis(1);
        device.stop();
        engine->advanceMillis(1);
    }
}
BENCHMARK(BM_PlayAndStopChord)->Unit(benchmark::kMicrosecond);

// The same through FluidSynth: the first block is what the audio callback (and a window waiting on
// its lock) spends on the chord.
void BM_PlayChordThroughFluidSynth(benchmark::State& state)
{
    seq::OfflineEngine engine(kSoundFont);
    seq::SequencerDevice device(engine);
    device.setFileName(chordFile());
    device.open();
    std::vector<float> left(seq::kBlockFrames), right(seq::kBlockFrames);
    for (auto _ : state) {
        device.setPosition(0);
        device.play();
        engine.render(left.data(), right.data(), seq::kBlockFrames);
        state.PauseTiming();
        device.stop();
        for (int i = 0; i < 200; ++i) // the stop's fade, and the cut of what still sounds
            engine.render(left.data(), right.data(), seq::kBlockFrames);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlayChordThroughFluidSynth)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_OpenAndMeasure(benchmark::State& state)
{
    auto engine = seq::Engine::createManual();
    seq::SequencerDevice device(*engine);
    device.setFileName(bandFile());
    for (auto _ : state) {
        device.open();
        benchmark::DoNotOptimize(device.length());
        device.close();
    }
}
BENCHMARK(BM_OpenAndMeasure)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
