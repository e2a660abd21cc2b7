// Songs written for a sound module (GM, GM2, GS, XG) and songs that bring their own SoundFont,
// played through real FluidSynth with FluidR3_GM (which has GS variation tones and drum kits).

#include "Fixtures.h"
#include "TinySoundFont.h"

#include "sequencer/FluidSynthOutput.h"
#include "sequencer/MidiSystem.h"
#include "sequencer/OfflineEngine.h"
#include "sequencer/SequencerDevice.h"
#include "sequencer/SoundFont.h"
#include "smf/MidiFile.h"
#include "smf/MidiWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with a macro of its own, Clang through __has_feature. The Clang
// check is nested because a preprocessor without __has_feature could not parse the call on the
// #elif line.
#define SYSTEMS_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SYSTEMS_UNDER_ASAN 1
#endif
#endif

namespace {

#ifdef SYSTEMS_UNDER_ASAN
// A constant rather than a macro at the point of use, so the memory test is compiled in both
// builds and skips itself at run time.
constexpr bool kUnderAsan = true;
#else
constexpr bool kUnderAsan = false;
#endif

using seq::MidiSystem;
using seq::ResetMode;
using seq::SystemMessage;
using Bytes = std::vector<std::uint8_t>;
using Presets = std::set<std::pair<int, int>>;

const std::string kFluidR3 = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
// Serves as the main SoundFont where a test needs one that plays but does not care how it sounds,
// and where the song brings the big one.
const std::string kSmallFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// These messages are stored without the leading F0 byte but with the closing F7, the form that
// both readSystemMessage and MidiWriter::sysex are given here.
const Bytes kGmOn { 0x7E, 0x7F, 0x09, 0x01, 0xF7 };
const Bytes kGm2On { 0x7E, 0x7F, 0x09, 0x03, 0xF7 };
// The byte before F7 is the Roland checksum, which brings the address and data bytes to a multiple
// of 128: 40+00+7F+00 is BF, and BF+41 is 100 in hexadecimal. Change a data byte and the checksum
// has to follow.
const Bytes kGsReset { 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7 };
const Bytes kXgOn { 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7 };
// GS "use for rhythm part" of part A (channel 11) set to drum map 2.
const Bytes kChannel11Drums { 0x41, 0x10, 0x42, 0x12, 0x40, 0x1A, 0x15, 0x02, 0x0F, 0xF7 };

// One message and what the reader should make of it. An expectation written as {} keeps the
// defaults of SystemMessage, for messages that set nothing up.
struct MessageCase {
    const char* name;
    Bytes data;
    SystemMessage expected;
};

class SystemMessageTest : public ::testing::TestWithParam<MessageCase> { };

// Compares only the fields that mean something for the expected kind, so a case need not spell out
// the rest.
TEST_P(SystemMessageTest, ReadsWhatSetsAModuleUp)
{
    const SystemMessage m = seq::readSystemMessage(GetParam().data);
    const SystemMessage& e = GetParam().expected;
    EXPECT_EQ(m.kind, e.kind);
    if (e.kind != SystemMessage::Kind::Other) {
        EXPECT_EQ(m.system, e.system);
    }
    // Only a drum part message names a channel, counted from 0, and says whether that channel is
    // to play drums or an instrument.
    if (e.kind == SystemMessage::Kind::DrumPart) {
        EXPECT_EQ(m.channel, e.channel);
        EXPECT_EQ(m.drums, e.drums);
    }
}

using K = SystemMessage::Kind;
// Some messages end in F7 and some do not, and both forms have to be read. The GS part number is
// not the channel: part 0 is channel index 9, part 1 is index 0 and part A is index 10. The
// message with the bad checksum differs from the GS reset in that one byte and must be ignored.
const MessageCase messageCases[] = {
    { "GmSystemOn", kGmOn, { K::Reset, MidiSystem::GeneralMidi } },
    { "Gm2SystemOnToOneDevice", { 0x7E, 0x10, 0x09, 0x03 }, { K::Reset, MidiSystem::Gm2 } },
    { "GsReset", kGsReset, { K::Reset, MidiSystem::Gs } },
    { "GsResetWithABadChecksum", { 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x40, 0xF7 }, {} },
    { "XgSystemOn", kXgOn, { K::Reset, MidiSystem::Xg } },
    { "GsRhythmPartA", kChannel11Drums, { K::DrumPart, MidiSystem::Gs, 10, true } },
    { "GsPart0IsTheTenthChannel", { 0x41, 0x10, 0x42, 0x12, 0x40, 0x10, 0x15, 0x00, 0x1B },
        { K::DrumPart, MidiSystem::Gs, 9, false } },
    { "GsPart1IsTheFirstChannel", { 0x41, 0x10, 0x42, 0x12, 0x40, 0x11, 0x15, 0x01, 0x19 },
        { K::DrumPart, MidiSystem::Gs, 0, true } },
    { "XgPartModeDrums", { 0x43, 0x10, 0x4C, 0x08, 0x03, 0x07, 0x01, 0xF7 },
        { K::DrumPart, MidiSystem::Xg, 3, true } },
    { "MasterVolumeIsNone", { 0x7F, 0x7F, 0x04, 0x01, 0x00, 0x7F, 0xF7 }, {} },
    { "GmSystemOffIsNone", { 0x7E, 0x7F, 0x09, 0x02, 0xF7 }, {} },
};

// The case names become part of the test names, so they must be unique and made of letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(Messages, SystemMessageTest, ::testing::ValuesIn(messageCases),
    [](const auto& info) { return std::string(info.param.name); });

