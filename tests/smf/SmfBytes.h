#pragma once
// Tiny builders for hand-made MIDI bytes, so a test can show exactly which byte is wrong.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace smftest {

using Bytes = std::vector<std::uint8_t>;

/// Joins byte runs.
inline Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes be32(std::uint32_t v)
{
    return { std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v) };
}

inline Bytes text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

/// "MThd", length 6, format, track count, division word: 14 bytes.
inline Bytes header(int format, int tracks, std::uint16_t division = 96)
{
    return cat({ text("MThd"), be32(6),
        { std::uint8_t(format >> 8), std::uint8_t(format), std::uint8_t(tracks >> 8), std::uint8_t(tracks),
            std::uint8_t(division >> 8), std::uint8_t(division) } });
}

/// A chunk with its true length (pass `length` to lie about it).
inline Bytes chunk(const std::string& name, const Bytes& body, std::int64_t length = -1)
{
    return cat({ text(name), be32(length < 0 ? std::uint32_t(body.size()) : std::uint32_t(length)), body });
}

inline Bytes track(const Bytes& body, std::int64_t length = -1)
{
    return chunk("MTrk", body, length);
}

/// The end-of-track event after a delta of 0.
inline const Bytes endOfTrack { 0x00, 0xFF, 0x2F, 0x00 };

} // namespace smftest
