// Every track of the built-in list has its melody in the program folder's MIDI folder, and each
// melody is a real, playable piece: readable, one to four minutes, several instruments.

#include "support/BuiltMelodies.h"
#include "core/DefaultList.h"
#include "smf/MidiFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>

namespace {

// Callers append a file name directly, so the path has to end with a slash.
std::string midiFolder()
{
    return jukebox::test::builtMidiFolder();
}

std::string textOf(const smf::MidiFile& file, const smf::Event& event)
{
    auto bytes = file.payloadOf(event);
    return { bytes.begin(), bytes.end() };
}

std::vector<std::uint32_t> temposOf(const smf::MidiFile& file)
{
    std::vector<std::uint32_t> tempos;
    for (const smf::Event& event : file.events)
        if (event.status == 0xFF && event.metaType == 0x51) {
            // A tempo event holds microseconds per quarter note in three bytes, highest first: 07
            // A1 20 is 500000, or 120 beats a minute.
            auto bytes = file.payloadOf(event);
            tempos.push_back((std::uint32_t(bytes[0]) << 16) | (std::uint32_t(bytes[1]) << 8) | bytes[2]);
        }
    return tempos;
}

// A note-on with velocity 0 is a release in MIDI, so it does not count as playing. Channels are
// stored from 0 and returned from 1, which makes the drum channel 10.
std::set<int> noteChannels(const smf::MidiFile& file)
{
    std::set<int> channels;
    for (const smf::Event& event : file.events)
        if (event.type() == 0x90 && event.data2 > 0)
            channels.insert(event.channel() + 1);
    return channels;
}

class BuiltMelody : public testing::TestWithParam<jukebox::DefaultTrack> {
protected:
    smf::MidiFile read() const { return smf::readMidiFile(midiFolder() + std::string(GetParam().fileName)); }
};

TEST_P(BuiltMelody, IsAPieceOfOneToFourMinutesForSeveralInstruments)
{
    const smf::MidiFile file = read();
    EXPECT_EQ(file.format, 1);
    EXPECT_GE(file.lengthMillis(), 60'000);
    EXPECT_LE(file.lengthMillis(), 240'000);
    // Distinct sounding channels stand in for instruments here, as program changes are not looked
    // at.
    EXPECT_GE(noteChannels(file).size(), 3u);
    EXPECT_GE(file.trackCount, 4);
}

TEST_P(BuiltMelody, NamesItselfWithTheTitleOfItsListEntry)
{
    const smf::MidiFile file = read();
    std::string name;
    // The first name event in track 0 decides. Names in other tracks are passed over, since those
    // label the parts.
    for (const smf::Event& event : file.events)
        if (event.track == 0 && event.status == 0xFF && event.metaType == 0x03) {
            name = textOf(file, event);
            break;
        }
    EXPECT_EQ(name, GetParam().title);
}

// A note left sounding would ring on past the end of the track into the next one.
TEST_P(BuiltMelody, ReleasesEveryNoteItStrikesBeforeItEnds)
{
    const smf::MidiFile file = read();
    // Counts strikes per channel and key instead of keeping a flag, because a key may be struck
    // again before its release: on, on, off leaves 1 and fails. A release with nothing sounding is
    // ignored, so no count drops below 0 and hides a later hanging note.
    std::map<std::pair<int, int>, int> sounding;
    for (const smf::Event& event : file.events) {
        const auto key = std::make_pair(event.channel(), int(event.data1));
        if (event.type() == 0x90 && event.data2 > 0)
            ++sounding[key];
        else if ((event.type() == 0x80 || event.type() == 0x90) && sounding[key] > 0)
            --sounding[key];
    }
    for (const auto& [key, count] : sounding)
        EXPECT_EQ(count, 0) << "channel " << key.first + 1 << " key " << key.second;
}

INSTANTIATE_TEST_SUITE_P(DefaultList, BuiltMelody, testing::ValuesIn(jukebox::defaultTracks()),
    [](const testing::TestParamInfo<jukebox::DefaultTrack>& info) {
        // googletest does not allow a dot in a test name, so "odetojoy.mid" becomes "odetojoy".
        std::string name(info.param.fileName);
        return name.substr(0, name.find('.'));
    });

TEST(BuiltMelodies, SomeHaveADrumPartOnChannelTen)
{
    // Each track adds 1 if channel 10 has a note, else 0.
    int withDrums = 0;
    for (const auto& track : jukebox::defaultTracks())
        withDrums += noteChannels(smf::readMidiFile(midiFolder() + std::string(track.fileName))).contains(10);
    EXPECT_GE(withDrums, 3);
}

TEST(BuiltMelodies, TheMountainKingSpeedsUpToTheEnd)
{
    const std::vector<std::uint32_t> tempos = temposOf(smf::readMidiFile(midiFolder() + "mountain.mid"));
    // With fewer than two tempos the loop below would check nothing and pass.
    ASSERT_GE(tempos.size(), 3u);
    // A smaller value means a faster beat, so each must be strictly below the one before. A
    // repeated tempo fails too.
    for (std::size_t i = 1; i < tempos.size(); ++i)
        EXPECT_LT(tempos[i], tempos[i - 1]) << "tempo change " << i << " does not speed up";
}

} // namespace