// Writes a one-track song in memory and reads it back, so the tests see events as the parser
// delivers them. At 480 ticks to the quarter note and the default tempo, 480 ticks last half a
// second.
smf::MidiFile songOf(const std::function<void(smf::MidiWriter&, int)>& write)
{
    smf::MidiWriter w(480, 0);
    write(w, w.addTrack());
    return smf::readMidi(w.bytes(), "song.mid");
}

// Three songs: one with no reset, one with resets on both sides of its first note, and one whose
// resets all come after it.
TEST(DeclaredSystemTest, TheLastResetBeforeTheNotesElseTheFirst)
{
    EXPECT_EQ(
        seq::declaredSystem(songOf([](auto& w, int t) { w.note(t, 0, 0, 60, 100, 120); })), std::nullopt);
    // GM at tick 0 is overruled by GS at tick 10. XG at tick 480 comes after the first note at
    // tick 20, so it no longer counts.
    EXPECT_EQ(seq::declaredSystem(songOf([](auto& w, int t) {
        w.sysex(t, 0, kGmOn);
        w.sysex(t, 10, kGsReset);
        w.note(t, 20, 0, 60, 100, 120);
        w.sysex(t, 480, kXgOn);
    })),
        MidiSystem::Gs);
    // No reset precedes the note, so the earliest later one decides: XG at tick 480, not GM at
    // tick 960.
    EXPECT_EQ(seq::declaredSystem(songOf([](auto& w, int t) {
        w.note(t, 0, 0, 60, 100, 120);
        w.sysex(t, 480, kXgOn);
        w.sysex(t, 960, kGmOn);
    })),
        MidiSystem::Xg);
}

// A song and the presets FluidSynth's channels end up with when it plays under a reset mode.
struct PlayCase {
    const char* name;
    std::function<void(smf::MidiWriter&, int)> write;
    ResetMode mode;
    // Pairs of SoundFont bank and program. Bank 128 is where a SoundFont keeps its drum kits, so {
    // 128, 0 } is the first kit. The set is compared whole, so an unexpected extra preset fails
    // the case too.
    Presets played;
    std::int64_t from = 0; ///< where the play starts, in milliseconds
};

class SystemPlayTest : public ::testing::TestWithParam<PlayCase> { };

// The reset must come before the drum part message, since a reset puts the parts back to their
// defaults. The eight notes lie half a second apart and run past three seconds, so a play that
// starts at 1500 ms still meets some.
void drumsOnChannel11(smf::MidiWriter& w, int t)
{
    w.sysex(t, 0, kGsReset);
    w.sysex(t, 10, kChannel11Drums);
    for (int i = 0; i < 8; ++i)
        w.note(t, 20 + i * 480, 10, 38, 110, 120);
}

// Bank 127 selects drums in XG, and a bank select takes effect only with the next program change,
// hence the order. A system that ignores the bank is left with program 0, a piano.
void xgDrumBank(smf::MidiWriter& w, int t)
{
    w.sysex(t, 0, kXgOn);
    w.controller(t, 10, 0, 0, 127);
    w.program(t, 10, 0, 0);
    w.note(t, 20, 0, 38, 110, 120);
}

// Asks for variation 8 of program 25. Where banks count the channel ends at { 8, 25 }, and where
// they are ignored at { 0, 25 }.
void gsVariation(smf::MidiWriter& w, int t)
{
    w.sysex(t, 0, kGsReset);
    w.controller(t, 10, 0, 0, 8);
    w.program(t, 10, 0, 25);
    w.note(t, 20, 0, 60, 100, 240);
}

