// The writer's bytes, checked byte for byte on a tiny song.
#include "smf/MidiWriter.h"
#include "SmfBytes.h"

#include <gtest/gtest.h>

using namespace smftest;

namespace {

TEST(MidiWriter, WritesATinySongByteForByte)
{
    smf::MidiWriter w(96, 0);
    const int t = w.addTrack();
    w.note(t, 0, 0, 60, 100, 96);
    w.note(t, 96, 0, 62, 100, 96);
    w.tempo(t, 96, 400000);
    const Bytes body = {
        0x00, 0x90, 60, 100, // note on
        0x60, 0x80, 60, 0x40, // note off after one beat, before what starts then
        0x00, 0x90, 62, 100, //
        0x00, 0xFF, 0x51, 0x03, 0x06, 0x1A, 0x80, // tempo 400000, added last at its tick
        0x60, 0x80, 62, 0x40, // status written again: the meta ended the running status
        0x00, 0xFF, 0x2F, 0x00, // end of track at the last event
    };
    EXPECT_EQ(w.bytes(), cat({ header(0, 1, 96), track(body) }));
}

TEST(MidiWriter, RunningStatusEndOfTrackAndSmpte)
{
    smf::MidiWriter w(480, 1);
    w.smpte(25, 40);
    const int t = w.addTrack();
    w.controller(t, 0, 1, 7, 100);
    w.controller(t, 200, 1, 10, 64);
    w.raw(t, 200, { 0x0B, 0x7F }); // leans on the running status before it
    w.endOfTrack(t, 1000);
    const Bytes body
        = { 0x00, 0xB1, 7, 100, 0x81, 0x48, 10, 64, 0x00, 0x0B, 0x7F, 0x86, 0x20, 0xFF, 0x2F, 0x00 };
    EXPECT_EQ(w.bytes(), cat({ header(1, 1, 0xE728), track(body) }));
}

TEST(MidiWriter, VariableLengthNumbers)
{
    const std::pair<std::uint32_t, Bytes> cases[]
        = { { 0, { 0x00 } }, { 0x7F, { 0x7F } }, { 0x80, { 0x81, 0x00 } }, { 0x3FFF, { 0xFF, 0x7F } },
              { 0x4000, { 0x81, 0x80, 0x00 } }, { 0x0FFFFFFF, { 0xFF, 0xFF, 0xFF, 0x7F } } };
    for (const auto& [value, expected] : cases) {
        Bytes out;
        smf::MidiWriter::appendVarLen(out, value);
        EXPECT_EQ(out, expected) << value;
    }
}

} // namespace
