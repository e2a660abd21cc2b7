// The device driven from one thread while another renders: run under ThreadSanitizer.

#include "Fixtures.h"

#include "sequencer/OfflineEngine.h"
#include "sequencer/SequencerDevice.h"
#include "sequencer/SystemEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(ThreadTest, DeviceIsSafeToDriveWhileAnotherThreadRenders)
{
    jukebox::test::TempFolder dir;
    seqtest::writeBand(dir.path() + "band.mid");
    seqtest::writePlainMelody(dir.path() + "plain.mid");
    seq::OfflineEngine engine("/usr/share/sounds/sf2/TimGM6mb.sf2");
    seq::SequencerDevice main(engine), preview(engine);
    main.setFileName(dir.path() + "band.mid");

    std::atomic<bool> done { false };
    std::thread audio([&] {
        std::vector<float> left(256), right(256);
        while (!done)
            engine.render(left.data(), right.data(), 256);
    });
    for (int round = 0; round < 60; ++round) {
        main.open();
        main.play();
        for (int poll = 0; poll < 5; ++poll) {
            const std::int64_t p = main.position();
            ASSERT_GE(p, 0);
            ASSERT_LE(p, main.length());
            std::this_thread::yield();
        }
        main.pause();
        main.resume();
        main.setPosition(round * 150);
        main.play();
        // The duration scan measures on the other device meanwhile.
        preview.setFileName(dir.path() + "plain.mid");
        preview.open();
        ASSERT_EQ(preview.length(), 2000);
        preview.close();
        if (round % 2)
            main.stop();
        main.close();
    }
    done = true;
    audio.join();
}

TEST(ThreadTest, SilentSystemEngineRunsOnTheSteadyClock)
{
    jukebox::test::TempFolder dir;
    seqtest::writePlainMelody(dir.path() + "plain.mid");
    seq::Engine::Options options;
    options.audio = false;
    auto engine = seq::Engine::createSystem(options);
    EXPECT_NE(engine->notice(), "");
    seq::SequencerDevice device(*engine);
    device.setFileName(dir.path() + "plain.mid");
    device.open();
    device.play();
    // Time passes by itself; wait for it without asserting how fast.
    while (device.position() == 0)
        std::this_thread::yield();
    EXPECT_EQ(device.mode(), seq::Mode::Playing);
    device.stop();
    const std::int64_t at = device.position();
    EXPECT_GT(at, 0);
    EXPECT_EQ(device.position(), at);
    auto* system = dynamic_cast<seq::SystemEngine*>(engine.get());
    ASSERT_NE(system, nullptr);
    EXPECT_TRUE(system->silent());
    EXPECT_FALSE(system->audioRunning());
}

} // namespace
