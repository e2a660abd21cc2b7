// The real-time path: FluidSynth's PulseAudio driver into a private sound server whose null sink
// takes the sound at the pace of a real sound card (PulseAudio as a desktop has it, beside it its
// null sink without rewinds, and PipeWire). The server is killed and started again as a desktop
// restarts its sound server; the monitor recording says whether sound reached the sink.

#include "Fixtures.h"
#include "PulseServer.h"
#include "TinySoundFont.h"

#include "sequencer/FluidSynthOutput.h"
#include "sequencer/SequencerDevice.h"
#include "sequencer/SoundFont.h"
#include "sequencer/SystemEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t millisSince(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

/// Waits for a condition, polling as the window's timer does, giving up after `seconds` (a stuck
/// server or a dead clock, not a slow machine).
template <class F> bool eventually(F condition, int seconds = 10)
{
    const auto start = Clock::now();
    while (!condition()) {
        if (Clock::now() - start > std::chrono::seconds(seconds))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class AudioTest : public ::testing::Test {
protected:
    explicit AudioTest(seqtest::ServerKind kind = seqtest::ServerKind::PulseAudio)
        : pulse(dir, kind)
    {
    }
    void SetUp() override
    {
        seqtest::writeBand(dir.path() + "band.mid");
        if (!pulse.start())
            GTEST_SKIP() << "no private " << seqtest::nameOf(pulse.kind()) << " server (is it installed?)";
        setenv("PULSE_SERVER", pulse.server().c_str(), 1);
    }
    void TearDown() override { unsetenv("PULSE_SERVER"); }

    std::unique_ptr<seq::Engine> makeEngine()
    {
        seq::Engine::Options options;
        options.soundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
        options.idleCloseMillis = 1500;
        auto engine = seq::Engine::createSystem(options);
        EXPECT_EQ(engine->notice(), "");
        return engine;
    }

    jukebox::test::TempFolder dir;
    seqtest::PulseServer pulse;
};

TEST_F(AudioTest, PlaysInRealTimeThroughPulseAudioAndStops)
{
    auto engine = makeEngine();
    auto& system = dynamic_cast<seq::SystemEngine&>(*engine);
    seq::SequencerDevice device(*engine);
    seqtest::openFile(device, dir.path() + "band.mid");
    device.play();
    ASSERT_TRUE(eventually([&] { return device.position() > 0; }));
    EXPECT_TRUE(system.audioRunning());

    // The position follows the audio actually played: it never goes back, and never runs ahead of
    // the wall clock by more than the output's buffer (an unpaced sink renders the whole song in a
    // moment). A loaded machine may starve the player and let it lag behind, which is the sound
    // card's pace too, so how much it played is reported, not failed.
    const auto wall0 = Clock::now();
    const std::int64_t position0 = device.position();
    std::int64_t previous = position0;
    std::int64_t ahead = 0;
    std::int64_t behind = 0;
    std::int64_t backwards = 0;
    while (millisSince(wall0) < 3000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const std::int64_t position = device.position();
        const std::int64_t drift = (position - position0) - millisSince(wall0);
        ahead = std::max(ahead, drift);
        behind = std::max(behind, -drift);
        backwards = std::max(backwards, previous - position);
        previous = position;
    }
    const std::int64_t played = device.position() - position0;
    RecordProperty("most_ahead_ms", static_cast<int>(ahead));
    RecordProperty("most_behind_ms", static_cast<int>(behind));
    RecordProperty("played_ms_in_3000", static_cast<int>(played));
    std::printf("played %lld ms of audio in 3000 ms of wall time (at most %lld ms ahead, %lld ms behind)\n",
        static_cast<long long>(played), static_cast<long long>(ahead), static_cast<long long>(behind));
    EXPECT_EQ(backwards, 0) << "the position went back while playing";
    EXPECT_LT(ahead, 1000) << "the position ran ahead of the wall clock: the output is not paced";
    ASSERT_TRUE(eventually([&] { return device.position() > position0; }))
        << "the position stood still while playing";
    EXPECT_EQ(device.mode(), seq::Mode::Playing);
    EXPECT_TRUE(engine->takeNotices().empty());

    device.stop();
    EXPECT_EQ(device.mode(), seq::Mode::Stopped);
    // Idle a while, then the output goes away, and nothing sounds in the synthesizer.
    ASSERT_TRUE(eventually([&] { return !system.audioRunning(); }));
    EXPECT_EQ(system.synth().activeVoices(), 0);

    // It comes back for the next play.
    device.play();
    const std::int64_t from = device.position();
    ASSERT_TRUE(eventually([&] { return device.position() > from + 100; }));
    EXPECT_TRUE(system.audioRunning());
    EXPECT_FALSE(system.silent());
    device.close();
}

// A song's own SoundFont loads on the engine's worker while the audio thread plays, and is let go
// when the song closes, while a second device plays on; the threads meet in the synthesizer.
TEST_F(AudioTest, ASongsOwnSoundFontComesAndGoesWhileTheOtherDevicePlays)
{
    seqtest::writeTinySoundFont(dir.path() + "band.sf2", "Test Tone", 0, 0);
    seqtest::writePlainMelody(dir.path() + "plain.mid");
    auto engine = makeEngine();
    auto& system = dynamic_cast<seq::SystemEngine&>(*engine);
    seq::SequencerDevice other(*engine);
    seqtest::openFile(other, dir.path() + "plain.mid");
    other.setAutoRewind(true);
    other.play();
    seq::SequencerDevice device(*engine);
    for (int round = 0; round < 3; ++round) {
        seqtest::openFile(device, dir.path() + "band.mid");
        device.play();
        ASSERT_TRUE(eventually([&] { return system.synth().songFont(1) == dir.path() + "band.sf2"; }));
        EXPECT_EQ(engine->presetName(1, { false, 0, 0 }), "Test Tone");
        EXPECT_EQ(engine->presetName(0, { false, 0, 0 }), "Piano 1") << "the other device's own";
        const std::int64_t from = device.position();
        ASSERT_TRUE(eventually([&] { return device.position() > from + 200; }));
        device.close();
        ASSERT_TRUE(eventually([&] { return system.synth().songFont(1).empty(); }));
        if (other.mode() != seq::Mode::Playing)
            other.play();
    }
    EXPECT_TRUE(engine->takeNotices().empty());
}

TEST_F(AudioTest, BrokenSoundFontInTheMidiFolderGivesWayToTheNextAndSaysSoOnce)
{
    const std::string midi = dir.path() + "MIDI/";
    std::filesystem::create_directories(midi);
    std::ofstream(midi + "broken.sf2") << "RIFF, and nothing a SoundFont holds";
    const std::vector<std::string> candidates = seq::soundFontCandidates(midi);
    ASSERT_GE(candidates.size(), 2u) << "the test needs a system SoundFont";

    seq::Engine::Options options;
    options.midiFolder = midi;
    auto engine = seq::Engine::createSystem(options);
    std::promise<std::string> told;
    engine->whenSettled([&](const std::string& notice) { told.set_value(notice); });
    auto settled = told.get_future();
    ASSERT_EQ(settled.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    const std::string expected
        = "FluidSynth cannot load the SoundFont " + midi + "broken.sf2; " + candidates[1] + " plays instead.";
    EXPECT_EQ(settled.get(), expected);
    EXPECT_EQ(engine->notice(), expected);
    EXPECT_EQ(engine->takeNotices(), std::vector { expected }) << "said once";
    EXPECT_FALSE(dynamic_cast<seq::SystemEngine&>(*engine).silent());
}

TEST_F(AudioTest, AStartWaitsForItsSamplesToLoadButNotPastTheBound)
{
    // The disk is slow: the engine's worker is held inside the preload until the gate opens.
    struct Case {
        const char* name;
        int boundMillis;
        bool opens; ///< the load ends while the start waits; else it never ends while it does
    };
    const Case cases[] = { { "loads in time", 60'000, true }, { "never loads", 200, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false, open = false;
        auto synth = std::make_shared<seq::FluidSynthOutput>();
        synth->setPreloadHook([&] {
            std::unique_lock lock(mutex);
            entered = true;
            changed.notify_all();
            changed.wait(lock, [&] { return open; });
        });
        const auto release = [&] {
            std::lock_guard lock(mutex);
            open = true;
            changed.notify_all();
        };
        seq::Engine::Options options;
        options.preloadWaitMillis = c.boundMillis;
        seq::SystemEngine engine(options, { "/usr/share/sounds/sf2/TimGM6mb.sf2" }, synth);
        std::promise<void> settled;
        engine.whenSettled([&](const std::string&) { settled.set_value(); });
        ASSERT_EQ(settled.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
        seq::SequencerDevice device(engine);
        seqtest::openFile(device, dir.path() + "band.mid");

        std::atomic<bool> started = false;
        std::thread player([&] {
            device.play();
            started = true;
        });
        {
            std::unique_lock lock(mutex);
            ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return entered; }));
        }
        if (c.opens) {
            // A start that did not wait would have begun by now.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            EXPECT_FALSE(started);
            EXPECT_EQ(device.mode(), seq::Mode::Stopped);
            release();
            player.join();
            EXPECT_FALSE(synth->pinnedPresets().empty()) << "the start began before its samples loaded";
        } else {
            const bool gaveUp = eventually([&] { return started.load(); });
            if (!gaveUp)
                release();
            player.join();
            ASSERT_TRUE(gaveUp) << "the start waited past its bound";
            EXPECT_TRUE(synth->pinnedPresets().empty());
        }
        EXPECT_EQ(device.mode(), seq::Mode::Playing);
        EXPECT_TRUE(eventually([&] { return device.position() > 100; })) << "the song does not play";
        release();
        device.close();
    }
}

// How the sound server goes away: it dies (while a track plays or while the player stands stopped),
// or it hangs while a track plays, its connection open and no sound taken.
struct Loss {
    const char* name;
    bool whilePlaying;
    bool hangs;
};

// The player goes on on the silent clock from where it was, says so once, and sound comes back at
// the next Play.
class ServerLossTest : public AudioTest, public ::testing::WithParamInterface<Loss> { };

TEST_P(ServerLossTest, PlaysOnSilentlyAndSoundComesBackAtTheNextPlay)
{
    const bool whilePlaying = GetParam().whilePlaying;
    const bool hangs = GetParam().hangs;
    auto engine = makeEngine();
    auto& system = dynamic_cast<seq::SystemEngine&>(*engine);
    seq::SequencerDevice device(*engine);
    seqtest::openFile(device, dir.path() + "band.mid");
    device.play();
    ASSERT_TRUE(eventually([&] { return device.position() > 500; }));
    if (!whilePlaying)
        device.stop();
    const std::int64_t before = device.position();

    if (hangs)
        pulse.pause();
    else
        pulse.kill();
    const auto killedAt = Clock::now();
    auto askedAt = killedAt;
    if (!whilePlaying) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        askedAt = Clock::now();
        device.play();
    }
    // Within a second (of the kill while playing, of the Play while stopped) the position moves on
    // from where it stood, on the silent clock.
    ASSERT_TRUE(eventually([&] { return device.position() > before; }, 5))
        << "the position froze when the sound server went away";
    const std::int64_t movedAfter = millisSince(askedAt);
    RecordProperty("position_moves_again_ms", static_cast<int>(movedAfter));
    EXPECT_LE(movedAfter, 1000);
    ASSERT_TRUE(eventually([&] { return device.position() > before + 200; }, 5));
    EXPECT_TRUE(system.silent());
    EXPECT_EQ(device.mode(), seq::Mode::Playing);
    // It keeps time: from the kill on, it moved at most as far as the wall clock went, plus the
    // period rendered ahead of what was heard.
    EXPECT_LE(device.position() - before, millisSince(killedAt) + 200);
    auto notices = engine->takeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices[0].starts_with("The sound output was lost (")) << notices[0];
    EXPECT_TRUE(notices[0].ends_with("): playing silently")) << notices[0];
    if (hangs) {
        EXPECT_NE(notices[0].find(" took no sound for "), std::string::npos) << notices[0];
    }

    // Nothing more is said while it stays lost, Play after Play.
    device.stop();
    device.play();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(engine->takeNotices().empty());
    EXPECT_TRUE(system.silent());

    // The server comes back; the next Play plays through it.
    if (hangs) {
        pulse.resume();
    } else {
        ASSERT_TRUE(pulse.start());
    }
    seqtest::MonitorRecorder recorder(pulse, dir.path() + "monitor.raw");
    ASSERT_TRUE(recorder.started());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto playAt = Clock::now();
    device.setPosition(0);
    device.play();
    ASSERT_TRUE(eventually([&] { return !system.silent(); }, 5)) << "no sound after the server came back";
    RecordProperty("sound_back_ms_after_play", static_cast<int>(millisSince(playAt)));
    ASSERT_TRUE(eventually([&] { return recorder.heard(); }, 5)) << "nothing reached the sink";
    // The return is said once the server takes the new stream's sound, by the engine's own thread.
    notices.clear();
    ASSERT_TRUE(eventually([&] {
        for (auto& notice : engine->takeNotices())
            notices.push_back(std::move(notice));
        return !notices.empty();
    })) << "the return was not said";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (auto& notice : engine->takeNotices())
        notices.push_back(std::move(notice));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices[0].starts_with("The sound output is back")) << notices[0];
    const std::int64_t at = device.position();
    ASSERT_TRUE(eventually([&] { return device.position() > at + 300; }, 5));
    EXPECT_EQ(device.mode(), seq::Mode::Playing);
    device.close();
}

