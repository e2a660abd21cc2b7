#pragma once
// How a device plays a song's loop: as the file has it (never jumping), so many times and then
// fading out, or for ever; and the fade itself, the song's channel volumes scaled down as it goes.
// A device sets the plan up on its driving thread under the scheduler's lock; the audio thread
// reads it and counts the jumps. Both classes are of fixed size: the audio thread never allocates.

#include "sequencer/Output.h"
#include "smf/LoopPoints.h"

#include <array>
#include <cstdint>
#include <optional>

namespace seq {

/// What the player does with a song's loop. A song without one plays as the file under each.
enum class LoopMode {
    AsFile, ///< every event once, from the first to the last
    Times, ///< the body so many times, then once more fading out; what follows the loop is not played
    Forever, ///< the body again and again, until the player moves on
};

inline constexpr int kMinLoopTimes = 1, kMaxLoopTimes = 9;
inline constexpr int kMaxFadeMillis = 60'000;

struct LoopSettings {
    LoopMode mode = LoopMode::AsFile;
    int times = 2; ///< kMinLoopTimes to kMaxLoopTimes passes of the body before the fade
    int fadeMillis = 5000; ///< 0 to kMaxFadeMillis of song time (it follows the tempo as the song does)
    bool operator==(const LoopSettings&) const = default;
};

/// The settings held to their ranges.
LoopSettings clampedLoopSettings(LoopSettings settings);

/// Where the open song loops, in milliseconds of the file's own time.
struct LoopSpan {
    std::int64_t startMillis = 0;
    std::int64_t endMillis = 0;
    bool operator==(const LoopSpan&) const = default;
};

class LoopPlan {
public:
    /// The song's loop (none: it plays as the file, whatever the settings).
    void setLoop(const std::optional<smf::LoopPoints>& loop);
    const std::optional<smf::LoopPoints>& loop() const { return loop_; }
    /// New settings, taken from song time `micros` on: the passes are counted afresh from there, the
    /// pass playing counting as the first.
    void setSettings(const LoopSettings& settings, std::int64_t micros);
    const LoopSettings& settings() const { return settings_; }
    /// A play from `micros` begins. Afresh (an open, a seek, a rewind), the passes count from 0;
    /// else (a resume) they go on. Only a play that reaches the loop's end from before it jumps:
    /// one begun past it plays on to the file's end.
    void begin(std::int64_t micros, bool afresh);

    /// The play goes back to the loop's start when it reaches its end.
    bool armed() const { return armed_; }
    /// The play ends with a fade, at fadeEndMicros().
    bool fades() const { return armed_ && settings_.mode == LoopMode::Times; }
    std::int64_t startMicros() const { return loop_ ? loop_->startMicros : 0; }
    std::int64_t endMicros() const { return loop_ ? loop_->endMicros : 0; }
    std::int64_t bodyMicros() const { return endMicros() - startMicros(); }
    /// Jumps since the passes were last counted afresh.
    int jumps() const { return jumps_; }
    void jumped()
    {
        ++jumps_;
        ++jumpsEver_;
    }
    /// Every jump of the device's life: a watcher that sees it change knows the position jumped.
    std::uint32_t jumpsEver() const { return jumpsEver_; }

    // Times along the play as though the loop were written out: song time plus a body for each jump
    // since the passes were counted afresh.
    /// Where the fade begins: the end of the last full pass.
    std::int64_t fadeStartMicros() const;
    /// Where the sound ends.
    std::int64_t fadeEndMicros() const;
    /// The fade's gain (1 before it, 0 at its end) at that unrolled time.
    double gainAt(std::int64_t unrolledMicros) const;

    /// How long a play of the whole song from its start lasts, in milliseconds of song time: the
    /// file's length as it plays as the file, the loop's start plus its passes and the fade when it
    /// fades, -1 for ever.
    std::int64_t playMillis(std::int64_t lengthMillis) const;

private:
    std::optional<smf::LoopPoints> loop_;
    LoopSettings settings_;
    bool armed_ = false;
    int jumps_ = 0;
    std::uint32_t jumpsEver_ = 0;
};

/// The fade of a song's end: its channel volumes (controller 7) sent scaled by a gain, the song's
/// own volume changes included, so that every channel goes down together whatever the song does.
class LoopFade {
public:
    LoopFade() { reset(); }
    /// A play begins: full gain, every channel at the volume a synthesizer starts with.
    void reset();
    /// One of the song's messages on its way: a channel volume is noted, and scaled by the gain.
    void shape(Message& message);
    /// Sets the gain (0 to 1) and calls send with a channel volume for each of `channels` whose
    /// scaled volume changes.
    template <class Send> void setGain(double gain, std::uint16_t channels, Send&& send);
    double gain() const { return gain_; }

private:
    std::uint8_t scaled(int channel) const;

    static constexpr std::uint8_t kDefaultVolume = 100;
    std::array<std::uint8_t, 16> volume_ {}; ///< the song's own volume on each channel
    std::array<std::int16_t, 16> sent_ {}; ///< the volume last sent for the fade; -1 for none
    double gain_ = 1.0;
};

template <class Send> void LoopFade::setGain(double gain, std::uint16_t channels, Send&& send)
{
    gain_ = gain < 0 ? 0 : gain > 1 ? 1 : gain;
    for (int c = 0; c < 16; ++c) {
        if (!(channels & (1u << c)))
            continue;
        const std::uint8_t now = scaled(c);
        // At full gain a channel the fade never touched keeps the song's volume as it was sent.
        if (sent_[c] == now || (sent_[c] < 0 && now == volume_[c]))
            continue;
        sent_[c] = now;
        send(Message { std::uint8_t(0xB0 | c), 7, now });
    }
}

} // namespace seq
