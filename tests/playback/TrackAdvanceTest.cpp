// The indicator's rules without windows: what each call paints, where it seeks, what the advance
// rule selects and when the end-of-track rule plays on or stops.

#include "core/TrackAdvance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using jukebox::MemoryStringList;

// Records every action the rules take, in order, as short words ("+3" lights 3, "-3" dims 3).
struct Recorder {
    // Comparing this with a whole expected vector checks the order of the actions and also that no
    // extra one was taken.
    std::vector<std::string> log;
    // What the faked nextTrack reports: true lets the end rule go on to "play", false leads it to
    // "stop".
    bool nextAnswer = true;
    // With 2000 ms over 20 segments one segment is worth 100 ms, so a click on 5 must log "seek
    // 500" and one on 20 "seek 2000".
    std::int64_t trackLength = 2000;

    // The lambdas capture this, so the Recorder has to stay alive and in place for as long as the
    // returned actions are used.
    jukebox::IndicatorActions actions()
    {
        jukebox::IndicatorActions a;
        a.paintSegment = [this](int s, bool lit) { log.push_back((lit ? "+" : "-") + std::to_string(s)); };
        a.length = [this] { return trackLength; };
        a.seekAndPlay = [this](std::int64_t ms) { log.push_back("seek " + std::to_string(ms)); };
        // The word is logged before the answer is given, so the log shows that the list was asked
        // ahead of the "play" or "stop" that follows from it.
        a.nextTrack = [this] {
            log.push_back("next");
            return nextAnswer;
        };
        a.playTrack = [this] { log.push_back("play"); };
        a.stop = [this] { log.push_back("stop"); };
        return a;
    }
};

// One call of SetIndicator: segCount segments are lit beforehand, a is the count asked for, and
// seeking tells a click from a poll.
struct IndicatorCase {
    const char* name;
    int segCount;
    int a;
    bool seeking;
    bool nextAnswer;
    int expectedCount;
    std::vector<std::string> expectedLog;
};

class SetIndicatorTest : public ::testing::TestWithParam<IndicatorCase> { };

TEST_P(SetIndicatorTest, PaintsOnlyTheChangedSegmentsThenSeeksAndEnds)
{
    const IndicatorCase& c = GetParam();
    Recorder r;
    r.nextAnswer = c.nextAnswer;
    // SetIndicator changes the count in place, so the case's const value is copied into a local
    // first.
    int count = c.segCount;
    jukebox::SetIndicator(c.a, count, c.seeking, r.actions());
    EXPECT_EQ(count, c.expectedCount);
    EXPECT_EQ(r.log, c.expectedLog);
}

// A seek needs both seeking and a changed count: 7 to 7 logs nothing, while 12 to 5 dims 12 down
// to 6 and then seeks to 5 * 2000 / 20 = 500. Counts outside 0 to 20 leave the row as it was.
// Reaching 20 runs the end rule after the paint and the seek, and so does asking for 20 when the
// row is already full.
const IndicatorCase indicatorCases[] = {
    { "PollAtStartChangesNothing", 0, 0, false, true, 0, {} },
    { "PollLightsUpToTheCount", 2, 5, false, true, 5, { "+3", "+4", "+5" } },
    { "SameCountNoSeek", 7, 7, true, true, 7, {} },
    { "OutOfRangeIgnored", 4, 21, true, true, 4, {} },
    { "NegativeIgnored", 4, -1, true, true, 4, {} },
    { "ClickBackDimsDownAndSeeks", 12, 5, true, true, 5,
        { "-12", "-11", "-10", "-9", "-8", "-7", "-6", "seek 500" } },
    { "ClickForwardLightsAndSeeks", 1, 3, true, true, 3, { "+2", "+3", "seek 300" } },
    { "FullRowPlaysNext", 19, 20, false, true, 20, { "+20", "next", "play" } },
    { "FullRowLastEntryStops", 19, 20, false, false, 20, { "+20", "next", "stop" } },
    { "ClickOnTwentySeeksToTheEndThenEnds", 3, 20, true, true, 20,
        { "+4", "+5", "+6", "+7", "+8", "+9", "+10", "+11", "+12", "+13", "+14", "+15", "+16", "+17", "+18",
            "+19", "+20", "seek 2000", "next", "play" } },
    { "AlreadyFullStillEnds", 20, 20, true, false, 20, { "next", "stop" } },
};

