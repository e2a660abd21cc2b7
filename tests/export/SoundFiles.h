#pragma once
// Sound files read back as their formats' own tools read them (flac, metaflac, oggdec, vorbiscomment),
// and the length a render of a MIDI file has: what the export tests check the files they find against.

#include "sequencer/AudioFile.h"
#include "support/TempFolder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace export_test {

/// The SoundFont the tests render with: small, so that many renders at once stay light.
inline const std::string kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

struct Ran {
    int status = -1; ///< the exit status, or 128 + the signal
    std::string out;
};

/// Runs a shell command, its standard output kept.
Ran run(const std::string& command);
/// text quoted for the shell.
std::string quoted(const std::string& text);

/// The frames a render of the file lasts: the song at its own pace and the release tail.
std::int64_t renderFrames(const std::string& midi);

/// Frames and title as the format's own tools read them; -1 frames when the file does not decode.
struct Decoded {
    std::int64_t frames = -1;
    std::string title;
};
/// Reads a FLAC or an Ogg Vorbis file back; scratch takes the decoded sound for a moment.
Decoded decode(const std::string& path, seq::AudioFormat format, const jukebox::test::TempFolder& scratch);

/// The largest sample of a sound file as it decodes (0 for silence); -1 when it cannot be read.
double peakOf(const std::string& path);

/// Every name in the folder, hidden ones too, sorted.
std::vector<std::string> namesIn(const std::string& folder);

} // namespace export_test
