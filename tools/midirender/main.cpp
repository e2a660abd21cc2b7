// midirender [options] FILE OUT, or midirender [options] --out-dir DIR FILE...: renders MIDI files
// offline through the jukebox's own sequencer device and FluidSynth, at 44,100 Hz in stereo, at a
// tempo, in a key, with channels muted and a song's loop played as the jukebox can play them, into
// WAV, FLAC or Ogg Vorbis files titled with the songs' titles; several files at once on every core,
// one song a core.

#include "core/AudioExport.h"
#include "core/LoudnessCache.h"
#include "sequencer/Loudness.h"
#include "sequencer/OfflineEngine.h"
#include "sequencer/SequencerDevice.h"
#include "sequencer/SoundFont.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// On standard output and exit status 0 when asked for with --help; else on standard error, status 2.
int usage(bool asked = false)
{
    std::fputs("usage: midirender [OPTIONS] FILE OUT\n"
               "       midirender [OPTIONS] --out-dir DIR FILE...\n"
               "  --soundfont PATH  the SoundFont (default: one beside the first file, then the system's)\n"
               "  --tempo      25 to 200 (percent of the file's own pace; default 100)\n"
               "  --transpose  -12 to 12 semitones, every channel but the drums (10)\n"
               "  --mute       channels 1 to 16 not to sound (may be given more than once)\n"
               "  --loops N    a song that marks a loop (a controller 111, the markers loopStart and\n"
               "               loopEnd, the controllers 116 and 117) plays its intro, its loop N times\n"
               "               (1 to 9), then the loop once more fading out; other songs as they are\n"
               "  --fade SECONDS  with --loops: how long the fade lasts, 0 to 60 (default 5)\n"
               "  --format     wav, flac or ogg (Ogg Vorbis); default: OUT's extension, else wav\n"
               "  --level[=LUFS]  bring each song to that integrated loudness (EBU R128; default -18),\n"
               "               its true peak held at most -1 dBFS; the song is rendered twice\n"
               "  --title TEXT the title tag of OUT (default: the file's own track name, else its name)\n"
               "  --out-dir DIR  render every FILE into DIR on all cores, one song a core, each named\n"
               "               by its number in the order given and its title (\"01 Ode to Joy.flac\")\n"
               "  --jobs N     with --out-dir: at most N songs at once (default: one a core); for one\n"
               "               song, the threads that render it (default: up to 4)\n"
               "Each file is written whole or not at all: a render that fails or is interrupted leaves\n"
               "no part of its file.\n",
        asked ? stdout : stderr);
    return asked ? 0 : 2;
}

// from_chars takes no plus sign, hence the strip, so "+5" reads as 5. Empty text, trailing
// characters, overflow and values outside the range all give nullopt.
std::optional<int> wholeNumber(std::string_view text, int low, int high)
{
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low
        || value > high)
        return std::nullopt;
    return value;
}

// Adds to the bits already set, so repeated options pile up. Channel 1 is bit 0: "1,10" sets 0x001
// and 0x200, giving 0x201. On false, the channels before the bad item are already in muted.
bool addMutes(std::string_view list, std::uint16_t& muted)
{
    // The <= gives an empty item after a trailing comma its turn, so "3," is refused, as is an
    // empty list. After the last item, from becomes size + 1 and the loop ends.
    for (std::size_t from = 0; from <= list.size();) {
        const std::size_t comma = std::min(list.find(',', from), list.size());
        const auto channel = wholeNumber(list.substr(from, comma - from), 1, 16);
        if (!channel)
            return false;
        muted = std::uint16_t(muted | 1u << (*channel - 1));
        from = comma + 1;
    }
    return true;
}

// Returns the exit status for wrong usage, so that main can report and leave in one statement.
int badValue(const char* option, const std::string& value, const char* wanted)
{
    std::fprintf(stderr, "midirender: %s takes %s, not \"%s\"\n", option, wanted, value.c_str());
    return 2;
}

// The one link between the signal handler and the renders, which get its address as their cancel
// flag. Nothing sets it back to false, so the checks after a render still see the interruption.
std::atomic<bool> interrupted { false };

// Does no more than store a flag, since little else is permitted in a signal handler; messages are
// printed later in normal flow.
void onSignal(int)
{
    interrupted.store(true);
}

