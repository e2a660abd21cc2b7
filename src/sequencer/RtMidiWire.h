#pragma once
// An outside port reached through RtMidi, which sends each message the moment it is given (on the
// JACK side at the start of the next cycle): the caller's timing is the message's.
//
// Threads: write() on whichever thread holds the scheduler's lock (the dispatch thread as events fall
// due); present() on the dispatch thread without it. RtMidi's client is not made for two threads at
// once: the wire's own lock makes them take turns, and a listing (shared memory under JACK, the
// kernel's under ALSA) is short. Made and ended on the MIDI systems' thread.

#include "sequencer/MidiPorts.h"
#include "sequencer/MidiWire.h"
#include "sequencer/Mutex.h"

#include <memory>
#include <mutex>

namespace seq {

class RtMidiWire final : public MidiWire {
public:
    /// Connects to the port. std::runtime_error naming the port when it is not there or refuses.
    explicit RtMidiWire(const MidiPort& port);
    ~RtMidiWire() override;

    void write(std::int64_t monotonicNanos, std::span<const std::uint8_t> bytes) override;
    bool present() override;

private:
    MidiPort port_;
    Mutex mutex_; ///< the client's, between the writer and the check
    std::unique_ptr<RtMidiOut> client_ PT_GUARDED_BY(mutex_); ///< made and ended without: no other thread yet
};

} // namespace seq
