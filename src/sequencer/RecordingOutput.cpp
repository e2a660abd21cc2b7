/*
 * Appends messages to one list under its own mutex, so a thread without the engine's lock can read
 * or clear it meanwhile.
 */
#include "sequencer/RecordingOutput.h"

namespace seq {

void RecordingOutput::send(std::int64_t frame, int port, Message m)
{
    std::lock_guard guard(mutex_);
    entries_.push_back({ frame, port, { m.status, m.data1, m.data2 } });
}

void RecordingOutput::sysex(std::int64_t frame, int port, std::span<const std::uint8_t> data)
{
    std::lock_guard guard(mutex_);
    // The data comes without its F0; putting it first also makes isChannel() false.
    Entry e { frame, port, { 0xF0 } };
    e.bytes.insert(e.bytes.end(), data.begin(), data.end());
    entries_.push_back(std::move(e));
}

std::vector<RecordingOutput::Entry> RecordingOutput::entries() const
{
    std::lock_guard guard(mutex_);
    return entries_;
}

void RecordingOutput::clear()
{
    std::lock_guard guard(mutex_);
    entries_.clear();
}

} // namespace seq
