// The tempo map read from real files made by MidiWriter: tick to time and back, one table.
#include "smf/MidiFile.h"
#include "smf/MidiWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <utility>

namespace {

// Builds small songs in memory, has readMidi parse their bytes, and checks the resulting tempo map
// against times worked out by hand. A table of cases feeds two parametrised tests: one compares
// exact ticks and times in both directions, the other walks through the whole song in small steps.
// The remaining tests skip the files and fill a TempoMap directly from a Division, to reach what a
// small song cannot: changes added out of order, a million changes, and times beyond 64 bits.
struct TempoCase {
    const char* name;
    std::function<smf::MidiWriter()> build;
    std::vector<std::pair<std::uint64_t, std::int64_t>> tickMicros; ///< exact times at ticks
    std::int64_t lengthMillis;
};

// 600,000 us a quarter over 480 ticks makes 1,250 us a tick, so even tick 1 has a whole time; the
// 1,920 ticks of the note are four quarters, 2.4 s.
smf::MidiWriter oneTempo()
{
    smf::MidiWriter w(480);
    const int t = w.addTrack();
    w.tempo(t, 0, 600000);
    w.note(t, 0, 0, 60, 100, 1920);
    return w;
}

// The times add up by segment: 192 ticks at the default tempo take 1 s, the next 192 at 250,000 us
// take 0.5 s, and the last 96 at 1,000,000 us take 1 s, 2.5 s in all.
smf::MidiWriter changeMidTrack()
{
    smf::MidiWriter w(96);
    const int t = w.addTrack();
    w.note(t, 0, 0, 60, 100, 192);
    w.tempo(t, 192, 250000); // twice as fast after two beats at 120 bpm
    w.note(t, 192, 0, 62, 100, 192);
    w.tempo(t, 384, 1000000);
    w.note(t, 384, 0, 64, 100, 96);
    return w;
}

smf::MidiWriter changeInOtherTrack()
{
    smf::MidiWriter w(480, 1);
    const int notes = w.addTrack();
    w.note(notes, 0, 0, 60, 100, 1440);
    const int conductor = w.addTrack();
    w.tempo(conductor, 480, 1000000); // applies to the notes of the first track too
    return w;
}

// Tick 200 tells which tempo won: 0.5 s up to tick 100 plus one quarter of 1 s gives 1.5 s, where
// the first track's tempo would give 2.5 s.
smf::MidiWriter sameTickInTwoTracks()
{
    smf::MidiWriter w(100, 1);
    const int a = w.addTrack();
    w.tempo(a, 100, 2000000);
    w.note(a, 0, 0, 60, 100, 300);
    const int b = w.addTrack();
    w.tempo(b, 100, 1000000); // at one tick the later track's tempo holds, as when tracks are merged
    return w;
}

// A second holds fps times ticksPerFrame ticks, so 24 frames of 40 ticks put tick 960 at exactly 1
// s.
smf::MidiWriter smpte(int fps, int ticksPerFrame, std::uint32_t endTick)
{
    smf::MidiWriter w(96, 0);
    w.smpte(fps, ticksPerFrame);
    const int t = w.addTrack();
    w.tempo(t, 0, 250000); // tempo events change nothing under SMPTE time
    w.tempo(t, 10, 2000000);
    w.note(t, 0, 0, 60, 100, endTick);
    return w;
}

// The end of track lies well after the note: 4,800 ticks are ten quarters of 0.5 s, so the song's
// length is 5 s although the note ends at 0.5 s.
smf::MidiWriter defaultTempo()
{
    smf::MidiWriter w(480, 0);
    const int t = w.addTrack();
    w.note(t, 0, 0, 60, 100, 480);
    w.endOfTrack(t, 4800);
    return w;
}

// The names become part of the test names, so they must be unique and hold just letters, digits
// and underscores. At 29.97 with 100 ticks a frame, tick 3 lies at 3 * 1001 / 3,000,000 s, which
// is 1,001 us; a plain 29 or 30 frames a second would miss it.
const TempoCase tempoCases[] = {
    { "one_tempo", oneTempo, { { 0, 0 }, { 1, 1250 }, { 960, 1200000 }, { 1920, 2400000 } }, 2400 },
    { "change_mid_track", changeMidTrack,
        { { 96, 500000 }, { 192, 1000000 }, { 288, 1250000 }, { 384, 1500000 }, { 480, 2500000 } }, 2500 },
    { "change_in_other_track", changeInOtherTrack, { { 480, 500000 }, { 960, 1500000 }, { 1440, 2500000 } },
        2500 },
    { "same_tick_two_tracks", sameTickInTwoTracks, { { 100, 500000 }, { 200, 1500000 }, { 300, 2500000 } },
        2500 },
    { "default_120_bpm", defaultTempo, { { 480, 500000 }, { 4800, 5000000 } }, 5000 },
    { "smpte_24", [] { return smpte(24, 40, 1920); }, { { 960, 1000000 }, { 1920, 2000000 } }, 2000 },
    { "smpte_25", [] { return smpte(25, 40, 1000); }, { { 1, 1000 }, { 1000, 1000000 } }, 1000 },
    // 29.97 is the drop-frame rate 30000/1001 frames a second.
    { "smpte_29_97", [] { return smpte(29, 100, 30000); },
        { { 3, 1001 }, { 2997, 999999 }, { 30000, 10010000 } }, 10010 },
    { "smpte_30", [] { return smpte(30, 80, 2400); }, { { 2400, 1000000 } }, 1000 },
};

class TempoTable : public testing::TestWithParam<TempoCase> { };

TEST_P(TempoTable, TicksAndTimesAgree)
{
    const TempoCase& c = GetParam();
    const smf::MidiFile song = smf::readMidi(c.build().bytes(), c.name);
    for (const auto& [tick, micros] : c.tickMicros) {
        EXPECT_EQ(song.tempoMap.tickToMicros(tick), micros) << "tick " << tick;
        EXPECT_EQ(song.tempoMap.microsToTick(micros), tick) << "micros " << micros;
    }
    EXPECT_EQ(song.lengthMillis(), c.lengthMillis);
}

TEST_P(TempoTable, TimeToTickIsTheLastTickAtOrBefore)
{
    const TempoCase& c = GetParam();
    const smf::MidiFile song = smf::readMidi(c.build().bytes(), c.name);
    const smf::TempoMap& map = song.tempoMap;
    // The step of 997 us is prime, so the samples drift across the tick boundaries instead of
    // landing on them again and again.
    for (std::int64_t micros = 0; micros <= song.endMicros; micros += 997) {
        const std::uint64_t tick = map.microsToTick(micros);
        ASSERT_LE(map.tickToMicros(tick), micros);
        // The strict comparison makes the answer unique: a later tick that also starts at or
        // before this time would fail here.
        ASSERT_GT(map.tickToMicros(tick + 1), micros) << "micros " << micros;
    }
    // The times stored with the events must agree with the map, since both describe the same song.
    for (const smf::Event& e : song.events)
        ASSERT_EQ(e.micros, map.tickToMicros(e.tick));
}

INSTANTIATE_TEST_SUITE_P(Smf, TempoTable, testing::ValuesIn(tempoCases),
    [](const testing::TestParamInfo<TempoCase>& info) { return std::string(info.param.name); });

TEST(TempoMap, OrderOfAddingDoesNotMatter)
{
    smf::Division d;
    d.ticksPerQuarter = 120;
    smf::TempoMap inOrder(d), reversed(d);
    const std::vector<std::pair<std::uint64_t, std::uint32_t>> changes { { 0, 400000 }, { 120, 300000 },
        { 240, 900000 }, { 1000, 123456 } };
    for (const auto& [tick, tempo] : changes)
        inOrder.addTempo(tick, tempo);
    // Added backwards, each change lands before those already in the map, so any start time kept
    // for a later change has to follow.
    for (auto it = changes.rbegin(); it != changes.rend(); ++it)
        reversed.addTempo(it->first, it->second);
    for (std::uint64_t tick = 0; tick < 2000; tick += 7)
        ASSERT_EQ(inOrder.tickToMicros(tick), reversed.tickToMicros(tick)) << tick;
    // One quarter at 400,000 us and one at 300,000; the change at tick 240 itself counts just from
    // there on.
    EXPECT_EQ(inOrder.tickToMicros(240), 400000 + 300000);
}

TEST(TempoMap, LongSongsKeepExactTime)
{
    // A million tempo changes of an odd tempo: no rounding may pile up.
    smf::Division d;
    // Three ticks at 333,334 us a quarter are 142,857 and 3/7 us. Dropping that fraction at each
    // of the 500,000 such changes would lose about 0.2 s by the end.
    d.ticksPerQuarter = 7;
    smf::TempoMap map(d);
    for (std::uint32_t i = 0; i < 1000000; ++i)
        map.addTempo(i * 3, 333333 + (i % 2));
    // The sum stays in microseconds times ticks and is divided once, so it carries a single
    // rounding. The default tempo has a share of 0 because the first change is at tick 0.
    const std::int64_t scaled = 500000LL * 0 + 333333LL * 3 * 500000 + 333334LL * 3 * 500000;
    EXPECT_EQ(map.tickToMicros(3000000), scaled / 7);
}

TEST(TempoMap, TicksFarPastTwoToThe32KeepExactTimeAndNothingOverflows)
{
    smf::Division d;
    d.ticksPerQuarter = 3;
    smf::TempoMap map(d);
    map.addTempo(1ULL << 40, 1000000);
    // 2^40 ticks at 500,000 us a quarter, then 3 more ticks (one quarter) at a second a quarter.
    const std::int64_t at40 = (500000LL << 40) / 3;
    EXPECT_EQ(map.tickToMicros(1ULL << 40), at40);
    EXPECT_EQ(map.tickToMicros((1ULL << 40) + 3), at40 + 1000000);
    EXPECT_EQ(map.microsToTick(at40 + 1000000), (1ULL << 40) + 3);

    // Times past 64 bits of microseconds read as the largest, never as a wrapped value.
    const std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    map.addTempo(1ULL << 62, 0xFFFFFF);
    map.addTempo((1ULL << 63) - 1, 1);
    for (std::uint64_t tick : { 1ULL << 62, (1ULL << 62) + (1ULL << 61), (1ULL << 63) - 1, ~0ULL })
        EXPECT_GT(map.tickToMicros(tick), 0) << tick;
    EXPECT_EQ(map.tickToMicros(~0ULL), largest);
    EXPECT_LE(map.tickToMicros(map.microsToTick(largest)), largest);
    // The same lookup as before the huge changes: they must leave the earlier part of the map as
    // it was.
    EXPECT_EQ(map.microsToTick(at40 + 1000000), (1ULL << 40) + 3);

    smf::Division smpte;
    smpte.smpte = true;
    smpte.framesPerSecond = 24;
    smpte.ticksPerFrame = 1;
    const smf::TempoMap slow(smpte);
    EXPECT_EQ(slow.tickToMicros(1ULL << 62), largest);
    // Here the product of time and tick rate no longer fits in 64 bits, though the resulting tick
    // does.
    EXPECT_EQ(slow.microsToTick(largest), 221'360'928'884'514ULL); // 24 ticks a second for 2^63 - 1 us
}

} // namespace
