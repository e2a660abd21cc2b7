#pragma once
// One audio driver of FluidSynth's and what its callback reaches.
//
// Threads: open() and close() run on the engine's helper threads (HelperThreads.h), since either may
// wait on a sound server that hangs; the callback and driverError() on the driver's own thread
// (FluidSynth's, a PulseAudio or ALSA thread); death() and the counts on the engine's worker and the
// window's thread. The owner lets go of a link by clearing it under `mutex`, which the callback holds
// while it renders: the callback then writes silence, and the link outlives the driver.

#include "sequencer/Mutex.h"

#include <fluidsynth.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace seq {

class FluidSynthOutput;

/// The output's buffer. FluidSynth's PulseAudio driver asks the server for one period of latency
/// (it has no count of periods), so the period is the buffer: 4096 frames, 93 ms, holds through a
/// busy machine where FluidSynth's default (about 23 ms) drops out, and new sound waits at most one
/// period for the next callback. ALSA gets the same buffer in four periods.
inline constexpr int kBufferFrames = 4096;
/// An output that took no sound for this many of its periods (and at least kStallMillis) is dead,
/// once sound has flowed through it.
inline constexpr int kStallPeriods = 5;
inline constexpr int kStallMillis = 300;
/// How long a new output may wait for the server to take its first period. A server pulls a new
/// stream when its sink is ready: PipeWire's null sink within 50 ms; PulseAudio's null sink at its
/// defaults (it rewinds) only at the end of its current two-second block, up to 1,950 ms measured;
/// a sink resuming from suspend (a sound card waking, a Bluetooth headset) takes its own while. Past
/// this, the server is taken for hung.
inline constexpr int kFirstSoundMillis = 3000;

class AudioLink {
public:
    /// Who the callback renders for and who hears how an open ended.
    class Owner {
    public:
        /// On the driver's thread, with the link's mutex held: renders one period, false for silence.
        virtual bool renderPeriod(AudioLink& link, int frames, float* left, float* right) = 0;
        /// On the helper that opened the link, with its mutex held: the driver is open (failure empty)
        /// or none could be; an owner that does not want the link clears it with letGo().
        virtual void opened(const std::shared_ptr<AudioLink>& link, const std::string& failure) = 0;

    protected:
        ~Owner() = default;
    };

    AudioLink(Owner* owner, std::shared_ptr<FluidSynthOutput> synth);
    ~AudioLink();
    AudioLink(const AudioLink&) = delete;
    AudioLink& operator=(const AudioLink&) = delete;

    /// The drivers in the order tried when none has worked yet.
    static std::vector<std::string> drivers();
    /// A driver's name as users read it ("PulseAudio").
    static std::string labelOf(const std::string& driver);

    /// Opens the first of drivers that opens, on a helper thread, and tells the owner.
    static void open(std::shared_ptr<AudioLink> link, std::vector<std::string> drivers, int bufferFrames);
    /// Lets go of the owner (waiting for a callback under way) and closes the driver, on a helper thread.
    static void close(std::shared_ptr<AudioLink> link);
    /// Receives FluidSynth's errors; only those a driver's own thread reports count.
    static void driverError(const char* message);

    /// Why the output is dead (its driver's error, no callback for a few periods once sound flowed,
    /// or no first sound within kFirstSoundMillis); empty: alive.
    std::string death() const;
    /// A driver renders the next period when the last one was written: past the periods its buffer
    /// takes at once, each callback means the server (or the card) took sound.
    bool flowed() const { return callbacks_.load() > bufferedPeriods_; }
    /// The driver that opened (or was tried last).
    const std::string& name() const { return name_; }

    /// Held by the callback while it renders; the owner's letGo() takes it.
    std::mutex mutex;
    /// With mutex held: no callback reaches the owner after this.
    void letGo() { owner_ = nullptr; }
    /// With mutex held: the owner, or null once let go.
    Owner* owner() const { return owner_; }

private:
    struct DriverDeleter {
        void operator()(fluid_audio_driver_t* d) const { delete_fluid_audio_driver(d); }
    };
    using Driver = std::unique_ptr<fluid_audio_driver_t, DriverDeleter>;

    static int callback(void* data, int len, int nfx, float* fx[], int nout, float* out[]);

    Owner* owner_ = nullptr;
    std::shared_ptr<FluidSynthOutput> synth_; ///< the driver was made from its settings
    Driver driver_;
    // Set by open() before the driver starts, read after.
    std::string name_;
    int periodFrames_ = 0;
    int bufferedPeriods_ = 1;
    std::atomic<std::int64_t> opened_ { 0 };
    std::atomic<std::int64_t> lastCallback_ { 0 };
    std::atomic<std::int64_t> callbacks_ { 0 };
    std::atomic<bool> failed_ { false };
    mutable Mutex errorMutex_;
    std::string error_ GUARDED_BY(errorMutex_);
};

} // namespace seq
