#pragma once
// An outside port reached through RtMidi, which sends each message the moment it is given (on the
// JACK side at the start of the next cycle): the caller's timing is the message's.

#include "sequencer/MidiPorts.h"
#include "sequencer/MidiWire.h"

#include <memory>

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
    std::unique_ptr<RtMidiOut> client_;
};

} // namespace seq
