#pragma once
// The FluidSynth synthesizer as an output: one synthesizer for every device, each on its own block
// of 16 channels. Samples load when a song needs them (FluidSynth's dynamic sample loading), so the
// SoundFont's instruments that nothing plays never take memory.

#include "sequencer/Output.h"
#include "sequencer/SongPresets.h"

#include <fluidsynth.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace seq {

class FluidSynthOutput final : public Output {
public:
    /// A synthesizer at kSampleRate with no SoundFont yet. With renderThreads above 1 FluidSynth
    /// shares the voices of each span out to that many threads (the same sound): for a render that
    /// has cores to itself, never for the audio callback, whose periods are too short to gain.
    explicit FluidSynthOutput(int renderThreads = 1);
    ~FluidSynthOutput() override;

    /// Loads a SoundFont (its presets; samples load with preload() or when a channel selects them).
    /// Call it off the user-interface thread. std::runtime_error naming the file when FluidSynth
    /// cannot load it, or when it is not a regular file (a pipe, a device: checked on the file as
    /// opened, without waiting for a writer, and FluidSynth reads that very file).
    void loadSoundFont(const std::string& path);
    /// Loads and keeps the samples of the presets a port's song selects, before its first note, and
    /// lets go of those that no port's song needs any more. Reads the SoundFont file: call it off the
    /// audio thread (any other thread; not under the engine's lock).
    void preload(int port, const std::vector<PresetUse>& presets);
    /// Called at the start of every preload() on its thread, before any sample loads; for tests, a
    /// slow disk. Set it before the synthesizer is shared.
    void setPreloadHook(std::function<void()> hook) { preloadHook_ = std::move(hook); }

    void send(std::int64_t frame, int port, Message message) override;
    void sysex(std::int64_t frame, int port, std::span<const std::uint8_t> data) override;
    /// Renders the block (left and right may be null: the sound is then dropped, time still passes).
    void render(float* left, float* right, int frames) override;

    /// While muted (the audio output is lost) the synthesizer renders nothing and starts no note,
    /// but keeps every channel's state in step with the songs, so sound resumes with the right
    /// instruments. Muting cuts whatever sounds.
    void mute();
    void unmute();
    /// The gain is loudness times volume (0..1). Set while a SoundFont loads, they take effect as
    /// the load ends: the caller never waits for the load.
    void setVolume(double fraction);
    void setLoudness(double gain);
    void setEffects(bool reverb, bool chorus);

    /// Voices still sounding (0 once every note has died away).
    int activeVoices() const;
    /// Presets whose samples are held for the ports' songs (bank, program), for tests.
    std::set<std::pair<int, int>> pinnedPresets() const;
    /// Presets the channels have selected (bank, program), for tests: with the pinned ones, what
    /// FluidSynth keeps the samples of.
    std::set<std::pair<int, int>> selectedPresets() const;
    /// FluidSynth's settings, which an audio driver for this synthesizer must share.
    fluid_settings_t* settings() const { return settings_.get(); }

    /// Receives the text of every error FluidSynth reports, on the thread that reports it (an audio
    /// driver's thread when its output fails). One hook for the process; null for none.
    using ErrorHook = void (*)(const char* message);
    static void setErrorHook(ErrorHook hook);

private:
    struct SettingsDeleter {
        void operator()(fluid_settings_t* s) const;
    };
    struct SynthDeleter {
        void operator()(fluid_synth_t* s) const;
    };
    struct FileCloser {
        void operator()(const int* fd) const;
    };
    void selectPendingPreset(int channel);
    void applyPins();
    void applySound(); ///< the gain and effects as they stand; soundMutex_ held, no load running

    // Declared first, so closed last: the synthesizer opens a SoundFont again by its file to load
    // samples.
    std::vector<std::unique_ptr<int, FileCloser>> fontFiles_;
    std::unique_ptr<fluid_settings_t, SettingsDeleter> settings_;
    std::unique_ptr<fluid_synth_t, SynthDeleter> synth_;
    std::atomic<int> font_ { -1 };
    std::atomic<fluid_sfont_t*> sfont_ { nullptr };
    bool muted_ = false;
    /// A program change takes effect at the channel's next note (FluidSynth's changes only what
    /// starts after it too), so that an instrument selected on a channel that never plays, such as
    /// the power-on piano or a program put back between songs, never loads. -1: nothing pending.
    std::array<int, 16 * kPorts> pendingProgram_ {};
    std::array<int, 16 * kPorts> pendingBank_ {}; ///< the bank when the program change came

    std::function<void()> preloadHook_;
    mutable std::mutex pinMutex_;
    std::array<std::vector<PresetUse>, kPorts> wanted_;
    std::set<std::pair<int, int>> pinned_;
    // A SoundFont load holds FluidSynth's lock while it reads the file; the gain and effects set
    // meanwhile (by the window's thread) are kept here instead, and the load applies them as it ends.
    std::mutex soundMutex_;
    bool loading_ = false; ///< guarded by soundMutex_, as the five below
    bool deferred_ = false; ///< a change came while loading
    double loudness_ = 0.2;
    double volume_ = 1.0;
    bool reverb_ = true;
    bool chorus_ = true;
};

} // namespace seq
