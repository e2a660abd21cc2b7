// The real-time path: FluidSynth's PulseAudio driver into a private PulseAudio server whose null
// sink takes the sound at the pace of a real sound card. The test starts and stops the server itself,
// with its own HOME and XDG_RUNTIME_DIR, so it never meets a desktop's server.

#include "Fixtures.h"

#include "sequencer/FluidSynthOutput.h"
#include "sequencer/SequencerDevice.h"
#include "sequencer/SoundFont.h"
#include "sequencer/SystemEngine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

std::int64_t millisSince(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

/// Waits for a condition, giving up after a generous limit (a stuck server, not a slow one).
template <class F> bool eventually(F condition, int seconds = 20)
{
    const auto start = Clock::now();
    while (!condition()) {
        if (Clock::now() - start > std::chrono::seconds(seconds))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class PrivatePulseServer {
public:
    explicit PrivatePulseServer(const jukebox::test::TempFolder& dir)
        : home_(dir.path() + "home")
        , runtime_(dir.path() + "run")
        , socket_(runtime_ + "/native")
    {
        fs::create_directories(home_);
        fs::create_directories(runtime_);
        fs::permissions(runtime_, fs::perms::owner_all);
        const std::string env[] = { "HOME=" + home_, "XDG_RUNTIME_DIR=" + runtime_, "PATH=/usr/bin:/bin" };
        // -n: none of the system's configuration; the null sink without rewinds starts at once
        // (with them its two-second latency stalls the first stream). Running as root only warns.
        const std::string args[] = { "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
            "--disallow-exit", "--use-pid-file=false", "--log-target=file:" + dir.path() + "pulse.log", "-L",
            "module-null-sink norewinds=1", "-L",
            "module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1" };
        std::vector<char*> argv, envp;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const auto& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        if (posix_spawnp(&pid_, "pulseaudio", nullptr, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
    }
    ~PrivatePulseServer()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool started() const { return pid_ > 0; }
    bool ready() const { return fs::exists(socket_); }
    std::string server() const { return "unix:" + socket_; }

private:
    std::string home_, runtime_, socket_;
    pid_t pid_ = -1;
};

TEST(AudioTest, PlaysInRealTimeThroughPulseAudioAndStops)
{
    jukebox::test::TempFolder dir;
    seqtest::writeBand(dir.path() + "band.mid");
    PrivatePulseServer pulse(dir);
    if (!pulse.started())
        GTEST_SKIP() << "pulseaudio is not installed";
    ASSERT_TRUE(eventually([&] { return pulse.ready(); })) << "the private PulseAudio server did not start";
    setenv("PULSE_SERVER", pulse.server().c_str(), 1);

    seq::Engine::Options options;
    options.soundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    auto engine = seq::Engine::createSystem(options);
    auto& system = dynamic_cast<seq::SystemEngine&>(*engine);
    ASSERT_EQ(engine->notice(), "");
    EXPECT_FALSE(system.audioRunning()) << "no audio output before anything plays";

    seq::SequencerDevice device(*engine);
    device.setFileName(dir.path() + "band.mid");
    device.open();
    device.play();
    EXPECT_TRUE(system.audioRunning());
    ASSERT_TRUE(eventually([&] { return device.position() > 0; }));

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

    device.stop();
    EXPECT_EQ(device.mode(), seq::Mode::Stopped);
    // After the release tail the output goes away, and nothing sounds in the synthesizer.
    ASSERT_TRUE(eventually([&] { return !system.audioRunning(); }));
    EXPECT_EQ(system.synth().activeVoices(), 0);

    // It comes back for the next play.
    device.play();
    EXPECT_TRUE(system.audioRunning());
    const std::int64_t from = device.position();
    ASSERT_TRUE(eventually([&] { return device.position() > from + 100; }));
    device.close();
    unsetenv("PULSE_SERVER");
}

TEST(AudioTest, BrokenSoundFontInTheMidiFolderGivesWayToTheNextAndSaysSoOnce)
{
    jukebox::test::TempFolder dir;
    PrivatePulseServer pulse(dir);
    if (!pulse.started())
        GTEST_SKIP() << "pulseaudio is not installed";
    ASSERT_TRUE(eventually([&] { return pulse.ready(); })) << "the private PulseAudio server did not start";
    setenv("PULSE_SERVER", pulse.server().c_str(), 1);
    const std::string midi = dir.path() + "MIDI/";
    fs::create_directories(midi);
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
    EXPECT_FALSE(dynamic_cast<seq::SystemEngine&>(*engine).silent());
    engine.reset();
    unsetenv("PULSE_SERVER");
}

} // namespace
