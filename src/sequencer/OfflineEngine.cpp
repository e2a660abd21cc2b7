/*
 * Renders songs to sound as fast as the machine allows, with no audio device setting the pace.
 * Time passes only as frames are asked for: render() advances the scheduler, which fills the
 * buffers. renderSong() works out a song's length in frames, plays it through a SequencerDevice
 * and passes the sound to a sink chunk by chunk. The file writers are such sinks, and they finish
 * their file only after the whole render has succeeded.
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

namespace {

    /// Frames rendered per call: the longest span of quiet blocks FluidSynth renders in one go.
    constexpr int kRenderChunk = 4096;

} // namespace

OfflineEngine::OfflineEngine(const std::string& soundFont)
    : OfflineEngine(std::make_shared<FluidSynthOutput>(), std::vector { soundFont })
{
}

OfflineEngine::OfflineEngine(const std::vector<std::string>& soundFonts, int renderThreads)
    : OfflineEngine(std::make_shared<FluidSynthOutput>(renderThreads), soundFonts)
{
}

// The base class is initialized first and takes a copy of the pointer; only then may synth_ move
// from it.
OfflineEngine::OfflineEngine(
    std::shared_ptr<FluidSynthOutput> synth, const std::vector<std::string>& soundFonts)
    : Engine(synth)
    , synth_(std::move(synth))
{
    const SoundFontChoice choice
        = loadFirstSoundFont(soundFonts, [this](const std::string& path) { synth_->loadSoundFont(path); });
    // An empty path means that no SoundFont was loaded. The engine is of no use without one, so
    // construction fails.
    if (choice.path.empty())
        throw std::runtime_error(soundFonts.empty() ? "No SoundFont to load" : choice.notice);
    notice_ = choice.notice;
    soundFont_ = choice.path;
    // Nobody waits on this clock: blocks with nothing due between them go to FluidSynth together.
    Scheduler::Lock guard(scheduler());
    scheduler().setSpanLimit(kRenderChunk);
}

OfflineEngine::~OfflineEngine() = default;

void OfflineEngine::setVolume(double fraction)
{
    Scheduler::Lock guard(scheduler());
    synth_->setVolume(fraction);
}

void OfflineEngine::setSynthSound(const SynthSound& sound)
{
    Scheduler::Lock guard(scheduler());
    synth_->setLoudness(sound.loudness);
    synth_->setEffects(sound.reverb, sound.chorus);
}

void OfflineEngine::render(float* left, float* right, std::int64_t frames)
{
    scheduler().advance(frames, left, right);
}

void OfflineEngine::preload(int port, const std::vector<PresetUse>& presets)
{
    synth_->preload(port, presets);
}

void OfflineEngine::advanceMillis(std::int64_t millis)
{
    std::vector<float> left(4096), right(4096);
    // The sound is thrown away; only the clock's progress matters. The frame count is rounded
    // down, so at 44100 Hz one millisecond would be 44 frames. Zero or less does nothing.
    for (std::int64_t rest = millis * kSampleRate / 1000; rest > 0;) {
        const std::int64_t n = std::min<std::int64_t>(rest, 4096);
        render(left.data(), right.data(), n);
        rest -= n;
    }
}

std::int64_t renderToWav(const std::string& midiPath, const std::string& wavPath,
    const std::string& soundFont, const std::function<void(double)>& progress)
{
    // This engine lives for one song and loads its SoundFont each time. For several songs, pass
    // one engine to the other overload.
    OfflineEngine engine(soundFont);
    return renderToWav(midiPath, wavPath, engine, progress);
}

std::int64_t renderSong(
    const std::string& midiPath, OfflineEngine& engine, const SoundSink& sink, const RenderOptions& options)
{
    // The device lasts for this call only, while the engine stays with the caller and can render
    // further songs.
    SequencerDevice device(engine);
    device.setFileName(midiPath);
    device.open();
    device.setTimeFormatMilliseconds();
    device.setPlaySettings(options.settings);
    device.setLoopSettings(options.loops);
    // Asked after the play and loop settings are in place, because they decide the length. A
    // negative length means an endless loop, refused before the sink has received anything.
    const std::int64_t played = device.playMillis();
    if (played < 0)
        throw std::invalid_argument(midiPath + ": a render cannot loop a song for ever");
    // A fade ends in silence; the file's own end lets its last notes ring out.
    const bool fades = device.loop() && device.loopSettings().mode == LoopMode::Times;
    // The song's milliseconds last 100 / tempo of the clock's each.
    const std::int64_t tempo = device.tempoPercent();
    // Adding 500 * tempo, half the divisor, rounds to the nearest frame. At 44100 Hz, 60000 ms at
    // tempo 200 would give 1323000 frames, or 30 seconds, before the tail.
    const std::int64_t total = (played * kSampleRate * 100 + 500 * tempo) / (1000 * tempo)
        + (fades ? 0 : std::int64_t(kReleaseTailMillis) * kSampleRate / 1000);
    device.play();
    constexpr int kChunk = kRenderChunk;
    std::vector<float> left(kChunk), right(kChunk);
    const auto gain = static_cast<float>(options.gain);
    for (std::int64_t done = 0; done < total;) {
        // Checked before each chunk, so a cancel takes effect within 4096 frames. The exception
        // passes through the callers below, which then never reach commit() or finish().
        if (options.cancel && options.cancel->load(std::memory_order_relaxed))
            throw RenderCancelled();
        const int n = static_cast<int>(std::min<std::int64_t>(kChunk, total - done));
        engine.render(left.data(), right.data(), n);
        // At a gain of exactly 1 the samples pass through untouched. Otherwise they are scaled
        // without a clamp.
        if (gain != 1.0f) {
            for (int i = 0; i < n; ++i) {
                left[std::size_t(i)] *= gain;
                right[std::size_t(i)] *= gain;
            }
        }
        sink(left.data(), right.data(), n);
        done += n;
        // Reports about every 64 chunks, which is 262144 frames. A render shorter than one chunk
        // divides to 0 and reports as well.
        if (options.progress && (done / kChunk) % 64 == 0)
            options.progress(double(done) / double(total));
    }
    // The total seldom falls on a reporting step, so the end is always announced here.
    if (options.progress)
        options.progress(1.0);
    return total;
}

std::int64_t renderToFile(const std::string& midiPath, const std::string& outPath, AudioFormat format,
    const std::string& title, OfflineEngine& engine, const RenderOptions& options)
{
    // The MIDI file is read before the sound file is made: a song that cannot be read leaves nothing.
    std::unique_ptr<AudioFileWriter> out;
    renderSong(
        midiPath, engine,
        [&](const float* left, const float* right, int frames) {
            if (!out)
                out = std::make_unique<AudioFileWriter>(outPath, format, kSampleRate, title);
            out->write(left, right, frames);
        },
        options);
    // With a total of zero frames the sink is never called, and the file is still made, without
    // sound.
    if (!out)
        out = std::make_unique<AudioFileWriter>(outPath, format, kSampleRate, title);
    out->commit();
    return out->frames();
}

std::int64_t renderToWav(const std::string& midiPath, const std::string& wavPath, OfflineEngine& engine,
    const std::function<void(double)>& progress, const PlaySettings& settings)
{
    std::unique_ptr<WavWriter> wav;
    // Loops, gain and cancel keep their defaults here; a caller who needs them uses renderSong()
    // or renderToFile().
    RenderOptions options;
    options.settings = settings;
    options.progress = progress;
    renderSong(
        midiPath, engine,
        [&](const float* left, const float* right, int frames) {
            if (!wav)
                wav = std::make_unique<WavWriter>(wavPath, kSampleRate);
            wav->write(left, right, frames);
        },
        options);
    // As in renderToFile(), the writer is made at the first chunk, or here when there was none.
    if (!wav)
        wav = std::make_unique<WavWriter>(wavPath, kSampleRate);
    wav->finish();
    return wav->frames();
}

} // namespace seq
