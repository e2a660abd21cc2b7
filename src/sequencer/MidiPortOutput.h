#pragma once
// An outside MIDI port as an output: a hardware synthesizer, a USB-MIDI interface or another
// program. ALSA sequencer ports are reached through RtMidi, which sends each message the moment it
// is given, so the events' timing is the caller's: the dispatch thread hands them over at their
// time. JACK ports are reached through a JACK client of ours that puts each message on its frame
// (JackMidiWire.h). The volume rules and the silencing are the same for both.

#include "sequencer/MidiPorts.h"
#include "sequencer/MidiWire.h"
#include "sequencer/Output.h"

#include <array>
#include <memory>
#include <vector>

namespace seq {

class MidiPortOutput final : public Output {
public:
    /// How the volume reaches the outside synthesizer.
    enum class VolumeBy {
        /// The universal real-time SysEx master volume (F0 7F 7F 04 01 lsb msb F7), which General
        /// MIDI devices obey; the songs' own channel volumes pass unchanged.
        MasterVolume,
        /// Every channel's volume (controller 7) scaled, for devices that ignore master volume.
        ChannelVolume,
    };

    /// Which client reaches a JACK port.
    enum class Client {
        /// Our own: each message on its frame, one period late.
        Own,
        /// RtMidi's, as for ALSA: each message at the start of the cycle after it was given.
        RtMidi,
    };

    /// Connects to the port. std::runtime_error naming the port when it is not there or refuses.
    explicit MidiPortOutput(const MidiPort& port, Client jackClient = Client::Own);
    ~MidiPortOutput() override;

    const MidiPort& port() const { return port_; }

    // As every output: called only with the engine's lock held (the volume's calls too).
    void send(std::int64_t frame, int port, Message message) override;
    void sysex(std::int64_t frame, int port, std::span<const std::uint8_t> data) override;
    void render(float*, float*, int) override { }
    /// Pedal off, All Notes Off and Reset All Controllers on each of the 16 channels.
    void silencePort(std::int64_t frame, int port) override;
    void setClockOrigin(std::int64_t frame, std::int64_t monotonicNanos) override;

    /// 0 (silent) to 1 (as the songs ask), sent at once.
    void setVolume(double fraction);
    void setVolumeBy(VolumeBy by);
    double volume() const { return volume_; }

    /// True while the system still offers the port and answers. On the dispatch thread, without the
    /// scheduler's lock.
    bool present();
    /// False once the port's system stopped answering (a JACK server that runs no cycles).
    bool answering() const { return wire_->answering(); }
    /// The constant delay of every message on its way out (one JACK period); 0 for RtMidi's.
    double latencyMillis() const { return wire_->latencyMillis(); }
    /// How many times messages waited for a later JACK cycle because the port's buffer was full.
    std::uint64_t deferrals() const { return wire_->deferrals(); }

private:
    /// frame: the clock's, or kNow for what goes at once (a volume change).
    void out(std::int64_t frame, std::span<const std::uint8_t> bytes);
    std::int64_t timeOf(std::int64_t frame) const;
    void sendMasterVolume();
    void sendChannelVolume(int channel);
    std::uint8_t scaled(std::uint8_t value) const;

    MidiPort port_;
    std::unique_ptr<MidiWire> wire_;
    bool timed_ = false; ///< the clock's frames are on the monotonic clock from originFrame_ on
    std::int64_t originFrame_ = 0;
    std::int64_t originNanos_ = 0;
    double volume_ = 1.0;
    VolumeBy by_ = VolumeBy::MasterVolume;
    std::array<std::uint8_t, 16> channelVolume_; ///< the songs' own controller 7, unscaled
    int songMasterVolume_ = 16383; ///< the songs' own master volume, 14 bits
    std::vector<std::uint8_t> scratch_;
};

} // namespace seq
