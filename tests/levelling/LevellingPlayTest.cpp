// The player evens out the songs' loudness: the same melody written at velocity 40 and at 127,
// played through the main window in turn into a private PulseAudio server as a desktop has it (its
// null sink at the defaults), recorded from the sink's monitor and measured as EBU R128 measures.
// A song not measured yet plays at its own level, and keeps it to its end; once measured in the
// background, each takes its gain when it starts, and the true peak stays under -1 dBFS; the next
// start of the program measures nothing again and levels the songs from their first start; a
// target too high for a song under the ceiling raises it only as far as its peak allows.

#include "Melody.h"
#include "PulseServer.h"
#include "support/ProgramFolder.h"
#include "support/RunningJukebox.h"
#include "support/TempFolder.h"

#include "core/LoudnessCache.h"
#include "core/LoudnessMeasurer.h"
#include "sequencer/Engine.h"
#include "sequencer/Loudness.h"
#include "sequencer/Output.h"
#include "sequencer/SequencerDevice.h"
#include "sequencer/SoundFont.h"
#include "windows/Globals.h"
#include "windows/Startup.h"
#include "windows/Umain.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace {

/// The loudness of frames [from, to) of a stereo recording (left, right interleaved).
seq::Loudness loudnessOf(const std::vector<float>& stereo, std::int64_t from, std::int64_t to)
{
    seq::LoudnessMeter meter;
    std::vector<float> left, right;
    for (std::int64_t i = std::max<std::int64_t>(from, 0); i < to && 2 * i + 1 < std::int64_t(stereo.size());
         ++i) {
        left.push_back(stereo[std::size_t(2 * i)]);
        right.push_back(stereo[std::size_t(2 * i + 1)]);
    }
    if (!left.empty())
        meter.add(left.data(), right.data(), int(left.size()));
    return meter.result();
}

class LevellingPlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!pulse.start())
            GTEST_SKIP() << "no private PulseAudio server (is pulseaudio installed?)";
        setenv("PULSE_SERVER", pulse.server().c_str(), 1);
        leveltest::writeMelody(folder.midi() + "soft.mid", 40);
        leveltest::writeMelody(folder.midi() + "loud.mid", 127);
        folder.writeList("mylist.txt", { { "Soft waltz", "soft.mid" }, { "Loud waltz", "loud.mid" } });
        ASSERT_NO_FATAL_FAILURE(start());
    }
    void TearDown() override
    {
        stop();
        unsetenv("PULSE_SERVER");
    }

    /// The program's start as main() makes it: its cache read, a measurer on the desktop's
    /// SoundFont as the program finds it (the one the engine loads), the windows.
    void start()
    {
        seq::Engine::Options engineOptions;
        engineOptions.midiFolder = folder.midi();
        engine = seq::Engine::createSystem(engineOptions);
        cache = std::make_unique<jukebox::LoudnessCache>(dir.path() + "cache/loudness");
        cache->load();
        measurer = std::make_unique<jukebox::LoudnessMeasurer>(
            *cache, seq::soundFontCandidates(engineOptions.midiFolder, engineOptions.soundFont));
        running.emplace(jukebox::test::RunningJukebox::Options {
            .programPath = folder.programFile(),
            .engine = engine.get(),
            .settingsFile = dir.path() + "settings/jukebox.conf",
            .measurer = measurer.get(),
        });
        jukebox::showJukebox();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
        ASSERT_EQ(Form1->playList().count(), 2);
    }
    void stop()
    {
        running.reset();
        measurer.reset();
        cache.reset();
        engine.reset();
    }

    void play(int entry)
    {
        Form1->playList().setItemIndex(entry);
        Form1->PlayTrack();
    }

    jukebox::test::TempFolder dir;
    seqtest::PulseServer pulse { dir };
    startup_test::ProgramFolder folder;
    std::unique_ptr<jukebox::LoudnessCache> cache;
    std::unique_ptr<seq::Engine> engine;
    std::unique_ptr<jukebox::LoudnessMeasurer> measurer;
    std::optional<jukebox::test::RunningJukebox> running;
};

