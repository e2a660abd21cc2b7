// Which presets a song selects: read from the file when it opens, so their samples load before it plays.

#include "sequencer/SongPresets.h"
#include "smf/MidiFile.h"
#include "smf/MidiWriter.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using seq::PresetUse;

// One song, given as the calls that write it into a single track, and the presets expected from it
// in order. Each expected entry reads as percussion or not, bank, program: { false, 8, 5 } is
// program 5 of bank 8 on a melodic channel.
struct Case {
    const char* name;
    std::function<void(smf::MidiWriter&, int track)> write;
    std::vector<PresetUse> expected;
};

class SongPresetsTest : public ::testing::TestWithParam<Case> { };

TEST_P(SongPresetsTest, ListsEachPresetOnceInTheOrderOfFirstUse)
{
    smf::MidiWriter w(480, 0);
    const int t = w.addTrack();
    GetParam().write(w, t);
    const auto bytes = w.bytes();
    // The lists are compared whole, so a preset listed twice or out of order fails as much as a
    // missing one.
    EXPECT_EQ(seq::presetsOf(smf::readMidi(bytes, "song.mid")), GetParam().expected);
}

const Case cases[] = {
    { "NotesOnlyPlayThePowerOnPiano", [](auto& w, int t) { w.note(t, 0, 0, 60, 100, 120); },
        { { false, 0, 0 } } },
    { "AProgramChangeBeforeTheNotes",
        [](auto& w, int t) {
            w.program(t, 0, 0, 40);
            w.note(t, 0, 0, 60, 100, 120);
        },
        { { false, 0, 40 } } },
    { "ABankSelectGoesWithTheNextProgramChange",
        [](auto& w, int t) {
            // Controller 0 selects the bank for channel 1 only, so the same program 5 on channel 2
            // still comes from bank 0.
            w.controller(t, 0, 1, 0, 8);
            w.program(t, 0, 1, 5);
            w.note(t, 0, 1, 60, 100, 120);
            w.program(t, 10, 2, 5);
            w.note(t, 10, 2, 60, 100, 120);
        },
        { { false, 8, 5 }, { false, 0, 5 } } },
    { "AProgramChangeNoNoteFollowsLoadsNothing",
        [](auto& w, int t) {
            // No note sounds before 41 replaces this at the same tick as the note, and 42 comes
            // after the last note, so 41 alone is listed.
            w.program(t, 0, 0, 40);
            w.program(t, 10, 0, 41);
            w.note(t, 10, 0, 60, 100, 120);
            w.program(t, 480, 0, 42);
        },
        { { false, 0, 41 } } },
    { "TheTenthChannelSelectsKits",
        [](auto& w, int t) {
            w.note(t, 0, 9, 38, 100, 120);
            // The bank value 3 leaves no trace in the result: kits stay in bank 128, and only the
            // program picks among them.
            w.controller(t, 10, 9, 0, 3);
            w.program(t, 10, 9, 25);
            w.note(t, 20, 9, 38, 100, 120);
        },
        { { true, 128, 0 }, { true, 128, 25 } } },
    { "ANoteBeforeTheFirstProgramChangeUsesThePowerOnPreset",
        [](auto& w, int t) {
            w.note(t, 0, 3, 60, 100, 120);
            w.program(t, 480, 3, 40);
            w.note(t, 480, 3, 60, 100, 120);
            // Channel 4 plays the preset channel 3 already used, which must not add a second
            // entry.
            w.program(t, 960, 4, 40);
            w.note(t, 960, 4, 60, 100, 120);
        },
        { { false, 0, 0 }, { false, 0, 40 } } },
    { "ASystemExclusiveResetSelectsThePianoAndTheStandardKit",
        [](auto& w, int t) {
            const std::vector<std::uint8_t> gmOn { 0x7E, 0x7F, 0x09, 0x01, 0xF7 };
            // The reset counts as a use by itself: the piano and the kit are expected though no
            // note plays either.
            w.sysex(t, 0, gmOn);
            w.program(t, 10, 0, 73);
            w.note(t, 10, 0, 60, 100, 120);
        },
        { { false, 0, 0 }, { true, 128, 0 }, { false, 0, 73 } } },
    { "ANoteOffOrSilentNoteSelectsNothing", [](auto& w, int t) { w.note(t, 0, 0, 60, 0, 120); }, {} },
};

INSTANTIATE_TEST_SUITE_P(Songs, SongPresetsTest, ::testing::ValuesIn(cases),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
