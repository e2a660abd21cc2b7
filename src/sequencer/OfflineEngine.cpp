/*
 * Renders songs by pulling sound: asking the scheduler for frames moves its clock on and makes
 * attached players send their due events to the synthesizer on the way. The synthesizer is shared
 * with the engine base, and its settings change under the scheduler's lock. For a WAV file, a
 * device is opened and set up on the engine, the total length is reckoned before play, and chunks
 * are then rendered and written until it is reached.
 */
#include "sequencer/OfflineEngine.h"

#include "sequencer/FluidSynthOutput.h"
#include "sequencer/Scheduler.h"
#include "sequencer/SequencerDevice.h"
#include "sequencer/SoundFont.h"
#include "sequencer/SystemEngine.h"
#include "sequencer/WavWriter.h"

#include <stdexcept>
#include <vector>

namespace seq {

OfflineEngine::OfflineEngine(const std::string& soundFont)
    : OfflineEngine(std::make_shared<FluidSynthOutput>(), std::vector { soundFont })
{
}

OfflineEngine::OfflineEngine(const std::vector<std::string>& soundFonts)
    : OfflineEngine(std::make_shared<FluidSynthOutput>(), soundFonts)
{
}

OfflineEngine::OfflineEngine(
    std::shared_ptr<FluidSynthOutput> synth, const std::vector<std::string>& soundFonts)
    : Engine(synth)
    , synth_(std::move(synth))
{
    const SoundFontChoice choice
        = loadFirstSoundFont(soundFonts, [this](const std::string& path) { synth_->loadSoundFont(path); });
    // An empty path means that no SoundFont loaded. An empty list gets its own text.
    if (choice.path.empty())
        throw std::runtime_error(soundFonts.empty() ? "No SoundFont to load" : choice.notice);
    notice_ = choice.notice;
}

OfflineEngine::~OfflineEngine() = default;

void OfflineEngine::setVolume(double fraction)
{
    auto guard = scheduler().lock();
    synth_->setVolume(fraction);
}

void OfflineEngine::setSynthSound(const SynthSound& sound)
{
    // One lock spans both calls, so no block is rendered with the new loudness and the old
    // effects.
    auto guard = scheduler().lock();
    synth_->setLoudness(sound.loudness);
    synth_->setEffects(sound.reverb, sound.chorus);
}

void OfflineEngine::render(float* left, float* right, std::int64_t frames)
{
    // Called without the lock: advance() takes the non-recursive mutex for each block and would
    // deadlock if the caller held it.
    scheduler().advance(frames, left, right);
}

void OfflineEngine::preload(int port, const std::vector<PresetUse>& presets)
{
    synth_->preload(port, presets);
}

void OfflineEngine::advanceMillis(std::int64_t millis)
{
    // Real buffers although the sound is dropped: with null ones advance() would jump over idle
    // time instead of rendering it.
    std::vector<float> left(4096), right(4096);
    // Fractions of a frame are dropped: 10 ms give 441 frames, 1 ms gives 44. Zero or less renders
    // nothing.
    for (std::int64_t rest = millis * kSampleRate / 1000; rest > 0;) {
        const std::int64_t n = std::min<std::int64_t>(rest, 4096);
        render(left.data(), right.data(), n);
        rest -= n;
    }
}

std::int64_t renderToWav(const std::string& midiPath, const std::string& wavPath,
    const std::string& soundFont, const std::function<void(double)>& progress)
{
    OfflineEngine engine(soundFont);
    return renderToWav(midiPath, wavPath, engine, progress);
}

std::int64_t renderToWav(const std::string& midiPath, const std::string& wavPath, OfflineEngine& engine,
    const std::function<void(double)>& progress, const PlaySettings& settings)
{
    SequencerDevice device(engine);
    device.setFileName(midiPath);
    device.open();
    device.setTimeFormatMilliseconds();
    // Must follow open(), which clears mutes and solos. The tempo is read back below because the
    // device clamps it.
    device.setPlaySettings(settings);
    // The song's milliseconds last 100 / tempo of the clock's each.
    const std::int64_t tempo = device.tempoPercent();
    // Adding half the divisor rounds to the nearest frame: 10000 ms at tempo 200 give 220500
    // frames, 5 s. The tail does not scale with the tempo.
    const std::int64_t total = (device.length() * kSampleRate * 100 + 500 * tempo) / (1000 * tempo)
        + std::int64_t(kReleaseTailMillis) * kSampleRate / 1000;
    WavWriter wav(wavPath, kSampleRate);
    device.play();
    constexpr int kChunk = 4096;
    std::vector<float> left(kChunk), right(kChunk);
    for (std::int64_t done = 0; done < total;) {
        const int n = static_cast<int>(std::min<std::int64_t>(kChunk, total - done));
        engine.render(left.data(), right.data(), n);
        wav.write(left.data(), right.data(), n);
        done += n;
        if (progress && (done / kChunk) % 64 == 0)
            progress(double(done) / double(total));
    }
    wav.finish();
    if (progress)
        progress(1.0);
    return wav.frames();
}

} // namespace seq