// The case's own name becomes the test's name, so names must be unique and hold nothing but
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, SetIndicatorTest, ::testing::ValuesIn(indicatorCases),
    [](const auto& info) { return std::string(info.param.name); });

// At 20 there is nothing left to light and at 0 nothing left to dim; both calls must leave the
// count alone and paint nothing, or the count would leave the range of the row.
TEST(LightNextDimLast, StopAtTheEndsOfTheRow)
{
    Recorder r;
    int count = 20;
    jukebox::LightNext(count, r.actions());
    EXPECT_EQ(count, 20);
    count = 0;
    jukebox::DimLast(count, r.actions());
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(r.log.empty());
}

// A selected or expectedSelection of -1 means that no entry is selected; expectedResult says
// whether there is a track to play.
struct AdvanceCase {
    const char* name;
    int count;
    int selected;
    bool repeatTrack;
    bool repeatPlayList;
    bool expectedResult;
    int expectedSelection;
};

class NextTrackTest : public ::testing::TestWithParam<AdvanceCase> { };

TEST_P(NextTrackTest, SelectsByTheToggles)
{
    const AdvanceCase& c = GetParam();
    MemoryStringList list;
    for (int i = 0; i < c.count; ++i)
        list.add("0:01 T" + std::to_string(i));
    // The selection is set after the entries are added, so that the index names an entry of the
    // filled list.
    list.setItemIndex(c.selected);
    EXPECT_EQ(jukebox::NextTrack(list, c.repeatTrack, c.repeatPlayList), c.expectedResult);
    // NextTrack moves the selection in the list itself, so the result alone would not show which
    // entry was chosen.
    EXPECT_EQ(list.itemIndex(), c.expectedSelection);
}

// Track repeat is looked at before list repeat: entry 4 of 5 with both on stays 4, with list
// repeat alone it wraps to 0. With neither the answer is false and the selection stays at 4 rather
// than being cleared.
const AdvanceCase advanceCases[] = {
    { "Middle", 5, 1, false, false, true, 2 },
    { "RepeatTrackKeepsTheEntry", 5, 1, true, false, true, 1 },
    { "RepeatTrackWinsOverListRepeat", 5, 4, true, true, true, 4 },
    { "LastWithListRepeatWraps", 5, 4, false, true, true, 0 },
    { "LastWithoutRepeatStopsAndKeepsTheLast", 5, 4, false, false, false, 4 },
    { "NoSelectionStartsAtTheFirst", 5, -1, false, false, true, 0 },
    { "SingleEntryWithListRepeat", 1, 0, false, true, true, 0 },
    { "EmptyList", 0, -1, false, false, false, -1 },
};

