#pragma once
// What a device changes in a song's notes on their way to the synthesizer: the key they sound in
// (transposition) and which channels are heard (mute and solo). It also counts each channel's notes
// for the activity lights. Fixed arrays: it lives on the audio thread, which must not allocate.

#include "sequencer/Output.h"

#include <array>
#include <cstdint>

namespace seq {

/// The drum channel (channel 10): its keys are instruments, so it is never transposed.
inline constexpr int kDrumChannel = 9;

class ChannelMixer {
public:
    /// What the song's messages are shaped by; the device changes them under the scheduler's lock.
    struct Settings {
        int transpose = 0; ///< semitones for every channel but the drum channel
        std::uint16_t silenced = 0; ///< bit c: channel c is not heard (muted, or another is soloed)
    };

    /// The song's notes as they went by, sounded or not.
    struct Activity {
        std::array<std::uint32_t, 16> struck {}; ///< note-ons so far (wraps)
        std::array<std::uint16_t, 16> held {}; ///< keys the song holds down now
    };

    /// Shapes one of the song's channel messages: false when it is not to be sent. A note-off goes to
    /// the key its note-on sounded on, and is dropped when that note did not sound (silenced, pushed
    /// outside 0-127, or ended by end()).
    bool shape(Message& message, const Settings& settings);
    /// Calls send with a note-off, at the pitch it sounds on, for every note of `channels` that
    /// sounds, and forgets them: their own note-offs are dropped when they come.
    template <class Send> void end(std::uint16_t channels, Send&& send);
    /// Forgets every note and every held key: the port has been silenced and plays from elsewhere.
    void forget();

    const Activity& activity() const { return activity_; }

private:
    static constexpr std::int8_t kNone = -1;
    void release(int channel, int key);

    std::array<std::array<std::int8_t, 128>, 16> sentKey_ = blank(); ///< song key -> key sounding
    std::array<std::array<std::uint8_t, 128>, 16> strikes_ {}; ///< note-ons sounding on that key
    std::array<std::array<bool, 128>, 16> down_ {}; ///< song keys held, sounded or not
    Activity activity_;

    static std::array<std::array<std::int8_t, 128>, 16> blank();
};

template <class Send> void ChannelMixer::end(std::uint16_t channels, Send&& send)
{
    for (int c = 0; c < 16; ++c) {
        if (!(channels & (1u << c)))
            continue;
        for (int k = 0; k < 128; ++k) {
            for (; strikes_[c][k] > 0; --strikes_[c][k])
                send(Message { std::uint8_t(0x80 | c), std::uint8_t(sentKey_[c][k]), 0 });
            sentKey_[c][k] = kNone;
        }
    }
}

} // namespace seq
