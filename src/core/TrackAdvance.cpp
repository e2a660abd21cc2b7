/*
 * Steps the row of lit segments to a wanted count and works out which entry follows when the row
 * is full. SetIndicator changes the caller's SegCount through LightNext and DimLast, then leaves
 * seeking, advancing and stopping to the callbacks. NextTrack picks the following entry in list
 * order, NextShuffledTrack through a ShuffleRound. The round's next only draws an entry; started
 * is what marks it as played, so it has to be called for each entry that starts.
 */
#include "core/TrackAdvance.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <random>
#include <utility>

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
    // Painted before the count drops, because the last lit segment carries the old count as its
    // number: from 7, segment 7 goes dark. LightNext counts first for the same reason.
    actions.paintSegment(SegCount, false);
    --SegCount;
}

void SetIndicator(int a, int& SegCount, bool Seeking, const IndicatorActions& actions)
{
    // A count of 0, which segmentCountAt gives during the first twentieth of a track, changes
    // nothing.
    if (a >= 1 && a <= kSegmentCount && a != SegCount) {
        // Only the segments between the old count and the new one change, so only they repaint.
        while (SegCount < a)
            LightNext(SegCount, actions);
        while (SegCount > a)
            DimLast(SegCount, actions);
        // Reached only when the row changed, so asking for the current count does not seek. For a
        // track of 180000 ms, segment 7 seeks to 63000.
        if (Seeking)
            actions.seekAndPlay(segmentPosition(actions.length(), SegCount));
    }
    // A full row is the end of the track, whether the clock or the user got it there.
    if (a == kSegmentCount) {
        if (actions.nextTrack())
            actions.playTrack();
        else
            actions.stop();
    }
}

bool NextTrack(StringList& playList, bool repeatTrack, bool repeatPlayList)
{
    if (repeatTrack)
        return true;
    const int k = playList.itemIndex();
    const int next = nextTrackIndex(playList.count(), k, repeatPlayList);
    // With three entries and the last selected, this asks for index 3, which MemoryStringList
    // ignores, so the selection stays.
    playList.setItemIndex(next >= 0 ? next : k + 1);
    return next >= 0;
}

ShuffleRound::ShuffleRound(RandomBelow random)
    : random_(std::move(random))
{
    if (!random_) {
        // Shared, so that copies of the function draw from one sequence instead of each repeating
        // the same numbers.
        auto generator = std::make_shared<std::mt19937>(std::random_device {}());
        random_ = [generator](std::size_t bound) {
            return std::uniform_int_distribution<std::size_t>(0, bound - 1)(*generator);
        };
    }
}

void ShuffleRound::started(int index, int count)
{
    // A smaller count means entries have gone and the marks no longer fit. A larger one keeps
    // them: going from 3 to 5 adds two unplayed entries.
    if (count < 0 || std::size_t(count) < played_.size())
        played_.clear();
    played_.resize(std::size_t(std::max(count, 0)), false);
    if (index >= 0 && index < count)
        played_[std::size_t(index)] = true;
}

void ShuffleRound::reset()
{
    played_.clear();
}

std::vector<int> ShuffleRound::unplayed(int count, int except) const
{
    std::vector<int> left;
    // An index beyond the marks counts as unplayed, which covers a fresh or reset round and
    // entries appended since the last start.
    for (int i = 0; i < count; ++i)
        if (i != except && (std::size_t(i) >= played_.size() || !played_[std::size_t(i)]))
            left.push_back(i);
    return left;
}

bool ShuffleRound::hasNext(int count, int current, bool repeatPlayList) const
{
    // Draws nothing and clears no marks, so asking never begins a new round.
    return count > 0 && (repeatPlayList || !unplayed(count, current).empty());
}

int ShuffleRound::next(int count, int current, bool repeatPlayList)
{
    if (count <= 0)
        return -1;
    std::vector<int> left = unplayed(count, current);
    if (left.empty()) {
        if (!repeatPlayList)
            return -1;
        played_.assign(std::size_t(count), false);
        // The one just heard opens the new round only when it is the only one.
        left = unplayed(count, count > 1 ? current : -1);
    }
    // The clamp keeps the index inside left even if a supplied random function returns its bound
    // or more.
    return left[std::min(random_(left.size()), left.size() - 1)];
}

bool NextShuffledTrack(StringList& playList, bool repeatTrack, bool repeatPlayList, ShuffleRound& round)
{
    if (repeatTrack)
        return true;
    const int next = round.next(playList.count(), playList.itemIndex(), repeatPlayList);
    if (next < 0)
        return false;
    playList.setItemIndex(next);
    return true;
}

int nextTrackIndex(int count, int index, bool repeatPlayList)
{
    // With nothing selected, -1 is below count - 1 for a filled list, so entry 0 comes next.
    if (index < count - 1)
        return index + 1;
    if (index == count - 1 && repeatPlayList)
        return 0;
    return -1;
}

int previousTrackIndex(int count, int index)
{
    if (count <= 0)
        return -1;
    return std::max(0, index - 1);
}

int segmentCountAt(std::int64_t position, std::int64_t length)
{
    if (length <= 0)
        return kSegmentCount;
    // Multiplying first keeps the fraction: 90000 of 180000 ms gives 10, and 20 is reached only
    // once position equals length.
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
    // The whole rest must be a number: "Shape12" gives 12, while "Shape7b" and a number too large
    // for int give 0.
    if (error != std::errc() || end != digits.data() + digits.size())
        return 0;
    return number;
}

} // namespace jukebox
