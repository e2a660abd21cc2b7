// Broken files: each gives one clear error naming the file, the reason and the byte that is wrong.
#include "SmfBytes.h"
#include "smf/MidiFile.h"

#include <gtest/gtest.h>

using namespace smftest;
using Kind = smf::SmfError::Kind;

namespace {

// One row of the table below. The kind, offset and plain text must match exactly, the reason only
// in part.
struct BrokenCase {
    // Serves as the test's name and, with ".mid" added, as the file name the error must repeat.
    // GoogleTest wants such names unique and made of letters, digits and underscores.
    const char* name;
    Bytes bytes;
    Kind kind;
    const char* reason; ///< a part of the reason
    // Counted from the first byte of the whole file, so for an RMID file the RIFF wrapper is
    // included.
    std::size_t offset;
    const char* plain; ///< what the user reads first
};

// Offsets: the header is bytes 0-13, the first track chunk's header 14-21, its events from 22.
const Bytes h01 = header(0, 1);

// An index into `body` plus 22 is the offset an error should give: a wrong byte at index 1 is
// reported at 23.
Bytes oneTrack(const Bytes& body)
{
    return cat({ h01, track(body) });
}

// The size counts the form's four bytes as well as the chunks. Only its two low bytes are written,
// so the contents have to stay below 64 KiB.
Bytes riff(const std::string& form, const Bytes& chunks)
{
    const auto size = std::uint32_t(4 + chunks.size());
    return cat({ text("RIFF"), { std::uint8_t(size), std::uint8_t(size >> 8), 0, 0 }, text(form), chunks });
}

// A chunk with its length low byte first, as RIFF has it. The length is a single byte and no pad
// byte is added, so bodies should be even and at most 255 bytes long.
Bytes chunkLE(const std::string& name, const Bytes& body)
{
    return cat({ text(name), { std::uint8_t(body.size()), 0, 0, 0 }, body });
}

// Rows use h01 while the table is being built, and objects in one file are initialised in the
// order they stand, so h01 must stay above it. Offsets point at the start of the faulty item, not
// where reading stopped. In "delta_over_four_bytes" three good bytes come first, so the delta
// starts at 22 + 3 = 25. In "sysex_length_past_end" the length 81 00 stands at 24 and means 1 *
// 128 + 0 = 128 bytes. In "smpte_unknown_rate" the high byte 0xE9 is -23, hence 23 frames.
const BrokenCase brokenCases[] = {
    { "empty", {}, Kind::NotMidi, "empty", 0, "Not a MIDI file" },
    { "no_header", text("This is not a MIDI file at all"), Kind::NotMidi, "no MThd header", 0,
        "Not a MIDI file" },
    { "header_too_short", cat({ text("MThd"), be32(4), { 0, 0, 0, 1 } }), Kind::BadHeader, "fewer than 6", 4,
        "The MIDI file's header is damaged" },
    { "header_past_end", cat({ text("MThd"), be32(6), { 0, 1, 0 } }), Kind::Truncated,
        "header chunk runs past", 4, "The file ends inside its header" },
    { "zero_division", cat({ header(1, 1, 0), track(endOfTrack) }), Kind::BadHeader, "time division is zero",
        12, "The MIDI file's header is damaged" },
    { "smpte_unknown_rate", cat({ header(0, 1, 0xE928), track(endOfTrack) }), Kind::BadHeader, "23 frames",
        12, "The MIDI file's header is damaged" },
    { "smpte_zero_ticks", cat({ header(0, 1, 0xE700), track(endOfTrack) }), Kind::BadHeader,
        "zero ticks per frame", 13, "The MIDI file's header is damaged" },
    { "format_3", cat({ header(3, 1), track(endOfTrack) }), Kind::Unsupported, "format 3", 8,
        "The MIDI file is of a kind this program cannot play" },
    { "track_past_end_more_announced",
        cat({ header(1, 2), text("MTrk"), be32(500), { 0x00, 0x90, 0x3C, 0x40 } }), Kind::Truncated,
        "track chunk 1: runs past the end of the file", 14, "A track is longer than the file" },
    { "last_track_cut_inside_event", cat({ h01, text("MTrk"), be32(500), { 0x00, 0x90, 0x3C } }),
        Kind::Truncated, "channel message runs past", 25, "The file ends in the middle of a track" },
    { "delta_over_four_bytes", oneTrack({ 0x00, 0xC0, 0x01, 0x81, 0x80, 0x80, 0x80, 0x00, 0xC0, 0x02 }),
        Kind::BadEvent, "delta time is a variable-length number longer than four bytes", 25,
        "A track of the MIDI file is damaged" },
    { "data_byte_without_status", oneTrack({ 0x00, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00 }), Kind::BadEvent,
        "data byte 0x3C with no status byte before it", 23, "A track of the MIDI file is damaged" },
    { "data_byte_after_meta_without_status", oneTrack({ 0x00, 0xFF, 0x01, 0x00, 0x00, 0x3C, 0x40 }),
        Kind::BadEvent, "no status byte", 27, "A track of the MIDI file is damaged" },
    { "system_common_byte", oneTrack({ 0x00, 0x90, 0x3C, 0x40, 0x00, 0xF2, 0x00, 0x00 }), Kind::BadEvent,
        "event byte 0xF2 where none may stand", 27, "A track of the MIDI file is damaged" },
    { "realtime_byte", oneTrack({ 0x00, 0xF8, 0x00, 0xFF, 0x2F, 0x00 }), Kind::BadEvent, "event byte 0xF8",
        23, "A track of the MIDI file is damaged" },
    { "status_inside_message", oneTrack({ 0x00, 0x90, 0x3C, 0x80, 0x3C }), Kind::BadEvent,
        "status byte 0x80 inside a channel message", 25, "A track of the MIDI file is damaged" },
    { "meta_length_past_end", oneTrack({ 0x00, 0xFF, 0x03, 0x40, 'a', 'b' }), Kind::Truncated,
        "meta event of 64 bytes runs past", 25, "The file ends in the middle of a track" },
    { "sysex_length_past_end", oneTrack({ 0x00, 0xF0, 0x81, 0x00, 0x7E, 0xF7 }), Kind::Truncated,
        "sysex event of 128 bytes runs past", 24, "The file ends in the middle of a track" },
    { "meta_length_over_four_bytes", oneTrack({ 0x00, 0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x01 }),
        Kind::BadEvent, "meta event length is a variable-length number", 25,
        "A track of the MIDI file is damaged" },
    // At 1 tick a quarter and the slowest tempo, 2049 of the longest deltas reach 2^63 microseconds.
    { "song_of_two_to_the_63_micros", longDeltas(1, 0xFFFFFF, 2049), Kind::Unsupported,
        "the song lasts longer than 1000 days", 22 + 7 + 6 + 2047 * 5, "The song is too long to play" },
    { "a_tick_past_1000_days", oneSecondQuarters(1, 86'400'001), Kind::Unsupported, "longer than 1000 days",
        22 + 7, "The song is too long to play" },
    { "no_track_chunk", h01, Kind::BadTrack, "no track chunk", 14, "The MIDI file holds no track" },
    { "garbage_where_track_should_be", cat({ h01, { 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07 } }),
        Kind::BadTrack, "no chunk starts here", 14, "The MIDI file is damaged" },
    { "unknown_chunk_past_end", cat({ h01, chunk("JUNK", { 1, 2 }, 99) }), Kind::Truncated,
        "chunk 'JUNK' runs past", 14, "The file is cut short" },
    { "riff_not_rmid", riff("WAVE", chunk("fmt ", { 1, 2 })), Kind::NotMidi, "not an RMID file", 8,
        "Not a MIDI file" },
    { "rmid_without_data", riff("RMID", chunkLE("LIST", text("ab"))), Kind::NotMidi, "without a data chunk",
        22, "Not a MIDI file" },
    { "rmid_data_past_end", riff("RMID", cat({ text("data"), { 0x40, 0, 0, 0 }, header(0, 1) })),
        Kind::Truncated, "RMID data chunk runs past", 12, "The file is cut short" },
    { "rmid_data_not_smf", riff("RMID", cat({ text("data"), { 4, 0, 0, 0 }, text("abcd") })), Kind::NotMidi,
        "no MThd header", 20, "Not a MIDI file" },
};

// Holds no state. Each test below runs once for each row, so a new row gets all three checks.
class BrokenFiles : public testing::TestWithParam<BrokenCase> { };

TEST_P(BrokenFiles, GiveAClearError)
{
    const BrokenCase& c = GetParam();
    const std::string file = std::string(c.name) + ".mid";
    try {
        smf::readMidi(c.bytes, file);
        // Reached only if nothing was thrown. An exception of another type passes the handler
        // below and fails the test in GoogleTest itself.
        FAIL() << "read without error";
    } catch (const smf::SmfError& e) {
        EXPECT_EQ(e.kind(), c.kind) << e.what();
        // A search, not a comparison, so a row need only quote the words that tell its reason
        // apart.
        EXPECT_NE(e.reason().find(c.reason), std::string::npos) << e.what();
        EXPECT_EQ(e.offset(), c.offset) << e.what();
        EXPECT_EQ(e.file(), file);
        EXPECT_EQ(e.plain(), c.plain);
        // Fixes how the parts are joined: plain text, file name, reason, then the offset in
        // brackets. The reason is taken from the error itself, since the row holds only a piece of
        // it.
        EXPECT_EQ(std::string(e.what()),
            std::string(c.plain) + ": " + file + ": " + e.reason() + " (offset " + std::to_string(c.offset)
                + ")");
    }
}

TEST_P(BrokenFiles, EveryCutOfTheFileIsReadOrRefusedCleanly)
{
    // Each prefix of a broken file, and of a good one, either reads or throws SmfError; never anything else.
    const Bytes& bytes = GetParam().bytes;
    // Both ends are included: 0 gives the empty file and bytes.size() the whole one, so a 14-byte
    // row is read 15 times.
    for (std::size_t n = 0; n <= bytes.size(); ++n) {
        // A copy, so that the bytes cut off do not lie right behind the prefix, where a read past
        // the end would find them.
        const Bytes cut(bytes.begin(), bytes.begin() + n);
        try {
            const smf::MidiFile song = smf::readMidi(cut, "cut.mid");
            // A cut may still be a readable song; its length must then not have come out negative.
            EXPECT_GE(song.lengthMillis(), 0);
        } catch (const smf::SmfError& e) {
            // Equality is allowed because an error may point just past the last byte, as
            // "no_track_chunk" does with offset 14 in a file of 14 bytes.
            EXPECT_LE(e.offset(), cut.size()) << e.what();
        }
    }
}

TEST_P(BrokenFiles, TheLengthsOnlyReadRefusesThemWordForWord)
{
    // It and the full read share their checks; every cut of the file too is refused (or measured) alike.
    const Bytes& bytes = GetParam().bytes;
    for (std::size_t n = 0; n <= bytes.size(); ++n) {
        const Bytes cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(n));
        // Each holds either the end time in microseconds as digits or the error's full text. One
        // string comparison thus covers times, refusals, and one read refusing what the other
        // accepts.
        std::string full, measured;
        try {
            full = std::to_string(smf::readMidi(cut, "cut.mid").endMicros);
        } catch (const smf::SmfError& e) {
            full = e.what();
        }
        try {
            // The file name must be the same as in the full read, because it is part of the error
            // text compared.
            measured = std::to_string(smf::measureMidi(cut, "cut.mid").endMicros);
        } catch (const smf::SmfError& e) {
            measured = e.what();
        }
        // Stops at the first prefix that differs, which is the shortest one showing the
        // disagreement.
        ASSERT_EQ(measured, full) << "the first " << n << " bytes";
    }
}

// The row's name replaces GoogleTest's default index, so a failure reads as
// BrokenFiles.GiveAClearError/empty with the prefix Smf.
INSTANTIATE_TEST_SUITE_P(Smf, BrokenFiles, testing::ValuesIn(brokenCases),
    [](const testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.name); });

} // namespace
