#pragma once
// How an outside port's bytes leave the program: through RtMidi (the ALSA sequencer, or JACK the old
// way) or through a JACK client of our own that places each message on its frame. Every call but
// the destructor comes with the engine's scheduler lock held, so a wire has one writer at a time.

#include <cstdint>
#include <ctime>
#include <span>

namespace seq {

class MidiWire {
public:
    virtual ~MidiWire() = default;
    /// One whole message (a sysex with its F0 and F7), due at the given CLOCK_MONOTONIC time.
    virtual void write(std::int64_t monotonicNanos, std::span<const std::uint8_t> bytes) = 0;
    /// True while the system still offers the port.
    virtual bool present() = 0;
    /// The constant delay the wire adds to every message (0: none, it sends at once).
    virtual double latencyMillis() const { return 0; }
    /// How many times messages waited for a later cycle because the port's buffer was full.
    virtual std::uint64_t deferrals() const { return 0; }
};

/// CLOCK_MONOTONIC now, the clock the dispatch thread keeps.
inline std::int64_t monotonicNanos()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

} // namespace seq
