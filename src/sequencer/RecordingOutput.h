#pragma once
// An output that keeps every message with the frame it reached the synthesizer at: what tests read.

#include "sequencer/Output.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace seq {

class RecordingOutput final : public Output {
public:
    /// One message as it was sent: a channel message's three bytes, or F0 and a sysex's data.
    struct Entry {
        std::int64_t frame = 0;
        int port = 0;
        std::vector<std::uint8_t> bytes;
        bool isChannel() const { return !bytes.empty() && bytes[0] >= 0x80 && bytes[0] < 0xF0; }
        int type() const { return bytes[0] & 0xF0; }
        int channel() const { return bytes[0] & 0x0F; }
    };

    void send(std::int64_t frame, int port, Message message) override;
    void sysex(std::int64_t frame, int port, std::span<const std::uint8_t> data) override;
    void render(float*, float*, int) override { }

    /// A copy of everything recorded so far, in the order it was sent.
    std::vector<Entry> entries() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

} // namespace seq
