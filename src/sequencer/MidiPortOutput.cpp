#include "sequencer/MidiPortOutput.h"

#include <RtMidi.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>

namespace seq {

namespace {

    constexpr std::uint8_t kControl = 0xB0, kSysEx = 0xF0, kEndOfSysEx = 0xF7;
    constexpr std::uint8_t kChannelVolume = 7, kSustain = 64, kResetAll = 121, kAllNotesOff = 123;
    constexpr int kDefaultChannelVolume = 100, kFullMasterVolume = 16383;
    const char* const kPortName = "output";
    constexpr std::chrono::milliseconds kJackCycleGrace { 50 };

    // Universal real time (7F), any device (7F), device control (04), master volume (01).
    bool isMasterVolume(std::span<const std::uint8_t> data)
    {
        return data.size() == 6 && data[0] == 0x7F && data[2] == 0x04 && data[3] == 0x01;
    }

} // namespace

MidiPortOutput::MidiPortOutput(const MidiPort& port)
    : port_(port)
    , client_(openMidiClient(port.system))
{
    channelVolume_.fill(kDefaultChannelVolume);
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
    scratch_.reserve(256);
}

MidiPortOutput::~MidiPortOutput()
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

void MidiPortOutput::out(std::span<const std::uint8_t> bytes)
{
    client_->sendMessage(bytes.data(), bytes.size());
}

std::uint8_t MidiPortOutput::scaled(std::uint8_t value) const
{
    return static_cast<std::uint8_t>(std::lround(value * volume_));
}

void MidiPortOutput::send(std::int64_t, int, Message m)
{
    std::uint8_t bytes[3] = { m.status, m.data1, m.data2 };
    std::size_t size = 3;
    switch (m.status & 0xF0) {
    case 0xC0:
    case 0xD0:
        size = 2;
        break;
    case kControl:
        if (m.data1 == kChannelVolume) {
            channelVolume_[m.status & 0x0F] = m.data2;
            if (by_ == VolumeBy::ChannelVolume)
                bytes[2] = scaled(m.data2);
        }
        break;
    default:
        break;
    }
    out(std::span(bytes, size));
}

void MidiPortOutput::sysex(std::int64_t, int, std::span<const std::uint8_t> data)
{
    scratch_.clear();
    scratch_.push_back(kSysEx);
    scratch_.insert(scratch_.end(), data.begin(), data.end());
    if (isMasterVolume(data)) {
        songMasterVolume_ = data[4] | data[5] << 7;
        if (by_ == VolumeBy::MasterVolume) {
            const auto v = static_cast<int>(std::lround(songMasterVolume_ * volume_));
            scratch_[5] = static_cast<std::uint8_t>(v & 0x7F);
            scratch_[6] = static_cast<std::uint8_t>(v >> 7);
        }
    }
    scratch_.push_back(kEndOfSysEx);
    out(scratch_);
}

void MidiPortOutput::silencePort(std::int64_t, int)
{
    for (std::uint8_t c = 0; c < 16; ++c) {
        for (std::uint8_t controller : { kSustain, kAllNotesOff, kResetAll }) {
            const std::uint8_t bytes[3] = { std::uint8_t(kControl | c), controller, 0 };
            out(bytes);
        }
    }
}

void MidiPortOutput::sendMasterVolume()
{
    const int full = by_ == VolumeBy::MasterVolume ? songMasterVolume_ : kFullMasterVolume;
    const int v = by_ == VolumeBy::MasterVolume ? static_cast<int>(std::lround(full * volume_)) : full;
    const std::uint8_t bytes[8]
        = { kSysEx, 0x7F, 0x7F, 0x04, 0x01, std::uint8_t(v & 0x7F), std::uint8_t(v >> 7), kEndOfSysEx };
    out(bytes);
}

void MidiPortOutput::sendChannelVolume(int channel)
{
    const std::uint8_t song = channelVolume_[channel];
    const std::uint8_t bytes[3] = { std::uint8_t(kControl | channel), kChannelVolume,
        by_ == VolumeBy::ChannelVolume ? scaled(song) : song };
    out(bytes);
}

void MidiPortOutput::setVolume(double fraction)
{
    volume_ = std::clamp(fraction, 0.0, 1.0);
    if (by_ == VolumeBy::MasterVolume) {
        sendMasterVolume();
    } else {
        for (int c = 0; c < 16; ++c)
            sendChannelVolume(c);
    }
}

void MidiPortOutput::setVolumeBy(VolumeBy by)
{
    if (by == by_)
        return;
    by_ = by;
    // The way given up goes back to what the songs asked for, the new one takes the volume.
    sendMasterVolume();
    for (int c = 0; c < 16; ++c)
        sendChannelVolume(c);
}

bool MidiPortOutput::present()
{
    const std::vector<std::string> names = portNames(*client_);
    return std::find(names.begin(), names.end(), port_.name) != names.end();
}

} // namespace seq
