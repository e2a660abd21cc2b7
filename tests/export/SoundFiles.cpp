/*
 * Shells out to the formats' command-line tools and hands back plain values for tests to compare.
 * Each decode first has the tool decode the whole file and reads length and title only if that
 * succeeds, so a broken file keeps its initial -1 frames. Paths go through the quoting helper
 * before they join a command. The peak is read separately, through libsndfile.
 */
#include "SoundFiles.h"

#include "sequencer/Output.h"
#include "sequencer/SystemEngine.h"
#include "smf/MidiFile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include <sndfile.h>
#include <sys/wait.h>

namespace export_test {

Ran run(const std::string& command)
{
    Ran result;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return result;
    // Reading to the end before pclose keeps the command from blocking on a full pipe or dying of
    // a closed one.
    std::array<char, 4096> buffer {};
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
        result.out.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    // A shell killed by signal 9 gives 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::string quoted(const std::string& text)
{
    // A quote inside closes the string, adds an escaped quote and reopens it: it's becomes
    // 'it'\''s'.
    std::string out = "'";
    for (const char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

namespace {

    std::string trimmed(std::string text)
    {
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        return text;
    }

} // namespace

std::int64_t renderFrames(const std::string& midi)
{
    const std::int64_t millis = smf::readMidiFile(midi).lengthMillis();
    // The song's length is rounded to the nearest frame: at 44100 Hz, 1005 ms is 44320.5 frames
    // and gives 44321. The tail is converted apart, rounding down.
    return (millis * seq::kSampleRate + 500) / 1000
        + std::int64_t(seq::kReleaseTailMillis) * seq::kSampleRate / 1000;
}

Decoded decode(const std::string& path, seq::AudioFormat format, const jukebox::test::TempFolder& scratch)
{
    Decoded d;
    if (format == seq::AudioFormat::Flac) {
        if (run("flac -t -s " + quoted(path) + " 2>&1").status != 0)
            return d;
        d.frames = std::stoll(run("metaflac --show-total-samples " + quoted(path)).out);
        d.title = trimmed(run("metaflac --show-tag=TITLE " + quoted(path)).out);
        if (d.title.rfind("TITLE=", 0) == 0 || d.title.rfind("title=", 0) == 0)
            d.title.erase(0, 6);
    } else {
        // The name is fixed, so two decodes at once need separate scratch folders.
        const std::string raw = scratch.path() + "decoded.raw";
        if (run("oggdec -Q --raw -o " + quoted(raw) + " " + quoted(path) + " 2>&1").status != 0)
            return d;
        d.frames = std::int64_t(std::filesystem::file_size(raw)) / 4; // 16-bit stereo
        std::filesystem::remove(raw);
        // The added newline ends a last line that has none, so its tag is still seen. Of several
        // titles the last one wins.
        for (std::string line; const char c : run("vorbiscomment -l " + quoted(path)).out + "\n") {
            if (c != '\n') {
                line += c;
                continue;
            }
            if (line.rfind("TITLE=", 0) == 0 || line.rfind("title=", 0) == 0)
                d.title = line.substr(6);
            line.clear();
        }
    }
    return d;
}

std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no set order.
    std::sort(names.begin(), names.end());
    return names;
}

double peakOf(const std::string& path)
{
    SF_INFO info {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return -1;
    double peak = 0;
    std::vector<float> frames(8192);
    // n counts single samples across the channels, not frames.
    for (sf_count_t n; (n = sf_read_float(file, frames.data(), sf_count_t(frames.size()))) > 0;)
        for (sf_count_t i = 0; i < n; ++i)
            peak = std::max(peak, double(std::fabs(frames[std::size_t(i)])));
    sf_close(file);
    return peak;
}

} // namespace export_test
