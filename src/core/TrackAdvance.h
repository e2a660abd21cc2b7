#pragma once
// The position indicator's rules: the row of 20 segments that lights up as a track plays, the jump
// a segment click asks for, and the choice of what plays when the row is full. Qt-free: the window
// passes its segments, device and list in as callbacks, so the rules run in tests without windows.

#include "core/StringList.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace jukebox {

/// Number of segments in the row; a full row means the track is over.
inline constexpr int kSegmentCount = 20;

/// What the indicator's rules do to the window and its device.
struct IndicatorActions {
    /// Gives segment 1..20 the lit (lime) or the unlit (silver) brush.
    std::function<void(int segment, bool lit)> paintSegment;
    /// Length of the open track in milliseconds.
    std::function<std::int64_t()> length;
    /// Moves the device to a millisecond and plays from there.
    std::function<void(std::int64_t millis)> seekAndPlay;
    /// The advance rule over the window's list and toggles: true when a track is to start.
    std::function<bool()> nextTrack;
    /// Starts the selected entry from its beginning.
    std::function<void()> playTrack;
    /// Stops the device, keeping its position.
    std::function<void()> stop;
};

/// Lights one more segment unless all are lit.
void LightNext(int& SegCount, const IndicatorActions& actions);

/// Unlights the last lit segment unless none is lit.
void DimLast(int& SegCount, const IndicatorActions& actions);

/// Brings the row to a lit segments (a in 1..20; other values leave the row alone); while Seeking,
/// a changed row also moves the device to length*SegCount div 20 and plays. a = 20 then applies the
/// end-of-track rule: nextTrack, and playTrack when it says so, else stop.
void SetIndicator(int a, int& SegCount, bool Seeking, const IndicatorActions& actions);

/// The advance rule: with repeatTrack the selection stays and the answer is true. Otherwise the
/// entry after the selected one is selected (entry 0 after the last when repeatPlayList is down)
/// and the answer tells whether there was one. After the last entry without list repeat the list
/// is asked for the index one past its end, which a list ignores.
bool NextTrack(StringList& playList, bool repeatTrack, bool repeatPlayList);

/// A uniformly drawn number below bound (bound > 0).
using RandomBelow = std::function<std::size_t(std::size_t bound)>;

/// "Shuffle": which entry plays next when the play list is taken in a random order, every entry
/// once a round before any plays again. The list and its order stay as they are.
class ShuffleRound {
public:
    /// random: where the order comes from; empty: a generator seeded by the system.
    explicit ShuffleRound(RandomBelow random = {});
    /// Entry index of a list of count entries started (by the advance, the user or the desktop):
    /// it has had its turn this round. Entries appended since keep the round; they are still to play.
    void started(int index, int count);
    /// Forgets the round: entries were removed or replaced, so indexes no longer stand for them.
    void reset();
    /// The entry to go on to from entry current: one that has not played this round, drawn at
    /// random; when every one has, with repeatPlayList a new round begins (with another entry than
    /// current when there is one), else -1. -1 for an empty list.
    int next(int count, int current, bool repeatPlayList);
    /// Whether next would give an entry.
    bool hasNext(int count, int current, bool repeatPlayList) const;

private:
    std::vector<int> unplayed(int count, int except) const;

    RandomBelow random_;
    std::vector<bool> played_;
};

/// The advance rule with "Shuffle" on: with repeatTrack as NextTrack; otherwise the round's next
/// entry is selected and the answer is true, or, at the end of a round without list repeat, the
/// selection stays and the answer is false.
bool NextShuffledTrack(StringList& playList, bool repeatTrack, bool repeatPlayList, ShuffleRound& round);

/// The entry the advance rule goes on to from entry index (-1: none selected) of a list of count
/// entries: the next one, entry 0 after the last when repeatPlayList is down; -1 when there is none.
/// The rule does not look at the count on its own: an empty list with repeatPlayList down gives 0.
int nextTrackIndex(int count, int index, bool repeatPlayList);

/// The entry before entry index (-1: none selected), entry 0 for the first; -1 for an empty list.
int previousTrackIndex(int count, int index);

/// The count the poll passes for a position: position*20 div length. A track of no length counts as
/// at its end, so the poll never divides by zero and such a track ends at once.
int segmentCountAt(std::int64_t position, std::int64_t length);

/// The millisecond a count of lit segments stands for: length*count div 20.
std::int64_t segmentPosition(std::int64_t length, int count);

/// The number a segment's name carries after its first five characters ("Shape7" gives 7); 0 when
/// there is none, which the row ignores.
int segmentNumber(std::string_view shapeName);

} // namespace jukebox