INSTANTIATE_TEST_SUITE_P(WhilePlayingOrStopped, ServerLossTest,
    ::testing::Values(Loss { "WhilePlaying", true, false }, Loss { "WhileStopped", false, false },
        Loss { "HungWhilePlaying", true, true }),
    [](const auto& info) { return std::string(info.param.name); });

// A server that hangs before the output is first opened (stopped as it answers its first client):
// the start gives it up after its allowance and says so, the song plays on silently, and once the
// server goes on the open it was waiting for goes through and sound comes back by itself.
TEST_F(AudioTest, AServerHungBeforeTheFirstOpenIsGivenUpAndComesBackByItself)
{
    pulse.pause();
    seq::Engine::Options options;
    options.soundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    auto engine = seq::Engine::createSystem(options);
    auto& system = dynamic_cast<seq::SystemEngine&>(*engine);
    EXPECT_TRUE(engine->notice().starts_with("No audio output could be opened")) << engine->notice();
    seq::SequencerDevice device(*engine);
    seqtest::openFile(device, dir.path() + "band.mid");
    device.play();
    ASSERT_TRUE(eventually([&] { return device.position() > 300; })) << "the silent clock does not run";
    EXPECT_TRUE(system.silent());

    pulse.resume();
    seqtest::MonitorRecorder recorder(pulse, dir.path() + "monitor.raw");
    ASSERT_TRUE(recorder.started());
    ASSERT_TRUE(eventually([&] {
        device.position();
        return recorder.heard();
    })) << "no sound after the server went on";
    EXPECT_FALSE(system.silent());
    EXPECT_EQ(device.mode(), seq::Mode::Playing);
    std::vector<std::string> notices;
    ASSERT_TRUE(eventually([&] {
        for (auto& notice : engine->takeNotices())
            notices.push_back(std::move(notice));
        return notices.size() >= 2;
    })) << "the start's notice and the return were not both said";
    EXPECT_TRUE(notices[0].starts_with("No audio output could be opened")) << notices[0];
    EXPECT_TRUE(notices[1].starts_with("The sound output is back")) << notices[1];
    device.close();
}

