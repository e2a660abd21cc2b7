/*
 * Turns two float channels into an interleaved 16-bit PCM WAV file. The constructor writes a
 * header with a data size of zero, which reserves its 44 bytes; write() appends samples after it
 * and counts frames; finish() seeks back and rewrites the header from that count. Calls to write()
 * must come before finish(), which gives up the file handle.
 */
#include "sequencer/WavWriter.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace seq {

namespace {

    void put16(std::uint8_t*& p, std::uint32_t v)
    {
        *p++ = v & 0xFF;
        *p++ = (v >> 8) & 0xFF;
    }

    void put32(std::uint8_t*& p, std::uint32_t v)
    {
        put16(p, v & 0xFFFF);
        put16(p, v >> 16);
    }

} // namespace

WavWriter::WavWriter(const std::string& path, int sampleRate)
    : path_(path)
    , sampleRate_(sampleRate)
{
    // Cleared so that fail() doesn't append the reason of some earlier, unrelated error.
    errno = 0;
    file_.reset(std::fopen(path.c_str(), "wb"));
    if (!file_)
        fail("cannot create the file");
    writeHeader();
}

void WavWriter::fail(const char* what) const
{
    throw std::runtime_error(
        path_ + ": " + what + (errno ? std::string(" (") + std::strerror(errno) + ")" : ""));
}

void WavWriter::writeHeader()
{
    const std::uint32_t dataBytes
        = static_cast<std::uint32_t>(std::min<std::int64_t>(frames_ * 4, 0xFFFFFFF0));
    std::uint8_t header[44];
    std::uint8_t* p = header;
    std::memcpy(p, "RIFF", 4), p += 4;
    // This size leaves out the first eight bytes of the file: 44 - 8 = 36, plus the samples.
    put32(p, 36 + dataBytes);
    std::memcpy(p, "WAVEfmt ", 8), p += 8;
    put32(p, 16);
    put16(p, 1); // PCM
    put16(p, 2);
    put32(p, sampleRate_);
    put32(p, sampleRate_ * 4);
    put16(p, 4);
    put16(p, 16);
    std::memcpy(p, "data", 4), p += 4;
    put32(p, dataBytes);
    if (std::fseek(file_.get(), 0, SEEK_SET) != 0
        || std::fwrite(header, 1, sizeof header, file_.get()) != sizeof header)
        fail("cannot write the header");
}

void WavWriter::write(const float* left, const float* right, int frames)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(frames) * 4);
    auto sample = [](float v) {
        // Clamping first keeps the product within 16 bits: -1 gives -32767, and 0.5 gives 16383.5,
        // which rounds to 16384.
        const long s = std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f);
        return static_cast<std::uint16_t>(static_cast<std::int16_t>(s));
    };
    std::uint8_t* p = bytes.data();
    errno = 0;
    for (int i = 0; i < frames; ++i) {
        put16(p, sample(left[i]));
        put16(p, sample(right[i]));
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size())
        fail("cannot write the sound");
    frames_ += frames;
}

void WavWriter::finish()
{
    if (!file_)
        return;
    writeHeader();
    // release() empties the pointer first, so its deleter can't close the handle again when
    // fclose() fails.
    if (std::fclose(file_.release()) != 0)
        fail("cannot finish the file");
}

} // namespace seq