// Goes through the whole path: the song is saved, opened by a device, played into a real
// synthesizer, and the synthesizer is then asked what its channels hold.
TEST_P(SystemPlayTest, TheChannelsPlayWhatTheModuleWould)
{
    const PlayCase& c = GetParam();
    jukebox::test::TempFolder dir;
    smf::MidiWriter w(480, 0);
    c.write(w, w.addTrack());
    w.save(dir.path() + "song.mid");
    seq::OfflineEngine engine(kFluidR3);
    seq::SequencerDevice device(engine);
    device.setResetMode(c.mode);
    seqtest::openFile(device, dir.path() + "song.mid");
    // A start in the middle skips the messages at ticks 0 and 10, so the device has to bring the
    // channels to the state those would have left. The case that starts at 1500 ms depends on it.
    device.setPosition(c.from);
    device.play();
    // Long enough for the set-up events and the note at tick 20, which falls due about 21 ms into
    // the song.
    engine.advanceMillis(300);
    EXPECT_EQ(engine.synth().selectedPresets(), c.played);
}

// The same song recurs under several modes, so a difference in the presets can only come from the
// mode. A forced mode wins over the reset in the song: the GS drum part is ignored under GM and
// XG.
const PlayCase playCases[] = {
    { "GsRhythmPartFromTheSong", drumsOnChannel11, ResetMode::FromSong, { { 128, 0 } } },
    { "GsRhythmPartUnderGs", drumsOnChannel11, ResetMode::Gs, { { 128, 0 } } },
    { "GsRhythmPartUnderGeneralMidi", drumsOnChannel11, ResetMode::GeneralMidi, { { 0, 0 } } },
    { "GsRhythmPartUnderXg", drumsOnChannel11, ResetMode::Xg, { { 0, 0 } } },
    { "GsRhythmPartStartedInTheMiddle", drumsOnChannel11, ResetMode::FromSong, { { 128, 0 } }, 1500 },
    { "XgDrumBankFromTheSong", xgDrumBank, ResetMode::FromSong, { { 128, 0 } } },
    { "XgDrumBankUnderGeneralMidi", xgDrumBank, ResetMode::GeneralMidi, { { 0, 0 } } },
    { "XgDrumBankWithoutXgOnUnderXg",
        [](smf::MidiWriter& w, int t) {
            // No XG reset here: the forced mode alone must make bank 127 mean drums.
            w.controller(t, 0, 0, 0, 127);
            w.program(t, 0, 0, 0);
            w.note(t, 20, 0, 38, 110, 120);
        },
        ResetMode::Xg, { { 128, 0 } } },
    { "GsVariationFromTheSong", gsVariation, ResetMode::FromSong, { { 8, 25 } } },
    { "GsVariationUnderGeneralMidi", gsVariation, ResetMode::GeneralMidi, { { 0, 25 } } },
    { "AMissingVariationPlaysTheCapitalTone",
        [](smf::MidiWriter& w, int t) {
            // This SoundFont has no variation 8 of program 27, so bank 0 of the same program is
            // expected instead of silence.
            w.sysex(t, 0, kGsReset);
            w.controller(t, 10, 0, 0, 8);
            w.program(t, 10, 0, 27);
            w.note(t, 20, 0, 60, 100, 240);
        },
        ResetMode::FromSong, { { 0, 27 } } },
    { "ASongNamingNoSystemTakesItsBankAsAlways",
        [](smf::MidiWriter& w, int t) {
            // Without any reset in the song, FromSong must still honour the bank rather than fall
            // back to the GM reading, which would give { 0, 25 }.
            w.controller(t, 0, 0, 0, 8);
            w.program(t, 0, 0, 25);
            w.note(t, 20, 0, 60, 100, 240);
        },
        ResetMode::FromSong, { { 8, 25 } } },
    { "Gm2DrumsAndBanks",
        [](smf::MidiWriter& w, int t) {
            // In GM2 the coarse bank tells drums (120) from instruments (121), and the fine bank,
            // controller 32, picks the variation. Channel index 2 therefore becomes a kit, and
            // index 3 plays variation 8 of program 25.
            w.sysex(t, 0, kGm2On);
            w.controller(t, 10, 2, 0, 120);
            w.program(t, 10, 2, 0);
            w.controller(t, 10, 3, 0, 121);
            w.controller(t, 10, 3, 32, 8);
            w.program(t, 10, 3, 25);
            w.note(t, 20, 2, 38, 100, 120);
            w.note(t, 20, 3, 60, 100, 120);
        },
        ResetMode::FromSong, { { 128, 0 }, { 8, 25 } } },
};

INSTANTIATE_TEST_SUITE_P(Songs, SystemPlayTest, ::testing::ValuesIn(playCases),
    [](const auto& info) { return std::string(info.param.name); });