INSTANTIATE_TEST_SUITE_P(Toggles, NextTrackTest, ::testing::ValuesIn(advanceCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NextAndPreviousIndex, FollowTheAdvanceRule)
{
    // The index form changes no list and answers -1 where nothing follows, as after entry 4 of 5
    // without repeat.
    EXPECT_EQ(jukebox::nextTrackIndex(5, 1, false), 2);
    EXPECT_EQ(jukebox::nextTrackIndex(5, -1, false), 0);
    EXPECT_EQ(jukebox::nextTrackIndex(5, 4, false), -1);
    EXPECT_EQ(jukebox::nextTrackIndex(5, 4, true), 0);
    EXPECT_EQ(jukebox::nextTrackIndex(1, 0, true), 0);

    // Going back does not wrap: the first entry gives itself, no selection gives the first entry,
    // and an empty list gives -1.
    EXPECT_EQ(jukebox::previousTrackIndex(5, 3), 2);
    EXPECT_EQ(jukebox::previousTrackIndex(5, 0), 0);
    EXPECT_EQ(jukebox::previousTrackIndex(5, -1), 0);
    EXPECT_EQ(jukebox::previousTrackIndex(0, -1), -1);
}

TEST(Arithmetic, CountPositionAndSegmentNames)
{
    // The count is position * 20 / length rounded down: 99 * 20 / 2000 is 0.99 and lights nothing,
    // 1999 gives 19.99 and so 19. The twentieth segment, which ends the track, waits for the full
    // length.
    EXPECT_EQ(jukebox::segmentCountAt(0, 2000), 0);
    EXPECT_EQ(jukebox::segmentCountAt(99, 2000), 0);
    EXPECT_EQ(jukebox::segmentCountAt(100, 2000), 1);
    EXPECT_EQ(jukebox::segmentCountAt(1999, 2000), 19);
    EXPECT_EQ(jukebox::segmentCountAt(2000, 2000), 20);
    // A track of no length is at its end at once, never a division by zero.
    EXPECT_EQ(jukebox::segmentCountAt(0, 0), 20);
    // Long tracks: position*20 must not overflow 32 bits.
    EXPECT_EQ(jukebox::segmentCountAt(200'000'000, 400'000'000), 10);

    // The way back rounds down as well: 5 * 1999 / 20 is 499.75 and gives 499.
    EXPECT_EQ(jukebox::segmentPosition(1999, 5), 499);
    EXPECT_EQ(jukebox::segmentPosition(2000, 20), 2000);

    // The digits must run to the end of the name, so "Shape1x" is refused whole rather than read
    // as 1. 0 can mean "no segment" because the segments count from 1.
    EXPECT_EQ(jukebox::segmentNumber("Shape7"), 7);
    EXPECT_EQ(jukebox::segmentNumber("Shape20"), 20);
    EXPECT_EQ(jukebox::segmentNumber("Shape"), 0);
    EXPECT_EQ(jukebox::segmentNumber("Shape1x"), 0);
    EXPECT_EQ(jukebox::segmentNumber(""), 0);
}

} // namespace

namespace {

// Whether every n consecutive entries of order, from the first, hold each of 0..n-1 once.
bool roundsArePermutations(const std::vector<int>& order, int n)
{
    // Entries after the last full round are not looked at, so callers check the length themselves.
    // n is also the step of the loop and must be at least 1.
    for (std::size_t from = 0; from + std::size_t(n) <= order.size(); from += std::size_t(n)) {
        std::vector<int> round(
            order.begin() + std::ptrdiff_t(from), order.begin() + std::ptrdiff_t(from) + n);
        // Once sorted, a complete round reads 0, 1, 2 and so on; a repeat shows as a mismatch, as
        // { 1, 1, 0 } becomes { 0, 1, 1 } and fails at index 2.
        std::sort(round.begin(), round.end());
        for (int i = 0; i < n; ++i)
            if (round[std::size_t(i)] != i)
                return false;
    }
    return true;
}

// Plays the advance through: the first entry started by hand, then each next one as the rule gives it.
std::vector<int> shuffledPlay(jukebox::ShuffleRound& round, int count, int first, int starts, bool repeat)
{
    std::vector<int> order { first };
    round.started(first, count);
    // starts is an upper limit that counts the first entry too; without list repeat the round may
    // end the loop sooner with a negative index.
    while (int(order.size()) < starts) {
        const int next = round.next(count, order.back(), repeat);
        if (next < 0)
            break;
        // The round learns what has played from these reports, so each start is reported before
        // the next entry is asked for.
        round.started(next, count);
        order.push_back(next);
    }
    return order;
}

} // namespace