// Interrupted or ended, a render stops at its next block and removes its unfinished file.
void stopOnSignals()
{
    struct sigaction action { };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : { SIGINT, SIGTERM, SIGHUP })
        sigaction(signal, &action, nullptr);
}

// What the command line asked for. An empty outDir means a single song, and files then holds the
// input followed by the output.
struct Request {
    std::string soundFont;
    jukebox::ExportOptions options;
    // Tells a chosen format from the default one, so that main knows whether it may go by the
    // output's extension.
    bool formatGiven = false;
    // Optional so that a title given as empty text still differs from none given.
    std::optional<std::string> title;
    std::string outDir;
    std::vector<std::string> files;
};

// Several songs into a folder, one a core; each line on standard output names a file written.
int renderMany(const Request& request, const std::vector<std::string>& soundFonts)
{
    std::error_code error;
    // The folder has to exist already. With the error_code overload a missing or unreadable path
    // gives false instead of an exception.
    if (!std::filesystem::is_directory(request.outDir, error)) {
        std::fprintf(stderr, "midirender: %s: not a folder\n", request.outDir.c_str());
        return 1;
    }
    std::vector<jukebox::ExportJob> jobs;
    for (std::size_t i = 0; i < request.files.size(); ++i) {
        // The same title goes into the job and into the file name, where the index i supplies the
        // number.
        const std::string title = jukebox::exportTitle(request.files[i]);
        jobs.push_back({ request.files[i], title,
            (std::filesystem::path(request.outDir)
                / jukebox::exportFileName(title, i, request.files.size(), request.options.format))
                .string(),
            {} });
    }
    // Progress rewrites its line with a carriage return, which would only clutter a log, so it is
    // shown on a terminal alone.
    const bool terminal = isatty(STDERR_FILENO);
    std::size_t count = 0;
    const auto outcomes = jukebox::exportSongs(
        jobs, soundFonts, request.options, [&](std::size_t, const jukebox::ExportOutcome& outcome) {
            // Counts finished songs whatever their index. The counter is a plain variable, so this
            // relies on the callback not running twice at the same moment.
            ++count;
            if (terminal)
                std::fprintf(
                    stderr, "\rmidirender: %zu of %zu%s", count, jobs.size(), outcome.done ? "" : " ");
        });
    if (terminal)
        std::fputc('\n', stderr);
    int failed = 0;
    // Results wait until the whole batch has ended and come out in the order given, whichever song
    // finished first. outcomes runs parallel to jobs.
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (outcomes[i].done) {
            // After an interruption, unfinished songs are not failures of their own; the one
            // message below stands for them.
            std::printf("%s\n", jobs[i].outPath.c_str());
        } else if (!interrupted.load()) {
            // Standard output may be buffered while standard error is not; flushing keeps the
            // lines in order when both go to the same place.
            std::fflush(stdout);
            std::fprintf(stderr, "midirender: %s\n", outcomes[i].error.c_str());
            ++failed;
        }
    }
    if (interrupted.load()) {
        std::fputs("midirender: interrupted; the files listed are whole, the others not written\n", stderr);
        // 130 is the shell's convention for a program ended by SIGINT, 128 + 2. It is returned
        // here for the other two signals as well.
        return 130;
    }
    return failed == 0 ? 0 : 1;
}

// One song has the machine to itself: FluidSynth shares its voices out to a few threads. Past four
// the threads wait on each other more than they gain (docs/MEASURED.md).
int renderThreads(unsigned asked)
{
    // Zero stands for no --jobs. The option accepts up to 4096, so the thread count is capped
    // here.
    if (asked > 0)
        return static_cast<int>(std::min(asked, 64u));
    // hardware_concurrency may return 0 when the count is unknown, which the clamp turns into 1;
    // 16 cores give 4.
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
}

