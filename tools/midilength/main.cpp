// midilength [--events] FILE...: prints "<milliseconds>\t<file>" for each MIDI file, in the order
// given, the reason on standard error for each one that cannot be read, and exits 1 when any failed.
// The files are measured on every core (the main thread and one worker per further core, each taking
// the next file not yet taken); the main thread prints once all are measured.
#include "smf/MidiFile.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace {

struct Measured {
    std::int64_t millis = -1; ///< -1: not read, error says why
    std::string error;
};

// Takes files off the shared counter until none is left.
void measureFrom(const std::vector<std::string>& files, std::vector<Measured>& results,
    std::atomic<std::size_t>& next, bool everyEvent)
{
    for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < files.size();) {
        try {
            // The lengths-only read makes every check of the full one; --events reads the song as the
            // player opens it, for measuring the full reader.
            results[i].millis = everyEvent ? smf::readMidiFile(files[i]).lengthMillis()
                                           : smf::measureMidiFile(files[i]).lengthMillis();
        } catch (const std::exception& e) {
            results[i].error = e.what();
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    bool everyEvent = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--events" && files.empty())
            everyEvent = true;
        else
            files.emplace_back(argv[i]);
    }
    if (files.empty()) {
        std::fputs("usage: midilength [--events] FILE...\n"
                   "  --events  read every event, as the player does, not only what the length needs\n",
            stderr);
        return 2;
    }

    std::vector<Measured> results(files.size());
    std::atomic<std::size_t> next { 0 };
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> workers;
    for (std::size_t w = 1; w < std::min(cores, files.size()); ++w) {
        try {
            workers.emplace_back(
                measureFrom, std::cref(files), std::ref(results), std::ref(next), everyEvent);
        } catch (const std::system_error&) {
            break; // no room for another thread (a tight address-space limit): the ones there do it
        }
    }
    measureFrom(files, results, next, everyEvent);
    for (std::thread& worker : workers)
        worker.join();

    int failed = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (results[i].millis >= 0) {
            std::printf("%lld\t%s\n", static_cast<long long>(results[i].millis), files[i].c_str());
        } else {
            std::fflush(stdout);
            std::fprintf(stderr, "midilength: %s\n", results[i].error.c_str());
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}
