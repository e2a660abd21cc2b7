// Reading and measuring MIDI files: a large made song in memory and on disk, tempo-map lookups, the
// words of a karaoke song, the search for a loop, and (with JUKEBOX_BENCH_MIDI_LIST naming a file
// of paths, one a line) a set of real files.
#include "smf/LoopPoints.h"
#include "smf/Lyrics.h"
#include "smf/MidiFile.h"
#include "smf/MidiWriter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// 16 tracks of notes and controllers with a tempo change every bar: about 100,000 events.
const std::vector<std::uint8_t>& bigSong()
{
    static const std::vector<std::uint8_t> bytes = [] {
        smf::MidiWriter w(480, 1);
        const int conductor = w.addTrack();
        for (std::uint32_t bar = 0; bar < 400; ++bar)
            w.tempo(conductor, bar * 1920, 400000 + bar * 100);
        for (int channel = 0; channel < 15; ++channel) {
            const int t = w.addTrack();
            w.program(t, 0, channel, channel * 8);
            for (std::uint32_t i = 0; i < 3200; ++i) {
                w.note(t, i * 240, channel, 36 + (i * 7 + channel) % 60, 64 + i % 60, 200);
                if (i % 4 == 0)
                    w.controller(t, i * 240 + 10, channel, 11, i % 128);
            }
        }
        return w.bytes();
    }();
    return bytes;
}

void BM_ReadMemory(benchmark::State& state)
{
    const auto& bytes = bigSong();
    for (auto _ : state) {
        smf::MidiFile song = smf::readMidi(bytes, "big.mid");
        benchmark::DoNotOptimize(song.endMicros);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ReadMemory)->Unit(benchmark::kMillisecond);

void BM_ReadFile(benchmark::State& state)
{
    const auto path = (std::filesystem::temp_directory_path() / "bench_smf_big.mid").string();
    const auto& bytes = bigSong();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(smf::readMidiFile(path).lengthMillis());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    std::filesystem::remove(path);
}
BENCHMARK(BM_ReadFile)->Unit(benchmark::kMillisecond);

// The words a device reads at every open: the big song with a karaoke track of a syllable a beat.
void BM_ReadLyrics(benchmark::State& state)
{
    smf::MidiWriter w(480, 1);
    const int words = w.addTrack();
    const std::string syllable = "la ";
    for (std::uint32_t beat = 0; beat < 1600; ++beat)
        w.meta(words, beat * 480, 0x01, std::vector<std::uint8_t>(syllable.begin(), syllable.end()));
    const smf::MidiFile karaoke = smf::readMidi(w.bytes(), "karaoke.kar");
    const smf::MidiFile plain = smf::readMidi(bigSong(), "big.mid");
    const smf::MidiFile& song = state.range(0) ? karaoke : plain;
    for (auto _ : state)
        benchmark::DoNotOptimize(smf::readLyrics(song, true).lines.size());
    state.counters["events"] = double(song.events.size());
}
BENCHMARK(BM_ReadLyrics)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The loop a device looks for at every open: the big song (it marks none, so the whole of it is
// looked through), beside the read of the same bytes.
void BM_FindLoop(benchmark::State& state)
{
    const smf::MidiFile song = smf::readMidi(bigSong(), "big.mid");
    for (auto _ : state)
        benchmark::DoNotOptimize(smf::findLoop(song));
    state.counters["events"] = double(song.events.size());
}
BENCHMARK(BM_FindLoop)->Unit(benchmark::kMicrosecond);

// The lengths-only read of the same bytes: every check, the tempo map and the end, no events.
void BM_MeasureMemory(benchmark::State& state)
{
    const auto& bytes = bigSong();
    for (auto _ : state)
        benchmark::DoNotOptimize(smf::measureMidi(bytes, "big.mid").endMicros);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_MeasureMemory)->Unit(benchmark::kMillisecond);

void BM_TempoLookups(benchmark::State& state)
{
    const smf::MidiFile song = smf::readMidi(bigSong(), "big.mid");
    std::uint32_t tick = 0;
    for (auto _ : state) {
        tick = (tick + 7919) % song.endTick;
        benchmark::DoNotOptimize(song.tempoMap.microsToTick(song.tempoMap.tickToMicros(tick)));
    }
}
BENCHMARK(BM_TempoLookups);

void BM_RealFiles(benchmark::State& state)
{
    const char* list = std::getenv("JUKEBOX_BENCH_MIDI_LIST");
    if (list == nullptr) {
        state.SkipWithError("set JUKEBOX_BENCH_MIDI_LIST to a file of MIDI file paths");
        return;
    }
    std::vector<std::string> paths;
    std::ifstream in(list);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            paths.push_back(line);
    std::int64_t bytes = 0;
    for (const auto& p : paths)
        bytes += static_cast<std::int64_t>(std::filesystem::file_size(p));
    const bool lengthsOnly = state.range(0) == 1;
    for (auto _ : state)
        for (const auto& p : paths)
            benchmark::DoNotOptimize(
                lengthsOnly ? smf::measureMidiFile(p).lengthMillis() : smf::readMidiFile(p).lengthMillis());
    state.SetBytesProcessed(state.iterations() * bytes);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * paths.size()));
    state.SetLabel(lengthsOnly ? "lengths only" : "whole files");
}
BENCHMARK(BM_RealFiles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
