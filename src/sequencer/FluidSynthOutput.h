#pragma once
// The FluidSynth synthesizer as an output: one synthesizer for every device, each on its own block
// of 16 channels. Samples load when a song needs them (FluidSynth's dynamic sample loading), so the
// SoundFont's instruments that nothing plays never take memory.

#include "sequencer/Mutex.h"
#include "sequencer/Output.h"
#include "sequencer/SongPresets.h"
#include "sequencer/SoundModule.h"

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
    /// The SoundFont a port's song brings (empty: none; an RMID file: the DLS set inside), layered above the
    /// main one while that song plays: its presets come first, the others from the main SoundFont. It loads,
    /// and the last one is let go (its memory given back), at the port's next preload(). Any thread. Returns
    /// false when the port already has that one.
    bool wantSongFont(int port, const std::string& path);
    /// Loads and lets go of the song SoundFonts as wantSongFont() last asked, now (on the caller's
    /// thread, as preload()).
    void syncSongFonts();
    /// For a synthesizer that only the caller of syncSongFonts() and preload() renders (offline):
    /// letting a SoundFont go renders the block that ends its voices there, instead of waiting for
    /// the audio thread's next block. Set it before the synthesizer is shared.
    void setRenderedByCaller(bool on) { renderedByCaller_ = on; }
    /// Why the last song SoundFont that was asked for could not be loaded (one sentence naming the
    /// file), once; empty when it loaded.
    std::string takeSongFontFailure();
    /// The song SoundFont a port plays with now (empty: none), for tests.
    std::string songFont(int port) const;
    /// The name of the preset a channel of the port plays for this use, as its SoundFont calls it;
    /// empty when neither the port's song SoundFont nor the main one has that very preset (a
    /// fallback plays) or before a SoundFont has loaded. Any thread.
    std::string presetName(int port, const PresetUse& use) const;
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
    void setUpPort(std::int64_t frame, int port, const PortSetup& setup) override;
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
    /// Opens and loads a SoundFont (the checks of loadSoundFont); its id. The file stays open in `file`.
    int loadFont(const std::string& path, std::unique_ptr<int, FileCloser>& file);
    /// loadFont() for a song's SoundFont, or for the DLS sound set inside an RMID file.
    int loadSongFontFile(const std::string& path, std::unique_ptr<int, FileCloser>& file);
    /// A preset of the font stack: the font's id, bank and program.
    struct Choice {
        int font = -1;
        int bank = 0;
        int program = 0;
        auto operator<=>(const Choice&) const = default;
    };
    /// What FluidSynth plays for a use on the port: the song's SoundFont's preset when it has that
    /// one, else the main SoundFont's with its fallbacks.
    Choice choose(int port, PresetUse use) const;
    void selectPendingPreset(int channel);
    /// The channel's next note selects the preset of `program` as the port's module reads it.
    void repend(int channel, int program);
    void syncSongFont(int port) REQUIRES(pinMutex_);
    /// Ends every voice of the port and waits for a block to be rendered: only then do the voices
    /// let go of their samples, and FluidSynth frees a SoundFont at once (else perhaps never).
    void endVoices(int port);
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
    /// the power-on piano or a program put back between songs, never loads.
    std::array<bool, 16 * kPorts> pending_ {};
    std::array<PresetUse, 16 * kPorts> pendingUse_ {}; ///< read as the port's module had it then
    std::array<std::uint8_t, 16 * kPorts> program_ {}; ///< each channel's last program change
    /// How each port's channels read bank selects and drum parts (the audio thread's, as above).
    std::array<SoundModule, kPorts> modules_;

    /// The song SoundFonts: the audio thread reads a port's under fontMutex_ while it picks a
    /// preset; preload() swaps it there, and unloads the old one only after.
    struct SongFont {
        std::string path;
        int id = -1;
        fluid_sfont_t* sfont = nullptr;
        std::unique_ptr<int, FileCloser> file;
    };
    mutable Mutex fontMutex_; ///< taken under pinMutex_, never the other way round
    std::array<int, kPorts> songFontId_ GUARDED_BY(fontMutex_) {}; ///< -1 for none
    std::array<fluid_sfont_t*, kPorts> songSfont_ GUARDED_BY(fontMutex_) {};
    std::array<SongFont, kPorts> songFonts_ GUARDED_BY(pinMutex_);
    std::array<std::string, kPorts> wantedFont_ GUARDED_BY(pinMutex_);
    std::string songFontFailure_ GUARDED_BY(pinMutex_);
    bool renderedByCaller_ = false;
    std::atomic<std::uint64_t> blocks_ { 0 }; ///< blocks rendered so far

    std::function<void()> preloadHook_;
    std::function<void()> pinHook_;
    mutable Mutex pinMutex_; ///< taken before FluidSynth's own lock (a pin takes it)
    std::atomic<int> pinning_ { 0 }; ///< a pin or an unpin runs (on the engine's worker)
    std::array<std::vector<PresetUse>, kPorts> wanted_ GUARDED_BY(pinMutex_);
    std::set<Choice> pinned_ GUARDED_BY(pinMutex_);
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
