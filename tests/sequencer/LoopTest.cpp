// A song's loop on the manual clock with the recording output: how long each setting plays, where
// the position stands, and what reaches the synthesizer at a jump.

#include "Fixtures.h"

#include "sequencer/Engine.h"
#include "sequencer/RecordingOutput.h"
#include "sequencer/SequencerDevice.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <tuple>

namespace {

using Entry = seq::RecordingOutput::Entry;
using seq::LoopMode;
using seq::Mode;
using seqtest::LoopMark;

constexpr std::int64_t kStart = seqtest::kLoopStartMillis, kEnd = seqtest::kLoopEndMillis,
                       kBody = kEnd - kStart;

std::int64_t frameOf(std::int64_t millis)
{
    return (millis * seq::kSampleRate + 999) / 1000;
}

/// The block of the manual clock in which an event of that frame is sent.
std::int64_t blockOf(std::int64_t frame)
{
    return frame / seq::kBlockFrames * seq::kBlockFrames;
}

/// The entries as (frame, port, bytes), to compare streams whole.
std::vector<std::tuple<std::int64_t, int, std::vector<std::uint8_t>>> stream(
    const std::vector<Entry>& entries)
{
    std::vector<std::tuple<std::int64_t, int, std::vector<std::uint8_t>>> all;
    for (const Entry& e : entries)
        all.emplace_back(e.frame, e.port, e.bytes);
    return all;
}

std::vector<Entry> upTo(const std::vector<Entry>& entries, std::int64_t frame)
{
    std::vector<Entry> before;
    for (const Entry& e : entries)
        if (e.frame <= frame)
            before.push_back(e);
    return before;
}

/// What each channel of port 0 was told by the entries: program, volume, pitch bend and sustain,
/// at a synthesizer's defaults where nothing said otherwise.
struct Heard {
    std::array<int, 16> program {}, volume {}, bend {}, sustain {};
    explicit Heard(const std::vector<Entry>& entries)
    {
        volume.fill(100);
        bend.fill(8192);
        for (const Entry& e : entries) {
            if (!e.isChannel() || e.port != 0)
                continue;
            const int c = e.channel();
            if (e.type() == 0xC0)
                program[c] = e.bytes[1];
            else if (e.type() == 0xE0)
                bend[c] = e.bytes[1] | e.bytes[2] << 7;
            else if (e.type() == 0xB0 && e.bytes[1] == 7)
                volume[c] = e.bytes[2];
            else if (e.type() == 0xB0 && e.bytes[1] == 64)
                sustain[c] = e.bytes[2] >= 64;
        }
    }
    bool operator==(const Heard&) const = default;
};

class LoopTest : public ::testing::TestWithParam<LoopMark> {
protected:
    void open(bool crossing)
    {
        seqtest::writeLoopSong(song, GetParam(), crossing);
        seqtest::openFile(device, song);
    }

