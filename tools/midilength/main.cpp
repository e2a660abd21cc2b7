// midilength FILE...: prints "<milliseconds>\t<file>" for each MIDI file, the reason on standard
// error for each one that cannot be read, and exits 1 when any failed.
#include "smf/MidiFile.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: midilength FILE...\n", stderr);
        return 2;
    }
    int failed = 0;
    for (int i = 1; i < argc; ++i) {
        try {
            const smf::MidiFile song = smf::readMidiFile(argv[i]);
            std::printf("%lld\t%s\n", static_cast<long long>(song.lengthMillis()), argv[i]);
        } catch (const std::exception& e) {
            std::fflush(stdout);
            std::fprintf(stderr, "midilength: %s\n", e.what());
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}
