// midirender [--soundfont PATH] FILE OUT.wav: renders a MIDI file offline through the jukebox's own
// sequencer device and FluidSynth, as 16-bit stereo at 44,100 Hz.

#include "sequencer/OfflineEngine.h"
#include "sequencer/SoundFont.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

int usage()
{
    std::fputs("usage: midirender [--soundfont PATH] FILE OUT.wav\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string soundFont;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--soundfont" && i + 1 < argc)
            soundFont = argv[++i];
        else if (arg.rfind("--soundfont=", 0) == 0)
            soundFont = arg.substr(12);
        else if (arg.size() > 1 && arg[0] == '-')
            return usage();
        else
            files.push_back(arg);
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
        seq::renderToWav(files[0], files[1], engine, [&](double done) {
            if (terminal)
                std::fprintf(
                    stderr, "\rmidirender: %s %3d%%", files[0].c_str(), static_cast<int>(done * 100));
        });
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
