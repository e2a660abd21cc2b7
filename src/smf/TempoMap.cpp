/*
 * Converts between ticks and microseconds through a sorted list of segments, each holding the time
 * at which its tempo starts. addTempo puts a change in its place and retime recomputes the start
 * times from there on; a lookup then needs only the one segment that holds its tick or time. The
 * way back compares in the same unit, microseconds times ticks per quarter, so both directions
 * agree on rounding. With SMPTE division the segments are not consulted and a fixed rate serves
 * instead.
 */
#include "smf/TempoMap.h"

#include <algorithm>
#include <limits>

namespace smf {

namespace {

    constexpr std::int64_t maxMicros = std::numeric_limits<std::int64_t>::max();
    constexpr std::uint64_t maxTick = std::numeric_limits<std::uint64_t>::max();

    // Products of ticks and tempi need up to 88 bits; 128-bit arithmetic never overflows on them.
    std::int64_t saturateMicros(__int128 micros)
    {
        return micros > maxMicros ? maxMicros : static_cast<std::int64_t>(micros);
    }

    std::uint64_t saturateTick(__int128 tick)
    {
        if (tick < 0)
            return 0;
        return tick > static_cast<__int128>(maxTick) ? maxTick : static_cast<std::uint64_t>(tick);
    }

    // SMPTE ticks per second as a fraction: 29.97 frames is the drop-frame rate 30000/1001.
    struct Rate {
        std::int64_t num;
        std::int64_t den;
    };

