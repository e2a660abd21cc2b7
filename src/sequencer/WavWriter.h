#pragma once
// A 16-bit stereo PCM WAV file written as it goes; the header is completed on finish().

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace seq {

class WavWriter {
public:
    /// Creates the file; std::runtime_error naming it when that fails.
    WavWriter(const std::string& path, int sampleRate);
    /// Appends frames of float samples (clipped to -1..1) as 16-bit.
    void write(const float* left, const float* right, int frames);
    /// Writes the final sizes into the header and closes the file; errors name the file.
    void finish();
    std::int64_t frames() const { return frames_; }

private:
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    void writeHeader();
    void fail(const char* what) const;
    std::string path_;
    int sampleRate_;
    std::unique_ptr<std::FILE, Closer> file_;
    std::int64_t frames_ = 0;
};

} // namespace seq
