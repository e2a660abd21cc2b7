/*
 * Turns the engine's messages into raw bytes for one outside port and applies the user's volume on
 * the way. Everything passes through out(), which converts a frame to a monotonic time and hands
 * both to the wire chosen at construction. The songs' own volumes are remembered unscaled as they
 * go by, so a later change of the volume, or of how it is applied, starts from them and not from
 * an already scaled value.
 */
#include "sequencer/MidiPortOutput.h"

#include "sequencer/JackMidiWire.h"
#include "sequencer/RtMidiWire.h"
#include "sequencer/SoundModule.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace seq {

namespace {

    constexpr std::uint8_t kControl = 0xB0, kSysEx = 0xF0, kEndOfSysEx = 0xF7;
    constexpr std::uint8_t kChannelVolume = 7, kSustain = 64, kResetAll = 121, kAllNotesOff = 123;
    constexpr int kDefaultChannelVolume = 100, kFullMasterVolume = 16383;
    constexpr std::int64_t kNow = -1;
    constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

    std::unique_ptr<MidiWire> openWire(const MidiPort& port, MidiPortOutput::Client jackClient)
    {
        if (port.system == MidiPort::System::Jack && jackClient == MidiPortOutput::Client::Own)
            return std::make_unique<JackMidiWire>(port);
        return std::make_unique<RtMidiWire>(port);
    }

    // Universal real time (7F), any device (7F), device control (04), master volume (01).
    bool isMasterVolume(std::span<const std::uint8_t> data)
    {
        // The six bytes are counted without F0 and F7. data[1], the device, is not compared, so a
        // master volume meant for a single device counts too.
        return data.size() == 6 && data[0] == 0x7F && data[2] == 0x04 && data[3] == 0x01;
    }

} // namespace

MidiPortOutput::MidiPortOutput(const MidiPort& port, Client jackClient)
    : port_(port)
    , wire_(openWire(port, jackClient))
{
    // Until a song sets a channel's volume, a volume change starts from 100 for that channel.
    channelVolume_.fill(kDefaultChannelVolume);
    scratch_.reserve(256);
}

MidiPortOutput::~MidiPortOutput() = default;

void MidiPortOutput::setClockOrigin(std::int64_t frame, std::int64_t monotonicNanos)
{
    timed_ = true;
    originFrame_ = frame;
    originNanos_ = monotonicNanos;
}

std::int64_t MidiPortOutput::timeOf(std::int64_t frame) const
{
    // Before setClockOrigin() is called no frame can be placed in time, so everything is due now.
    if (!timed_ || frame == kNow)
        return monotonicNanos();
    // Frames times nanoseconds outgrows 64 bits at about 9.2 billion frames, hence the 128-bit
    // product. Dividing last keeps the fraction of a second.
    const __int128 scaled = static_cast<__int128>(frame - originFrame_) * kNanosPerSecond;
    return originNanos_ + static_cast<std::int64_t>(scaled / kSampleRate);
}

void MidiPortOutput::out(std::int64_t frame, std::span<const std::uint8_t> bytes)
{
    wire_->write(timeOf(frame), bytes);
}

std::uint8_t MidiPortOutput::scaled(std::uint8_t value) const
{
    // volume_ stays within 0 to 1, so a 7-bit value remains one: 100 at 0.5 gives 50.
    return static_cast<std::uint8_t>(std::lround(value * volume_));
}

void MidiPortOutput::send(std::int64_t frame, int, Message m)
{
    std::uint8_t bytes[3] = { m.status, m.data1, m.data2 };
    std::size_t size = 3;
    switch (m.status & 0xF0) {
    case 0xC0:
    case 0xD0:
        // Program change and channel pressure carry one data byte. A third byte would be taken for
        // another message under running status.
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
    out(frame, std::span(bytes, size));
}

void MidiPortOutput::sysex(std::int64_t frame, int, std::span<const std::uint8_t> data)
{
    scratch_.clear();
    scratch_.push_back(kSysEx);
    scratch_.insert(scratch_.end(), data.begin(), data.end());
    if (isMasterVolume(data)) {
        // 14 bits, the low seven first: 00 40 is 8192. At half volume that becomes 4096, sent as
        // 00 20.
        songMasterVolume_ = data[4] | data[5] << 7;
        if (by_ == VolumeBy::MasterVolume) {
            const auto v = static_cast<int>(std::lround(songMasterVolume_ * volume_));
            // scratch_ begins with F0, so data[4] and data[5] sit one place further on.
            scratch_[5] = static_cast<std::uint8_t>(v & 0x7F);
            scratch_[6] = static_cast<std::uint8_t>(v >> 7);
        }
    }
    scratch_.push_back(kEndOfSysEx);
    out(frame, scratch_);
}

void MidiPortOutput::silencePort(std::int64_t frame, int)
{
    for (std::uint8_t c = 0; c < 16; ++c) {
        // The pedal comes up first, because notes it holds would sound on past All Notes Off.
        for (std::uint8_t controller : { kSustain, kAllNotesOff, kResetAll }) {
            const std::uint8_t bytes[3] = { std::uint8_t(kControl | c), controller, 0 };
            out(frame, bytes);
        }
    }
}

void MidiPortOutput::setUpPort(std::int64_t frame, int port, const PortSetup& setup)
{
    // A song that names no system was never preceded by a reset, and is not now.
    if (!setup.announce || !setup.system || *setup.system == MidiSystem::Untold)
        return;
    sysex(frame, port, resetMessage(*setup.system));
    // The reset put the module's master volume back at full, and the songs' own with it.
    songMasterVolume_ = kFullMasterVolume;
    // At full volume the reset has already left the right level; below it, the user's volume was
    // undone and must be sent again.
    if (by_ == VolumeBy::MasterVolume && volume_ < 1.0)
        sendMasterVolume(frame);
}

void MidiPortOutput::sendMasterVolume(std::int64_t frame)
{
    const int full = by_ == VolumeBy::MasterVolume ? songMasterVolume_ : kFullMasterVolume;
    const int v = by_ == VolumeBy::MasterVolume ? static_cast<int>(std::lround(full * volume_)) : full;
    const std::uint8_t bytes[8]
        = { kSysEx, 0x7F, 0x7F, 0x04, 0x01, std::uint8_t(v & 0x7F), std::uint8_t(v >> 7), kEndOfSysEx };
    out(frame, bytes);
}

void MidiPortOutput::sendChannelVolume(int channel)
{
    const std::uint8_t song = channelVolume_[channel];
    const std::uint8_t bytes[3] = { std::uint8_t(kControl | channel), kChannelVolume,
        by_ == VolumeBy::ChannelVolume ? scaled(song) : song };
    out(kNow, bytes);
}

void MidiPortOutput::setVolume(double fraction)
{
    volume_ = std::clamp(fraction, 0.0, 1.0);
    if (by_ == VolumeBy::MasterVolume) {
        sendMasterVolume(kNow);
    } else {
        for (int c = 0; c < 16; ++c)
            sendChannelVolume(c);
    }
}

void MidiPortOutput::setVolumeBy(VolumeBy by)
{
    if (by == by_)
        return;
    // Changed before anything is sent, because both senders look at by_ to decide whether to
    // scale.
    by_ = by;
    // The way given up goes back to what the songs asked for, the new one takes the volume.
    sendMasterVolume(kNow);
    for (int c = 0; c < 16; ++c)
        sendChannelVolume(c);
}

bool MidiPortOutput::present()
{
    return wire_->present();
}

} // namespace seq