    // 25 frames of 40 ticks give 1000/1; 29.97 frames of 80 ticks give 2400000/1001, which no
    // whole number of ticks per second could express.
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
}

int TempoMap::ticksPerQuarter() const
{
    // Every tempo calculation divides by this value, so a division of 0 is raised to 1.
    return std::max(division_.ticksPerQuarter, 1);
}

__int128 TempoMap::scaled(const Segment& s) const
{
    // Adding the remainder back undoes the split made in retime, so the start time is exact again.
    return static_cast<__int128>(s.micros) * ticksPerQuarter() + s.remainder;
}

// The tick must not lie before the segment's own, or the unsigned difference would wrap.
std::int64_t TempoMap::microsAt(const Segment& s, std::uint64_t tick) const
{
    if (s.micros == maxMicros)
        return maxMicros;
    // Within a song the sum fits 64 bits, whose division is much cheaper than a 128-bit one.
    constexpr std::int64_t fast = std::int64_t(1) << 46;
    // With a MIDI file's 15-bit divisions and 24-bit tempi the two products stay below 2^61 and
    // 2^56, so their sum fits.
    if (s.micros < fast && tick - s.tick < (std::uint64_t(1) << 32))
        return (s.micros * ticksPerQuarter() + s.remainder + std::int64_t(tick - s.tick) * s.microsPerQuarter)
            / ticksPerQuarter();
    const __int128 at = scaled(s) + static_cast<__int128>(tick - s.tick) * s.microsPerQuarter;
    return saturateMicros(at / ticksPerQuarter());
}

void TempoMap::addTempo(std::uint64_t tick, std::uint32_t microsPerQuarter)
{
    if (division_.smpte)
        return;
    if (tick >= segments_.back().tick) {
        if (tick == segments_.back().tick) {
            // The last segment's start does not depend on its own tempo, and nothing follows it,
            // so no time needs recomputing.
            segments_.back().microsPerQuarter = microsPerQuarter;
            return;
        }
        segments_.push_back({ tick, 0, 0, microsPerQuarter });
        retime(segments_.size() - 1);
        return;
    }
    // The tick lies before the last segment's here, so the search always finds an element and may
    // be dereferenced.
    auto at = std::lower_bound(segments_.begin(), segments_.end(), tick,
        [](const Segment& s, std::uint64_t t) { return s.tick < t; });
    if (at->tick == tick) {
        at->microsPerQuarter = microsPerQuarter;
        ++at; // only the segments after it change their time
    } else {
        // Inserting invalidates iterators, so the returned one is kept; the zero times are
        // placeholders until retime fills them in.
        at = segments_.insert(at, { tick, 0, 0, microsPerQuarter });
    }
    retime(static_cast<std::size_t>(at - segments_.begin()));
}

// Each start time derives from the segment before it, so the loop must run forwards to the end of
// the list. Segment 0 is fixed at time 0 and is never touched.
void TempoMap::retime(std::size_t from)
{
    const int tpq = ticksPerQuarter();
    for (std::size_t i = std::max<std::size_t>(from, 1); i < segments_.size(); ++i) {
        const Segment& before = segments_[i - 1];
        Segment& s = segments_[i];
        // Once a start time is saturated its exact value is lost, so all later segments are
        // saturated too.
        if (before.micros == maxMicros) {
            s.micros = maxMicros;
            s.remainder = 0;
            continue;
        }
        // At 480 ticks per quarter and 500000 microseconds, a change at tick 1 gives 500000,
        // stored as 1041 microseconds and remainder 320.
        const __int128 at
            = scaled(before) + static_cast<__int128>(s.tick - before.tick) * before.microsPerQuarter;
        s.micros = saturateMicros(at / tpq);
        s.remainder = s.micros == maxMicros ? 0 : static_cast<std::uint32_t>(at % tpq);
    }
}

std::int64_t TempoMap::tickToMicros(std::uint64_t tick) const
{
    if (division_.smpte)
        return smpteMicros(tick);
    // Finds the first segment after the tick; the one before it holds the tick. The segment at
    // tick 0 guarantees that there is one.
    auto it = std::upper_bound(segments_.begin(), segments_.end(), tick,
        [](std::uint64_t t, const Segment& s) { return t < s.tick; });
    return microsAt(*(it - 1), tick);
}

std::int64_t TempoMap::tickToMicros(std::uint64_t tick, std::size_t& hint) const
{
    if (division_.smpte)
        return smpteMicros(tick);
    // A hint that is out of range or already past the tick starts over at the first segment, so a
    // wrong hint costs time but not correctness.
    if (hint >= segments_.size() || segments_[hint].tick > tick)
        hint = 0;
    while (hint + 1 < segments_.size() && segments_[hint + 1].tick <= tick)
        ++hint;
    return microsAt(segments_[hint], tick);
}

std::uint64_t TempoMap::microsToTick(std::int64_t micros) const
{
    if (micros < 0)
        return 0;
    if (division_.smpte)
        return smpteTick(micros);
    // tickToMicros(k) <= micros  <=>  scaled(k) < (micros + 1) * tpq
    const __int128 limit = (static_cast<__int128>(micros) + 1) * ticksPerQuarter() - 1;
    // Where segments start at the same time, as after a tempo of 0, this picks the last of them,
    // and so the latest tick.
    auto it = std::upper_bound(segments_.begin(), segments_.end(), limit,
        [this](__int128 l, const Segment& s) { return l < scaled(s); });
    const Segment& s = *(it - 1);
    if (s.microsPerQuarter == 0)
        return maxTick; // time stands still from here on
    // At 480 ticks per quarter and 500000 microseconds, time 1041 gives a limit of 500159 and so
    // tick 1, which tickToMicros maps back to 1041.
    return saturateTick(static_cast<__int128>(s.tick) + (limit - scaled(s)) / s.microsPerQuarter);
}

std::int64_t TempoMap::smpteMicros(std::uint64_t tick) const
{
    const Rate r = smpteTicksPerSecond(division_);
    // Without a positive rate every tick reads as time 0; smpteTick answers with the largest tick
    // to match.
    if (r.num <= 0)
        return 0;
    return saturateMicros(static_cast<__int128>(tick) * 1000000 * r.den / r.num);
}

std::uint64_t TempoMap::smpteTick(std::int64_t micros) const
{
    const Rate r = smpteTicksPerSecond(division_);
    if (r.num <= 0)
        return maxTick;
    // The last tick k with k * 1e6 * den / num <= micros.
    const __int128 limit = (static_cast<__int128>(micros) + 1) * r.num - 1;
    return saturateTick(limit / (static_cast<__int128>(1000000) * r.den));
}

} // namespace smf
