// The audio callback never allocates or frees: a memory allocator can take a lock or go to the
// system, and the callback has a deadline. This program replaces the global operator new and delete
// to count what the rendering thread asks for while the device plays, seeks, stops and changes files
// through real FluidSynth.

#include "Fixtures.h"

#include "sequencer/OfflineEngine.h"
#include "sequencer/Output.h"
#include "sequencer/SequencerDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <vector>

namespace {

// True only while render() runs, on the thread that runs it. Work done by a step's own calls, or
// on other threads, is therefore not counted. Like the counter below it is constant-initialized,
// so operator new can read it even when it is called before main.
thread_local bool onAudioThread = false;
std::atomic<long> audioAllocations { 0 };

void countIfAudio()
{
    // Relaxed order is enough: the test reads the counter on the same thread that raises it.
    if (onAudioThread)
        audioAllocations.fetch_add(1, std::memory_order_relaxed);
}

// Not inlined: GCC takes free() inlined into a delete of memory from operator new for a mismatch.
[[gnu::noinline]] void release(void* p) noexcept
{
    // Deleting null gives nothing back to the allocator, so it is not counted.
    if (p)
        countIfAudio();
    std::free(p);
}

} // namespace

// Every plain form is replaced, so that no allocation comes from a library's (a sanitizer's) own
// operator new and goes back through ours.
void* operator new(std::size_t size)
{
    countIfAudio();
    // malloc(0) may return null, which would look like a failure here, so an empty request asks
    // for one byte.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    // Forwards to the single-object form, which counts, so an array allocation is counted once and
    // not twice.
    return operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    countIfAudio();
    // Failure is reported as null, since this form must not throw.
    return std::malloc(size ? size : 1);
}

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}

void operator delete(void* p) noexcept
{
    release(p);
}

void operator delete[](void* p) noexcept
{
    release(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    // The size is not needed: free() finds the block from its pointer alone.
    release(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    release(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    // Reached when a constructor throws inside a new (std::nothrow) expression.
    release(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    release(p);
}

namespace {

// One stage of the session: act changes the device uncounted, then renderMillis of sound is
// rendered with counting on. The name labels a failure.
struct Step {
    const char* name;
    std::function<void(seq::SequencerDevice&)> act;
    std::int64_t renderMillis;
};

TEST(AllocationTest, TheAudioThreadNeitherAllocatesNorFrees)
{
    jukebox::test::TempFolder dir;
    const std::string band = dir.path() + "band.mid", chord = dir.path() + "chord.mid";
    seqtest::writeBand(band);
    seqtest::writeChord(chord, 20000, 480);
    const std::string loop = dir.path() + "loop.mid";
    seqtest::writeLoopSong(loop, seqtest::LoopMark::Markers, true);
    seq::OfflineEngine engine("/usr/share/sounds/sf2/TimGM6mb.sf2");
    seq::SequencerDevice device(engine);
    constexpr int kBlock = 256;
    // Allocated here, ahead of the counted stretch, and reused for each block.
    std::vector<float> left(kBlock), right(kBlock);
    auto render = [&](std::int64_t millis) {
        onAudioThread = true;
        // The length is rounded up to whole blocks: at 44100 frames a second, 300 ms is 13230
        // frames, which takes 52 blocks or 13312 frames.
        for (std::int64_t done = 0; done < millis * seq::kSampleRate / 1000; done += kBlock)
            engine.render(left.data(), right.data(), kBlock);
        onAudioThread = false;
    };

    // The order matters: the steps share one device, and each starts from the state the one before
    // left, as "resume" needs "pause".
    const std::vector<Step> steps = {
        { "open and play",
            [&](auto& d) {
                seqtest::openFile(d, band);
                d.play();
            },
            1500 },
        { "seek and play",
            [](auto& d) {
                d.setPosition(3400);
                d.play();
            },
            800 },
        { "slower", [](auto& d) { d.setTempoPercent(40); }, 300 },
        { "transposed", [](auto& d) { d.setTranspose(-5); }, 300 },
        { "muted and soloed",
            [](auto& d) {
                d.setChannelMuted(0, true);
                d.setChannelSolo(1, true);
            },
            300 },
        { "unmuted, faster",
            [](auto& d) {
                d.setPlaySettings({ 200, 7, 0, 0 });
            },
            300 },
        { "pause", [](auto& d) { d.pause(); }, 300 },
        { "resume", [](auto& d) { d.resume(); }, 300 },
        { "stop", [](auto& d) { d.stop(); }, 300 },
        { "play to the natural end",
            [](auto& d) {
                d.setPosition(10500);
                d.play();
            },
            1000 },
        { "close", [](auto& d) { d.close(); }, 300 },
        { "a dense chord",
            [&](auto& d) {
                seqtest::openFile(d, chord);
                d.play();
            },
            800 },
        { "seek into the chord",
            [](auto& d) {
                d.setPosition(0);
                d.play();
            },
            300 },
        { "a loop twice, then its fade, at twice the tempo",
            [&](auto& d) {
                seqtest::openFile(d, loop);
                // The render time below is the lead-in, two passes and 1200 ms for the 1000 ms
                // fade and a margin, halved because the tempo is still 200 percent. A loop from
                // 1000 to 3000 ms would give (1000 + 4000 + 1200) / 2 = 3100 ms.
                d.setLoopSettings({ seq::LoopMode::Times, 2, 1000 });
                d.play();
            },
            (seqtest::kLoopStartMillis + 2 * (seqtest::kLoopEndMillis - seqtest::kLoopStartMillis) + 1200)
                / 2 },
        { "the loop for ever",
            [](auto& d) {
                d.setLoopSettings({ seq::LoopMode::Forever, 2, 1000 });
                d.play();
            },
            6000 },
        { "another song after it",
            [&](auto& d) {
                seqtest::openFile(d, band);
                d.setPosition(1000);
                d.play();
            },
            500 },
    };
    for (const Step& step : steps) {
        step.act(device);
        // The counter is never reset, so each step is judged by its difference, and one failing
        // step does not fail those after it.
        const long before = audioAllocations.load();
        render(step.renderMillis);
        EXPECT_EQ(audioAllocations.load() - before, 0) << step.name;
    }
    // Guards against an empty pass: a device that had stopped playing could also render without
    // allocating.
    EXPECT_EQ(device.mode(), seq::Mode::Playing);
}

} // namespace
