// Reading and writing a list file of 100,000 tracks. JUKEBOX_BENCH_LIST names a list file to read
// (compare.sh passes the one it times `cat` on); without it the benchmark writes its own.

#include "core/StringList.h"
#include "core/Ufiles2.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kTracks = 100000;

// The two lists run in parallel: entry i of one belongs with entry i of the other, so both must
// grow together.
struct Catalogue {
    jukebox::MemoryStringList titles;
    jukebox::MemoryStringList fileNames;
};

// Built on the first call and kept for the whole run; callers fetch it before their timed loop, so
// making the strings is not measured.
const Catalogue& catalogue()
{
    static const Catalogue made = [] {
        std::vector<std::string> titles, files;
        for (int i = 0; i < kTracks; ++i) {
            char number[16];
            // Six digits with leading zeros give every track the same length: i = 42 makes "Track
            // 000042 In the Hall of the Mountain King" and "t000042.mid".
            std::snprintf(number, sizeof number, "%06d", i);
            titles.push_back(std::string("Track ") + number + " In the Hall of the Mountain King");
            files.push_back(std::string("t") + number + ".mid");
        }
        return Catalogue { jukebox::MemoryStringList(titles), jukebox::MemoryStringList(files) };
    }();
    return made;
}

const fs::path& workFolder()
{
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "jukebox-bench-lists-XXXXXX").string();
        // mkdtemp creates the folder and overwrites the X's in place, so from here on pattern
        // holds the real name.
        if (!mkdtemp(pattern.data()))
            std::abort();
        std::atexit([] { fs::remove_all(workFolder()); });
        return fs::path(pattern);
    }();
    return folder;
}

// A list named in the environment wins; otherwise the generated one is written by the first caller
// and reused by the later ones, always ahead of their timed loops.
std::string listToRead()
{
    if (const char* given = std::getenv("JUKEBOX_BENCH_LIST"))
        return given;
    const std::string path = (workFolder() / "fulllist.txt").string();
    if (!fs::exists(path))
        jukebox::WriteMyList(catalogue().titles, catalogue().fileNames, path);
    return path;
}

void BM_ReadList(benchmark::State& state)
{
    const std::string path = listToRead();
    const auto size = static_cast<std::int64_t>(fs::file_size(path));
    jukebox::MemoryStringList titles, files;
    for (auto _ : state) {
        jukebox::ReadFullList(titles, files, path);
        benchmark::DoNotOptimize(titles.count());
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["tracks"] = titles.count();
}
BENCHMARK(BM_ReadList)->Unit(benchmark::kMillisecond);

// The split alone, from bytes already in memory: what reading costs beyond the system calls and the lists.
void BM_ParseList(benchmark::State& state)
{
    const std::string path = listToRead();
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (auto _ : state)
        benchmark::DoNotOptimize(jukebox::parseListFile(bytes));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_ParseList)->Unit(benchmark::kMillisecond);

void BM_WriteList(benchmark::State& state)
{
    // A different name from the list the reading benchmarks use, so writing here leaves their
    // input alone.
    const std::string path = (workFolder() / "mylist.txt").string();
    const auto& c = catalogue();
    for (auto _ : state)
        jukebox::WriteMyList(c.titles, c.fileNames, path);
    // The size is taken after the loop, because the file exists only once a pass has written it.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(path)));
    state.counters["tracks"] = c.titles.count();
}
BENCHMARK(BM_WriteList)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
