// The lengths-only read against the full read: the same length to the microsecond for files of every
// shape, and the same refusal, word for word, for every file the full read refuses, cut short anywhere.
#include "SmfBytes.h"
#include "smf/MidiFile.h"
#include "smf/MidiWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include <unistd.h>

using namespace smftest;

namespace {

/// What a read came to: the end and its time, or the error's kind and text.
struct Outcome {
    std::uint64_t endTick = 0;
    std::int64_t endMicros = 0;
    std::optional<smf::SmfError::Kind> kind;
    std::string error;

    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* os)
{
    if (o.kind)
        *os << "refused: " << o.error;
    else
        *os << "tick " << o.endTick << ", " << o.endMicros << " us";
}

Outcome outcomeOf(const std::function<Outcome()>& read)
{
    try {
        return read();
    } catch (const smf::SmfError& e) {
        return { 0, 0, e.kind(), e.what() };
    }
}

Outcome fullRead(const Bytes& bytes)
{
    return outcomeOf([&] {
        const smf::MidiFile song = smf::readMidi(bytes, "song.mid");
        return Outcome { song.endTick, song.endMicros, {}, {} };
    });
}

Outcome lengthsOnly(const Bytes& bytes)
{
    return outcomeOf([&] {
        const smf::MidiLength length = smf::measureMidi(bytes, "song.mid");
        return Outcome { length.endTick, length.endMicros, {}, {} };
    });
}

struct LengthCase {
    const char* name;
    Bytes bytes;
};

void PrintTo(const LengthCase& c, std::ostream* os)
{
    *os << c.name;
}

Bytes tempoAcrossTracks()
{
    // Tempo changes in three tracks, two of them at one tick (the later track's holds), notes between.
    smf::MidiWriter w(96, 1);
    const int a = w.addTrack(), b = w.addTrack(), c = w.addTrack();
    w.tempo(a, 0, 600000);
    w.tempo(b, 300, 250000);
    w.tempo(c, 300, 900000);
    w.tempo(c, 1000, 123457);
    for (std::uint32_t i = 0; i < 30; ++i) {
        w.note(b, i * 50, 1, 40 + int(i), 90, 45);
        w.controller(c, i * 41 + 7, 2, 7, int(i));
    }
    w.endOfTrack(a, 1777);
    return w.bytes();
}

Bytes formatTwo()
{
    // Tracks one after another, each starting at the default tempo with changes of its own.
    smf::MidiWriter w(120, 2);
    for (int t = 0; t < 3; ++t) {
        const int track = w.addTrack();
        w.tempo(track, 0, 300000 + 200000 * std::uint32_t(t));
        w.note(track, 10, t, 60, 100, 200 + 50 * std::uint32_t(t));
        if (t == 1)
            w.tempo(track, 100, 1000000);
    }
    return w.bytes();
}

Bytes smpte()
{
    smf::MidiWriter w(480, 0);
    w.smpte(29, 40);
    const int t = w.addTrack();
    w.tempo(t, 0, 200000); // no effect under SMPTE time
    w.note(t, 3000, 0, 64, 80, 1234);
    return w.bytes();
}

Bytes runningStatusWithSysexAndMeta()
{
    return cat({ header(0, 1),
        track({ 0x00, 0x90, 0x3C, 0x40, 0x10, 0x3E, 0x40, 0x00, 0xF0, 0x03, 0x7E, 0x01, 0xF7, 0x20, 0x3C,
            0x00, 0x00, 0xFF, 0x01, 0x02, 'h', 'i', 0x81, 0x00, 0x3E, 0x00, 0x00, 0xFF, 0x2F, 0x00 }) });
}

const LengthCase lengthCases[] = {
    { "tempo_changes_across_tracks", tempoAcrossTracks() },
    { "format_0_without_running_status",
        [] {
            smf::MidiWriter w(480, 0);
            const int t = w.addTrack();
            w.tempo(t, 0, 500000);
            w.note(t, 0, 0, 60, 100, 480);
            w.tempo(t, 480, 250000);
            w.note(t, 480, 0, 62, 100, 960);
            return w.bytes(false);
        }() },
    { "format_2_each_track_its_own_tempo", formatTwo() },
    { "smpte_division", smpte() },
    { "running_status_through_sysex_and_meta", runningStatusWithSysexAndMeta() },
    { "rmid_wrapped", smf::MidiWriter::rmid(tempoAcrossTracks()) },
    { "no_end_of_track", cat({ header(0, 1), track({ 0x00, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x00 }) }) },
    { "last_track_cut_short",
        cat({ header(1, 2), track(cat({ tempoEvent(400000), endOfTrack })), text("MTrk"), be32(400),
            { 0x00, 0x90, 0x3C, 0x40, 0x83, 0x00, 0x3C, 0x00 } }) },
    { "fewer_tracks_than_announced_and_an_unknown_chunk",
        cat({ header(1, 3), chunk("XFIH", { 1, 2, 3 }), track({ 0x00, 0xC0, 0x05, 0x50, 0xC0, 0x06 }) }) },
    { "longest_track_not_the_first",
        cat({ header(1, 2), track(cat({ tempoEvent(1000000), endOfTrack })),
            track({ 0x00, 0x90, 0x3C, 0x40, 0x8F, 0x7F, 0x80, 0x3C, 0x00 }) }) },
    { "empty_track", cat({ header(1, 1), track({}) }) },
    { "a_day_of_silence", oneSecondQuarters(1, 86'400) },
    { "too_long", oneSecondQuarters(1, 86'400'001) },
    { "track_cut_with_more_announced",
        cat({ header(1, 2), text("MTrk"), be32(500), { 0x00, 0x90, 0x3C, 0x40 } }) },
    { "bad_event_in_the_second_track",
        cat({ header(1, 2), track(cat({ tempoEvent(400000), endOfTrack })),
            track({ 0x00, 0x90, 0x3C, 0xF2 }) }) },
};

class LengthsOnly : public testing::TestWithParam<LengthCase> { };

TEST_P(LengthsOnly, AgreeWithTheFullReadOnTheFileAndOnEveryCutOfIt)
{
    const Bytes& bytes = GetParam().bytes;
    for (std::size_t n = 0; n <= bytes.size(); ++n) {
        const Bytes cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(n));
        ASSERT_EQ(lengthsOnly(cut), fullRead(cut)) << "the first " << n << " of " << bytes.size() << " bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(Smf, LengthsOnly, testing::ValuesIn(lengthCases),
    [](const testing::TestParamInfo<LengthCase>& info) { return std::string(info.param.name); });

// The cases above read as they should, so that agreeing means something.
TEST(LengthsOnly, MeasureWhatTheSongsLast)
{
    const auto length = [](const Bytes& b) { return smf::measureMidi(b, "song.mid").lengthMillis(); };
    // Format 2, 120 ticks a quarter: 210 ticks at 0.3 s a quarter; 260 ticks, 100 at 0.5 s and 160 at
    // 1 s; 310 ticks at 0.7 s: 525 + 1750 + 1808.3 ms.
    EXPECT_EQ(length(formatTwo()), 4083);
    // 29.97 frames of 40 ticks a second: 4234 ticks.
    EXPECT_EQ(length(smpte()), 4234 * 1001 / 1200);
    EXPECT_EQ(length(oneSecondQuarters(1, 86'400)), 86'400'000);
    EXPECT_EQ(smf::measureMidi(tempoAcrossTracks(), "song.mid").endTick, 1777u);
}

// On disk: the same errors for files that cannot be read, the same length for one that can, and a
// file over the size limit (made sparse) refused before it is read.
TEST(LengthsOnly, FilesOnDiskAgreeWithTheFullRead)
{
    const auto dir
        = std::filesystem::path(testing::TempDir()) / ("smf-lengths-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto write = [&](const char* name, const Bytes& bytes) {
        const auto path = (dir / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    };
    const std::string over = (dir / "over.mid").string();
    std::ofstream { over };
    std::filesystem::resize_file(over, smf::kMaxFileBytes + 1);

    for (const std::string& path : { write("song.mid", tempoAcrossTracks()),
             write("broken.mid", cat({ header(0, 1), track({ 0x00, 0x3C }) })), write("empty.mid", {}),
             (dir / "missing.mid").string(), dir.string(), over }) {
        const Outcome full = outcomeOf([&] {
            const smf::MidiFile song = smf::readMidiFile(path);
            return Outcome { song.endTick, song.endMicros, {}, {} };
        });
        const Outcome measured = outcomeOf([&] {
            const smf::MidiLength length = smf::measureMidiFile(path);
            return Outcome { length.endTick, length.endMicros, {}, {} };
        });
        EXPECT_EQ(measured, full) << path;
        if (path == over) {
            EXPECT_EQ(measured.kind, smf::SmfError::Kind::TooLarge);
        }
    }
    std::filesystem::remove_all(dir);
}

} // namespace