// Sound as soon as there can be: a program that starts while its sound server comes up (the login,
// Open With from cold), and Play at once, is heard without a word of loss however long the server
// takes to pull its first stream.
class FirstPlayTest : public AudioTest, public ::testing::WithParamInterface<seqtest::ServerKind> {
protected:
    FirstPlayTest()
        : AudioTest(GetParam())
    {
    }
    void SetUp() override { seqtest::writeBand(dir.path() + "band.mid"); }
};

TEST_P(FirstPlayTest, PlayTheMomentTheProgramStartsIsHeard)
{
    setenv("PULSE_SERVER", pulse.server().c_str(), 1);
    for (int attempt = 0; attempt < 2; ++attempt) {
        pulse.kill();
        ASSERT_TRUE(pulse.launch());
        auto engine = makeEngine();
        auto& system = dynamic_cast<seq::SystemEngine&>(*engine);
        seq::SequencerDevice device(*engine);
        seqtest::openFile(device, dir.path() + "band.mid");
        device.play();
        ASSERT_TRUE(pulse.ready()) << "no private " << seqtest::nameOf(GetParam()) << " server";
        seqtest::MonitorRecorder recorder(pulse, dir.path() + "monitor.raw");
        ASSERT_TRUE(recorder.started());
        const auto playAt = Clock::now();
        ASSERT_TRUE(eventually([&] { return recorder.heard(); }, 10))
            << "attempt " << attempt << ": nothing reached the sink";
        RecordProperty(
            "first_sound_ms_attempt_" + std::to_string(attempt), static_cast<int>(millisSince(playAt)));
        // It goes on with sound: the clock runs on the output, and nothing was lost.
        const std::int64_t at = device.position();
        ASSERT_TRUE(eventually([&] { return device.position() > at + 500; }));
        EXPECT_FALSE(system.silent()) << "attempt " << attempt;
        EXPECT_EQ(engine->takeNotices(), std::vector<std::string> {}) << "attempt " << attempt;
        device.close();
    }
}