// Each call builds a fresh engine, so no ringing voice or effect tail from an earlier render
// reaches the result. Two renders can then be compared sample by sample.
std::vector<float> renderLeft(const std::string& song, ResetMode mode, std::int64_t millis)
{
    seq::OfflineEngine engine(kFluidR3);
    seq::SequencerDevice device(engine);
    device.setResetMode(mode);
    seqtest::openFile(device, song);
    device.play();
    // Multiplied before dividing, so the integer arithmetic keeps lengths that are not whole
    // seconds: 1500 ms is one and a half times the sample rate.
    std::vector<float> left(static_cast<std::size_t>(millis * seq::kSampleRate / 1000)), right(left.size());
    engine.render(left.data(), right.data(), std::int64_t(left.size()));
    return left;
}

// Energy of the difference over the energy of the first signal: 0 for equal signals, and for { 3,
// 4 } against { 3, 2 } it is 4 / 25 = 0.16. The second vector must be at least as long as the
// first. A silent first signal yields 1, so silence cannot pass as a match.
double relativeDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    double signal = 0, difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        signal += double(a[i]) * a[i];
        difference += double(a[i] - b[i]) * (a[i] - b[i]);
    }
    return signal > 0 ? difference / signal : 1.0;
}

// Presets show what was selected; this test checks what is heard, by comparing the GS song with
// plain songs that have the same notes on the drum channel and on an ordinary one.
TEST(SystemSoundTest, TheRhythmPartSoundsAsTheDrumChannelAndAsAPianoUnderGeneralMidi)
{
    jukebox::test::TempFolder dir;
    auto save = [&](const std::string& name, const std::function<void(smf::MidiWriter&, int)>& write) {
        smf::MidiWriter w(480, 0);
        write(w, w.addTrack());
        w.save(dir.path() + name);
        return dir.path() + name;
    };
    const std::string gs = save("gs.mid", drumsOnChannel11);
    // Uses the same ticks, key and velocity as drumsOnChannel11. Notes shifted by even a little
    // would spoil the comparison of samples.
    const auto snareOn = [](int channel) {
        return [channel](smf::MidiWriter& w, int t) {
            for (int i = 0; i < 8; ++i)
                w.note(t, 20 + i * 480, channel, 38, 110, 120);
        };
    };
    const std::string drums = save("drums.mid", snareOn(9));
    const std::string piano = save("piano.mid", snareOn(10));
    const auto asDrums = renderLeft(gs, ResetMode::FromSong, 1500);
    EXPECT_LT(relativeDifference(renderLeft(drums, ResetMode::FromSong, 1500), asDrums), 1e-4);
    EXPECT_LT(relativeDifference(
                  renderLeft(piano, ResetMode::FromSong, 1500), renderLeft(gs, ResetMode::GeneralMidi, 1500)),
        1e-4);
    // Shows that the measure can tell drums from a piano; otherwise the two close matches above
    // would prove little.
    EXPECT_GT(relativeDifference(renderLeft(piano, ResetMode::FromSong, 1500), asDrums), 0.1);
}

TEST(SystemSoundTest, TheSecondDevicesPortTakesItsOwnSongsDrumParts)
{
    // The composer's preview plays on the synthesizer's second block of channels: the song's drum
    // part is that block's eleventh channel, and the first block's stays an instrument.
    jukebox::test::TempFolder dir;
    smf::MidiWriter w(480, 0);
    drumsOnChannel11(w, w.addTrack());
    w.save(dir.path() + "gs.mid");
    seq::OfflineEngine engine(kFluidR3);
    // Both devices share one synthesizer, and the order of construction decides the ports: main
    // takes the first block of channels, preview the second.
    seq::SequencerDevice main(engine), preview(engine);
    seqtest::openFile(preview, dir.path() + "gs.mid");
    preview.play();
    engine.advanceMillis(300);
    EXPECT_EQ(engine.synth().selectedPresets(), (Presets { { 128, 0 } }));
    // The device counts channels within its own block, so the drum part is index 10 here although
    // it lies further up in the synthesizer.
    EXPECT_EQ(preview.channels()[10].preset, (seq::PresetUse { true, 128, 0 }));
    EXPECT_EQ(main.channels()[10].preset, (seq::PresetUse {})) << "nothing open there";
}

