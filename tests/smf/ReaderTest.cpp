// What the reader makes of valid files and of the oddities real files carry.
#include "SmfBytes.h"
#include "smf/MidiFile.h"
#include "smf/MidiWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <optional>

using namespace smftest;

namespace {

// Takes note-offs as well as note-ons, on any channel, so the last event it matches marks where
// the sound ends. In LastEventFarAfterLastNote that is tick 480, not the note's start at 0.
bool isNote(const smf::Event& e)
{
    return e.type() == 0x90 || e.type() == 0x80;
}

// The event has to come from this same song, since the payload bytes are reached through the song
// and not through the event alone.
std::string payloadText(const smf::MidiFile& song, const smf::Event& e)
{
    const auto p = song.payloadOf(e);
    return std::string(p.begin(), p.end());
}

// Writes one song twice, with and without running status, and expects the reader to make the same
// events of both.
TEST(Reader, RunningStatusAcrossManyEvents)
{
    smf::MidiWriter w(96, 0);
    const int t = w.addTrack();
    for (int i = 0; i < 500; ++i)
        w.controller(t, i, 3, 7, i % 128); // a volume sweep: one status byte, then data only
    // Velocity starts at 1 because a note-on with velocity 0 means a note-off in MIDI. The notes
    // share a length of 50, so the 100 offs gather at tick 1050, after all the ons.
    for (int i = 0; i < 100; ++i)
        w.note(t, 1000, 3, 20 + i, 1 + i, 50); // a chord: all on, then all off
    const auto packed = w.bytes(true);
    const auto plain = w.bytes(false);
    // There are three runs of one status: 500 controllers, 100 note-ons and 100 note-offs. The
    // first event of a run keeps its status byte, so packing saves 499 + 99 + 99 = 697 bytes.
    // Without this check the comparison below could pass with two identical inputs.
    ASSERT_EQ(packed.size() + 499 + 99 + 99, plain.size()); // running status really dropped status bytes

    const smf::MidiFile a = smf::readMidi(packed, "packed.mid");
    const smf::MidiFile b = smf::readMidi(plain, "plain.mid");
    ASSERT_EQ(a.events.size(), 701u); // 500 controllers, 100 notes on and off, end of track
    ASSERT_EQ(a.events.size(), b.events.size());
    for (std::size_t i = 0; i < a.events.size(); ++i) {
        const smf::Event &x = a.events[i], &y = b.events[i];
        ASSERT_EQ(std::tie(x.tick, x.status, x.data1, x.data2), std::tie(y.tick, y.status, y.data1, y.data2))
            << i;
    }
    // Index 499 is the last controller, whose status the packed file never spells out; its value
    // is 499 - 3 * 128 = 115. Index 600 follows 500 controllers and 100 note-ons, so it is the
    // first note-off, for key 20.
    EXPECT_EQ(a.events[499].status, 0xB3);
    EXPECT_EQ(a.events[499].data2, 499 % 128);
    EXPECT_EQ(a.events[600].type(), 0x80);
    EXPECT_EQ(a.events[600].channel(), 3);
    EXPECT_EQ(a.events[600].data1, 20);
}

// The format says that meta and sysex events end running status, yet some files lean on it across
// them. The reader has to keep the last channel status through all three kinds: FF, F0 and F7.
TEST(Reader, SysexAndMetaBetweenRunningStatusEvents)
{
    // Built by hand, as MidiWriter writes the status again after a meta event and so cannot
    // produce these bytes.
    const Bytes body = cat({
        { 0x00, 0x90, 0x3C, 0x40 }, // note on, sets running status
        { 0x00, 0xFF, 0x01, 0x03, 'a', 'b', 'c' }, // text meta
        { 0x10, 0x3E, 0x41 }, // running status carries on past the meta
        { 0x00, 0xF0, 0x04, 0x7E, 0x7F, 0x09, 0xF7 }, // sysex, length written
        { 0x10, 0x40, 0x42 }, // and past the sysex
        { 0x00, 0xF7, 0x02, 0xF3, 0x01 }, // an escape: raw bytes
        { 0x05, 0xFF, 0x03, 0x04, 'l', 'e', 'a', 'd' }, // track name
        { 0x00, 0x43, 0x00 }, // still running status
        endOfTrack,
    });
    const smf::MidiFile song = smf::readMidi(cat({ header(0, 1), track(body) }), "mixed.mid");
    ASSERT_EQ(song.events.size(), 9u);
    const std::vector<smf::Event> ev(song.events.begin(), song.events.end());
    EXPECT_EQ(ev[0].status, 0x90);
    EXPECT_EQ(ev[1].metaType, 0x01);
    EXPECT_EQ(payloadText(song, ev[1]), "abc");
    // The event has only a delta and two data bytes in the file; 0x90 comes from the first
    // note-on.
    EXPECT_EQ(std::tie(ev[2].status, ev[2].data1, ev[2].data2, ev[2].tick),
        std::make_tuple(std::uint8_t(0x90), std::uint8_t(0x3E), std::uint8_t(0x41), 0x10u));
    EXPECT_EQ(ev[3].status, 0xF0);
    // The payload starts after the length byte and leaves out the leading F0, but keeps the
    // closing F7 because the written length of 4 counts it.
    EXPECT_EQ(song.payloadOf(ev[3]).size(), 4u);
    EXPECT_EQ(song.payloadOf(ev[3])[3], 0xF7);
    EXPECT_EQ(std::tie(ev[4].status, ev[4].data1), std::make_tuple(std::uint8_t(0x90), std::uint8_t(0x40)));
    EXPECT_EQ(ev[5].status, 0xF7);
    EXPECT_EQ(song.payloadOf(ev[5])[0], 0xF3);
    EXPECT_EQ(payloadText(song, ev[6]), "lead");
    // Ticks add up over every event, the meta and sysex ones too: 0x10 + 0x10 + 0x05 = 0x25.
    EXPECT_EQ(std::tie(ev[7].status, ev[7].data1, ev[7].tick),
        std::make_tuple(std::uint8_t(0x90), std::uint8_t(0x43), 0x25u));
    EXPECT_EQ(ev[8].metaType, 0x2F);
}

TEST(Reader, TracksMergeInTimeOrderKeepingTrackOrderAtTies)
{
    smf::MidiWriter w(96, 1);
    const int a = w.addTrack(), b = w.addTrack(), c = w.addTrack();
    // The calls are made out of track order on purpose: c before a at tick 0, b before a at tick
    // 48. The expected order at a tie then follows the track number and not the order of the
    // calls.
    w.program(c, 0, 2, 40);
    w.program(a, 0, 0, 10);
    w.note(b, 48, 1, 50, 90, 48);
    w.note(a, 48, 0, 60, 90, 96);
    w.controller(c, 96, 2, 64, 127);
    const smf::MidiFile song = smf::readMidi(w.bytes(), "merge.mid");
    EXPECT_EQ(song.trackCount, 3);
    std::vector<std::pair<std::uint64_t, int>> order;
    // End-of-track events are left out here, so the list holds just the seven channel messages.
    // The time check further down covers every event.
    for (const smf::Event& e : song.events)
        if (e.isChannel())
            order.emplace_back(e.tick, e.track);
    const std::vector<std::pair<std::uint64_t, int>> expected { { 0, 0 }, { 0, 2 }, { 48, 0 }, { 48, 1 },
        { 96, 1 }, { 96, 2 }, { 144, 0 } };
    EXPECT_EQ(order, expected);
    // Starts at 1 because each event is compared with the one before it.
    for (std::size_t i = 1; i < song.events.size(); ++i)
        ASSERT_LE(song.events[i - 1].micros, song.events[i].micros);
}

// Events are packed: read in order, by index, by a jump of an iterator or stepping back, each one is
// the same, across track changes, payloads and the index's every kGroup-th event.
TEST(Reader, EventsReadInOrderByIndexAndByJumpsAgree)
{
    smf::MidiWriter w(96, 1);
    const int a = w.addTrack(), b = w.addTrack(), c = w.addTrack();
    w.tempo(a, 0, 400000);
    // The three tracks advance at different rates (5, 3 and 11 ticks a step), so neighbours in the
    // merged list often come from different tracks. Sysex payloads grow from 1 byte at i = 0 to
    // 505 at i = 72, and tempo changes make time run unevenly against ticks.
    for (std::uint32_t i = 0; i < 80; ++i) {
        w.note(b, i * 5, 1, 40 + i % 50, 1 + i, 7);
        w.controller(c, i * 3 + 1, 2, 7, i % 128);
        if (i % 9 == 0)
            w.sysex(c, i * 3 + 1, std::vector<std::uint8_t>(1 + i * 7, std::uint8_t(i)));
        if (i % 13 == 0)
            w.tempo(a, i * 11, 300000 + i * 1000);
    }
    w.endOfTrack(a, 0x0FFFFFFF); // a delta as long as a delta can be
    const smf::MidiFile song = smf::readMidi(w.bytes(), "packed.mid");
    const std::vector<smf::Event> inOrder(song.events.begin(), song.events.end());
    ASSERT_EQ(inOrder.size(), song.events.size());
    // Guards the test itself: with fewer events, lookups by index would hardly leave the first
    // groups.
    ASSERT_GT(inOrder.size(), 5 * smf::EventList::kGroup);
    const auto same = [&](const smf::Event& x, const smf::Event& y) {
        return std::tie(x.micros, x.tick, x.track, x.status, x.metaType, x.data1, x.data2)
            == std::tie(y.micros, y.tick, y.track, y.status, y.metaType, y.data1, y.data2)
            && std::ranges::equal(song.payloadOf(x), song.payloadOf(y));
    };
    // Starts one past the last event and is stepped back once per round, so it must stand at
    // begin() when the loop is done.
    auto back = song.events.end();
    // The test compares before it decrements, so the body sees size - 1 down to 0 and the unsigned
    // index ends the loop without wrapping round.
    for (std::size_t i = inOrder.size(); i-- > 0;) {
        ASSERT_TRUE(same(song.events[i], inOrder[i])) << i;
        ASSERT_TRUE(same(*(song.events.begin() + std::ptrdiff_t(i)), inOrder[i])) << i;
        ASSERT_TRUE(same(*--back, inOrder[i])) << i;
    }
    EXPECT_EQ(back, song.events.begin());
    // The search by time, against a walk: at every event's time, just after it, and before all.
    for (std::size_t i = 0; i < inOrder.size(); ++i) {
        // The exact time must give the first of several events that share it, not event i itself.
        // One microsecond later must skip them all; after the last event the answer is the list's
        // size.
        for (const std::int64_t t : { inOrder[i].micros, inOrder[i].micros + 1 }) {
            const auto first
                = std::ranges::find_if(inOrder, [t](const smf::Event& e) { return e.micros >= t; });
            ASSERT_EQ(song.events.firstFrom(t), std::size_t(first - inOrder.begin())) << t;
        }
    }
    EXPECT_EQ(song.events.firstFrom(-1), 0u);
    EXPECT_EQ(song.events.end() - song.events.begin(), std::ptrdiff_t(inOrder.size()));
    // The first sysex is the one written at i = 0, with 1 + 0 * 7 = 1 byte of payload.
    const auto sysex = std::ranges::find(inOrder, std::uint8_t(0xF0), &smf::Event::status);
    ASSERT_NE(sysex, inOrder.end());
    EXPECT_EQ(song.payloadOf(*sysex).size(), 1u);
    // Track a's late end of track sorts behind everything in the other two tracks, so it closes
    // the merged list.
    EXPECT_EQ(inOrder.back().tick, 0x0FFFFFFFu);
}

// A song whose packed events fill several blocks, with a sysex larger than a block and one that
// does not fit what is left of one: read in order, by index, by time and as channel messages alike.
TEST(Reader, EventsAcrossBlocksAgree)
{
    smf::MidiWriter w(480, 1);
    const int notes = w.addTrack(), other = w.addTrack();
    // A 256 KiB block holds 262,144 bytes: 300,000 cannot fit in one at all, while 200,000 fits
    // only when enough of a block is still free. The fills below stay under 127, as data bytes
    // inside a sysex must be below 0x80.
    std::vector<std::uint8_t> huge(300'000), large(200'000);
    for (std::size_t i = 0; i < huge.size(); ++i)
        huge[i] = std::uint8_t(i * 7 % 127);
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = std::uint8_t(i * 13 % 127);
    // Each note lasts one tick, so the end of one falls on the start of the next. This gives
    // 120,000 note events, many pairs of them sharing a time.
    for (std::uint32_t i = 0; i < 60'000; ++i)
        w.note(notes, i, i % 16, 30 + int(i % 60), 1 + int(i % 100), 1);
    w.sysex(other, 20'000, huge);
    w.program(other, 20'000, 3, 9);
    w.sysex(other, 45'000, large);
    const smf::MidiFile song = smf::readMidi(w.bytes(), "blocks.mid");
    // Over 1 MiB means more than four blocks' worth, so the reads below do cross block borders.
    ASSERT_GT(song.events.storageBytes(), std::size_t(1) << 20); // blocks are 256 KiB

    const std::vector<smf::Event> inOrder(song.events.begin(), song.events.end());
    ASSERT_EQ(inOrder.size(), song.events.size());
    std::vector<std::size_t> sysex;
    for (std::size_t i = 0; i < inOrder.size(); ++i)
        if (inOrder[i].status == 0xF0)
            sysex.push_back(i);
    ASSERT_EQ(sysex.size(), 2u);
    const auto payload = [&](std::size_t i) {
        const auto p = song.payloadOf(song.events[i]);
        return std::vector<std::uint8_t>(p.begin(), p.end());
    };
    // Comparing whole payloads shows that a run of bytes comes back in one piece and unshifted,
    // whether it is larger than a block or not.
    EXPECT_EQ(payload(sysex[0]), huge);
    EXPECT_EQ(payload(sysex[1]), large);
    // A sample of the events, as the linear search below would be slow if run for all 120,000 or
    // so. The step is 113, or 1 after a multiple of 997: 0, 1, 114, 227 and so on.
    for (std::size_t i = 0; i < inOrder.size(); i += (i % 997 == 0 ? 1 : 113)) {
        const smf::Event e = song.events[i];
        ASSERT_EQ(std::tie(e.micros, e.tick, e.track, e.status, e.data1, e.data2),
            std::tie(inOrder[i].micros, inOrder[i].tick, inOrder[i].track, inOrder[i].status,
                inOrder[i].data1, inOrder[i].data2))
            << i;
        // The expected index is often below i, because firstFrom gives the first event of that
        // time.
        ASSERT_EQ(song.events.firstFrom(e.micros),
            std::size_t(
                std::ranges::find_if(inOrder, [&](const smf::Event& x) { return x.micros >= e.micros; })
                - inOrder.begin()))
            << i;
    }
    // The ranges are half open: the whole song, a short one around the large sysex, one from just
    // before the second sysex, and a single event. The third would run past the end (about 90,000
    // + 40,000 of some 120,000 events), hence the std::min at both uses.
    for (const auto& [from, to] : { std::pair<std::size_t, std::size_t> { 0, inOrder.size() },
             { sysex[0] - 5, sysex[0] + 5 }, { sysex[1] - 17, sysex[1] + 40'000 }, { 33'333, 33'334 } }) {
        std::vector<std::array<std::uint8_t, 3>> walked, expected;
        song.events.forEachChannelMessage(
            from, std::min(to, inOrder.size()), [&](std::uint8_t s, std::uint8_t d1, std::uint8_t d2) {
                walked.push_back({ s, d1, d2 });
            });
        // The same range walked event by event; sysex, meta and end-of-track events must be passed
        // over without a callback.
        for (std::size_t i = from; i < std::min(to, inOrder.size()); ++i)
            if (inOrder[i].isChannel())
                expected.push_back({ inOrder[i].status, inOrder[i].data1, inOrder[i].data2 });
        EXPECT_EQ(walked, expected) << from << " to " << to;
    }
}

TEST(Reader, LastEventFarAfterLastNote)
{
    smf::MidiWriter w(480, 1);
    const int t = w.addTrack();
    w.tempo(t, 0, 1000000);
    w.note(t, 0, 0, 60, 100, 480); // one second of sound
    const int quiet = w.addTrack();
    w.controller(quiet, 0, 1, 7, 100);
    w.endOfTrack(quiet, 480 * 600); // then ten minutes of silence before the song ends
    const smf::MidiFile song = smf::readMidi(w.bytes(), "long.mid");
    // The song ends at the latest end of track, not at the last sound: 288,000 ticks at 480 a
    // second are 600 s.
    EXPECT_EQ(song.endTick, 480u * 600);
    EXPECT_EQ(song.lengthMillis(), 600000);
    std::uint64_t lastNote = 0;
    for (const smf::Event& e : song.events)
        if (isNote(e))
            lastNote = e.tick;
    EXPECT_EQ(lastNote, 480u);
}

// In format 2 a track's ticks and tempo start afresh, but the events lie on one common time line,
// each track shifted by the length of those before it.
TEST(Reader, FormatTwoPlaysTracksOneAfterAnotherEachWithItsOwnTempo)
{
    smf::MidiWriter w(100, 2);
    const int a = w.addTrack();
    w.tempo(a, 0, 1000000);
    w.note(a, 0, 0, 60, 100, 200); // 2 s
    const int b = w.addTrack();
    w.note(b, 0, 0, 62, 100, 100); // starts at the default tempo again: 0.5 s
    w.tempo(b, 100, 250000);
    w.endOfTrack(b, 300); // then 200 ticks at 0.25 s a beat: 0.5 s
    const smf::MidiFile song = smf::readMidi(w.bytes(), "suite.mid");
    EXPECT_EQ(song.format, 2);
    // Track a's 200 ticks plus track b's 300. The time is 2000 + 500 + 500 ms; had a's tempo
    // carried over, b's first 100 ticks would take 1000 ms.
    EXPECT_EQ(song.endTick, 500u);
    EXPECT_EQ(song.lengthMillis(), 3000);
    std::optional<smf::Event> secondNote;
    for (const smf::Event& e : song.events)
        if (e.track == 1 && e.type() == 0x90)
            secondNote = e;
    ASSERT_TRUE(secondNote);
    // Tick 0 of its own track, moved on by the 200 ticks, or 2 s, of track a.
    EXPECT_EQ(secondNote->tick, 200u);
    EXPECT_EQ(secondNote->micros, 2000000);
}

TEST(Reader, RmidWrapperWithListChunkBeforeData)
{
    smf::MidiWriter w(96, 1);
    const int t = w.addTrack();
    w.trackName(t, "wrapped");
    w.note(t, 0, 0, 60, 100, 192);
    const auto plain = w.bytes();
    const Bytes info
        = cat({ text("INFO"), text("INAM"), { 5, 0, 0, 0 }, text("song"), { 0 } }); // odd: padded
    // The body is 4 + 4 + 4 + 5 = 17 bytes. RIFF pads an odd body with one zero that the size does
    // not count, so a reader that forgets the pad looks for "data" one byte early.
    const Bytes list = cat({ text("LIST"), { std::uint8_t(info.size()), 0, 0, 0 }, info, { 0 } });
    // RIFF sizes are little-endian, unlike those in MIDI chunks. Filling only the low byte works
    // because this song stays far below 256 bytes; a longer one needs the other bytes too.
    const Bytes data = cat({ text("data"), { std::uint8_t(plain.size()), 0, 0, 0 }, plain });
    const std::uint32_t riffSize = 4 + list.size() + data.size();
    const Bytes rmid = cat({ text("RIFF"), { std::uint8_t(riffSize), std::uint8_t(riffSize >> 8), 0, 0 },
        text("RMID"), list, data });

    const auto dir = std::filesystem::path(testing::TempDir()) / "smf-rmid";
    std::filesystem::create_directories(dir);
    const auto path = (dir / "wrapped.rmi").string();
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is read below.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(rmid.data()), rmid.size());

    // Two wrappers, two ways in: the hand-made one with a LIST chunk from disk, and the writer's
    // own from memory. Both hold the same song of 192 ticks at 96 a quarter and the default 120
    // bpm, so 1000 ms.
    for (const smf::MidiFile& song :
        { smf::readMidiFile(path), smf::readMidi(smf::MidiWriter::rmid(plain), "simple.rmi") }) {
        EXPECT_EQ(song.lengthMillis(), 1000);
        ASSERT_EQ(song.events.size(), 4u);
        EXPECT_EQ(payloadText(song, song.events[0]), "wrapped");
    }
}

TEST(Reader, FileOnDisk)
{
    const auto dir = std::filesystem::path(testing::TempDir()) / "smf-disk";
    std::filesystem::create_directories(dir);
    smf::MidiWriter w(96, 0);
    w.note(w.addTrack(), 0, 9, 36, 100, 96);
    const auto path = (dir / "drum.mid").string();
    w.save(path);
    EXPECT_EQ(smf::readMidiFile(path).lengthMillis(), 500);

    // Files over the size limit, made sparse: read whole they would take their size in memory.
    const auto sparse = [&](const char* name, std::uintmax_t size) {
        const auto file = (dir / name).string();
        // Creates the empty file and closes it at once, since resize_file needs a file that
        // exists. The braces matter: with parentheses this would declare a new variable called
        // file.
        std::ofstream { file };
        std::filesystem::resize_file(file, size);
        return file;
    };
    struct Bad {
        std::string path;
        smf::SmfError::Kind kind;
        std::string reason;
    };
    using Kind = smf::SmfError::Kind;
    // The limit is 268,435,456 bytes, so over.mid is the smallest file that must be refused.
    const Bad bad[] = {
        { (dir / "missing.mid").string(), Kind::Io, "cannot open the file: No such file or directory" },
        { dir.string(), Kind::Io, "not a regular file" },
        { sparse("over.mid", smf::kMaxFileBytes + 1), Kind::TooLarge,
            "the file is 256.0 MiB (268435457 bytes), larger than the 256 MiB a MIDI file may have" },
        { sparse("terabyte.mid", 1ULL << 40), Kind::TooLarge,
            "the file is 1 TiB (1099511627776 bytes), larger than the 256 MiB a MIDI file may have" },
    };
    for (const Bad& b : bad) {
        // Reaching the line after the call means nothing was thrown, which is a failure of its
        // own. The message is compared whole, so a change of wording in the reader has to be made
        // here too.
        try {
            smf::readMidiFile(b.path);
            ADD_FAILURE() << b.path;
        } catch (const smf::SmfError& e) {
            EXPECT_EQ(e.kind(), b.kind) << e.what();
            EXPECT_EQ(e.what(), smf::plainText(b.kind) + ": " + b.path + ": " + b.reason);
        }
    }
    std::filesystem::remove_all(dir);
}

// Files that break a rule of the format where the meaning is still plain: read, not refused.
struct OddCase {
    // Also becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores only.
    const char* name;
    Bytes bytes;
    // Counts the events of all tracks read, with tempo and end-of-track events where the bytes
    // have them.
    std::size_t events;
    std::uint64_t endTick;
    std::int64_t lengthMillis = -1; ///< checked when given
};

// One note, on and off, without an end of track: each case adds that itself or leaves it out on
// purpose.
const Bytes twoNotes { 0x00, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x40 }; // ends at tick 96

// Counts and ticks follow from the bytes. In no_end_of_track, 2 + 1 events end at 0x70 = 112. In
// the two cases with a wrong declared length (100 or 5 for a body of 12), the second track must
// still be found, so 3 + 2 events end at 0x7F = 127. Tracks beyond the announced number add
// nothing, which leaves 3 events and tick 96.
const OddCase oddCases[] = {
    { "header_longer_than_six",
        cat({ text("MThd"), be32(8), { 0, 0, 0, 1, 0, 96, 0xAA, 0xBB },
            track(cat({ twoNotes, endOfTrack })) }),
        3, 96 },
    { "no_end_of_track", cat({ header(1, 2), track(twoNotes), track({ 0x70, 0xC0, 0x05 }) }), 3, 112 },
    { "declared_length_too_long",
        cat({ header(1, 2), track(cat({ twoNotes, endOfTrack }), 100),
            track(cat({ { 0x7F, 0xC0, 1 }, endOfTrack })) }),
        5, 127 },
    { "declared_length_too_short",
        cat({ header(1, 2), track(cat({ twoNotes, endOfTrack }), 5),
            track(cat({ { 0x7F, 0xC0, 1 }, endOfTrack })) }),
        5, 127 },
    { "padding_after_end_of_track",
        cat({ header(0, 1), track(cat({ twoNotes, endOfTrack, { 0, 0, 0 } })), track({ 0x00, 0xC0, 1 }) }), 3,
        96 },
    { "unknown_chunks_skipped",
        cat({ header(1, 1), chunk("XFIH", { 1, 2, 3 }), track(cat({ twoNotes, endOfTrack })),
            chunk("XFKM", {}) }),
        3, 96 },
    { "fewer_tracks_than_announced", cat({ header(1, 3), track(cat({ twoNotes, endOfTrack })) }), 3, 96 },
    { "extra_tracks_ignored",
        cat({ header(1, 1), track(cat({ twoNotes, endOfTrack })),
            track(cat({ { 0x7F, 0xC0, 1 }, endOfTrack })) }),
        3, 96 },
    { "last_track_cut_between_events", cat({ header(0, 1), text("MTrk"), be32(200), twoNotes }), 2, 96 },
    { "zero_tracks", header(1, 0), 0, 0 },
    { "meta_without_tempo_bytes",
        cat({ header(0, 1), track(cat({ { 0x00, 0xFF, 0x51, 0x01, 0x07 }, twoNotes, endOfTrack })) }), 4,
        96 },
    // Long deltas add up past 2^32 ticks: 17 of 2^28 - 1 ticks at 96 a quarter, 120 bpm, about 275 days.
    { "ticks_past_two_to_the_32", longDeltas(96, 500000, 17), 18, 17ULL * 0x0FFFFFFF, 23'767'722'578 },
    { "exactly_1000_days", oneSecondQuarters(1, 86'400'000), 2, 86'400'000, 86'400'000'000 },
};

class OddFiles : public testing::TestWithParam<OddCase> { };

TEST_P(OddFiles, AreRead)
{
    const OddCase& c = GetParam();
    const smf::MidiFile song = smf::readMidi(c.bytes, c.name);
    EXPECT_EQ(song.events.size(), c.events);
    EXPECT_EQ(song.endTick, c.endTick);
    // The length must agree with the tempo map at the end tick, which checks the cases that give
    // no length of their own.
    EXPECT_EQ(song.lengthMillis(), song.tempoMap.tickToMillis(c.endTick));
    if (c.lengthMillis >= 0) {
        EXPECT_EQ(song.lengthMillis(), c.lengthMillis);
    }
}

// Names each test after its case, as in Smf/OddFiles.AreRead/zero_tracks, so a failure tells which
// file it was.
INSTANTIATE_TEST_SUITE_P(Smf, OddFiles, testing::ValuesIn(oddCases),
    [](const testing::TestParamInfo<OddCase>& info) { return std::string(info.param.name); });

} // namespace
