/*
 * Decides whether a play jumps back at the loop's end, when it fades and how loud its channels
 * then are. LoopPlan's gainAt turns unrolled time into a gain; LoopFade scales channel volumes by
 * one. After setLoop the plan stays disarmed until begin or setSettings runs.
 */
#include "sequencer/LoopPlan.h"

#include <algorithm>

namespace seq {

LoopSettings clampedLoopSettings(LoopSettings settings)
{
    settings.times = std::clamp(settings.times, kMinLoopTimes, kMaxLoopTimes);
    settings.fadeMillis = std::clamp(settings.fadeMillis, 0, kMaxFadeMillis);
    return settings;
}

void LoopPlan::setLoop(const std::optional<smf::LoopPoints>& loop)
{
    loop_ = loop;
    armed_ = false;
    jumps_ = 0;
}

void LoopPlan::setSettings(const LoopSettings& settings, std::int64_t micros)
{
    settings_ = clampedLoopSettings(settings);
    begin(micros, true);
}

void LoopPlan::begin(std::int64_t micros, bool afresh)
{
    if (afresh)
        jumps_ = 0;
    // A play begun exactly at the loop's end does not jump.
    armed_ = loop_ && settings_.mode != LoopMode::AsFile && micros < loop_->endMicros;
}

std::int64_t LoopPlan::fadeStartMicros() const
{
    // A loop from 10 s to 30 s with times 2 starts fading at 10 + 2 * 20 = 50 s.
    return startMicros() + settings_.times * bodyMicros();
}

std::int64_t LoopPlan::fadeEndMicros() const
{
    return fadeStartMicros() + std::int64_t(settings_.fadeMillis) * 1000;
}

double LoopPlan::gainAt(std::int64_t unrolledMicros) const
{
    if (!fades() || unrolledMicros < fadeStartMicros())
        return 1.0;
    const std::int64_t left = fadeEndMicros() - unrolledMicros;
    if (left <= 0)
        return 0.0;
    // With a 5000 ms fade ending at 55 s, 52 s gives 3 / 5 = 0.6. A zero fade has returned above,
    // so the divisor is never 0.
    return double(left) / (double(settings_.fadeMillis) * 1000);
}

std::int64_t LoopPlan::playMillis(std::int64_t lengthMillis) const
{
    if (!loop_ || settings_.mode == LoopMode::AsFile)
        return lengthMillis;
    if (settings_.mode == LoopMode::Forever)
        return -1;
    return fadeEndMicros() / 1000;
}

void LoopFade::reset()
{
    volume_.fill(kDefaultVolume);
    sent_.fill(-1);
    gain_ = 1.0;
}

std::uint8_t LoopFade::scaled(int channel) const
{
    return static_cast<std::uint8_t>(volume_[channel] * gain_ + 0.5);
}

void LoopFade::shape(Message& m)
{
    if ((m.status & 0xF0) != 0xB0 || m.data1 != 7)
        return;
    const int c = m.status & 0x0F;
    volume_[c] = m.data2 & 0x7F;
    // Once sent_ holds a value it must follow changes even at full gain, because setGain compares
    // against it.
    if (gain_ < 1.0 || sent_[c] >= 0) {
        m.data2 = scaled(c);
        sent_[c] = m.data2;
    }
}

} // namespace seq