// Nothing is played here: the channel views must be right from the position alone, as a mixer
// shows them before the song starts.
TEST(SystemSoundTest, TheMixerNamesTheKitAndTheVariationAsTheSoundFontDoes)
{
    jukebox::test::TempFolder dir;
    smf::MidiWriter w(480, 0);
    const int t = w.addTrack();
    drumsOnChannel11(w, t);
    w.controller(t, 10, 0, 0, 8);
    w.program(t, 10, 0, 25);
    w.note(t, 20, 0, 60, 100, 240);
    w.save(dir.path() + "song.mid");
    seq::OfflineEngine engine(kFluidR3);
    seq::SequencerDevice device(engine);
    seqtest::openFile(device, dir.path() + "song.mid");
    // 100 ms lies past the set-up events and the first notes at tick 20, so both the drum part and
    // the variation are in force.
    device.setPosition(100);
    const auto views = device.channels();
    EXPECT_EQ(views[10].preset, (seq::PresetUse { true, 128, 0 }));
    EXPECT_EQ(views[0].preset, (seq::PresetUse { false, 8, 25 }));
    EXPECT_EQ(engine.presetName(0, views[0].preset), "12 String Guitar");
    EXPECT_EQ(engine.presetName(0, views[10].preset), "Standard");
    // The new mode must show at once, without reopening the song: the kit turns back into program
    // 0 and the variation into the plain program 25.
    device.setResetMode(ResetMode::GeneralMidi);
    EXPECT_EQ(device.channels()[10].preset, (seq::PresetUse { false, 0, 0 }));
    EXPECT_EQ(engine.presetName(0, device.channels()[0].preset), "Steel String Guitar");
}

// --- A SoundFont per song ---

TEST(SongSoundFontTest, FindsTheFileBesideTheSongByItsNameIgnoringCase)
{
    struct Case {
        std::vector<std::string> files;
        std::string found;
    };
    // With both kinds present .sf2 wins over .sf3. The name without its extension must match in
    // full, so song2.sf2 and song.mid.sf2 are passed over, and a .dls file beside the song is not
    // considered.
    const std::vector<Case> cases = {
        { { "song.mid", "SONG.SF2" }, "SONG.SF2" },
        { { "song.mid", "Song.sf3" }, "Song.sf3" },
        { { "song.mid", "song.sf2", "song.sf3" }, "song.sf2" },
        { { "song.mid", "song2.sf2", "song.mid.sf2", "song.dls" }, "" },
        { { "song.mid" }, "" },
    };
    for (const Case& c : cases) {
        jukebox::test::TempFolder dir;
        for (const std::string& f : c.files)
            dir.write(f, "x");
        // The files hold a single letter, so the choice rests on the name alone; whether the file
        // can be loaded only matters when the song plays.
        EXPECT_EQ(seq::songSoundFont(dir.path() + "song.mid"), c.found.empty() ? "" : dir.path() + c.found)
            << c.files.back();
    }
    jukebox::test::TempFolder dir;
    dir.write("song.mid", "x");
    dir.makeFolder("song.sf2");
    EXPECT_EQ(seq::songSoundFont(dir.path() + "song.mid"), "") << "a folder is no SoundFont";
}

// A note of program 0 on channel 1, and one of program 40 on channel 2 two seconds later.
void writeTwoInstruments(const std::string& path)
{
    smf::MidiWriter w(480, 0);
    const int t = w.addTrack();
    w.note(t, 0, 0, 60, 100, 480);
    w.program(t, 0, 1, 40);
    w.note(t, 1920, 1, 67, 100, 480);
    w.save(path);
}

// The song's SoundFont holds nothing but bank 0, program 0, so the first note must come from it
// and the second, program 40, from the main one.
TEST(SongSoundFontTest, ItsPresetsComeFirstAndTheMainOnesPlayTheRest)
{
    jukebox::test::TempFolder dir;
    writeTwoInstruments(dir.path() + "song.mid");
    seqtest::writeTinySoundFont(dir.path() + "Song.SF2", "Test Tone", 0, 0);
    seq::OfflineEngine engine(kFluidR3);
    // The second engine gets the same settings, as the samples of the two are compared directly.
    engine.setSynthSound({ 0.2, false, false });
    seq::SequencerDevice device(engine);
    seqtest::openFile(device, dir.path() + "song.mid");
    EXPECT_EQ(device.songSoundFont(), dir.path() + "Song.SF2");
    device.play();
    EXPECT_EQ(engine.synth().songFont(0), dir.path() + "Song.SF2");
    EXPECT_EQ(engine.presetName(0, { false, 0, 0 }), "Test Tone");
    EXPECT_EQ(engine.presetName(0, { false, 0, 40 }), "Violin");
    EXPECT_EQ(engine.presetName(1, { false, 0, 0 }), "Yamaha Grand Piano") << "another port has its own";
    std::vector<float> left(static_cast<std::size_t>(seq::kSampleRate * 3)), right(left.size());
    engine.render(left.data(), right.data(), std::int64_t(left.size()));
    // A SoundFont that loads is not worth a notice.
    EXPECT_TRUE(engine.takeNotices().empty());

    // The first note as the tiny SoundFont alone plays it.
    seq::OfflineEngine tiny(dir.path() + "Song.SF2");
    tiny.setSynthSound({ 0.2, false, false });
    seq::SequencerDevice alone(tiny);
    // Here the tiny SoundFont is the main one. Song SoundFonts are switched off so that the same
    // file is not stacked on top of itself.
    alone.setSongSoundFonts(false);
    seqtest::openFile(alone, dir.path() + "song.mid");
    alone.play();
    std::vector<float> tinyLeft(left.size()), tinyRight(left.size());
    tiny.render(tinyLeft.data(), tinyRight.data(), std::int64_t(tinyLeft.size()));
    // The cut is at 1.9 s: the first note is released at 0.5 s and the second starts at 2 s, so
    // each part of the recording contains one note.
    const std::size_t firstNote = std::size_t(seq::kSampleRate * 19 / 10);
    EXPECT_LT(relativeDifference(std::vector<float>(tinyLeft.begin(), tinyLeft.begin() + long(firstNote)),
                  std::vector<float>(left.begin(), left.begin() + long(firstNote))),
        1e-6);
    // The second from the main SoundFont: the violin, not the tone.
    EXPECT_GT(relativeDifference(std::vector<float>(tinyLeft.begin() + long(firstNote), tinyLeft.end()),
                  std::vector<float>(left.begin() + long(firstNote), left.end())),
        0.1);

    // Closing must unload the song's SoundFont, and the main one's program 0 becomes audible on
    // the port again.
    device.close();
    EXPECT_EQ(engine.synth().songFont(0), "") << "let go with the song";
    EXPECT_EQ(engine.presetName(0, { false, 0, 0 }), "Yamaha Grand Piano");
    // The switch is set before the file is opened, so the SoundFont beside the song is not picked
    // up this time.
    device.setSongSoundFonts(false);
    seqtest::openFile(device, dir.path() + "song.mid");
    device.play();
    EXPECT_EQ(engine.synth().songFont(0), "");
}

