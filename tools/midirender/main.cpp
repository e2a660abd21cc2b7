// midirender [--soundfont PATH] [--tempo PERCENT] [--transpose SEMITONES] [--mute CHANNELS] FILE OUT.wav:
// renders a MIDI file offline through the jukebox's own sequencer device and FluidSynth, as 16-bit
// stereo at 44,100 Hz, at a tempo, in a key and with channels muted as the jukebox can play it.

#include "sequencer/OfflineEngine.h"
#include "sequencer/SequencerDevice.h"
#include "sequencer/SoundFont.h"

#include <charconv>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

int usage()
{
    std::fputs("usage: midirender [--soundfont PATH] [--tempo PERCENT] [--transpose SEMITONES]\n"
               "                  [--mute CHANNEL[,CHANNEL...]] FILE OUT.wav\n"
               "  --tempo      25 to 200 (percent of the file's own pace; default 100)\n"
               "  --transpose  -12 to 12 semitones, every channel but the drums (10)\n"
               "  --mute       channels 1 to 16 not to sound (may be given more than once)\n",
        stderr);
    return 2;
}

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

bool addMutes(std::string_view list, std::uint16_t& muted)
{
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

int badValue(const char* option, const std::string& value, const char* wanted)
{
    std::fprintf(stderr, "midirender: %s takes %s, not \"%s\"\n", option, wanted, value.c_str());
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string soundFont;
    seq::PlaySettings settings;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i], value;
        const std::size_t equals = arg.find('=');
        const bool named = arg.rfind("--", 0) == 0;
        if (named && equals != std::string::npos) {
            value = arg.substr(equals + 1);
            arg.resize(equals);
        } else if (named && arg != "--" && i + 1 < argc) {
            value = argv[++i];
        } else if (named) {
            return usage();
        }
        if (arg == "--soundfont") {
            soundFont = value;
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
        } else if (named || (arg.size() > 1 && arg[0] == '-')) {
            return usage();
        } else {
            files.push_back(arg);
        }
    }
    if (files.size() != 2)
        return usage();
    // Without one given, the SoundFonts beside the file and then the system's, as the jukebox tries them.
    const std::vector<std::string> soundFonts = soundFont.empty()
        ? seq::soundFontCandidates(std::filesystem::path(files[0]).parent_path().string())
        : std::vector { soundFont };
    if (soundFonts.empty()) {
        std::fputs("midirender: no SoundFont found; give one with --soundfont PATH\n", stderr);
        return 1;
    }
    const bool terminal = isatty(STDERR_FILENO);
    try {
        seq::OfflineEngine engine(soundFonts);
        if (!engine.notice().empty())
            std::fprintf(stderr, "midirender: %s\n", engine.notice().c_str());
        seq::renderToWav(
            files[0], files[1], engine,
            [&](double done) {
                if (terminal)
                    std::fprintf(
                        stderr, "\rmidirender: %s %3d%%", files[0].c_str(), static_cast<int>(done * 100));
            },
            settings);
        if (terminal)
            std::fputc('\n', stderr);
    } catch (const std::exception& e) {
        if (terminal)
            std::fputc('\n', stderr);
        std::fprintf(stderr, "midirender: %s\n", e.what());
        return 1;
    }
    return 0;
}
