#pragma once
// Bounds-checked reading of a MIDI file's bytes; every failure is an SmfError with its offset.

#include "smf/MidiFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace smf::detail {

/// Formats a byte as "0xF4" for error texts.
std::string hexByte(std::uint8_t byte);
/// The error for a file over kMaxFileBytes, naming its size and the limit.
SmfError tooLarge(const std::string& name, std::uint64_t size);

/// The bytes being read, the name errors carry, and where the readable part ends.
class ByteCursor {
public:
    ByteCursor(std::span<const std::uint8_t> bytes, const std::string& name)
        : bytes_(bytes)
        , name_(name)
        , end_(bytes.size())
    {
    }

    /// plain: what is wrong in the user's words, when the kind's own words (plainText) say too little.
    [[noreturn]] void fail(
        SmfError::Kind kind, const std::string& reason, std::size_t offset, const char* plain = nullptr) const
    {
        // Inside a track, a file that ends early ends in the middle of it.
        if (!plain && kind == SmfError::Kind::Truncated && !context.empty())
            plain = kEndsInTrack;
        throw SmfError(kind, name_, context + reason, offset, plain ? plain : "");
    }

    /// The user's words for a file that ends inside a track.
    static constexpr const char* kEndsInTrack = "The file ends in the middle of a track";

    /// Where the next read starts.
    std::size_t pos = 0;
    /// Put before every reason, e.g. "track chunk 2: ".
    std::string context;

    /// Limits reading to [0, end): the data chunk of an RMID file.
    void setEnd(std::size_t end) { end_ = end; }
    std::size_t end() const { return end_; }
    /// Bytes from pos to the end; pos never passes the end.
    std::size_t left() const { return end_ - pos; }
    bool atEnd() const { return pos >= end_; }
    /// The bytes at an offset the caller has checked.
    const std::uint8_t* data(std::size_t offset) const { return bytes_.data() + offset; }

    /// Four bytes of printable ASCII at offset: the name of a chunk.
    bool chunkNameAt(std::size_t offset) const
    {
        if (offset + 4 > end_)
            return false;
        for (std::size_t i = 0; i < 4; ++i)
            if (bytes_[offset + i] < 0x20 || bytes_[offset + i] > 0x7E)
                return false;
        return true;
    }
    /// The four bytes at offset are `name`.
    bool nameIs(std::size_t offset, const char* name) const
    {
        return offset + 4 <= end_ && std::equal(name, name + 4, bytes_.begin() + offset);
    }

    /// Throws Truncated naming `what` unless n more bytes are there.
    void need(std::size_t n, const char* what) const
    {
        if (n > left())
            fail(SmfError::Kind::Truncated, std::string(what) + " runs past the end of the file", pos);
    }
    /// Reads big- or little-endian numbers; Truncated naming `what` when the file ends first.
    std::uint8_t u8(const char* what)
    {
        need(1, what);
        return bytes_[pos++];
    }
    std::uint32_t be32(const char* what)
    {
        need(4, what);
        const std::uint8_t* p = bytes_.data() + pos;
        pos += 4;
        return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
    }
    std::uint32_t le32(const char* what)
    {
        need(4, what);
        const std::uint8_t* p = bytes_.data() + pos;
        pos += 4;
        return (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
    }
    std::uint16_t be16(const char* what)
    {
        need(2, what);
        const std::uint8_t* p = bytes_.data() + pos;
        pos += 2;
        return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
    }
    /// A variable-length number: at most four bytes of seven bits.
    std::uint32_t varLen(const char* what)
    {
        const std::size_t start = pos;
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const std::uint8_t b = u8(what);
            value = (value << 7) | (b & 0x7F);
            if (b < 0x80)
                return value;
        }
        fail(SmfError::Kind::BadEvent,
            std::string(what) + " is a variable-length number longer than four bytes", start);
    }

private:
    std::span<const std::uint8_t> bytes_;
    const std::string& name_;
    std::size_t end_;
};

} // namespace smf::detail