// Two files with the right name but unusable content. The garbage is tried and refused, which
// gives a notice; the pipe must be passed over by its file type, because opening one with no
// writer would block.
TEST(SongSoundFontTest, OneThatCannotBeReadIsToldOnceAndTheMainOnePlays)
{
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        const char* reason; ///< null: not taken for a SoundFont at all, so nothing to tell
    };
    const Case cases[] = {
        { "garbage", [](const std::string& p) { std::ofstream(p) << "not a SoundFont"; },
            "FluidSynth cannot load this SoundFont" },
        { "a pipe, never opened", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
            nullptr },
    };
    for (const Case& c : cases) {
        jukebox::test::TempFolder dir;
        writeTwoInstruments(dir.path() + "song.mid");
        c.make(dir.path() + "song.sf2");
        seq::OfflineEngine engine(kSmallFont);
        seq::SequencerDevice device(engine);
        // The second round reopens the song on the same engine, to show that the notice comes back
        // with each opening rather than once per engine.
        for (int round = 0; round < 2; ++round) {
            seqtest::openFile(device, dir.path() + "song.mid");
            device.play();
            std::vector<float> left(static_cast<std::size_t>(seq::kSampleRate)), right(left.size());
            engine.render(left.data(), right.data(), std::int64_t(left.size()));
            double energy = 0;
            for (float x : left)
                energy += double(x) * x;
            EXPECT_GT(energy, 1e-3) << c.name << ": the main SoundFont plays";
            // Resuming must not report the failure again, so this comes before the notices are
            // counted.
            device.pause();
            device.resume();
            // Taking the notices empties the list, so the second round counts from zero.
            const auto notices = engine.takeNotices();
            if (!c.reason) {
                EXPECT_EQ(notices.size(), 0u) << c.name;
                continue;
            }
            ASSERT_EQ(notices.size(), 1u) << c.name << ": one notice each time the song opens";
            EXPECT_NE(notices[0].find(dir.path() + "song.sf2"), std::string::npos) << notices[0];
            EXPECT_NE(notices[0].find(c.reason), std::string::npos) << notices[0];
        }
    }
}

// The kernel counts in pages, and the second number is the resident part. With pages of 4096
// bytes, 1000 pages give 4000 KB.
long residentKilobytes()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

