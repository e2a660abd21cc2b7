/*
 * Renders a batch of MIDI files to audio files on several threads, and supplies the names, tag
 * texts, folder check and levelling gain this needs. exportSongs orders the jobs by length, then
 * the calling thread and its helpers run the same worker loop, drawing positions from one atomic
 * counter. Each worker has its own engine and writes only the outcomes of the jobs it drew, so
 * only the callbacks need the mutex.
 */
#include "core/AudioExport.h"

#include "core/AddToCatalogue.h"
#include "core/DisplayText.h"
#include "core/LoudnessCache.h"
#include "sequencer/Loudness.h"
#include "sequencer/OfflineEngine.h"
#include "smf/MidiFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <numeric>
#include <system_error>
#include <thread>

#include <unistd.h>

namespace jukebox {

namespace {

    // Counts bytes of the title part alone, before the number and the extension are added.
    constexpr std::size_t kMaxTitleBytes = 120;

    // What FAT and exFAT (a phone's card, a player's stick) refuse in a name, and what ends a path here.
    bool isRefusedInName(unsigned char c)
    {
        // Bytes from 0x80 up pass, so multi-byte UTF-8 characters stay whole.
        return c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"'
            || c == '<' || c == '>' || c == '|';
    }

    // One worker: its own synthesizer, taking the next song not yet taken until none is left.
    void exportFrom(const std::vector<ExportJob>& jobs, const std::vector<std::size_t>& order,
        const std::vector<std::string>& soundFonts, const ExportOptions& options,
        std::atomic<std::size_t>& next, std::vector<ExportOutcome>& outcomes,
        const std::function<void(std::size_t, const ExportOutcome&)>& finished, std::mutex& finishing)
    {
        // A failed engine is kept as text, because an exception leaving a thread's function would
        // end the program. The worker goes on taking jobs and gives each this error.
        std::unique_ptr<seq::OfflineEngine> engine;
        std::string engineError;
        try {
            engine = std::make_unique<seq::OfflineEngine>(soundFonts);
        } catch (const std::exception& e) {
            engineError = e.what();
        }
        // fetch_add hands each position to one worker only; a value past the end finishes the
        // loop.
        for (std::size_t taken; (taken = next.fetch_add(1)) < jobs.size();) {
            const std::size_t i = order[taken];
            ExportOutcome& outcome = outcomes[i];
            const ExportJob& job = jobs[i];
            // Asked before each job, so after a cancel the remaining jobs are still marked and
            // reported, without being rendered.
            if (options.cancel && options.cancel->load()) {
                outcome.cancelled = true;
                outcome.error = job.outPath + ": cancelled";
            } else if (!engine)
                outcome.error = job.outPath + ": " + engineError;
            else {
                try {
                    if (options.started) {
                        // The same mutex guards both callbacks, so they never overlap, whichever
                        // worker calls. An exception from this one becomes the job's error.
                        const std::lock_guard lock(finishing);
                        options.started(i);
                    }
                    seq::RenderOptions render;
                    render.settings = job.settings.value_or(options.settings);
                    render.loops = options.loops;
                    render.cancel = options.cancel;
                    // Must come before the rendering, which applies the gain; without a target
                    // level the default gain stays.
                    if (options.levelLufs)
                        render.gain = levellingGainFor(
                            job.midiPath, *engine, render, *options.levelLufs, options.loudnessCache);
                    outcome.frames = seq::renderToFile(
                        job.midiPath, job.outPath, options.format, job.title, *engine, render);
                    outcome.gain = render.gain;
                    outcome.done = true;
                } catch (const seq::RenderCancelled&) {
                    outcome.cancelled = true;
                    outcome.error = job.outPath + ": cancelled";
                } catch (const std::exception& e) {
                    outcome.error = e.what();
                }
            }
            if (finished) {
                // Outside the try block: finished must not throw, as nothing in a helper thread
                // would catch it.
                const std::lock_guard lock(finishing);
                finished(i, outcome);
            }
        }
    }

} // namespace

std::string tagText(std::string_view bytes)
{
    if (isWellFormedUtf8(bytes))
        return std::string(bytes);
    // Text that is not UTF-8 is read as Latin-1, each high byte becoming two: 0xE9 gives 0xC3
    // (0xC0 | 3) and 0xA9 (0x80 | 0x29).
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            out += char(0xC0 | byte >> 6);
            out += char(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

std::string exportTitle(const std::string& midiPath)
{
    std::string title;
    try {
        title = ownTrackName(smf::readMidiFile(midiPath));
    } catch (const std::exception&) {
        // The render says why the file cannot be read; its name still gives the title.
    }
    if (title.empty())
        title = titleFromFileName(std::filesystem::path(midiPath).filename().string());
    return tagText(title);
}

std::string exportFileName(
    std::string_view title, std::size_t index, std::size_t count, seq::AudioFormat format)
{
    std::string safe;
    for (const char c : tagText(title))
        safe += isRefusedInName(static_cast<unsigned char>(c)) ? '_' : c;
    // No leading dot (a hidden file) or blank; no trailing dot or blank, which FAT drops.
    const auto isLoose = [](char c) { return c == '.' || c == ' '; };
    safe.erase(safe.begin(), std::find_if_not(safe.begin(), safe.end(), isLoose));
    // safe[cut] is the first byte dropped. If it continues a character, the cut moves back to that
    // character's lead byte: a three-byte character at 119 to 121 moves it from 120 to 119, and
    // the character goes entirely.
    if (safe.size() > kMaxTitleBytes) {
        std::size_t cut = kMaxTitleBytes;
        while (cut > 0 && (static_cast<unsigned char>(safe[cut]) & 0xC0) == 0x80)
            --cut; // back to the start of the character the bound falls in
        safe.resize(cut);
    }
    // Done after the shortening, which can leave a blank or dot at the end.
    while (!safe.empty() && isLoose(safe.back()))
        safe.pop_back();
    if (safe.empty())
        safe = "track";
    std::string number = std::to_string(index + 1);
    // Padded to the width of count, at least two digits, so that names sort in list order: index 6
    // of 120 gives "007". The min keeps the unsigned subtraction from wrapping when the number is
    // wider.
    const std::size_t width = std::max<std::size_t>(2, std::to_string(count).size());
    number.insert(0, width - std::min(width, number.size()), '0');
    return number + " " + safe + "." + seq::audioExtension(format);
}

std::string unusedPath(const std::string& path)
{
    namespace fs = std::filesystem;
    const fs::path wanted(path);
    std::error_code error;
    // symlink_status looks at the link itself, so a dangling link counts as a taken name.
    if (!fs::exists(fs::symlink_status(wanted, error)))
        return path;
    // The number goes before the extension: "song.ogg" becomes "song (2).ogg", then "song
    // (3).ogg".
    const fs::path stem = wanted.parent_path() / wanted.stem();
    const std::string extension = wanted.extension().string();
    for (int n = 2;; ++n) {
        std::string candidate = stem.string() + " (" + std::to_string(n) + ")" + extension;
        if (!fs::exists(fs::symlink_status(candidate, error)))
            return candidate;
    }
}

void prepareExportFolder(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        fs::create_directories(folder, error);
        if (error)
            throw std::runtime_error(folder + ": the folder cannot be made (" + error.message() + ")");
    }
    // A folder can be there and still refuse files (another user's, a read-only disc): better said once
    // than for every song.
    std::string probe = (fs::path(folder) / ".jukebox-export.XXXXXX").string();
    // mkstemp writes the name it chose into probe, which the unlink below then uses.
    const int fd = ::mkstemp(probe.data());
    if (fd < 0)
        throw std::runtime_error(folder + ": no file can be written there (" + std::strerror(errno) + ")");
    ::close(fd);
    ::unlink(probe.c_str());
}

double levellingGainFor(const std::string& midiPath, seq::OfflineEngine& engine,
    const seq::RenderOptions& options, double targetLufs, LoudnessCache* cache)
{
    // Stamped before measuring, so if the file changes meanwhile, the result is not filed under
    // the newer state. Without a stamp the cache is neither asked nor filled.
    const auto stamp = cache ? stampOf(midiPath) : std::nullopt;
    const std::string key
        = cache ? LoudnessCache::keyFor(engine.soundFont(), options.settings, options.loops) : std::string();
    std::optional<seq::Loudness> loudness = stamp ? cache->find(*stamp, key) : std::nullopt;
    if (!loudness) {
        seq::RenderOptions plain = options;
        // Measured at unit gain, since the key holds no gain and the stored loudness must fit any
        // target level. If measuring throws, nothing is stored.
        plain.gain = 1.0;
        loudness = seq::measureLoudness(midiPath, engine, plain);
        if (stamp)
            cache->store(*stamp, key, *loudness);
    }
    return seq::levellingGain(*loudness, targetLufs);
}

std::vector<ExportOutcome> exportSongs(const std::vector<ExportJob>& jobs,
    const std::vector<std::string>& soundFonts, const ExportOptions& options,
    const std::function<void(std::size_t, const ExportOutcome&)>& finished)
{
    // Sized once before the threads start, as workers hold references to its elements.
    std::vector<ExportOutcome> outcomes(jobs.size());
    // The longest songs first, so that the last one begun is a short one and no core waits long for
    // another at the end.
    std::vector<std::int64_t> lengths;
    for (const ExportJob& job : jobs) {
        try {
            lengths.push_back(smf::measureMidiFile(job.midiPath).lengthMillis());
        } catch (const std::exception&) {
            lengths.push_back(0); // its render says why
        }
    }
    std::vector<std::size_t> order(jobs.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    // Sorts positions, not jobs, so outcomes and callbacks keep the caller's indices: lengths 10,
    // 300, 45 give the order 1, 2, 0. Equal lengths stay in the given order.
    std::stable_sort(
        order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return lengths[a] > lengths[b]; });
    std::atomic<std::size_t> next { 0 };
    std::mutex finishing;
    // hardware_concurrency may return 0 when the count is unknown; the max makes that one.
    const std::size_t cores
        = options.threads ? options.threads : std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> workers;
    // Starts at 1 because the calling thread works too: three jobs on eight cores start two
    // helpers.
    for (std::size_t w = 1; w < std::min(cores, jobs.size()); ++w) {
        try {
            workers.emplace_back(exportFrom, std::cref(jobs), std::cref(order), std::cref(soundFonts),
                std::cref(options), std::ref(next), std::ref(outcomes), std::cref(finished),
                std::ref(finishing));
        } catch (const std::system_error&) {
            break; // no room for another thread: the ones there render the rest
        }
    }
    exportFrom(jobs, order, soundFonts, options, next, outcomes, finished, finishing);
    // The helpers use this function's locals by reference, so all must end before it returns.
    for (std::thread& worker : workers)
        worker.join();
    return outcomes;
}

} // namespace jukebox
