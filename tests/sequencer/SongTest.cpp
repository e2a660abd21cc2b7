// Seeks replay from the checkpoint before them: wherever they land, the state must be the one a
// replay of every event from the start gives.

#include "sequencer/Song.h"
#include "sequencer/ChannelState.h"
#include "smf/MidiFile.h"
#include "smf/MidiWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

constexpr std::uint32_t kTempoTick = 9000;

// One event a tick, a tick a millisecond until the tempo halves at kTempoTick: about four checkpoints
// of controllers, bends, pressure, bank and program changes, parameters and resets on eight channels,
// and a second track that changes programs of its own channels now and then.
smf::MidiFile denseSong()
{
    smf::MidiWriter w(500, 1);
    const int conductor = w.addTrack(), sweep = w.addTrack(), other = w.addTrack();
    w.tempo(conductor, 0, 500000);
    w.tempo(conductor, kTempoTick, 1000000);
    for (std::uint32_t tick = 1; tick < 18000; ++tick) {
        if (tick == kTempoTick)
            continue;
        const int ch = int(tick % 8);
        const int value = int(tick % 128);
        if (tick % 101 == 0) {
            w.program(other, tick, 8 + int(tick / 101 % 8), value);
            continue;
        }
        switch (tick / 8 % 12) {
        case 0:
            w.controller(sweep, tick, ch, 0, value % 3);
            break;
        case 1:
            w.program(sweep, tick, ch, value);
            break;
        case 2:
            w.pitchBend(sweep, tick, ch, int(tick * 37 % 16384));
            break;
        case 3:
            w.raw(sweep, tick, { std::uint8_t(0xD0 | ch), std::uint8_t(value) });
            break;
        case 4:
            w.controller(sweep, tick, ch, tick / 96 % 2 ? 101 : 99, 0);
            break;
        case 5:
            w.controller(sweep, tick, ch, tick / 96 % 2 ? 100 : 98, value % 4);
            break;
        case 6:
            w.controller(sweep, tick, ch, 6, value);
            break;
        case 7:
            w.controller(sweep, tick, ch, 38, value);
            break;
        case 8:
            w.controller(sweep, tick, ch, tick % 16 == 8 ? 121 : 64, value);
            break;
        default:
            w.controller(sweep, tick, ch, 7 + int(tick % 5), value);
            break;
        }
    }
    return smf::readMidi(w.bytes(), "dense.mid");
}

seq::ChannelState replayFromStart(const smf::MidiFile& file, std::size_t until)
{
    seq::ChannelState state;
    for (std::size_t i = 0; i < until; ++i) {
        const smf::Event& e = file.events[i];
        if (e.isChannel())
            state.apply({ e.status, e.data1, e.data2 });
    }
    return state;
}

struct SeekCase {
    const char* name;
    /// The seek times, from the song's events.
    std::function<std::vector<std::int64_t>(const smf::EventList&)> micros;
};

void PrintTo(const SeekCase& c, std::ostream* os)
{
    *os << c.name;
}

constexpr std::size_t K = seq::Song::kCheckpointEvents;

/// The time of the event `offset` events from each checkpoint but the first.
SeekCase atCheckpoints(const char* name, std::ptrdiff_t offset)
{
    return { name, [offset](const smf::EventList& e) {
                std::vector<std::int64_t> times;
                for (std::size_t at = K; at + 1 < e.size(); at += K)
                    times.push_back(e[std::size_t(std::ptrdiff_t(at) + offset)].micros);
                return times;
            } };
}

/// The time of the event `after` events past the first one from `from` on that `is` picks.
SeekCase after(
    const char* name, std::size_t from, std::function<bool(const smf::Event&)> is, std::size_t later)
{
    return { name, [=](const smf::EventList& e) {
                const auto it = std::find_if(e.begin() + std::ptrdiff_t(from), e.end(), is);
                return std::vector<std::int64_t> { e[std::size_t(it - e.begin()) + later].micros };
            } };
}

class SongSeekTest : public ::testing::TestWithParam<SeekCase> {
protected:
    static void SetUpTestSuite() { song = new seq::Song(std::make_unique<const smf::MidiFile>(denseSong())); }
    static void TearDownTestSuite() { delete song; }
    static inline seq::Song* song = nullptr;
};

TEST_P(SongSeekTest, ChaseFromACheckpointEqualsAReplayFromTheStart)
{
    const auto& events = song->events();
    ASSERT_GE(song->checkpointCount(), 4u);
    for (const std::int64_t micros : GetParam().micros(events)) {
        ASSERT_EQ(micros % 1000, 0) << "a seek is in whole milliseconds";
        const std::size_t expectedNext
            = std::size_t(std::partition_point(events.begin(), events.end(), [&](const smf::Event& e) {
                  return e.micros < micros;
              }) - events.begin());
        const seq::Song::Chase chase = song->chase(micros);
        EXPECT_EQ(chase.next, expectedNext) << "at " << micros << " us";
        EXPECT_TRUE(chase.state == replayFromStart(song->file(), expectedNext)) << "at " << micros << " us";
    }
}

INSTANTIATE_TEST_SUITE_P(Seeks, SongSeekTest,
    ::testing::Values(SeekCase { "start", [](const auto&) { return std::vector<std::int64_t> { 0 }; } },
        atCheckpoints("exactly_at_a_checkpoint", 0), atCheckpoints("one_event_before_a_checkpoint", -1),
        atCheckpoints("one_event_after_a_checkpoint", 1),
        after(
            "after_a_tempo_change", 0,
            [](const smf::Event& e) { return e.status == 0xFF && e.metaType == 0x51 && e.tick > 0; }, 3),
        after(
            "after_a_program_change_in_another_track", 3 * K + 100,
            [](const smf::Event& e) { return e.track == 2 && e.type() == 0xC0; }, 1),
        SeekCase { "the_end", [](const auto& e) { return std::vector<std::int64_t> { e.back().micros }; } },
        SeekCase { "past_the_end",
            [](const auto& e) { return std::vector<std::int64_t> { e.back().micros + 5000 }; } }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
