/*
 * Writes stereo sound through libsndfile into a hidden temporary file and renames it to the wanted
 * path once complete; small helpers map names and extensions to formats. The constructor opens the
 * file and sets clipping, quality and title, write appends, and commit flushes, closes and
 * renames, in that order. Two members carry the state: an open sound_->file means sound can still
 * be added, and a non-empty tempPath_ means there is a temporary file to remove. Errors after the
 * temporary file exists go through fail, which cleans up and throws.
 */
#include "sequencer/AudioFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace seq {

namespace {

    // Changes ASCII letters alone, whatever the locale, so the bytes of UTF-8 characters pass
    // through untouched.
    std::string lower(std::string_view text)
    {
        std::string out(text);
        std::transform(out.begin(), out.end(), out.begin(),
            [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
        return out;
    }

    // Joins the container with the encoding inside it. A value outside the enum gives 0, which
    // names no format.
    int sndFormat(AudioFormat format)
    {
        switch (format) {
        case AudioFormat::Wav:
            return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        case AudioFormat::Flac:
            return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
        case AudioFormat::Ogg:
            return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        }
        return 0;
    }

    // mkstemp makes the file private; a finished sound file gets the mode a new file would have.
    void giveUsualMode(int fd)
    {
        // The mask can be read only by setting it, so it is put back at once. With a mask of 022
        // the file gets 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }

} // namespace

// Keeps libsndfile's header out of AudioFile.h. Code that closes file itself must set it to null,
// or the destructor closes it a second time.
struct AudioFileWriter::Sound {
    SNDFILE* file = nullptr;
    ~Sound()
    {
        if (file)
            sf_close(file);
    }
};

std::optional<AudioFormat> audioFormatNamed(std::string_view name)
{
    const std::string word = lower(name);
    if (word == "wav" || word == "wave")
        return AudioFormat::Wav;
    if (word == "flac")
        return AudioFormat::Flac;
    if (word == "ogg" || word == "oga" || word == "vorbis")
        return AudioFormat::Ogg;
    return std::nullopt;
}

std::optional<AudioFormat> audioFormatOfPath(const std::string& path)
{
    // The extension comes with its dot: "song.OGG" gives ".OGG", then "OGG", then Ogg. "song."
    // gives a lone dot and ".ogg" gives nothing, so both count as having none.
    const std::string extension = std::filesystem::path(path).extension().string();
    if (extension.size() < 2)
        return std::nullopt;
    return audioFormatNamed(std::string_view(extension).substr(1));
}

const char* audioExtension(AudioFormat format)
{
    switch (format) {
    case AudioFormat::Wav:
        return "wav";
    case AudioFormat::Flac:
        return "flac";
    case AudioFormat::Ogg:
        return "ogg";
    }
    return "";
}

AudioFileWriter::AudioFileWriter(
    const std::string& path, AudioFormat format, int sampleRate, const std::string& title)
    : path_(path)
    , sound_(std::make_unique<Sound>())
{
    const std::filesystem::path target(path);
    // The temporary file shares the target's folder because rename cannot cross file systems.
    // "song.wav" becomes "./.song.wav." and six characters that mkstemp chooses.
    const std::string folder = target.parent_path().empty() ? "." : target.parent_path().string();
    // Hidden, so that a folder being filled is not shown the unfinished file under a sound file's name.
    std::string pattern = folder + "/." + target.filename().string() + ".XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    // Nothing exists to clean up yet, so this throws without fail.
    if (fd < 0)
        throw std::runtime_error(path + ": cannot create the file (" + std::strerror(errno) + ")");
    // Taken after mkstemp, which writes the real name over the X's in pattern.
    tempPath_ = pattern;
    giveUsualMode(fd);

    SF_INFO info {};
    info.samplerate = sampleRate;
    info.channels = 2;
    info.format = sndFormat(format);
    sound_->file = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (!sound_->file) {
        ::close(fd);
        fail(std::string("cannot write the sound (") + sf_strerror(nullptr) + ")");
    }
    // Without this a sample beyond full scale would wrap around in the 16-bit formats, turning a
    // loud peak into a click of opposite sign.
    sf_command(sound_->file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    if (format == AudioFormat::Ogg) {
        double quality = 0.5; // libsndfile's scale 0 (best) to 1: about Vorbis quality 5, 160 kbit/s
        sf_command(sound_->file, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
    }
    // Before the first sound, so that the tag goes in the file's head (FLAC and Ogg need it there).
    if (!title.empty() && sf_set_string(sound_->file, SF_STR_TITLE, title.c_str()) != SF_ERR_NO_ERROR)
        fail(std::string("cannot write the title (") + sf_strerror(sound_->file) + ")");
}

AudioFileWriter::~AudioFileWriter()
{
    // Closed before the removal. After commit the file is already closed and tempPath_ empty, so
    // the finished file is left alone.
    sound_.reset();
    if (!tempPath_.empty())
        ::unlink(tempPath_.c_str());
}

// Removes the temporary file itself because a constructor that throws never reaches the
// destructor. Callers build the message first, while libsndfile's handle is still there to ask.
// sound_ is null afterwards, so the writer must not be used for write or commit again.
void AudioFileWriter::fail(const std::string& what)
{
    sound_.reset();
    if (!tempPath_.empty())
        ::unlink(tempPath_.c_str());
    tempPath_.clear();
    throw std::runtime_error(path_ + ": " + what);
}

void AudioFileWriter::write(const float* left, const float* right, int frames)
{
    if (!sound_->file)
        return;
    // libsndfile wants the channels alternating: left 1, 2 and right 3, 4 become 1, 3, 2, 4. The
    // buffer is a member so that later calls can reuse its memory.
    interleaved_.resize(static_cast<std::size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        interleaved_[2 * std::size_t(i)] = left[i];
        interleaved_[2 * std::size_t(i) + 1] = right[i];
    }
    // Counts frames, not samples: 512 frames are 1024 floats and must return 512.
    if (sf_writef_float(sound_->file, interleaved_.data(), frames) != frames)
        fail(std::string("cannot write the sound (") + sf_strerror(sound_->file) + ")");
    frames_ += frames;
}

void AudioFileWriter::commit()
{
    if (!sound_->file)
        return;
    // Flushes first, so that an error in writing out shows in sf_error while the file is still
    // open.
    sf_write_sync(sound_->file);
    const int error = sf_error(sound_->file);
    if (error != SF_ERR_NO_ERROR)
        fail(std::string("cannot finish the file (") + sf_error_number(error) + ")");
    if (sf_close(sound_->file) != 0) {
        // The handle is gone even when closing reports an error; null keeps fail from closing it
        // again.
        sound_->file = nullptr;
        fail("cannot finish the file");
    }
    sound_->file = nullptr;
    // Replaces an older file of that name in one step. If it fails, tempPath_ is still set, so
    // fail removes the temporary file and the older one stays.
    if (std::rename(tempPath_.c_str(), path_.c_str()) != 0)
        fail(std::string("cannot give the file its name (") + std::strerror(errno) + ")");
    tempPath_.clear();
}

} // namespace seq