TEST(SongSoundFontTest, ItsMemoryIsGivenBackWhenTheSongIsLetGo)
{
    if (kUnderAsan)
        GTEST_SKIP()
            << "AddressSanitizer keeps what is freed in its quarantine: no measure of what is given back";
    // FluidR3_GM (148 MB) as the song's SoundFont: forty of its instruments take tens of megabytes.
    jukebox::test::TempFolder dir;
    smf::MidiWriter w(480, 0);
    const int t = w.addTrack();
    // Spreads programs 0 to 39 over channel indices 0 to 8, staying clear of the drum channel at
    // index 9. For p = 20 that is channel 2 with its note at tick 20. The last note ends near tick
    // 160, well within the second that is rendered.
    for (int p = 0; p < 40; ++p) {
        w.program(t, 0, p % 9, p);
        w.note(t, std::uint32_t(p / 9 * 10), p % 9, 60, 100, 120);
        w.program(t, std::uint32_t(p / 9 * 10 + 5), p % 9, p + 1 < 40 ? p + 1 : p);
    }
    w.save(dir.path() + "song.mid");
    // A link spares copying the large file, and also needs the lookup to follow links.
    std::filesystem::create_symlink(kFluidR3, dir.path() + "song.sf2");
    writeTwoInstruments(dir.path() + "warm.mid");
    seq::OfflineEngine engine(kSmallFont);
    seq::SequencerDevice device(engine);
    // The buffers are allocated and filled before the baseline is taken, so they do not count as
    // growth.
    std::vector<float> left(static_cast<std::size_t>(seq::kSampleRate)), right(left.size());
    // A first song of the main SoundFont: the synthesizer's own buffers are in place.
    seqtest::openFile(device, dir.path() + "warm.mid");
    device.play();
    engine.render(left.data(), right.data(), std::int64_t(left.size()));
    device.close();
    const long before = residentKilobytes();
    // Both rounds are measured against the one baseline, so memory lost in each round would add up
    // in the second.
    for (int round = 0; round < 2; ++round) {
        seqtest::openFile(device, dir.path() + "song.mid");
        device.play();
        engine.render(left.data(), right.data(), std::int64_t(left.size()));
        const long playing = residentKilobytes();
        device.close();
        const long after = residentKilobytes();
        RecordProperty("song_font_kb_" + std::to_string(round), std::to_string(playing - before));
        RecordProperty("after_kb_" + std::to_string(round), std::to_string(after - before));
        // Without this lower bound the next check would also pass if the SoundFont had never been
        // loaded.
        EXPECT_GT(playing - before, 20 * 1024) << "the song's instruments did not load";
        // A few megabytes are allowed, as an allocator may keep some freed memory for itself.
        EXPECT_LT(after - before, 5 * 1024) << "round " << round;
    }
}

} // namespace

namespace {

// a.sf2 belongs to A.MID and C.sf3 to c.kar, whatever the case of the letters. Only b.sf2 is left
// to stand for the whole folder.
TEST(SongSoundFontTest, OneNamedAsASongIsNotTheFoldersOwn)
{
    jukebox::test::TempFolder dir;
    for (const char* name : { "a.sf2", "A.MID", "b.sf2", "c.kar", "C.sf3" })
        dir.write(name, "x");
    const std::vector<std::string> candidates = seq::soundFontCandidates(dir.path());
    // An assertion rather than an expectation, because front() on an empty vector is undefined.
    ASSERT_FALSE(candidates.empty());
    EXPECT_EQ(candidates.front(), dir.path() + "b.sf2");
    EXPECT_EQ(std::count(candidates.begin(), candidates.end(), dir.path() + "a.sf2"), 0);
    EXPECT_EQ(std::count(candidates.begin(), candidates.end(), dir.path() + "C.sf3"), 0);
}

// midirender's exit status and what it wrote on standard error.
struct ToolRun {
    // Is -1 when the tool did not exit normally, for instance when a signal ended it.
    int status = 0;
    std::string err;
};

// Runs the tool through the shell, so the arguments are split at spaces. The scratch folder must
// end in a slash. Each run overwrites out.txt and err.txt, so standard output has to be read
// before the next call.
ToolRun midirender(const std::string& arguments, const std::string& scratch)
{
    const std::string command = std::string(MIDIRENDER_PATH) + " " + arguments + " >" + scratch + "out.txt 2>"
        + scratch + "err.txt";
    const int status = std::system(command.c_str());
    return { WIFEXITED(status) ? WEXITSTATUS(status) : -1, jukebox::test::readBytes(scratch + "err.txt") };
}

TEST(MidiRenderSystemsTest, ResetModesAndSongSoundFontsOnTheCommandLine)
{
    jukebox::test::TempFolder dir;
    const ToolRun help = midirender("--help", dir.path());
    EXPECT_EQ(help.status, 0);
    const std::string helpText = jukebox::test::readBytes(dir.path() + "out.txt");
    for (const char* option : { "--reset MODE", "auto", "gm2", "none", "--no-song-soundfont" })
        EXPECT_NE(helpText.find(option), std::string::npos) << option;
    // Neither file exists; the bad mode must be refused before the tool gets as far as opening
    // them.
    const ToolRun bad = midirender("--reset gs2 a.mid b.wav", dir.path());
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("--reset takes auto, gm, gm2, gs, xg or none, not \"gs2\""), std::string::npos)
        << bad.err;

