#pragma once
// The FluidSynth synthesizer as an output: one synthesizer for every device, each on its own block
// of 16 channels. Samples load when a song needs them (FluidSynth's dynamic sample loading), so the
// SoundFont's instruments that nothing plays never take memory.

#include "sequencer/Mutex.h"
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
    /// Called in every pin's run while busy() is true, before its first preset; for tests, a pin
    /// that takes its while. Set it before another thread pins.
    void setPinHook(std::function<void()> hook) { pinHook_ = std::move(hook); }

    void send(std::int64_t frame, int port, Message message) override;
    void sysex(std::int64_t frame, int port, std::span<const std::uint8_t> data) override;
    /// Renders the block (left and right may be null: the sound is then dropped, time still passes).
    void render(float* left, float* right, int frames) override;
    /// While preload() pins or unpins a preset: FluidSynth holds its lock over the disk's reads, and
    /// every message would wait for it.
    bool busy() const override { return pinning_.load(std::memory_order_acquire) > 0; }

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
    void applyPins() REQUIRES(pinMutex_);
    void applySound() REQUIRES(soundMutex_); ///< the gain and effects as they stand; no load running

    // Declared first, so closed last: the synthesizer opens a SoundFont again by its file to load
    // samples.
    std::vector<std::unique_ptr<int, FileCloser>> fontFiles_;
    std::unique_ptr<fluid_settings_t, SettingsDeleter> settings_;
    std::unique_ptr<fluid_synth_t, SynthDeleter> synth_;
    // Stored in this order by the loading thread, read in the other by the audio thread.
    std::atomic<int> font_ { -1 };
    std::atomic<fluid_sfont_t*> sfont_ { nullptr };
    bool muted_ = false;
    /// A program change takes effect at the channel's next note (FluidSynth's changes only what
    /// starts after it too), so that an instrument selected on a channel that never plays, such as
    /// the power-on piano or a program put back between songs, never loads. -1: nothing pending.
    std::array<int, 16 * kPorts> pendingProgram_ {};
    std::array<int, 16 * kPorts> pendingBank_ {}; ///< the bank when the program change came

    std::function<void()> preloadHook_;
    std::function<void()> pinHook_;
    mutable Mutex pinMutex_; ///< taken before FluidSynth's own lock (a pin takes it)
    std::atomic<int> pinning_ { 0 }; ///< a pin or an unpin runs (on the engine's worker)
    std::array<std::vector<PresetUse>, kPorts> wanted_ GUARDED_BY(pinMutex_);
    std::set<std::pair<int, int>> pinned_ GUARDED_BY(pinMutex_);
    // A SoundFont load holds FluidSynth's lock while it reads the file; the gain and effects set
    // meanwhile (by the window's thread) are kept here instead, and the load applies them as it ends.
    Mutex soundMutex_; ///< taken before FluidSynth's own lock (a change of gain takes it)
    bool loading_ GUARDED_BY(soundMutex_) = false;
    bool deferred_ GUARDED_BY(soundMutex_) = false; ///< a change came while loading
    double loudness_ GUARDED_BY(soundMutex_) = 0.2;
    double volume_ GUARDED_BY(soundMutex_) = 1.0;
    bool reverb_ GUARDED_BY(soundMutex_) = true;
    bool chorus_ GUARDED_BY(soundMutex_) = true;
};

} // namespace seq