TEST_F(LevellingPlayTest, TwoSongsOfOneMelodyPlayAlikeOnceMeasured)
{
    constexpr std::int64_t kRate = seq::kSampleRate;
    seqtest::MonitorRecorder recorder(pulse, dir.path() + "monitor.raw");
    ASSERT_TRUE(recorder.started());

    // A fresh cache: the soft song starts at its own level, and keeps it while the songs are
    // measured meanwhile.
    play(0);
    ASSERT_TRUE(QTest::qWaitFor([] { return Form1->device().position() >= 7000; }, 60'000));
    const bool measuredWhilePlaying = measurer->measuredCount() == 2;
    Form1->device().stop();
    QTest::qWait(1500); // the sink plays what it holds
    const std::int64_t plainEnd = recorder.frames();
    ASSERT_TRUE(QTest::qWaitFor([&] { return measurer->idle() && measurer->measuredCount() == 2; }, 120'000))
        << "the songs are not measured";

    // Both measured: the soft one starts with its gain, then the list goes on to the loud one.
    std::int64_t split = -1;
    QObject::connect(Form1, &TForm1::trackStarted, Form1, [&](int index) {
        if (index == 1)
            split = recorder.frames();
    });
    play(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return split >= 0 && Form1->look() == TForm1::Look::Stopped; }, 60'000))
        << "the list does not play to its end";
    QTest::qWait(2000); // the last notes die away, and the sink plays what it holds
    const std::int64_t end = recorder.frames();
    recorder.stop();
    ASSERT_FALSE(recorder.keepRecording()) << "the recorder was cut off";

    const std::vector<float> stereo = recorder.samples();
    const std::int64_t margin = kRate / 2; // the output's buffer lies between the start and the sink
    const seq::Loudness plain = loudnessOf(stereo, 0, plainEnd);
    const seq::Loudness plainFirst = loudnessOf(stereo, 0, plainEnd - 4 * kRate);
    const seq::Loudness plainLast = loudnessOf(stereo, plainEnd - 4 * kRate, plainEnd);
    const seq::Loudness soft = loudnessOf(stereo, plainEnd, split - margin);
    const seq::Loudness loud = loudnessOf(stereo, split + margin, end);
    const seq::Loudness all = loudnessOf(stereo, 0, end);
    std::printf("plain soft %.2f LUFS; levelled soft %.2f LUFS, loud %.2f LUFS (target %.0f); true peak "
                "%.2f dBFS; measured while the first play played: %s\n",
        plain.integratedLufs, soft.integratedLufs, loud.integratedLufs, seq::kDefaultTargetLufs,
        all.truePeakDb, measuredWhilePlaying ? "yes" : "no");

    EXPECT_NEAR(soft.integratedLufs, loud.integratedLufs, 1.5);
    EXPECT_NEAR(loud.integratedLufs, seq::kDefaultTargetLufs, 1.5);
    EXPECT_GT(soft.integratedLufs - plain.integratedLufs, 6)
        << "the soft song took its gain at its next start";
    // Its gain taken mid-song would lift the second part by the whole gain (over 20 LU here).
    EXPECT_NEAR(plainFirst.integratedLufs, plainLast.integratedLufs, 3)
        << "a song measured while it plays keeps its level to its end";
    EXPECT_LE(all.truePeakDb, seq::kTruePeakCeilingDb);

    // The next start knows both songs: it measures nothing, and the soft one is levelled from its
    // first start.
    stop();
    ASSERT_NO_FATAL_FAILURE(start());
    QTest::qWait(500); // the play list handed to the measurer
    ASSERT_TRUE(QTest::qWaitFor([&] { return measurer->idle(); }, 60'000));
    EXPECT_EQ(measurer->measuredCount(), 0) << "a second start measures nothing again";
    seqtest::MonitorRecorder again(pulse, dir.path() + "again.raw");
    play(0);
    ASSERT_TRUE(QTest::qWaitFor([] { return Form1->device().position() >= 6000; }, 60'000));
    Form1->device().stop();
    QTest::qWait(1500);
    again.stop();
    const std::vector<float> second = again.samples();
    const seq::Loudness first = loudnessOf(second, 0, std::int64_t(second.size() / 2));
    std::printf("the next start, the soft song at once: %.2f LUFS\n", first.integratedLufs);
    EXPECT_NEAR(first.integratedLufs, soft.integratedLufs, 1.5);

    // A target the loud song cannot reach under the ceiling (set in the settings file): it is
    // raised only as far as its true peak allows, as it plays in real time.
    stop();
    std::filesystem::create_directories(dir.path() + "settings");
    std::ofstream(dir.path() + "settings/jukebox.conf") << "[sound]\nloudnessTarget=-6\n";
    ASSERT_NO_FATAL_FAILURE(start());
    seqtest::MonitorRecorder held(pulse, dir.path() + "held.raw");
    play(1);
    ASSERT_TRUE(QTest::qWaitFor([] { return Form1->look() == TForm1::Look::Stopped; }, 60'000));
    QTest::qWait(2000);
    held.stop();
    const std::vector<float> heldStereo = held.samples();
    const seq::Loudness raised = loudnessOf(heldStereo, 0, std::int64_t(heldStereo.size() / 2));
    std::printf("target -6 LUFS: the loud song %.2f LUFS, true peak %.2f dBFS\n", raised.integratedLufs,
        raised.truePeakDb);
    EXPECT_GT(raised.integratedLufs, loud.integratedLufs + 3) << "raised towards the higher target";
    EXPECT_LT(raised.integratedLufs, -6.5) << "but not to it";
    EXPECT_LE(raised.truePeakDb, seq::kTruePeakCeilingDb);
}

} // namespace
