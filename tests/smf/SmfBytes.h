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

/// A tempo meta event at delta 0.
inline Bytes tempoEvent(std::uint32_t microsPerQuarter)
{
    return { 0x00, 0xFF, 0x51, 0x03, std::uint8_t(microsPerQuarter >> 16),
        std::uint8_t(microsPerQuarter >> 8), std::uint8_t(microsPerQuarter) };
}

/// Format 0 at `ticksPerQuarter`, one tempo, then `count` program changes each after the longest delta
/// (2^28 - 1 ticks; the first with its status byte, the others in running status), no end of track.
/// Events start at offset 22: the tempo (7 bytes), the first change (6), then 5 bytes each.
inline Bytes longDeltas(std::uint16_t ticksPerQuarter, std::uint32_t microsPerQuarter, int count)
{
    Bytes body = tempoEvent(microsPerQuarter);
    for (int i = 0; i < count; ++i) {
        body.insert(body.end(), { 0xFF, 0xFF, 0xFF, 0x7F });
        if (i == 0)
            body.push_back(0xC0);
        body.push_back(std::uint8_t(i % 128));
    }
    return cat({ header(0, 1, ticksPerQuarter), track(body) });
}

/// Format 0, a second a quarter at `ticksPerQuarter`, one note-off `delta` ticks after the tempo at 22.
inline Bytes oneSecondQuarters(std::uint16_t ticksPerQuarter, std::uint32_t delta)
{
    Bytes body = tempoEvent(1000000);
    for (int shift = 21; shift > 0; shift -= 7)
        if (delta >> shift)
            body.push_back(std::uint8_t(0x80 | ((delta >> shift) & 0x7F)));
    body.insert(body.end(), { std::uint8_t(delta & 0x7F), 0x80, 0x3C, 0x00 });
    return cat({ header(0, 1, ticksPerQuarter), track(body) });
}

} // namespace smftest
