#pragma once
// The engine of the running program: FluidSynth through FluidSynth's own audio driver, its clock the
// audio actually rendered; a silent output on a steady clock when there can be no sound.

#include "sequencer/Engine.h"

#include <fluidsynth.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace seq {

class FluidSynthOutput;

/// How long the audio output keeps running after the last device stopped, so notes die away.
inline constexpr int kReleaseTailMillis = 1000;

class SystemEngine final : public Engine {
public:
    /// Starts the background work (audio probe, SoundFont load) and returns at once.
    /// soundFonts: tried in order until one loads.
    SystemEngine(
        const Options& options, std::vector<std::string> soundFonts, std::shared_ptr<FluidSynthOutput> synth);
    ~SystemEngine() override;

    std::string notice() const override;
    void whenSettled(std::function<void(const std::string& notice)> tell) override;
    /// Not a manual clock: std::logic_error.
    void advanceMillis(std::int64_t millis) override;
    void sync() override;
    void started() override;

    /// True while the audio driver exists (a device plays, or its last notes are dying away).
    bool audioRunning() const;
    /// True once the engine has settled for the silent output.
    bool silent() const;
    /// The synthesizer (for tests: are its voices silent?).
    FluidSynthOutput& synth() { return *synth_; }

private:
    struct DriverDeleter {
        void operator()(fluid_audio_driver_t* d) const { delete_fluid_audio_driver(d); }
    };
    using Driver = std::unique_ptr<fluid_audio_driver_t, DriverDeleter>;

    static int audioCallback(void* data, int len, int nfx, float* fx[], int nout, float* out[]);
    void startUp();
    void reap();
    void goSilent(const std::string& why);
    Driver openDriver(const std::string& name);
    void waitUntil(bool SystemEngine::*flag) const;
    void settle();

    Options options_;
    std::vector<std::string> soundFonts_;
    std::shared_ptr<FluidSynthOutput> synth_;

    mutable std::mutex stateMutex_;
    mutable std::condition_variable stateChanged_;
    bool probed_ = false; ///< the audio output has been tried
    bool settled_ = false; ///< the SoundFont has loaded, or the engine went silent
    bool silent_ = false;
    bool quitting_ = false;
    bool reapAsked_ = false;
    std::string notice_;
    std::function<void(const std::string&)> tellSettled_;
    std::string driverName_;
    std::chrono::steady_clock::time_point steadyBase_;
    std::int64_t steadyBaseFrame_ = 0;

    mutable std::mutex driverMutex_;
    Driver driver_;

    std::thread starter_;
    std::thread reaper_;
};

} // namespace seq
