#pragma once
// Sound files of the offline render: WAV (16-bit PCM), FLAC (16-bit) and Ogg Vorbis, through
// libsndfile, with the song's title as the file's title tag. The sound goes to a temporary file
// beside the one named, which takes its name only once whole: a render that fails or is cancelled
// leaves no half-written file, and an older file of that name stays until the new one is complete.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace seq {

enum class AudioFormat { Wav, Flac, Ogg };

/// The format a name stands for ("wav", "flac", "ogg", any case; "oga" and "vorbis" for Ogg).
std::optional<AudioFormat> audioFormatNamed(std::string_view name);
/// The format the path's extension names; none when it has no extension or an unknown one.
std::optional<AudioFormat> audioFormatOfPath(const std::string& path);
/// The extension files of that format are given, without the dot: "wav", "flac", "ogg".
const char* audioExtension(AudioFormat format);

class AudioFileWriter {
public:
    /// Creates the temporary file beside path; std::runtime_error naming path when that fails.
    /// title (UTF-8; empty for none) becomes the file's title tag.
    AudioFileWriter(const std::string& path, AudioFormat format, int sampleRate, const std::string& title);
    /// Without commit(), removes what was written.
    ~AudioFileWriter();
    AudioFileWriter(const AudioFileWriter&) = delete;
    AudioFileWriter& operator=(const AudioFileWriter&) = delete;

    /// Appends frames of float samples, clipped to -1..1; errors name the file.
    void write(const float* left, const float* right, int frames);
    /// Completes the file and gives it its name, replacing a file of that name; errors name the file.
    void commit();
    std::int64_t frames() const { return frames_; }

private:
    struct Sound;
    void fail(const std::string& what);
    std::string path_, tempPath_;
    std::unique_ptr<Sound> sound_;
    std::vector<float> interleaved_;
    std::int64_t frames_ = 0;
};

} // namespace seq
