#pragma once
// Rendering without an audio device: the clock is the sound rendered so far, as fast as the CPU goes.

#include "sequencer/AudioFile.h"
#include "sequencer/Engine.h"
#include "sequencer/SequencerDevice.h"

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace seq {

class FluidSynthOutput;

class OfflineEngine final : public Engine {
public:
    /// Loads the SoundFont now; std::runtime_error naming the file when it cannot be loaded.
    explicit OfflineEngine(const std::string& soundFont);
    /// Loads the first of the SoundFonts that loads; std::runtime_error naming them when none does.
    /// renderThreads above 1: the synthesizer renders each span on that many threads (a single
    /// render with the machine to itself; renders side by side keep to one each).
    explicit OfflineEngine(const std::vector<std::string>& soundFonts, int renderThreads = 1);
    ~OfflineEngine() override;

    /// Empty, or which SoundFonts failed to load and which one plays.
    std::string notice() const override { return notice_; }
    /// The SoundFont that loaded.
    const std::string& soundFont() const { return soundFont_; }
    /// Renders that much sound and drops it.
    void advanceMillis(std::int64_t millis) override;
    /// Loads the samples now: the render waits for nothing.
    void preload(int port, const std::vector<PresetUse>& presets) override;
    /// Renders frames of stereo sound into left and right, dispatching every event due in them.
    void render(float* left, float* right, std::int64_t frames);
    FluidSynthOutput& synth() { return *synth_; }
    void setVolume(double fraction) override;
    void setSynthSound(const SynthSound& sound) override;

private:
    OfflineEngine(std::shared_ptr<FluidSynthOutput> synth, const std::vector<std::string>& soundFonts);
    std::shared_ptr<FluidSynthOutput> synth_;
    std::string notice_;
    std::string soundFont_;
};

/// What a render stopped by its cancel flag throws.
struct RenderCancelled : std::runtime_error {
    RenderCancelled()
        : std::runtime_error("cancelled")
    {
    }
};

/// How a song is rendered beyond the engine's own sound.
struct RenderOptions {
    PlaySettings settings; ///< tempo, key, mutes and solos
    /// How a song's loop plays; a render cannot loop for ever (std::invalid_argument for a song with
    /// a loop), and one that fades ends with its fade, no release tail after it.
    LoopSettings loops;
    double gain = 1.0; ///< every sample multiplied by it (the levelling gain)
    std::function<void(double)> progress; ///< may be empty: the fraction done now and then
    const std::atomic<bool>* cancel = nullptr; ///< when set and true, the render stops (RenderCancelled)
};

/// A block of stereo sound a render hands on.
using SoundSink = std::function<void(const float* left, const float* right, int frames)>;

/// Renders a MIDI file from its start to its end plus the release tail, through a sequencer device on
/// the engine, handing the sound to sink block by block. Returns the number of frames rendered.
std::int64_t renderSong(const std::string& midiPath, OfflineEngine& engine, const SoundSink& sink,
    const RenderOptions& options = {});

/// renderSong into a sound file of the format, title (UTF-8) its title tag; the file appears only once
/// whole. Errors (the MIDI file, the SoundFont, the sound file) name the file.
std::int64_t renderToFile(const std::string& midiPath, const std::string& outPath, AudioFormat format,
    const std::string& title, OfflineEngine& engine, const RenderOptions& options = {});

/// Renders a MIDI file from its start to its end plus the release tail, through a sequencer device on
/// an offline engine, as 16-bit stereo at kSampleRate into a WAV file. progress (may be empty) gets the
/// fraction done now and then. Errors (the MIDI file, the SoundFont, the WAV file) name the file.
/// Returns the number of frames written.
std::int64_t renderToWav(const std::string& midiPath, const std::string& wavPath,
    const std::string& soundFont, const std::function<void(double)>& progress = {});
/// The same on an engine made by the caller, played with the given tempo, key, mutes and solos (the
/// length of the sound follows the tempo).
std::int64_t renderToWav(const std::string& midiPath, const std::string& wavPath, OfflineEngine& engine,
    const std::function<void(double)>& progress = {}, const PlaySettings& settings = {});

} // namespace seq