    jukebox::test::TempFolder dir;
    std::string song = dir.path() + "loop.mid";
    std::shared_ptr<seq::RecordingOutput> recorder = std::make_shared<seq::RecordingOutput>();
    std::unique_ptr<seq::Engine> engine = seq::Engine::createManual(recorder);
    seq::SequencerDevice device { *engine };
};

TEST_P(LoopTest, TheDeviceFindsTheLoopAndPlaysTheFileAsItIsByDefault)
{
    open(true);
    const std::int64_t length = GetParam() == LoopMark::Controller111 ? kEnd : seqtest::kOutroEndMillis;
    ASSERT_EQ(device.loop(), (seq::LoopSpan { kStart, kEnd }));
    EXPECT_EQ(device.loopSettings(), seq::LoopSettings {});
    EXPECT_EQ(device.playMillis(), length);
    device.play();
    engine->advanceMillis(length - 1);
    EXPECT_EQ(device.mode(), Mode::Playing);
    EXPECT_EQ(device.position(), length - 1);
    engine->advanceMillis(1);
    EXPECT_EQ(device.mode(), Mode::Stopped);
    EXPECT_EQ(device.position(), length);
    EXPECT_EQ(device.loopJumps(), 0u);
    // Every note once: the outro's organ (channel 2) too.
    int organ = 0;
    for (const Entry& e : recorder->entries())
        organ += seqtest::isNoteOn(e) && e.channel() == 2;
    EXPECT_EQ(organ, GetParam() == LoopMark::Controller111 ? 0 : 3);
}

TEST_P(LoopTest, LoopingTimesEndsAfterTheIntroThePassesAndTheFade)
{
    open(true);
    // Each fade a whole number of bodies and a part: the fade may wrap round the loop too.
    for (const auto& [times, fade] : { std::pair { 1, 0 }, { 2, 1000 }, { 3, 5000 } }) {
        SCOPED_TRACE(testing::Message() << times << " times, fade " << fade);
        device.setLoopSettings({ LoopMode::Times, times, fade });
        const std::int64_t played = kStart + times * kBody + fade;
        ASSERT_EQ(device.playMillis(), played);
        const std::uint32_t jumpsBefore = device.loopJumps();
        device.setPosition(0);
        device.play();
        std::int64_t previous = 0, backs = 0;
        for (std::int64_t t = 1; t < played; ++t) {
            engine->advanceMillis(1);
            ASSERT_EQ(device.mode(), Mode::Playing) << t;
            const std::int64_t at = device.position();
            ASSERT_LT(at, kEnd) << t;
            backs += at < previous;
            previous = at;
        }
        engine->advanceMillis(1);
        EXPECT_EQ(device.mode(), Mode::Stopped);
        EXPECT_EQ(device.position(), device.length());
        // A jump at each loop end before the sound ends: a fade of 0 ends at the last one.
        const std::int64_t jumps = times - 1 + (fade + kBody - 1) / kBody;
        EXPECT_EQ(backs, jumps);
        EXPECT_EQ(device.loopJumps() - jumpsBefore, std::uint32_t(jumps));
        EXPECT_TRUE(seqtest::soundingAfter(recorder->entries()).empty());
    }
    // What follows the loop's end is never played.
    for (const Entry& e : recorder->entries())
        EXPECT_FALSE(seqtest::isNoteOn(e) && e.channel() == 2);
}

TEST_P(LoopTest, AtTheJumpWhatSoundsEndsAndTheChannelsAreAsAtTheLoopStart)
{
    open(true);
    device.setLoopSettings({ LoopMode::Forever, 2, 5000 });
    device.play();
    engine->advanceMillis(kEnd + kBody + 100);
    const auto entries = recorder->entries();
    for (const std::int64_t jump : { kEnd, kEnd + kBody }) {
        SCOPED_TRACE(jump);
        const auto first = upTo(entries, blockOf(frameOf(kStart)));
        const auto again = upTo(entries, blockOf(frameOf(jump)));
        // Just before the jump the held note and the pedalled one sound; after it, what the loop's
        // start strikes and nothing else, with every channel told what it was told there.
        const auto before = seqtest::soundingAfter(upTo(entries, blockOf(frameOf(jump)) - 1));
        EXPECT_TRUE(before.contains({ 0, 76 }));
        EXPECT_TRUE(before.contains({ 1, 59 }));
        EXPECT_EQ(seqtest::soundingAfter(again), seqtest::soundingAfter(first));
        EXPECT_EQ(Heard(again), Heard(first));
        EXPECT_EQ(Heard(again).program[0], 0);
    }
}

TEST_P(LoopTest, LoopingForEverKeepsThePositionInsideTheLoop)
{
    open(false);
    device.setLoopSettings({ LoopMode::Forever, 2, 5000 });
    EXPECT_EQ(device.playMillis(), -1);
    device.play();
    for (std::int64_t t = 10; t <= 60'000; t += 10) {
        engine->advanceMillis(10);
        ASSERT_EQ(device.mode(), Mode::Playing);
        ASSERT_LT(device.position(), kEnd);
        if (t >= kStart + 10) {
            ASSERT_GE(device.position(), kStart) << t;
        }
    }
    EXPECT_EQ(device.loopJumps(), std::uint32_t((60'000 - kStart) / kBody));
    device.pause();
    device.resume();
    EXPECT_EQ(device.mode(), Mode::Playing);
    if (GetParam() == LoopMark::Controller111)
        return;
    // A seek past the loop plays the rest of the file.
    device.setPosition(kEnd + 500);
    device.play();
    engine->advanceMillis(device.length() - kEnd - 500);
    EXPECT_EQ(device.mode(), Mode::Stopped);
    EXPECT_EQ(device.position(), device.length());
}

TEST_P(LoopTest, AChangeOfSettingWhilePlayingCountsThePassesFromThere)
{
    open(false);
    device.setLoopSettings({ LoopMode::Forever, 2, 5000 });
    device.play();
    engine->advanceMillis(kStart + 3 * kBody + 500); // into the fourth pass
    device.setLoopSettings({ LoopMode::Times, 1, 1000 });
    // This pass counts as the one: its rest, then the fade.
    engine->advanceMillis(kBody - 500 + 1000 - 1);
    EXPECT_EQ(device.mode(), Mode::Playing);
    engine->advanceMillis(2);
    EXPECT_EQ(device.mode(), Mode::Stopped);
    EXPECT_EQ(device.position(), device.length());
}

INSTANTIATE_TEST_SUITE_P(Marks, LoopTest,
    ::testing::Values(LoopMark::Controller111, LoopMark::Markers, LoopMark::Controllers116And117),
    [](const ::testing::TestParamInfo<LoopMark>& info) {
        return (testing::Message() << info.param).GetString();
    });

// A song that marks no loop is the same stream of messages under every setting.
TEST(LoopSettingsTest, ASongWithoutALoopPlaysAsItIsUnderEverySetting)
{
    jukebox::test::TempFolder dir;
    const std::string band = dir.path() + "band.mid";
    seqtest::writeBand(band);
    std::optional<std::vector<Entry>> asFile;
    for (const LoopMode mode : { LoopMode::AsFile, LoopMode::Times, LoopMode::Forever }) {
        auto recorder = std::make_shared<seq::RecordingOutput>();
        auto engine = seq::Engine::createManual(recorder);
        seq::SequencerDevice device(*engine);
        device.setLoopSettings({ mode, 3, 2000 });
        seqtest::openFile(device, band);
        EXPECT_EQ(device.loop(), std::nullopt);
        EXPECT_EQ(device.playMillis(), device.length());
        device.play();
        engine->advanceMillis(device.length());
        EXPECT_EQ(device.mode(), Mode::Stopped);
        EXPECT_EQ(device.position(), device.length());
        if (!asFile)
            asFile = recorder->entries();
        else
            EXPECT_EQ(stream(recorder->entries()), stream(*asFile)) << int(mode);
    }
}

} // namespace
