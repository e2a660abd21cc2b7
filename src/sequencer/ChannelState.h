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

private:
    struct Channel {
        std::array<std::int16_t, 128> cc;
        std::int16_t program = -1;
        std::int32_t bend = -1;
        std::int16_t pressure = -1;
        std::map<std::uint32_t, std::uint16_t> params; ///< (nrpn << 14 | number) -> (msb << 7 | lsb)
        bool nrpnSelected = false;
        Channel() { cc.fill(-1); }
    };
    void restoreChannel(int channel, const Channel& touched, std::vector<Message>& out) const;
    std::array<Channel, 16> channels_;
};

/// Which notes sound on a port and which pedals hold them, so that every one can be silenced.
class SoundingNotes {
public:
    void apply(Message message);
    /// Appends note-offs for every held key and pedal releases, then forgets them all.
    void silence(std::vector<Message>& out);
    bool any() const;

private:
    std::array<std::array<bool, 128>, 16> keys_ {};
    std::array<bool, 16> sustain_ {};
    std::array<bool, 16> sostenuto_ {};
};

} // namespace seq