int renderOne(const Request& request, const std::vector<std::string>& soundFonts)
{
    // main has made sure that there are exactly two names.
    const std::string& midi = request.files[0];
    const std::string& out = request.files[1];
    const bool terminal = isatty(STDERR_FILENO);
    try {
        // Built inside the try block, so that an exception from the constructor is reported like a
        // failed render.
        seq::OfflineEngine engine(soundFonts, renderThreads(request.options.threads));
        if (!engine.notice().empty())
            std::fprintf(stderr, "midirender: %s\n", engine.notice().c_str());
        seq::RenderOptions render;
        render.settings = request.options.settings;
        render.loops = request.options.loops;
        render.cancel = &interrupted;
        // Levelling measures first and renders second, and both share one percentage: halfway
        // through the second pass is (1 + 0.5) / 2, or 75%. The progress callback captures pass by
        // reference, so setting it to 1 below moves the display on.
        const int passes = request.options.levelLufs ? 2 : 1;
        int pass = 0;
        render.progress = [&](double done) {
            if (terminal)
                std::fprintf(stderr, "\rmidirender: %s %3d%%", midi.c_str(),
                    static_cast<int>((pass + done) / passes * 100));
        };
        if (request.options.levelLufs) {
            // Uses the same engine, settings and loops as the render that follows, since muting or
            // transposing changes how loud a song is. The gain has to be in place before
            // renderToFile is called.
            render.gain = jukebox::levellingGainFor(
                midi, engine, render, *request.options.levelLufs, request.options.loudnessCache);
            pass = 1;
        }
        seq::renderToFile(midi, out, request.options.format,
            request.title ? jukebox::tagText(*request.title) : jukebox::exportTitle(midi), engine, render);
        if (terminal)
            std::fputc('\n', stderr);
    } catch (const seq::RenderCancelled&) {
        // Handled apart from other exceptions so that an interruption gives 130 rather than 1. The
        // leading newline leaves the progress line on a terminal.
        std::fprintf(
            stderr, "%smidirender: interrupted; %s not written\n", terminal ? "\n" : "", out.c_str());
        return 130;
    } catch (const std::exception& e) {
        if (terminal)
            std::fputc('\n', stderr);
        std::fprintf(stderr, "midirender: %s\n", e.what());
        return 1;
    }
    return 0;
}

} // namespace