TEST(Shuffle, EveryEntryOnceARoundBeforeAnyPlaysAgain)
{
    // Any source will do: a seeded one, and the two ends of the range.
    std::mt19937 seeded(7);
    // A source answers with an index from 0 to bound - 1, so it must not be asked with a bound of
    // 0, where bound - 1 would wrap round. The empty source of the last row must give full rounds
    // as well.
    const std::pair<const char*, jukebox::RandomBelow> sources[] = {
        { "seeded",
            [&](std::size_t bound) {
                return std::uniform_int_distribution<std::size_t>(0, bound - 1)(seeded);
            } },
        { "lowest", [](std::size_t) { return std::size_t(0); } },
        { "highest", [](std::size_t bound) { return bound - 1; } },
        { "system", {} },
    };
    for (const auto& [name, source] : sources) {
        jukebox::ShuffleRound round(source);
        // Fifteen starts over five entries make three whole rounds, the first opened by hand with
        // entry 2, so two changes of round are covered.
        const std::vector<int> order = shuffledPlay(round, 5, 2, 15, true);
        ASSERT_EQ(order.size(), 15u) << name;
        EXPECT_TRUE(roundsArePermutations(order, 5)) << name;
        for (std::size_t i = 1; i < order.size(); ++i)
            EXPECT_NE(order[i], order[i - 1]) << name << ": no entry twice in a row, across rounds too";
    }
    // Lowest first: the unplayed entries in list order, the one just heard last in the new round.
    jukebox::ShuffleRound lowest([](std::size_t) { return std::size_t(0); });
    // Entry 2 is started by hand, which leaves 0, 1 and 3; the second round then runs 0, 1, 2, 3.
    EXPECT_EQ(shuffledPlay(lowest, 4, 2, 8, true), (std::vector<int> { 2, 0, 1, 3, 0, 1, 2, 3 }));
}

TEST(Shuffle, EndsAfterTheRoundWithoutListRepeatAndAnswersForEdgeCases)
{
    jukebox::ShuffleRound round([](std::size_t) { return std::size_t(0); });
    // The limit of 10 is not reached: after 1, 0 and 2 the round answers -1 and the play ends by
    // itself.
    EXPECT_EQ(shuffledPlay(round, 3, 1, 10, false), (std::vector<int> { 1, 0, 2 }));
    // hasNext must agree with next at the same point, or a caller would offer a step that leads
    // nowhere.
    EXPECT_FALSE(round.hasNext(3, 2, false));
    EXPECT_TRUE(round.hasNext(3, 2, true));
    EXPECT_EQ(round.next(3, 2, false), -1);

    // An entry appended mid-round is still to play; removing entries starts the round afresh.
    round.reset();
    // The count grows from 2 to 3 between the two starts; 0 and 1 must stay marked as played,
    // which leaves the appended 2.
    round.started(0, 2);
    round.started(1, 3);
    EXPECT_EQ(round.next(3, 1, false), 2);
    round.reset();
    // With the round forgotten, 0 counts as unplayed again, and the current entry 1 is not the one
    // given.
    EXPECT_EQ(round.next(3, 1, false), 0);

    // One entry plays again only with list repeat; an empty list has nothing.
    jukebox::ShuffleRound single;
    single.started(0, 1);
    EXPECT_EQ(single.next(1, 0, false), -1);
    EXPECT_EQ(single.next(1, 0, true), 0);
    EXPECT_EQ(single.next(0, -1, true), -1);
    EXPECT_FALSE(single.hasNext(0, -1, true));

    // Through the list: the selection moves and the list stays as it is; "Repeat track" keeps it.
    MemoryStringList list({ "a", "b", "c" });
    list.setItemIndex(0);
    jukebox::ShuffleRound firstLeft([](std::size_t) { return std::size_t(0); });
    firstLeft.started(0, 3);
    // Track repeat answers true without using up an entry of the round: the next call, with it
    // off, still gives entry 1.
    EXPECT_TRUE(jukebox::NextShuffledTrack(list, true, false, firstLeft));
    EXPECT_EQ(list.itemIndex(), 0);
    EXPECT_TRUE(jukebox::NextShuffledTrack(list, false, false, firstLeft));
    EXPECT_EQ(list.itemIndex(), 1);
    firstLeft.started(1, 3);
    EXPECT_TRUE(jukebox::NextShuffledTrack(list, false, false, firstLeft));
    // Now all three entries are reported as started, so the round is over and the next call has to
    // answer false.
    firstLeft.started(2, 3);
    EXPECT_FALSE(jukebox::NextShuffledTrack(list, false, false, firstLeft));
    EXPECT_EQ(list.itemIndex(), 2) << "the end of the round leaves the selection";
    EXPECT_EQ(list.items(), (std::vector<std::string> { "a", "b", "c" }));
}
