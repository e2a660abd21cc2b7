// bench_levelling [--soundfont FILE] MIDI...: the player's background measurer (one worker of the
// idle class, as the program runs it) over the files: wall and CPU time against the songs' length,
// the memory it adds; then, with every core kept busy by ordinary threads, how much of their work
// the measurer takes (it should take none: it runs only on a core nobody wants).

#include "core/LoudnessCache.h"
#include "core/LoudnessMeasurer.h"
#include "sequencer/SoundFont.h"
#include "smf/MidiFile.h"

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long peakKb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void waitIdle(const jukebox::LoudnessMeasurer& measurer)
{
    while (!measurer.idle())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Ordinary threads spinning on every core for `seconds`; their work done, in loops.
std::uint64_t busyWork(double seconds)
{
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::atomic<bool> stop { false };
    std::atomic<std::uint64_t> total { 0 };
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < cores; ++i)
        threads.emplace_back([&] {
            std::uint64_t loops = 0;
            volatile std::uint64_t x = 0;
            while (!stop.load(std::memory_order_relaxed)) {
                for (int k = 0; k < 10000; ++k)
                    x = x + std::uint64_t(k);
                ++loops;
            }
            total += loops;
        });
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (std::thread& t : threads)
        t.join();
    return total;
}

} // namespace

int main(int argc, char** argv)
{
    std::string soundFont;
    std::vector<std::string> songs;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--soundfont") == 0 && i + 1 < argc)
            soundFont = argv[++i];
        else
            songs.push_back(argv[i]);
    }
    if (songs.empty()) {
        std::fprintf(stderr, "usage: bench_levelling [--soundfont FILE] MIDI...\n");
        return 2;
    }
    const std::vector<std::string> fonts = seq::soundFontCandidates("", soundFont);
    double audioSeconds = 0;
    for (const std::string& song : songs)
        audioSeconds += double(smf::measureMidiFile(song).lengthMillis()) / 1000.0 + 1.0; // + the tail

    const long before = peakKb();
    {
        jukebox::LoudnessCache cache("");
        jukebox::LoudnessMeasurer measurer(cache, fonts);
        const double cpu0 = cpuSeconds();
        const auto t0 = Clock::now();
        measurer.measure(songs);
        waitIdle(measurer);
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        const double cpu = cpuSeconds() - cpu0;
        std::printf(
            "%zu songs, %.1f s of music (with their 1 s tails): measured in %.2f s wall, %.2f s CPU: "
            "%.0fx faster than playing them; %.1f ms of CPU per second of music; peak memory +%ld MB\n",
            songs.size(), audioSeconds, wall, cpu, audioSeconds / wall, 1000 * cpu / audioSeconds,
            (peakKb() - before) / 1024);
    }

    // Every core busy: the work of ordinary threads without the measurer and with it measuring the
    // songs over and over, in turn (twice each, as the machine's other load drifts), and the songs
    // the measurer got through meanwhile.
    const double span = 4.0;
    std::atomic<bool> stop { false };
    std::atomic<int> measured { 0 };
    std::atomic<bool> running { false };
    std::thread feeder([&] {
        while (!stop) {
            if (!running) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            jukebox::LoudnessCache fresh("");
            jukebox::LoudnessMeasurer again(fresh, fonts);
            again.measure(songs);
            while (!stop && running && !again.idle())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            measured += again.measuredCount();
        }
    });
    std::uint64_t alone = 0, shared = 0;
    for (int round = 0; round < 2; ++round) {
        alone += busyWork(span);
        running = true;
        shared += busyWork(span);
        running = false;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    stop = true;
    feeder.join();
    std::printf("every core busy, 2 x %.0f s each way: ordinary threads did %.1f%% of their work alone "
                "while a measurer ran beside them; it measured %d songs meanwhile (%u cores)\n",
        span, 100.0 * double(shared) / double(alone), measured.load(), std::thread::hardware_concurrency());
    return 0;
}