// Reads the options first, then checks those that depend on each other, then picks the SoundFonts
// and renders. Status 2 means wrong usage, 1 a failure and 130 an interruption.
int main(int argc, char** argv)
{
    Request request;
    // A reference into request, so the options set through it reach both kinds of render.
    seq::PlaySettings& settings = request.options.settings;
    bool fadeGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i], value;
        if (arg == "--help" || arg == "-h")
            return usage(true);
        const std::size_t equals = arg.find('=');
        const bool named = arg.rfind("--", 0) == 0;
        // In "--tempo=80" the value is split off and arg is cut to the bare name, so the tests
        // below see the same thing for both spellings.
        if (named && equals != std::string::npos) {
            value = arg.substr(equals + 1);
            arg.resize(equals);
        } else if (arg == "--level") {
            // Its value may be left out: the next word is one only when the whole of it is a number.
            char* end = nullptr;
            // The comma expression runs strtod for the sake of end, then tests that the word is
            // not empty and was read whole. So "--level -16 in.mid" takes -16, while "--level
            // in.mid" leaves the file name alone.
            if (i + 1 < argc && (std::strtod(argv[i + 1], &end), *argv[i + 1] != '\0' && *end == '\0'))
                value = argv[++i];
        } else if (named && arg != "--" && i + 1 < argc) {
            // Takes the next word even if it starts with a dash, as "--transpose -5" needs. An
            // unknown option takes one too, but ends in usage further down.
            value = argv[++i];
        } else if (named) {
            return usage();
        }
        if (arg == "--soundfont") {
            request.soundFont = value;
        } else if (arg == "--tempo") {
            std::string_view percent = value;
            if (!percent.empty() && percent.back() == '%')
                percent.remove_suffix(1);
            const auto tempo = wholeNumber(percent, seq::kMinTempoPercent, seq::kMaxTempoPercent);
            if (!tempo)
                return badValue("--tempo", value, "a percentage from 25 to 200");
            settings.tempoPercent = *tempo;
        } else if (arg == "--transpose") {
            const auto semitones = wholeNumber(value, -seq::kMaxTranspose, seq::kMaxTranspose);
            if (!semitones)
                return badValue("--transpose", value, "semitones from -12 to 12");
            settings.transpose = *semitones;
        } else if (arg == "--mute") {
            if (!addMutes(value, settings.muted))
                return badValue("--mute", value, "channels from 1 to 16, separated by commas");
        } else if (arg == "--loops") {
            const auto times = wholeNumber(value, seq::kMinLoopTimes, seq::kMaxLoopTimes);
            if (!times)
                return badValue("--loops", value, "a number of passes from 1 to 9");
            request.options.loops.mode = seq::LoopMode::Times;
            request.options.loops.times = *times;
        } else if (arg == "--fade") {
            char* end = nullptr;
            const double seconds = std::strtod(value.c_str(), &end);
            // strtod also reads "inf" and "nan". Comparisons with nan are false, so without
            // isfinite it would slip past both range tests.
            if (value.empty() || end != value.c_str() + value.size() || !std::isfinite(seconds) || seconds < 0
                || seconds * 1000 > seq::kMaxFadeMillis)
                return badValue("--fade", value, "seconds from 0 to 60");
            // Fractions of a second are kept to the nearest millisecond: 2.5 becomes 2500.
            request.options.loops.fadeMillis = static_cast<int>(std::lround(seconds * 1000));
            fadeGiven = true;
        } else if (arg == "--format") {
            const auto format = seq::audioFormatNamed(value);
            if (!format)
                return badValue("--format", value, "wav, flac or ogg");
            request.options.format = *format;
            request.formatGiven = true;
        } else if (arg == "--level") {
            char* end = nullptr;
            // An empty value, from a bare --level or from "--level=", means the default target.
            const double lufs = value.empty() ? seq::kDefaultTargetLufs : std::strtod(value.c_str(), &end);
            if (!value.empty()
                && (end != value.c_str() + value.size() || !std::isfinite(lufs) || lufs < -70 || lufs > 0))
                return badValue("--level", value, "a loudness in LUFS from -70 to 0");
            request.options.levelLufs = lufs;
        } else if (arg == "--title") {
            request.title = value;
        } else if (arg == "--out-dir") {
            if (value.empty())
                return badValue("--out-dir", value, "a folder");
            request.outDir = value;
        } else if (arg == "--jobs") {
            const auto jobs = wholeNumber(value, 1, 4096);
            if (!jobs)
                return badValue("--jobs", value, "a number of songs from 1");
            // One field with two uses: how many songs run at once with --out-dir, or how many
            // threads render a single song.
            request.options.threads = unsigned(*jobs);
        } else if (named || (arg.size() > 1 && arg[0] == '-')) {
            return usage();
        } else {
            request.files.push_back(arg);
        }
    }
    const bool many = !request.outDir.empty();
    // A single title cannot serve several songs, so --title is refused together with --out-dir.
    // Without a folder there must be one input and one output.
    if (many ? request.files.empty() || request.title : request.files.size() != 2)
        return usage();
    // Tested after the loop, so --fade and --loops may come in either order.
    if (fadeGiven && request.options.loops.mode != seq::LoopMode::Times) {
        std::fputs("midirender: --fade is the fade after the loops: give --loops N with it\n", stderr);
        return 2;
    }
    if (!many && !request.formatGiven) {
        const auto format = seq::audioFormatOfPath(request.files[1]);
        // An extension that names no known format falls back to WAV.
        request.options.format = format.value_or(seq::AudioFormat::Wav);
    }
    // Without one given, the SoundFonts beside the file and then the system's, as the jukebox tries them.
    const std::vector<std::string> soundFonts = request.soundFont.empty()
        ? seq::soundFontCandidates(std::filesystem::path(request.files[0]).parent_path().string())
        : std::vector { request.soundFont };
    // A path given with --soundfont always makes a list of one, so this is reached when the search
    // has come up empty.
    if (soundFonts.empty()) {
        std::fputs("midirender: no SoundFont found; give one with --soundfont PATH\n", stderr);
        return 1;
    }
    // For renderMany, which passes these options on whole; renderOne puts the same address into
    // its own render options.
    request.options.cancel = &interrupted;
    // Levelling measures a song once for a SoundFont and settings, then takes its loudness from here.
    jukebox::LoudnessCache loudness(jukebox::LoudnessCache::defaultPath());
    // The cache is read and handed over only for levelling. It lives in main, so the pointer stays
    // valid through the render.
    if (request.options.levelLufs) {
        loudness.load();
        request.options.loudnessCache = &loudness;
    }
    // Installed just before rendering; until then a signal ends the program in the default way.
    stopOnSignals();
    const int status = many ? renderMany(request, soundFonts) : renderOne(request, soundFonts);
    // Reached whatever the status, so a run that was interrupted or partly failed comes through
    // here too.
    loudness.save();
    return status;
}
