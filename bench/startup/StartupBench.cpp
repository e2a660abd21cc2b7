// Start-up with 1,000 to 100,000 play-list tracks. Measures the duration scan alone (core lists) on
// a list naming the ten built-in melodies over and over, and the whole start until the main window
// is shown (the windows, the scan into the visible lists, the splash) on a list of as many distinct
// files (copies of the ten), with the length cache cold (removed before each start) and warm; and,
// as the peer on the same files, midilength measuring them all.

#include "support/ProgramFolder.h"

#include "core/DefaultList.h"
#include "core/DurationScan.h"
#include "sequencer/Engine.h"
#include "sequencer/SequencerDevice.h"
#include "services/MessageBox.h"
#include "windows/Globals.h"
#include "windows/Startup.h"
#include "windows/Umain.h"

#include <QTest>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace {

using startup_test::ProgramFolder;

// The built melodies when the build has made them, else stand-ins of a few minutes each.
void fillMelodies(const ProgramFolder& folder)
{
    const std::filesystem::path built(JUKEBOX_BUILT_MELODY_DIR);
    int i = 0;
    for (const jukebox::DefaultTrack& track : jukebox::defaultTracks()) {
        const std::filesystem::path file = built / std::string(track.fileName);
        if (std::filesystem::is_regular_file(file))
            std::filesystem::copy_file(file, folder.midi() + std::string(track.fileName));
        else
            folder.writeMelody(std::string(track.fileName), 60'000 + 15'000 * i);
        ++i;
    }
}

std::vector<startup_test::Track> catalogue(int tracks)
{
    std::vector<startup_test::Track> list;
    const auto defaults = jukebox::defaultTracks();
    for (int i = 0; i < tracks; ++i) {
        const jukebox::DefaultTrack& t = defaults[std::size_t(i) % defaults.size()];
        list.emplace_back(std::string(t.title) + " " + std::to_string(i), std::string(t.fileName));
    }
    return list;
}

void perTrack(benchmark::State& state, int tracks)
{
    state.SetItemsProcessed(std::int64_t(state.iterations()) * tracks);
    state.counters["per_track"] = benchmark::Counter(
        double(tracks), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_DurationScan(benchmark::State& state)
{
    const int tracks = int(state.range(0));
    ProgramFolder folder;
    fillMelodies(folder);
    const auto list = catalogue(tracks);
    std::vector<std::string> titles, files;
    for (const auto& [title, file] : list) {
        titles.push_back(title);
        files.push_back(file);
    }
    auto engine = seq::Engine::createManual();
    seq::SequencerDevice device(*engine);
    jukebox::ScanCallbacks callbacks;
    for (auto _ : state) {
        jukebox::MemoryStringList fullTitles(titles), fullFiles(files), playTitles(titles), playFiles(files);
        jukebox::TrackLists lists { fullTitles, fullFiles, playTitles, playFiles };
        benchmark::DoNotOptimize(jukebox::MeasurePlayList(lists, folder.dir(), device, callbacks));
    }
    perTrack(state, tracks);
}

// A program folder whose play list names `tracks` distinct files, each a copy of a built-in melody.
struct DistinctFiles {
    ProgramFolder folder;
    std::vector<startup_test::Track> list;

    explicit DistinctFiles(int tracks)
    {
        fillMelodies(folder);
        const auto defaults = jukebox::defaultTracks();
        for (int i = 0; i < tracks; ++i) {
            const jukebox::DefaultTrack& t = defaults[std::size_t(i) % defaults.size()];
            const std::string name = "t" + std::to_string(i) + ".mid";
            std::filesystem::copy_file(folder.midi() + std::string(t.fileName), folder.midi() + name);
            list.emplace_back(std::string(t.title) + " " + std::to_string(i), name);
        }
        folder.writeList("mylist.txt", list);
    }
};

void startUntilShown(benchmark::State& state, bool warmCache)
{
    const int tracks = int(state.range(0));
    DistinctFiles files(tracks);
    const ProgramFolder& folder = files.folder;
    const std::string cacheHome = folder.dir() + "cache";
    qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(cacheHome));
    auto engine = seq::Engine::createManual();
    int boxes = 0;
    jukebox::setMessageHook([&boxes](jukebox::MessageKind, const QString&) { ++boxes; });
    const auto start = [&] {
        jukebox::StartOptions options;
        options.programPath = folder.programFile();
        options.engine = engine.get();
        jukebox::startJukebox(options);
        Form1->show();
        return QTest::qWaitForWindowExposed(Form1);
    };
    // A warm cache is one an earlier start has written.
    if (warmCache) {
        start();
        jukebox::stopJukebox();
    }
    for (auto _ : state) {
        state.PauseTiming();
        if (!warmCache)
            std::filesystem::remove_all(cacheHome);
        state.ResumeTiming();
        if (!start())
            state.SkipWithError("the main window never showed");
        state.PauseTiming();
        if (Form1->playList().count() != tracks || boxes != 0)
            state.SkipWithError("tracks were lost or a box came up");
        jukebox::stopJukebox();
        state.ResumeTiming();
    }
    jukebox::setMessageHook({});
    qunsetenv("XDG_CACHE_HOME");
    perTrack(state, tracks);
}

void BM_StartUntilMainWindowShownColdCache(benchmark::State& state)
{
    startUntilShown(state, false);
}

void BM_StartUntilMainWindowShownWarmCache(benchmark::State& state)
{
    startUntilShown(state, true);
}

// The peer: midilength reading and measuring the same files, as many processes as xargs starts.
void BM_MidilengthSameFiles(benchmark::State& state)
{
    const int tracks = int(state.range(0));
    DistinctFiles files(tracks);
    const std::string command = "cd '" + files.folder.midi()
        + "' && find . -name 't*.mid' -print0 | xargs -0 '" + std::string(MIDILENGTH_PATH) + "' > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("midilength failed");
    }
    perTrack(state, tracks);
}

BENCHMARK(BM_DurationScan)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartUntilMainWindowShownColdCache)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartUntilMainWindowShownWarmCache)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MidilengthSameFiles)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

} // namespace
