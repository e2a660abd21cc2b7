// No dropouts on a busy machine: the ten built-in melodies' first seconds play in real time through
// FluidSynth's PulseAudio driver into a private server's null sink while another process keeps
// every core busy, and the sink's monitor is recorded. A dropout is a run of digital silence inside
// the sound: the synthesizer's own output never holds one (its reverb never rings down to exact
// zeros within a song), which the offline render of the same seconds checks first.

#include "PulseServer.h"

#include "sequencer/OfflineEngine.h"
#include "sequencer/Output.h"
#include "sequencer/SequencerDevice.h"
#include "sequencer/SystemEngine.h"
#include "support/BuiltMelodies.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

constexpr std::int64_t kSecondsEach = 2;
/// Shorter runs of zeros can be a waveform's own (both channels crossing zero together).
const std::string kSoundFont = "/usr/share/sounds/sf2/default-GM.sf2";

using jukebox::test::builtInMelodies;

TEST(DropoutTest, TheBuiltInMelodiesPlayWithoutDropoutsWhileEveryCoreIsBusy)
{
    const auto melodies = builtInMelodies();
    for (const auto& file : melodies)
        ASSERT_TRUE(std::filesystem::exists(file)) << file;
    if (!std::filesystem::exists(kSoundFont))
        GTEST_SKIP() << "no " << kSoundFont;

    // The synthesizer's own sound holds no silence inside it.
    for (const auto& file : melodies) {
        seq::OfflineEngine offline({ kSoundFont });
        seq::SequencerDevice device(offline);
        device.setFileName(file);
        device.open();
        device.play();
        const std::int64_t frames = kSecondsEach * seq::kSampleRate;
        std::vector<float> left(frames), right(frames), stereo;
        offline.render(left.data(), right.data(), frames);
        for (std::int64_t i = 0; i < frames; ++i) {
            stereo.push_back(left[i]);
            stereo.push_back(right[i]);
        }
        ASSERT_TRUE(seqtest::silenceInsideSound(stereo).empty())
            << file << ": the offline render holds silence itself";
    }

    jukebox::test::TempFolder dir;
    seqtest::PulseServer pulse(dir);
    if (!pulse.start())
        GTEST_SKIP() << "no private PulseAudio server (is pulseaudio installed?)";
    setenv("PULSE_SERVER", pulse.server().c_str(), 1);
    seq::Engine::Options options;
    options.soundFont = kSoundFont;
    auto engine = seq::Engine::createSystem(options);
    ASSERT_EQ(engine->notice(), "");
    seqtest::MonitorRecorder recorder(pulse, dir.path() + "monitor.raw");
    ASSERT_TRUE(recorder.started());
    seq::SequencerDevice device(*engine);
    {
        seqtest::CpuLoad load;
        RecordProperty("busy_cores", load.cores());
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto start = std::chrono::steady_clock::now();
        for (const auto& file : melodies) {
            device.setFileName(file);
            device.open();
            device.play();
            // As the window's poll does; the clock is the sound played, so a starved output takes longer.
            const auto began = std::chrono::steady_clock::now();
            while (device.position() < kSecondsEach * 1000) {
                ASSERT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(20 * kSecondsEach))
                    << file << ": the position stopped moving";
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        device.stop();
        RecordProperty("played_ms",
            static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - start)
                                 .count()));
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
    recorder.stop();
    EXPECT_TRUE(engine->takeNotices().empty()) << "the output was lost on the busy machine";

    const auto recorded = recorder.samples();
    const auto runs = seqtest::silenceInsideSound(recorded);
    std::int64_t silent = 0;
    for (const seqtest::Silence& r : runs)
        silent += r.frames;
    RecordProperty("recorded_ms", static_cast<int>(recorded.size() / 2 * 1000 / seq::kSampleRate));
    RecordProperty("dropouts", static_cast<int>(runs.size()));
    RecordProperty("dropout_ms", static_cast<int>(silent * 1000 / seq::kSampleRate));
    std::printf("%zu dropouts, %lld ms of silence in %lld ms recorded\n", runs.size(),
        static_cast<long long>(silent * 1000 / seq::kSampleRate),
        static_cast<long long>(recorded.size() / 2 * 1000 / seq::kSampleRate));
    ASSERT_GT(recorded.size(), std::size_t(2 * melodies.size() * kSecondsEach * seq::kSampleRate / 2))
        << "the monitor took less than half of what played";
    for (const seqtest::Silence& r : runs)
        ADD_FAILURE() << "a dropout of " << r.frames * 1000 / seq::kSampleRate << " ms at "
                      << r.at * 1000 / seq::kSampleRate << " ms of the recording";
    unsetenv("PULSE_SERVER");
}

} // namespace
