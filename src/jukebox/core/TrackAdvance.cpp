/*
 * Keeps a row of lit segments in step with a track's progress and decides what plays when the row
 * is full. SetIndicator moves the caller's SegCount one segment at a time, painting through the
 * actions, and may seek to the matching position. The remaining functions choose the next list
 * item and convert between positions, segment counts and shape names.
 */
#include "jukebox/core/TrackAdvance.h"

#include <charconv>

namespace jukebox {

void LightNext(int& SegCount, const IndicatorActions& actions)
{
    if (SegCount == kSegmentCount)
        return;
    ++SegCount;
    actions.paintSegment(SegCount, true);
}

void DimLast(int& SegCount, const IndicatorActions& actions)
{
    if (SegCount == 0)
        return;
    // SegCount is also the number of the last lit segment, so it is painted dark before the count
    // drops; LightNext raises the count first for the same reason.
    actions.paintSegment(SegCount, false);
    --SegCount;
}

void SetIndicator(int a, int& SegCount, bool Seeking, const IndicatorActions& actions)
{
    if (a >= 1 && a <= kSegmentCount && a != SegCount) {
        // Only the segments between the old count and the new one change, so only they repaint.
        while (SegCount < a)
            LightNext(SegCount, actions);
        while (SegCount > a)
            DimLast(SegCount, actions);
        if (Seeking)
            actions.seekAndPlay(segmentPosition(actions.length(), SegCount));
    }
    // A full row is the end of the track, whether the clock or the user got it there.
    if (a == kSegmentCount) {
        // This stands outside the change test above, so a full row advances the track even when
        // SegCount was already full.
        if (actions.nextTrack())
            actions.playTrack();
        else
            actions.stop();
    }
}

bool NextTrack(StringList& playList, bool repeatTrack, bool repeatPlayList)
{
    // Repeating the track leaves the index alone, so the same item plays again.
    if (repeatTrack)
        return true;
    const int n = playList.count();
    const int k = playList.itemIndex();
    const bool more = k < n - 1;
    const bool wrap = k == n - 1 && repeatPlayList;
    playList.setItemIndex(wrap ? 0 : k + 1);
    return more || wrap;
}

int segmentCountAt(std::int64_t position, std::int64_t length)
{
    // Without a usable length the row counts as full, which also avoids dividing by zero.
    if (length <= 0)
        return kSegmentCount;
    // Multiplying first keeps the fraction that position / length would lose in integers.
    return static_cast<int>(position * kSegmentCount / length);
}

std::int64_t segmentPosition(std::int64_t length, int count)
{
    return length * count / kSegmentCount;
}

int segmentNumber(std::string_view shapeName)
{
    constexpr std::size_t prefix = 5;
    if (shapeName.size() <= prefix)
        return 0;
    const std::string_view digits = shapeName.substr(prefix);
    int number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // The number must fill everything after the five-character prefix: "12" gives 12, but "12a"
    // stops early and gives 0.
    if (error != std::errc() || end != digits.data() + digits.size())
        return 0;
    return number;
}

} // namespace jukebox
