#pragma once
// Where the sequencer's MIDI messages go. Backends: FluidSynth, silent, recording, an outside MIDI port.

#include <cstdint>
#include <span>

namespace seq {

/// The rate of every clock and output of the sequencer.
inline constexpr int kSampleRate = 44100;
/// The synthesizer's block: events are dispatched between blocks of at most this many frames.
inline constexpr int kBlockFrames = 64;
/// Each device plays on its own block of 16 channels of the one synthesizer.
inline constexpr int kPorts = 4;

/// One channel message; the low nibble of status is the channel within the port.
struct Message {
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
};

/// A sink for MIDI messages and, for audio backends, a source of rendered sound. Called only with the
/// engine's lock held, so backends need no locking of their own.
class Output {
public:
    virtual ~Output() = default;
    /// A channel message for the given port, reaching the synthesizer at the given frame of the clock.
    virtual void send(std::int64_t frame, int port, Message message) = 0;
    /// A system-exclusive message (without the leading F0).
    virtual void sysex(std::int64_t frame, int port, std::span<const std::uint8_t> data) = 0;
    /// Renders frames of stereo sound (at most kBlockFrames, or the scheduler's span limit); outputs
    /// without sound leave the buffers.
    virtual void render(float* left, float* right, int frames) = 0;
    /// The port's notes have just been released (stop, pause, seek, close, the end): an output to a
    /// synthesizer outside the program also sends what ends every note and controller change there.
    virtual void silencePort(std::int64_t frame, int port)
    {
        (void)frame;
        (void)port;
    }
    /// The clock that drives this output runs on CLOCK_MONOTONIC: `frame` was at `monotonicNanos`,
    /// and frames go at kSampleRate. An output that places messages in time itself (a JACK port)
    /// takes the events' frames through it; the others are given them as they fall due.
    virtual void setClockOrigin(std::int64_t frame, std::int64_t monotonicNanos)
    {
        (void)frame;
        (void)monotonicNanos;
    }
    /// True while a sent message would wait on another thread's long call (a synthesizer reading
    /// samples from the disk under its own lock): a clock that renders then renders without sending,
    /// and the messages go with the next block.
    virtual bool busy() const { return false; }
};

/// Drops everything: the output used when no sound can be had.
class SilentOutput final : public Output {
public:
    void send(std::int64_t, int, Message) override { }
    void sysex(std::int64_t, int, std::span<const std::uint8_t>) override { }
    void render(float*, float*, int) override { }
};

} // namespace seq
