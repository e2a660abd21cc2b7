// The built program opened with a file from cold (a file manager's Open With, or the login's
// autostart) while the sound server is still coming up: the song is heard from its start and goes
// on being heard, on each server desktops run.

#include "PulseServer.h"

#include "smf/MidiWriter.h"
#include "support/ProgramFolder.h"
#include "support/ProgramProcess.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

using startup_test::ProgramFolder;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool soundIn(const std::vector<float>& stereo, std::size_t from = 0)
{
    return std::any_of(stereo.begin() + std::ptrdiff_t(std::min(from, stereo.size())), stereo.end(),
        [](float x) { return x != 0.0f; });
}

template <class F> bool eventually(F condition, int seconds)
{
    const auto giveUp = Clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (Clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Eight seconds of notes, one after another with no rest: any stretch of silence is lost sound.
void writeSteadyTune(const std::string& path)
{
    smf::MidiWriter writer(500, 1);
    const int track = writer.addTrack();
    writer.trackName(track, "Steady Tune");
    writer.tempo(track, 0, 500'000);
    writer.program(track, 0, 0, 19); // an organ: it sounds for as long as the key is held
    for (int i = 0; i < 16; ++i)
        writer.note(track, std::uint32_t(i * 500), 0, 60 + (i % 8), 100, 500);
    writer.endOfTrack(track, 8'000);
    writer.save(path);
}

class ProgramSoundTest : public ::testing::TestWithParam<seqtest::ServerKind> { };

TEST_P(ProgramSoundTest, OpenedWithAFileFromColdItIsHeardThroughout)
{
    ProgramFolder home;
    home.writeBuiltIns();
    fs::copy_file(JUKEBOX_PROGRAM_FILE, home.programFile());
    fs::permissions(home.programFile(), fs::perms::owner_all);
    writeSteadyTune(home.dir() + "steady.mid");
    jukebox::test::TempFolder serverDir;
    seqtest::PulseServer server(serverDir, GetParam());

    for (int attempt = 0; attempt < 2; ++attempt) {
        server.kill();
        fs::remove(home.midi() + "fulllist.txt");
        fs::remove(home.midi() + "steady.mid");
        // The program and the server start together.
        ASSERT_TRUE(server.launch());
        std::vector<std::string> environment { "PATH=/usr/bin:/bin", "HOME=" + home.dir(),
            "XDG_RUNTIME_DIR=" + home.dir(), "XDG_CONFIG_HOME=" + home.dir() + "config",
            "XDG_CACHE_HOME=" + home.dir() + "cache", "QT_QPA_PLATFORM=offscreen",
            "DBUS_SESSION_BUS_ADDRESS=unix:path=" + home.dir() + "no-bus",
            "PULSE_SERVER=" + server.server() };
        const pid_t pid = jukebox::test::startProgram(home.programFile(), { home.dir() + "steady.mid" },
            home.dir(), environment, home.dir() + "out.txt", home.dir() + "err.txt");
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(server.ready()) << "no private " << seqtest::nameOf(GetParam()) << " server";
        seqtest::MonitorRecorder recorder(server, serverDir.path() + "monitor.raw");
        ASSERT_TRUE(recorder.started());

        const bool heard = eventually([&] { return recorder.heard(); }, 30);
        // Two seconds on, the song is still heard: a loss would have silenced it by then.
        const std::int64_t at = recorder.frames();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const bool goesOn = soundIn(recorder.samples(), std::size_t(at) * 2);
        EXPECT_EQ(jukebox::test::waitForExit(pid, std::chrono::seconds(0)), -1) << "the program ended";
        ASSERT_TRUE(heard) << "attempt " << attempt << ": nothing reached the sink; "
                           << jukebox::test::readWholeFile(home.dir() + "err.txt");
        EXPECT_TRUE(goesOn) << "attempt " << attempt << ": the sound stopped";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryServer, ProgramSoundTest, ::testing::ValuesIn(seqtest::kEveryServer),
    [](const auto& info) { return std::string(seqtest::nameOf(info.param)); });

} // namespace
