#pragma once
// How an outside port's bytes leave the program: through RtMidi (the ALSA sequencer, or JACK the old
// way) or through a JACK client of our own that places each message on its frame. write() comes with
// the engine's scheduler lock held, so a wire has one writer at a time; present() comes on the
// dispatch thread without that lock (a wire keeps itself safe between the two); the constructor and
// the destructor run on the MIDI systems' thread.

#include <cstdint>
#include <ctime>
#include <span>

namespace seq {

class MidiWire {
public:
    virtual ~MidiWire() = default;
    /// One whole message (a sysex with its F0 and F7), due at the given CLOCK_MONOTONIC time.
    virtual void write(std::int64_t monotonicNanos, std::span<const std::uint8_t> bytes) = 0;
    /// True while the system still offers the port and answers.
    virtual bool present() = 0;
    /// False once the port's system has stopped answering (a JACK server that runs no cycles).
    virtual bool answering() const { return true; }
    /// The constant delay the wire adds to every message (0: none, it sends at once).
    virtual double latencyMillis() const { return 0; }
    /// How many times messages waited for a later cycle because the port's buffer was full.
    virtual std::uint64_t deferrals() const { return 0; }
};

/// How long a port's system may run no cycle before it is taken for one that does not answer: a
/// server busy for a moment (a long graph change, a machine swapping) runs again well within it.
inline constexpr int kPortAnswerMillis = 2000;

/// CLOCK_MONOTONIC now, the clock the dispatch thread keeps.
inline std::int64_t monotonicNanos()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

} // namespace seq
