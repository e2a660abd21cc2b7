// The background measurer behind the player's levelling: it measures the songs in the order asked,
// on threads of the idle class, keeps each in the cache once, so that a second start measures
// nothing; a changed song, another SoundFont, other effects or a corrupt cache mean measuring again.

#include "Melody.h"
#include "support/TempFolder.h"

#include "core/LoudnessCache.h"
#include "core/LoudnessMeasurer.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

namespace {

using jukebox::LoudnessCache;
using jukebox::LoudnessMeasurer;
using jukebox::test::TempFolder;

const std::string kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// A liveness bound only: a render of a few seconds' song takes a fraction of a second.
bool waitIdle(const LoudnessMeasurer& measurer)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!measurer.idle()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class LoudnessMeasurerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        leveltest::writeMelody(soft, 40);
        leveltest::writeMelody(loud, 127);
    }

    /// A start of the program: the cache read from its file, a measurer on it.
    struct Start {
        explicit Start(const std::string& cacheFile, std::vector<std::string> soundFonts = { kSoundFont })
            : cache(cacheFile)
        {
            cache.load();
            measurer = std::make_unique<LoudnessMeasurer>(cache, std::move(soundFonts));
        }
        LoudnessCache cache;
        std::unique_ptr<LoudnessMeasurer> measurer;
    };

    TempFolder dir;
    const std::string soft = dir.path() + "soft.mid";
    const std::string loud = dir.path() + "loud.mid";
    const std::string cacheFile = dir.path() + "cache/jukebox/loudness";
};

TEST_F(LoudnessMeasurerTest, MeasuresInTheOrderAskedOnIdleThreadsAndOnlyOnce)
{
    std::mutex mutex;
    std::vector<std::string> order;
    std::vector<int> policies;
    {
        Start first(cacheFile);
        first.measurer->setMeasuredHook([&](const std::string& path) {
            const std::lock_guard lock(mutex);
            order.push_back(path);
            policies.push_back(sched_getscheduler(0));
        });
        EXPECT_FALSE(first.measurer->loudnessOf(soft)) << "nothing measured yet";
        first.measurer->measure({ "loud.mid", "missing.mid", "soft.mid", "loud.mid" },
            [&](const std::string& name) { return dir.path() + name; });
        ASSERT_TRUE(waitIdle(*first.measurer));
        EXPECT_EQ(order, (std::vector<std::string> { loud, soft }))
            << "in order, each once, the missing one skipped";
        EXPECT_EQ(policies, (std::vector<int> { SCHED_IDLE, SCHED_IDLE })) << "only on a core nobody wants";
        const auto softLoudness = first.measurer->loudnessOf(soft);
        const auto loudLoudness = first.measurer->loudnessOf(loud);
        ASSERT_TRUE(softLoudness && loudLoudness);
        EXPECT_GT(loudLoudness->integratedLufs - softLoudness->integratedLufs, 6)
            << "the fixture must differ in loudness";
        EXPECT_LT(loudLoudness->truePeakDb, 0);
    }
    order.clear();
    Start second(cacheFile);
    second.measurer->setMeasuredHook([&](const std::string& path) {
        const std::lock_guard lock(mutex);
        order.push_back(path);
    });
    EXPECT_TRUE(second.measurer->loudnessOf(soft)) << "known from the start, before anything is asked";
    second.measurer->measure({ loud, soft });
    ASSERT_TRUE(waitIdle(*second.measurer));
    EXPECT_EQ(second.measurer->measuredCount(), 0) << "a second start measures nothing again";
    EXPECT_TRUE(order.empty());
}

TEST_F(LoudnessMeasurerTest, AChangedSongSoundFontOrSoundOrACorruptCacheIsMeasuredAgain)
{
    {
        Start first(cacheFile);
        first.measurer->measure({ soft, loud });
        ASSERT_TRUE(waitIdle(*first.measurer));
        ASSERT_EQ(first.measurer->measuredCount(), 2);
    }
    const std::string otherFont = dir.path() + "other.sf2";
    std::filesystem::copy_file(kSoundFont, otherFont);
    const std::string corrupt = dir.path() + "corrupt/jukebox/loudness";
    std::filesystem::create_directories(std::filesystem::path(corrupt).parent_path());
    std::filesystem::copy_file(cacheFile, corrupt);
    std::filesystem::resize_file(corrupt, std::filesystem::file_size(corrupt) - 3);

    struct Case {
        const char* what;
        std::string cacheFile;
        std::vector<std::string> soundFonts;
        bool reverb;
        int measured; ///< of the two songs
    };
    // Run in this order: the edited song stays edited for the cases after it.
    const Case cases[] = {
        { "nothing changed", cacheFile, { kSoundFont }, true, 0 },
        { "another SoundFont", cacheFile, { otherFont }, true, 2 },
        { "a first SoundFont that is broken: the one that loads", cacheFile, { soft, kSoundFont }, true, 0 },
        { "the reverb off", cacheFile, { kSoundFont }, false, 2 },
        { "a corrupt cache", corrupt, { kSoundFont }, true, 2 },
        { "the soft song edited", cacheFile, { kSoundFont }, true, 1 },
    };
    for (const Case& c : cases) {
        if (std::string(c.what) == "the soft song edited") {
            leveltest::writeMelody(soft, 41);
            std::filesystem::last_write_time(
                soft, std::filesystem::last_write_time(soft) + std::chrono::seconds(2));
        }
        Start start(c.cacheFile, c.soundFonts);
        start.measurer->setSound({ 0.2, c.reverb, true });
        start.measurer->measure({ soft, loud });
        ASSERT_TRUE(waitIdle(*start.measurer)) << c.what;
        EXPECT_EQ(start.measurer->measuredCount(), c.measured) << c.what;
        EXPECT_TRUE(start.measurer->loudnessOf(soft) && start.measurer->loudnessOf(loud)) << c.what;
    }
}

TEST_F(LoudnessMeasurerTest, WithoutASoundFontNothingIsMeasuredAndNothingWaits)
{
    Start start(cacheFile, { dir.path() + "none.sf2" });
    start.measurer->measure({ soft, loud });
    ASSERT_TRUE(waitIdle(*start.measurer));
    EXPECT_EQ(start.measurer->measuredCount(), 0);
    EXPECT_FALSE(start.measurer->loudnessOf(soft));
}

TEST(SongsAhead, TheSongsAboutToPlayComeFirst)
{
    struct Case {
        std::size_t count;
        int current;
        bool playing;
        std::vector<std::size_t> order;
    };
    const Case cases[] = {
        { 4, 1, true, { 2, 3, 0, 1 } }, // the one playing last: it takes its gain when it starts again
        { 4, 1, false, { 1, 2, 3, 0 } }, // the selected one starts next
        { 4, 3, true, { 0, 1, 2, 3 } },
        { 3, -1, false, { 0, 1, 2 } }, // nothing selected: the top
        { 3, 7, true, { 0, 1, 2 } }, // an index past the end: the last entry
        { 0, 0, true, {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(jukebox::songsAhead(c.count, c.current, c.playing), c.order)
            << c.count << " entries, current " << c.current << (c.playing ? " playing" : "");
}

} // namespace
