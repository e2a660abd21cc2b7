#pragma once
// What a port's 16 channels have been told: controllers, bank, program, pitch bend, pressure and
// registered/non-registered parameters. Built from a file up to a seek point, it is what must be
// sent before sound resumes there; kept for everything ever sent, it says which values must be put
// back to their defaults because an earlier song or a later part of this one changed them.

#include "sequencer/Output.h"

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace seq {

class ChannelState {
public:
    /// Takes one channel message into the state (note messages change nothing).
    void apply(Message message);
    /// Appends the messages that bring a synthesizer's channels to this state. Values this state does
    /// not hold but `touched` does are sent at their power-on defaults.
    void restore(const ChannelState& touched, std::vector<Message>& out) const;
    /// Appends the messages that take one channel of a synthesizer from `before` (an earlier state of
    /// the same stream) to this state, sending only what differs and resetting nothing.
    void changesSince(const ChannelState& before, int channel, std::vector<Message>& out) const;
    /// Takes every value `other` holds and this state does not: the union of what two streams told.
    void learn(const ChannelState& other);
    /// A channel's program, or -1 when nothing set it.
    int program(int channel) const { return channels_[channel].program; }
    /// A channel's controller value, or -1 when nothing set it.
    int controller(int channel, int number) const { return channels_[channel].cc[number]; }

    bool operator==(const ChannelState&) const = default;

private:
    struct Channel {
        std::array<std::int8_t, 128> cc; ///< -1: never set (values are 7 bits)
        std::int16_t program = -1;
        std::int32_t bend = -1;
        std::int16_t pressure = -1;
        std::map<std::uint32_t, std::uint16_t> params; ///< (nrpn << 14 | number) -> (msb << 7 | lsb)
        bool nrpnSelected = false;
        Channel() { cc.fill(-1); }
        bool operator==(const Channel&) const = default;
    };
    void restoreChannel(int channel, const Channel& touched, std::vector<Message>& out) const;
    static void sendParam(int channel, std::uint32_t key, std::uint16_t value, std::vector<Message>& out);
    static void sendSelection(int channel, const Channel& ch, std::vector<Message>& out);
    std::array<Channel, 16> channels_;
};

/// Which notes sound on a port and which pedals hold them, so that every one can be silenced.
/// Fixed arrays: it lives on the audio thread, which must not allocate.
class SoundingNotes {
public:
    void apply(Message message);
    /// Calls send with note-offs for every held key and pedal releases, then forgets them all.
    template <class Send> void silence(Send&& send);
    /// Calls send to lift and press again every pedal held on `channels`: the notes it holds end,
    /// and the pedal stays down for the notes to come, as the song has it.
    template <class Send> void repedal(std::uint16_t channels, Send&& send);
    bool any() const;

private:
    std::array<std::array<bool, 128>, 16> keys_ {};
    std::array<bool, 16> sustain_ {};
    std::array<bool, 16> sostenuto_ {};
};

template <class Send> void SoundingNotes::silence(Send&& send)
{
    for (int c = 0; c < 16; ++c) {
        const auto channel = static_cast<std::uint8_t>(c);
        for (int k = 0; k < 128; ++k) {
            if (keys_[c][k])
                send(Message { std::uint8_t(0x80 | channel), std::uint8_t(k), 0 });
        }
        // Notes whose keys are up may still sound under a pedal: releasing it ends them.
        if (sustain_[c])
            send(Message { std::uint8_t(0xB0 | channel), 64, 0 });
        if (sostenuto_[c])
            send(Message { std::uint8_t(0xB0 | channel), 66, 0 });
        keys_[c].fill(false);
    }
    sustain_.fill(false);
    sostenuto_.fill(false);
}

template <class Send> void SoundingNotes::repedal(std::uint16_t channels, Send&& send)
{
    for (int c = 0; c < 16; ++c) {
        if (!(channels & (1u << c)))
            continue;
        const auto control = static_cast<std::uint8_t>(0xB0 | c);
        if (sustain_[c]) {
            send(Message { control, 64, 0 });
            send(Message { control, 64, 127 });
        }
        if (sostenuto_[c]) {
            send(Message { control, 66, 0 });
            send(Message { control, 66, 127 });
        }
    }
}

} // namespace seq
