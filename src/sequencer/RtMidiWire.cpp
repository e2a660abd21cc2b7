#include "sequencer/RtMidiWire.h"

#include <RtMidi.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace seq {

namespace {

    const char* const kPortName = "output";
    constexpr std::chrono::milliseconds kJackCycleGrace { 50 };

} // namespace

RtMidiWire::RtMidiWire(const MidiPort& port)
    : port_(port)
    , client_(openMidiClient(port.system))
{
    const std::vector<std::string> names = portNames(*client_);
    const auto it = std::find(names.begin(), names.end(), port.name);
    if (it == names.end())
        throw std::runtime_error("The MIDI output " + port.label() + " is not there (any more).");
    try {
        client_->openPort(static_cast<unsigned>(it - names.begin()), kPortName);
    } catch (const RtMidiError& error) {
        throw std::runtime_error(
            "The MIDI output " + port.label() + " cannot be opened: " + error.getMessage());
    }
    if (!client_->isPortOpen())
        throw std::runtime_error("The MIDI output " + port.label() + " cannot be opened.");
}

RtMidiWire::~RtMidiWire()
{
    // RtMidi's JACK output frees its ring buffers before it closes its JACK client, whose process
    // callback may be reading them at that moment: a crash now and then. With the port closed first,
    // every later cycle returns at once; the wait lets a cycle already under way finish. Outputs are
    // given up on the MIDI systems' thread, so the wait holds up no window.
    if (client_->getCurrentApi() == RtMidi::UNIX_JACK && client_->isPortOpen()) {
        client_->closePort();
        std::this_thread::sleep_for(kJackCycleGrace);
    }
}

void RtMidiWire::write(std::int64_t, std::span<const std::uint8_t> bytes)
{
    MutexLock guard(mutex_);
    client_->sendMessage(bytes.data(), bytes.size());
}

bool RtMidiWire::present()
{
    MutexLock guard(mutex_);
    const std::vector<std::string> names = portNames(*client_);
    return std::find(names.begin(), names.end(), port_.name) != names.end();
}

} // namespace seq
