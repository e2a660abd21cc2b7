// A song's loop through real FluidSynth and a real SoundFont, rendered offline: how long the sound
// lasts, that a pass after a jump sounds as the first did, and that a song without a loop renders
// the same under every setting.

#include "Fixtures.h"

#include "sequencer/Engine.h"
#include "sequencer/OfflineEngine.h"
#include "sequencer/SequencerDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using seq::LoopMode;
using seqtest::LoopMark;

const std::string kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr std::int64_t kStart = seqtest::kLoopStartMillis, kEnd = seqtest::kLoopEndMillis,
                       kBody = kEnd - kStart;

std::int64_t framesOf(std::int64_t millis)
{
    return millis * seq::kSampleRate / 1000;
}

struct Sound {
    std::vector<float> left, right;
    std::int64_t frames() const { return std::int64_t(left.size()); }

    double rms(std::int64_t fromMillis, std::int64_t toMillis) const
    {
        double sum = 0;
        const std::int64_t from = framesOf(fromMillis), to = framesOf(toMillis);
        for (std::int64_t i = from; i < to; ++i)
            sum += double(left[i]) * left[i] + double(right[i]) * right[i];
        return std::sqrt(sum / double(2 * (to - from)));
    }

    /// How near the stretch at secondMillis is to the one at firstMillis, as a signal-to-noise ratio
    /// in decibels, at the best of the alignments a block apart either way: events reach the
    /// synthesizer at the block start nearest their time, and the loop's body need not be whole
    /// blocks long.
    double likeness(std::int64_t firstMillis, std::int64_t secondMillis, std::int64_t millis) const
    {
        double best = -1000;
        const std::int64_t a = framesOf(firstMillis), n = framesOf(millis);
        for (std::int64_t shift = -seq::kBlockFrames; shift <= seq::kBlockFrames; ++shift) {
            const std::int64_t b = framesOf(secondMillis) + shift;
            double signal = 0, noise = 0;
            for (std::int64_t i = 0; i < n; ++i) {
                signal += double(left[a + i]) * left[a + i] + double(right[a + i]) * right[a + i];
                const double l = left[a + i] - left[b + i], r = right[a + i] - right[b + i];
                noise += l * l + r * r;
            }
            best = std::max(best, noise == 0 ? 1000.0 : 10 * std::log10(signal / noise));
        }
        return best;
    }
};

Sound render(const std::string& song, const seq::LoopSettings& loops, const seq::SynthSound& sound = {})
{
    seq::OfflineEngine engine(kSoundFont);
    engine.setSynthSound(sound);
    seq::RenderOptions options;
    options.loops = loops;
    Sound out;
    seq::renderSong(
        song, engine,
        [&](const float* left, const float* right, int frames) {
            out.left.insert(out.left.end(), left, left + frames);
            out.right.insert(out.right.end(), right, right + frames);
        },
        options);
    return out;
}

class LoopRenderTest : public ::testing::TestWithParam<LoopMark> {
protected:
    jukebox::test::TempFolder dir;
    std::string song = dir.path() + "loop.mid";
};

TEST_P(LoopRenderTest, LoopedTwiceTheSoundEndsAfterTheIntroTwoPassesAndTheFade)
{
    seqtest::writeLoopSong(song, GetParam(), true);
    const Sound sound = render(song, { LoopMode::Times, 2, 5000 });
    const std::int64_t ends = kStart + 2 * kBody + 5000;
    EXPECT_NEAR(sound.frames(), framesOf(ends), seq::kBlockFrames);
    // The fade takes the sound down to nothing: its last stretch (the fade wraps round the loop
    // once, three jumps in all) against the same stretch of the first pass.
    const std::int64_t at = ends - 3 * kBody;
    const double fading = sound.rms(ends - 300, ends), first = sound.rms(at - 300, at);
    EXPECT_GT(first, 0.01);
    EXPECT_LT(fading, first * 0.05);
    // The body's second pass (after the jump) is heard at full volume, the fade not begun.
    EXPECT_GT(sound.rms(kEnd + 700, kEnd + 1000), sound.rms(kStart + 700, kStart + 1000) * 0.8);
}

TEST_P(LoopRenderTest, ThePassAfterAJumpSoundsAsTheFirst)
{
    seqtest::writeLoopSong(song, GetParam(), false);
    const seq::LoopSettings thrice { LoopMode::Times, 3, 0 };
    // As a desktop has it, with reverb and chorus. The chorus sweeps on from where it stands, so
    // the waves differ, but not the loudness of the second: a wrong instrument or volume would.
    const Sound sound = render(song, thrice);
    ASSERT_GE(sound.frames(), framesOf(kStart + 3 * kBody));
    for (const std::int64_t pass : { kEnd, kEnd + kBody }) {
        const double db = 20 * std::log10(sound.rms(pass, pass + 1000) / sound.rms(kStart, kStart + 1000));
        EXPECT_LT(std::abs(db), 2.0) << pass;
    }
    // Without the chorus the waves are alike but for what the reverb carries over; without either
    // effect they are the same, but for a block's shift and the rounding of floats.
    const Sound reverb = render(song, thrice, { 0.2, true, false });
    const Sound plain = render(song, thrice, { 0.2, false, false });
    for (const std::int64_t pass : { kEnd, kEnd + kBody }) {
        EXPECT_GT(reverb.likeness(kStart, pass, 1000), 20.0) << pass;
        EXPECT_GT(plain.likeness(kStart, pass, 1000), 60.0) << pass;
    }
}

INSTANTIATE_TEST_SUITE_P(Marks, LoopRenderTest,
    ::testing::Values(LoopMark::Controller111, LoopMark::Markers, LoopMark::Controllers116And117),
    [](const ::testing::TestParamInfo<LoopMark>& info) {
        return (testing::Message() << info.param).GetString();
    });

TEST(LoopRenderSettingsTest, ASongWithoutALoopRendersTheSameUnderEverySetting)
{
    jukebox::test::TempFolder dir;
    const std::string band = dir.path() + "band.mid";
    seqtest::writeBand(band);
    const Sound asFile = render(band, {});
    for (const LoopMode mode : { LoopMode::Times, LoopMode::Forever }) {
        const Sound looped = render(band, { mode, 3, 2000 });
        EXPECT_TRUE(looped.left == asFile.left && looped.right == asFile.right) << int(mode);
    }
}

} // namespace