INSTANTIATE_TEST_SUITE_P(EveryServer, FirstPlayTest, ::testing::ValuesIn(seqtest::kEveryServer),
    [](const auto& info) { return std::string(seqtest::nameOf(info.param)); });

// The server goes away while a song plays and comes back (killed and started again, as a desktop
// restarts it; or hung and let go on): the song plays on silently meanwhile and sound comes back by
// itself, with nobody pressing a key.
struct Return {
    const char* name;
    bool hangs;
};

class ServerReturnTest : public AudioTest,
                         public ::testing::WithParamInterface<std::tuple<seqtest::ServerKind, Return>> {
protected:
    ServerReturnTest()
        : AudioTest(std::get<0>(GetParam()))
    {
    }
};

TEST_P(ServerReturnTest, SoundComesBackByItself)
{
    const bool hangs = std::get<1>(GetParam()).hangs;
    auto engine = makeEngine();
    auto& system = dynamic_cast<seq::SystemEngine&>(*engine);
    seq::SequencerDevice device(*engine);
    seqtest::openFile(device, dir.path() + "band.mid");
    device.play();
    ASSERT_TRUE(eventually([&] { return device.position() > 500 && !system.silent(); }));

    const auto goneAt = Clock::now();
    if (hangs)
        pulse.pause();
    else
        pulse.kill();
    // The window's poll is what notices a dead output: it asks for the position.
    ASSERT_TRUE(eventually([&] {
        device.position();
        return system.silent();
    })) << "the loss was not found";
    RecordProperty("loss_found_ms", static_cast<int>(millisSince(goneAt)));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_TRUE(system.silent());
    auto notices = engine->takeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices[0].starts_with("The sound output was lost (")) << notices[0];

    if (hangs) {
        pulse.resume();
    } else {
        ASSERT_TRUE(pulse.start());
    }
    const auto backAt = Clock::now();
    seqtest::MonitorRecorder recorder(pulse, dir.path() + "monitor.raw");
    ASSERT_TRUE(recorder.started());
    ASSERT_TRUE(eventually([&] {
        device.position();
        return recorder.heard();
    })) << "no sound after the server came back";
    RecordProperty("sound_back_ms", static_cast<int>(millisSince(backAt)));
    std::printf("%s, %s: loss found, sound back %lld ms after the server\n", seqtest::nameOf(pulse.kind()),
        std::get<1>(GetParam()).name, static_cast<long long>(millisSince(backAt)));
    EXPECT_FALSE(system.silent());
    EXPECT_EQ(device.mode(), seq::Mode::Playing);
    ASSERT_TRUE(eventually([&] {
        notices = engine->takeNotices();
        return !notices.empty();
    })) << "the return was not said";
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices[0].starts_with("The sound output is back")) << notices[0];
    const std::int64_t at = device.position();
    ASSERT_TRUE(eventually([&] { return device.position() > at + 300; }));
    EXPECT_FALSE(system.silent());
    device.close();
}

INSTANTIATE_TEST_SUITE_P(EveryServer, ServerReturnTest,
    ::testing::Combine(::testing::ValuesIn(seqtest::kEveryServer),
        ::testing::Values(Return { "Restarted", false }, Return { "HungAndLetGo", true })),
    [](const auto& info) {
        return std::string(seqtest::nameOf(std::get<0>(info.param))) + std::get<1>(info.param).name;
    });

} // namespace
