// Adding a folder of 1,000, 5,000 and 20,000 MIDI files to the catalogue, as a drop of that folder
// does: every file measured, its name read, copied into the MIDI folder, and the full-list file
// saved. The files are the real ones of the Debian packages the reader is tested on, copied round
// and round under distinct names. Reports the time per file, which stays the same at every size
// when adding is linear in the files, and the process's peak memory.

#include "support/ProgramFolder.h"

#include "core/AddToCatalogue.h"
#include "core/DefaultList.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;

double peakMegabytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// The MIDI files the listed packages install, as dpkg lists them.
std::vector<std::string> realMidiFiles()
{
    std::vector<std::string> files;
    std::ifstream packages(REAL_MIDI_PACKAGES);
    for (std::string package; std::getline(packages, package);) {
        if (package.empty() || package[0] == '#')
            continue;
        const std::string command = "dpkg -L " + package + " 2>/dev/null";
        FILE* listing = popen(command.c_str(), "r");
        if (!listing)
            continue;
        char line[4096];
        while (std::fgets(line, sizeof line, listing)) {
            std::string path(line);
            if (!path.empty() && path.back() == '\n')
                path.pop_back();
            if (jukebox::isMidiFileName(fs::path(path).filename().string()) && fs::is_regular_file(path))
                files.push_back(path);
        }
        pclose(listing);
    }
    return files;
}

void BM_AddFolder(benchmark::State& state)
{
    const int count = int(state.range(0));
    const std::vector<std::string> real = realMidiFiles();
    if (real.empty()) {
        state.SkipWithError("no real MIDI files: install the packages of tests/smf/real-midi-packages.txt");
        return;
    }
    startup_test::ProgramFolder source;
    const std::string drop = source.dir() + "music/";
    fs::create_directories(drop);
    std::uintmax_t bytes = 0;
    for (int i = 0; i < count; ++i) {
        const fs::path from = real[std::size_t(i) % real.size()];
        fs::copy_file(from, drop + std::to_string(i) + "_" + from.filename().string());
        bytes += fs::file_size(from);
    }
    const double before = peakMegabytes();
    int added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto folder = std::make_unique<startup_test::ProgramFolder>();
        folder->writeBuiltIns();
        jukebox::MemoryStringList titles, files;
        jukebox::fillDefaultList(titles, files);
        state.ResumeTiming();
        added = jukebox::addToCatalogue(titles, files, { drop }, folder->dir(), {}).added;
        state.PauseTiming();
        folder.reset();
        state.ResumeTiming();
    }
    state.counters["files_added"] = added;
    state.counters["MB_given"] = double(bytes) / 1e6;
    state.counters["per_file"] = benchmark::Counter(
        double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["peak_MB_before"] = before;
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_AddFolder)
    ->Arg(1'000)
    ->Arg(5'000)
    ->Arg(20'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
