#pragma once
// The engine of the running program: FluidSynth through FluidSynth's own audio driver, its clock the
// audio actually rendered. Without sound it plays on a steady clock: for good when there can be none
// (no SoundFont, sound turned off), or until the audio output opens again after it failed or went away.
//
// Threads (the whole table, with the lock order: Threads.md beside this file): the window's calls the
// public ones; the engine's worker starts up, preloads, retries and closes; the helpers open and
// close drivers (AudioLink.h); FluidSynth's driver thread calls renderPeriod(); an outside port's
// dispatch thread is the clock while it plays (PortClock.h). The state below is stateMutex_'s.

#include "sequencer/AudioLink.h"
#include "sequencer/Engine.h"
#include "sequencer/HelperThreads.h"
#include "sequencer/Mutex.h"
#include "sequencer/SamplePreloader.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace seq {

class DispatchThread;
class FluidSynthOutput;
class PortClock;

/// How long the synthesizer keeps rendering after its last voice ended, so reverb dies away.
inline constexpr int kReleaseTailMillis = 1000;
/// While the player plays silently after a loss, how often the output is tried again.
inline constexpr int kRetryMillis = 1000;
/// How long an output may take to open before the engine plays on silently.
inline constexpr int kOpenMillis = 2000;

class SystemEngine final : public Engine, private AudioLink::Owner {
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
    void preload(int port, const std::vector<PresetUse>& presets) override;
    void setVolume(double fraction) override;
    void setSynthSound(const SynthSound& sound) override;
    /// An outside port's clock is a dispatch thread of ours on the monotonic clock; the audio
    /// output closes meanwhile.
    void useMidiPort(std::shared_ptr<MidiPortOutput> port, std::function<void()> lost) override;
    /// The dispatch thread while an outside port plays (for benchmarks: its lateness); else null.
    const DispatchThread* dispatcher() const;

    /// True while an audio driver is open (sound plays, notes die away, or it waits idle a while).
    bool audioRunning() const;
    /// True while the engine plays on the steady clock: no sound for good, or the output is lost.
    bool silent() const;
    /// When the output last took a period that held sound (the epoch when never).
    std::chrono::steady_clock::time_point lastSound() const;
    /// The synthesizer (for tests: are its voices silent?).
    FluidSynthOutput& synth() { return *synth_; }

private:
    using Clock = std::chrono::steady_clock;
    using Link = AudioLink;
    /// Starting: probing the output and loading the SoundFont. Off: no sound for good. Idle: no
    /// output open, nothing plays. Opening: a device plays and the output is opening; the clock waits.
    /// Running: the output's callbacks drive the clock. Lost: the output failed; the steady clock runs.
    enum class Sound { Starting, Off, Idle, Opening, Running, Lost };
    using Lock = MutexLock;

    bool renderPeriod(Link& link, int len, float* left, float* right) override;
    void opened(const std::shared_ptr<Link>& link, const std::string& failure) override;

    void work();
    /// Loads what the ports want until nothing more is asked for, without the state's lock.
    void runPreloads(Lock& state) REQUIRES(stateMutex_);
    void startUp();
    void goOff(const std::string& why);
    /// The start is over (SoundFont loaded, or no sound for good): the notice is said.
    void settle();
    void launchOpen(Lock& state) REQUIRES(stateMutex_);
    /// Whether a silent player wants the output tried again now; when not, `wake` is set to when.
    bool retryDue(Clock::time_point& wake) REQUIRES(stateMutex_);
    /// Whether the worker has something to do.
    bool workDue() const REQUIRES(stateMutex_);
    /// Says the sound is back once the new output has taken sound, not merely opened.
    void tellBack(Lock& state) REQUIRES(stateMutex_);
    void checkHealth(Lock& state) REQUIRES(stateMutex_);
    void lose(Lock& state, const std::string& why) REQUIRES(stateMutex_);
    void retire(std::shared_ptr<Link> link);
    void catchUp(Lock& state) REQUIRES(stateMutex_);

    Options options_;
    std::vector<std::string> soundFonts_;
    std::shared_ptr<FluidSynthOutput> synth_;
    HelperThreads helpers_;
    std::int64_t closeFrames_;

    // Lock order: a link's mutex, then stateMutex_, then the scheduler's (all of it: Threads.md).
    mutable Mutex stateMutex_;
    mutable std::condition_variable_any stateChanged_;
    Sound sound_ GUARDED_BY(stateMutex_) = Sound::Starting;
    bool probed_ GUARDED_BY(stateMutex_) = false; ///< the audio output has been tried once
    bool fontReady_ GUARDED_BY(stateMutex_) = false; ///< the SoundFont has loaded (or never will)
    bool settled_ GUARDED_BY(stateMutex_) = false; ///< the start-up notice is known
    std::function<void(const std::string&)> tellSettled_ GUARDED_BY(stateMutex_);
    bool quitting_ GUARDED_BY(stateMutex_) = false;
    bool closeAsked_ GUARDED_BY(stateMutex_) = false;
    bool attempting_ GUARDED_BY(stateMutex_)
        = false; ///< an open runs on its own thread (perhaps abandoned, stuck on a server)
    bool lossNoticed_ GUARDED_BY(stateMutex_)
        = false; ///< the user was told there is no sound; the next sound is news
    bool retryChanged_ GUARDED_BY(stateMutex_) = false; ///< the worker looks again whether to try the output
    bool backPending_ GUARDED_BY(stateMutex_)
        = false; ///< an output opened after a loss; "back" is said once it takes sound
    std::string notice_ GUARDED_BY(stateMutex_);
    NoticeTopic noticeTopic_ GUARDED_BY(stateMutex_) = NoticeTopic::Start; ///< what notice_ is about
    std::string lossPending_ GUARDED_BY(
        stateMutex_); ///< why a dead idle output was dropped, said if no new one opens
    std::shared_ptr<Link> link_ GUARDED_BY(stateMutex_); ///< the output whose callbacks drive the clock
    std::shared_ptr<Link> attempt_ GUARDED_BY(stateMutex_); ///< the output being opened
    std::vector<std::weak_ptr<Link>> abandoned_ GUARDED_BY(
        stateMutex_); ///< opens given up on that may still finish
    std::vector<std::string> drivers_ GUARDED_BY(
        stateMutex_); ///< in the order to try, the one that worked last first
    Clock::time_point attemptStarted_ GUARDED_BY(
        stateMutex_); ///< the last open began (while lost, the next waits kRetryMillis)
    Clock::time_point steadyBase_ GUARDED_BY(stateMutex_);
    std::int64_t steadyBaseFrame_ GUARDED_BY(stateMutex_) = 0;
    SamplePreloader preloader_;
    std::atomic<std::int64_t> lastSound_ { 0 };
    // An outside port in use, and the thread that is then the clock (stateMutex_).
    std::shared_ptr<MidiPortOutput> port_ GUARDED_BY(stateMutex_);
    std::unique_ptr<PortClock> portClock_ GUARDED_BY(stateMutex_);
    double volume_ = 1.0; ///< the scheduler's lock

    std::thread worker_;
};

} // namespace seq
