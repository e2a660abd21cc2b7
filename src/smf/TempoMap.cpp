#include "smf/TempoMap.h"

#include <algorithm>
#include <limits>

namespace smf {

namespace {

    constexpr std::uint32_t defaultMicrosPerQuarter = 500000;
    constexpr std::uint32_t maxTick = std::numeric_limits<std::uint32_t>::max();

    std::uint32_t clampTick(__int128 tick)
    {
        if (tick < 0)
            return 0;
        return tick > maxTick ? maxTick : static_cast<std::uint32_t>(tick);
    }

    // SMPTE ticks per second as a fraction: 29.97 frames is the drop-frame rate 30000/1001.
    struct Rate {
        std::int64_t num;
        std::int64_t den;
    };

    Rate smpteTicksPerSecond(const Division& d)
    {
        if (d.framesPerSecond > 29.0 && d.framesPerSecond < 30.0)
            return { 30000LL * d.ticksPerFrame, 1001 };
        return { static_cast<std::int64_t>(d.framesPerSecond + 0.5) * d.ticksPerFrame, 1 };
    }

} // namespace

TempoMap::TempoMap(Division division)
    : division_(division)
{
    rebuild();
}

void TempoMap::addTempo(std::uint32_t tick, std::uint32_t microsPerQuarter)
{
    if (division_.smpte)
        return;
    const Change change { tick, microsPerQuarter };
    if (changes_.empty() || tick >= changes_.back().tick) {
        changes_.push_back(change);
        extend(change);
        return;
    }
    auto at = std::upper_bound(
        changes_.begin(), changes_.end(), tick, [](std::uint32_t t, const Change& c) { return t < c.tick; });
    changes_.insert(at, change);
    rebuild();
}

void TempoMap::rebuild()
{
    segments_.clear();
    segments_.push_back({ 0, defaultMicrosPerQuarter, 0 });
    for (const Change& c : changes_)
        extend(c);
}

void TempoMap::extend(const Change& c)
{
    Segment& back = segments_.back();
    if (c.tick == back.tick) {
        back.microsPerQuarter = c.microsPerQuarter;
        return;
    }
    const std::int64_t scaled
        = back.scaledMicros + static_cast<std::int64_t>(c.tick - back.tick) * back.microsPerQuarter;
    segments_.push_back({ c.tick, c.microsPerQuarter, scaled });
}

std::int64_t TempoMap::tickToMicros(std::uint32_t tick) const
{
    if (division_.smpte)
        return smpteMicros(tick);
    const int tpq = std::max(division_.ticksPerQuarter, 1);
    auto it = std::upper_bound(segments_.begin(), segments_.end(), tick,
        [](std::uint32_t t, const Segment& s) { return t < s.tick; });
    const Segment& s = *(it - 1);
    const std::int64_t scaled
        = s.scaledMicros + static_cast<std::int64_t>(tick - s.tick) * s.microsPerQuarter;
    return scaled / tpq;
}

std::int64_t TempoMap::tickToMicros(std::uint32_t tick, std::size_t& hint) const
{
    if (division_.smpte)
        return smpteMicros(tick);
    if (hint >= segments_.size() || segments_[hint].tick > tick)
        hint = 0;
    while (hint + 1 < segments_.size() && segments_[hint + 1].tick <= tick)
        ++hint;
    const Segment& s = segments_[hint];
    const std::int64_t scaled
        = s.scaledMicros + static_cast<std::int64_t>(tick - s.tick) * s.microsPerQuarter;
    return scaled / std::max(division_.ticksPerQuarter, 1);
}

std::uint32_t TempoMap::microsToTick(std::int64_t micros) const
{
    if (micros < 0)
        return 0;
    if (division_.smpte)
        return smpteTick(micros);
    const std::int64_t tpq = std::max(division_.ticksPerQuarter, 1);
    // tickToMicros(k) <= micros  <=>  scaled(k) < (micros + 1) * tpq
    const __int128 limit = (static_cast<__int128>(micros) + 1) * tpq - 1;
    auto it = std::upper_bound(segments_.begin(), segments_.end(), limit,
        [](__int128 l, const Segment& s) { return l < s.scaledMicros; });
    const Segment& s = *(it - 1);
    if (s.microsPerQuarter == 0)
        return maxTick; // time stands still from here on
    return clampTick(s.tick + (limit - s.scaledMicros) / s.microsPerQuarter);
}

std::int64_t TempoMap::smpteMicros(std::uint32_t tick) const
{
    const Rate r = smpteTicksPerSecond(division_);
    if (r.num <= 0)
        return 0;
    return static_cast<std::int64_t>(static_cast<__int128>(tick) * 1000000 * r.den / r.num);
}

std::uint32_t TempoMap::smpteTick(std::int64_t micros) const
{
    const Rate r = smpteTicksPerSecond(division_);
    if (r.num <= 0)
        return maxTick;
    // The last tick k with k * 1e6 * den / num <= micros.
    const __int128 limit = (static_cast<__int128>(micros) + 1) * r.num - 1;
    return clampTick(limit / (static_cast<__int128>(1000000) * r.den));
}

} // namespace smf