    smf::MidiWriter w(480, 0);
    drumsOnChannel11(w, w.addTrack());
    w.save(dir.path() + "gs.mid");
    const std::string song = " --soundfont " + kFluidR3 + " " + dir.path() + "gs.mid ";
    for (const char* mode : { "auto", "gs", "gm" })
        ASSERT_EQ(
            midirender(std::string("--reset ") + mode + song + dir.path() + mode + ".wav", dir.path()).status,
            0);
    // Whole files are compared byte for byte, which works because the same song and settings
    // render to identical output.
    const std::string automatic = jukebox::test::readBytes(dir.path() + "auto.wav");
    EXPECT_EQ(automatic, jukebox::test::readBytes(dir.path() + "gs.wav")) << "the song is a GS song";
    EXPECT_NE(automatic, jukebox::test::readBytes(dir.path() + "gm.wav"))
        << "drums under GS, a piano under GM";

    writeTwoInstruments(dir.path() + "song.mid");
    seqtest::writeTinySoundFont(dir.path() + "song.sf2", "Test Tone", 0, 0);
    const std::string own = " --soundfont " + kFluidR3 + " " + dir.path() + "song.mid ";
    ASSERT_EQ(midirender(own + dir.path() + "with.wav", dir.path()).status, 0);
    ASSERT_EQ(midirender("--no-song-soundfont" + own + dir.path() + "without.wav", dir.path()).status, 0);
    EXPECT_NE(jukebox::test::readBytes(dir.path() + "with.wav"),
        jukebox::test::readBytes(dir.path() + "without.wav"));

    // Replaces the working SoundFont of the runs above with garbage under the same name. The tool
    // must warn, still succeed, and produce exactly what it gives with song SoundFonts switched
    // off.
    std::ofstream(dir.path() + "song.sf2", std::ios::trunc) << "not a SoundFont";
    const ToolRun broken = midirender(own + dir.path() + "broken.wav", dir.path());
    EXPECT_EQ(broken.status, 0) << "the main SoundFont plays it";
    EXPECT_NE(
        broken.err.find("midirender: The song's own SoundFont cannot be used (" + dir.path() + "song.sf2"),
        std::string::npos)
        << broken.err;
    EXPECT_EQ(jukebox::test::readBytes(dir.path() + "broken.wav"),
        jukebox::test::readBytes(dir.path() + "without.wav"));
}

// The SoundFont can also lie inside the song file. The device then reports the song's own path as
// its SoundFont, and the presets missing there come from the main one.
TEST(SongSoundFontTest, AnRmidFilesOwnDlsSoundSetPlaysIt)
{
    jukebox::test::TempFolder dir;
    smf::MidiWriter w(480, 0);
    w.note(w.addTrack(), 0, 0, 60, 100, 480);
    // The RMID form: the song's data chunk, then the DLS set as a RIFF chunk of its own.
    std::vector<std::uint8_t> file = smf::MidiWriter::rmid(w.bytes());
    const std::vector<std::uint8_t> dls = seqtest::tinyDls("DLS Tone");
    file.insert(file.end(), dls.begin(), dls.end());
    // The RIFF header's size leaves out its own eight bytes and must be rewritten after the
    // append, or the sound set would lie outside the declared chunk. It is stored lowest byte
    // first: a file of 1000 bytes gives 992, written E0 03 00 00.
    const std::uint32_t riff = std::uint32_t(file.size() - 8);
    for (int i = 0; i < 4; ++i)
        file[4 + std::size_t(i)] = std::uint8_t(riff >> (8 * i));
    dir.write("song.rmi", std::string(file.begin(), file.end()));
    seq::OfflineEngine engine(kSmallFont);
    seq::SequencerDevice device(engine);
    seqtest::openFile(device, dir.path() + "song.rmi");
    EXPECT_EQ(device.songSoundFont(), dir.path() + "song.rmi");
    device.play();
    EXPECT_EQ(engine.presetName(0, { false, 0, 0 }), "DLS Tone");
    EXPECT_EQ(engine.presetName(0, { false, 0, 40 }), "Violin") << "the others from the main SoundFont";
    std::vector<float> left(static_cast<std::size_t>(seq::kSampleRate / 2)), right(left.size());
    engine.render(left.data(), right.data(), std::int64_t(left.size()));
    double energy = 0;
    for (float x : left)
        energy += double(x) * x;
    EXPECT_GT(energy, 1e-3);
    EXPECT_TRUE(engine.takeNotices().empty());
    // The switch covers the embedded set as well, once the song is opened again.
    device.setSongSoundFonts(false);
    seqtest::openFile(device, dir.path() + "song.rmi");
    EXPECT_EQ(device.songSoundFont(), "");
}

} // namespace
