// The device driven from one thread while another renders: run under ThreadSanitizer.

#include "Fixtures.h"

#include "sequencer/FluidSynthOutput.h"
#include "sequencer/OfflineEngine.h"
#include "sequencer/SequencerDevice.h"
#include "sequencer/SystemEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Renders on a thread of its own in blocks of `frames`, as the audio callback does, until destroyed.
class AudioThread {
public:
    // The thread keeps a reference to the engine, so the engine must outlive this object. The
    // block size is copied.
    AudioThread(seq::OfflineEngine& engine, int frames)
        : thread_([this, &engine, frames] {
            const auto size = static_cast<std::size_t>(frames);
            std::vector<float> left(size), right(size);
            while (!done_)
                engine.render(left.data(), right.data(), frames);
        })
    {
    }
    ~AudioThread()
    {
        // The flag is read between blocks, so the join waits for the block in progress at most.
        // Without the join, destroying a running std::thread would end the program.
        done_ = true;
        thread_.join();
    }

private:
    // Declared before the thread because members are built in that order: the loop reads this flag
    // as soon as it starts.
    std::atomic<bool> done_ { false };
    std::thread thread_;
};

TEST(ThreadTest, DeviceIsSafeToDriveWhileAnotherThreadRenders)
{
    jukebox::test::TempFolder dir;
    seqtest::writeBand(dir.path() + "band.mid");
    seqtest::writePlainMelody(dir.path() + "plain.mid");
    seq::OfflineEngine engine("/usr/share/sounds/sf2/TimGM6mb.sf2");
    seq::SequencerDevice main(engine), preview(engine);
    main.setFileName(dir.path() + "band.mid");

    // Declared after the engine and the devices, so it is destroyed first, also when a failed
    // ASSERT leaves the test early; rendering has ended before they go.
    AudioThread audio(engine, 256);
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
        // Odd rounds close a stopped device, even rounds one that was left playing.
        if (round % 2)
            main.stop();
        main.close();
    }
}

TEST(ThreadTest, SeeksWhileAnotherThreadRenders)
{
    jukebox::test::TempFolder dir;
    // Checkpoints along the one, a dense cluster in the other.
    const std::string sweep = dir.path() + "sweep.mid", chord = dir.path() + "chord.mid";
    seqtest::writeSweep(sweep, 30000);
    seqtest::writeChord(chord, 20000, 480);
    seq::OfflineEngine engine("/usr/share/sounds/sf2/TimGM6mb.sf2");
    seq::SequencerDevice device(engine);

    AudioThread audio(engine, 64);
    for (int round = 0; round < 200; ++round) {
        // Rounds 0 and 100 open the sweep, 50 and 150 the chord; each file then stays open for
        // fifty rounds of seeks.
        if (round % 50 == 0)
            seqtest::openFile(device, round % 100 ? chord : sweep);
        // The large factor scatters the seeks over the song, and the + 1 lets the remainder reach
        // the very end.
        device.setPosition(round * 7919 % (device.length() + 1));
        device.play();
        for (int poll = 0; poll < 3; ++poll) {
            const std::int64_t p = device.position();
            ASSERT_GE(p, 0);
            ASSERT_LE(p, device.length());
            std::this_thread::yield();
        }
        if (round % 3 == 0) {
            device.pause();
            device.resume();
        }
        // Practice changes, read by the audio thread's next block.
        device.setTempoPercent(25 + round * 37 % 176);
        device.setTranspose(round % 25 - 12);
        device.setChannelMuted(round % 16, round % 2);
        device.setChannelSolo(round * 7 % 16, round % 4 == 0);
        EXPECT_LE(device.channels()[round % 16].program, 127);
        // In the other rounds the device is not stopped, so the next seek usually meets one that
        // was told to play.
        if (round % 5 == 0)
            device.stop();
    }
    // The audio thread is still rendering here, so closing is exercised against it too.
    device.close();
}

TEST(ThreadTest, SilentSystemEngineRunsOnTheSteadyClock)
{
    jukebox::test::TempFolder dir;
    seqtest::writePlainMelody(dir.path() + "plain.mid");
    seq::Engine::Options options;
    // Without audio nothing calls render, yet the position must still advance, and the engine must
    // give a notice.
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
    // Two reads after the stop must agree, which shows that the clock no longer moves the
    // position.
    EXPECT_EQ(device.position(), at);
    // The factory hands out the base type; silent() and audioRunning() are asked of the concrete
    // engine.
    auto* system = dynamic_cast<seq::SystemEngine*>(engine.get());
    ASSERT_NE(system, nullptr);
    EXPECT_TRUE(system->silent());
    EXPECT_FALSE(system->audioRunning());
}

// While another thread pins samples (FluidSynth holds its lock over the disk's reads), the clock
// renders on without sending, rather than wait for that lock: the notes due meanwhile reach the
// synthesizer with the first block after the pin.
TEST(ThreadTest, APinHoldsTheSongsNotesNotTheSound)
{
    jukebox::test::TempFolder dir;
    seqtest::writeBand(dir.path() + "band.mid");
    seq::OfflineEngine engine("/usr/share/sounds/sf2/TimGM6mb.sf2");
    seq::SequencerDevice device(engine);
    seqtest::openFile(device, dir.path() + "band.mid");
    device.play();
    std::vector<float> left(seq::kSampleRate), right(seq::kSampleRate);
    const auto renderMillis = [&](int millis) {
        engine.render(left.data(), right.data(), std::int64_t(millis) * seq::kSampleRate / 1000);
    };
    const auto melodyNotes = [&] { return device.channels()[0].struck; };
    renderMillis(250);
    const std::uint32_t before = melodyNotes();
    ASSERT_GE(before, 1u) << "the first melody note, at 0 ms";

    std::mutex mutex;
    std::condition_variable changed;
    bool pinning = false, released = false;
    engine.synth().setPinHook([&] {
        std::unique_lock guard(mutex);
        pinning = true;
        changed.notify_all();
        changed.wait(guard, [&] { return released; });
    });
    // Another song's instrument on the second port, pinned on a thread of its own.
    std::thread pinner([&] { engine.synth().preload(1, { { false, 0, 40 } }); });
    {
        std::unique_lock guard(mutex);
        changed.wait(guard, [&] { return pinning; });
    }
    renderMillis(1000); // the melody's notes at 500 and 1000 ms fall due
    const std::uint32_t during = melodyNotes();
    {
        std::lock_guard guard(mutex);
        released = true;
    }
    changed.notify_all();
    pinner.join();
    renderMillis(10);
    EXPECT_EQ(during, before) << "nothing sent while the pin ran";
    EXPECT_EQ(melodyNotes(), before + 2) << "both notes with the first block after it";
    device.close();
}

} // namespace
