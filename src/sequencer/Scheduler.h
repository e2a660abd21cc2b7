#pragma once
// The clock every device of an engine shares, in frames of kSampleRate, and the dispatch of due
// events between synthesizer blocks. Whoever drives the clock (the audio callback, the offline
// renderer, the manual clock of tests, the steady clock when silent) calls advance().

#include "sequencer/Mutex.h"
#include "sequencer/Output.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace seq {

/// A frame no clock reaches: nothing is due.
inline constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

/// One device's playback as the scheduler sees it. Called only with the scheduler's lock held.
class Player {
public:
    virtual ~Player() = default;
    /// Sends the song's events of frames before `due`, and what else is due before frame `bound`
    /// (an end, a cut), for the stretch of the clock from `block` to `bound`; they reach the
    /// output at frame `block`.
    virtual void dispatch(std::int64_t block, std::int64_t bound, std::int64_t due, Output& output) = 0;
    /// True while the player needs the clock to run.
    virtual bool playing() const = 0;
    /// The first frame at which dispatch() has something to do (an event, the end, cutting released
    /// notes), or kNever: a clock that sleeps between events wakes for it.
    virtual std::int64_t nextFrame() const = 0;
};

class Scheduler {
public:
    explicit Scheduler(std::shared_ptr<Output> output);

    /// Holds the scheduler's lock, which guards the clock, the output and every attached player.
    class SCOPED_CAPABILITY Lock {
    public:
        explicit Lock(Scheduler& scheduler) ACQUIRE(scheduler.mutex_)
            : lock_(scheduler.mutex_)
        {
        }
        ~Lock() RELEASE() { }
        void unlock() RELEASE() { lock_.unlock(); }
        void lock() ACQUIRE() { lock_.lock(); }

    private:
        MutexLock lock_;
    };
    /// The lock itself, for the players' own annotations.
    Mutex& mutex() RETURN_CAPABILITY(mutex_) { return mutex_; }

    // The members below need the lock held.
    /// Frames elapsed on this engine's clock.
    std::int64_t frame() const REQUIRES(mutex_) { return frame_; }
    Output& output() REQUIRES(mutex_) { return *output_; }
    /// Swaps the output (e.g. to the silent one when the audio output fails).
    void setOutput(std::shared_ptr<Output> output) REQUIRES(mutex_) { output_ = std::move(output); }
    /// Registers a player and gives it the lowest free port; std::runtime_error when none is left.
    int attach(Player* player) REQUIRES(mutex_);
    void detach(Player* player) REQUIRES(mutex_);
    bool anyPlaying() const REQUIRES(mutex_);
    /// Restarts the release tail: a player has just stopped or started.
    void markActive() REQUIRES(mutex_)
    {
        lastActive_ = frame_;
        wake();
    }
    /// A player's next due frame may have come sooner (a start, a stop, a new tempo or mix).
    void wake() REQUIRES(mutex_)
    {
        if (onChange_)
            onChange_();
    }
    /// Called (with the lock held) by wake(): a clock that sleeps until the next due frame looks
    /// again. Empty: nobody sleeps.
    void setOnChange(std::function<void()> onChange) REQUIRES(mutex_) { onChange_ = std::move(onChange); }
    /// Frames since the last player stopped (0 while one plays).
    std::int64_t idleFrames() const REQUIRES(mutex_);
    /// The first frame at which any player has something to dispatch, or kNever.
    std::int64_t nextFrame() const REQUIRES(mutex_);

    /// Moves the clock on by `frames`, in blocks aligned to the synthesizer's, dispatching due events
    /// before each block and rendering it into left/right (which may be null for clocks without sound).
    /// Rendered, an event goes to the block start nearest its frame (at most half a block early or
    /// late); without sound, events go when their frame is reached, as an outside port needs them.
    /// Takes the lock for each block, so a device can act between any two blocks; with a span
    /// limit above a block, the blocks after one in which nothing more is due until the span's end
    /// are rendered with it in one go (the same sound, a fraction of the calls).
    void advance(std::int64_t frames, float* left, float* right) EXCLUDES(mutex_);
    /// The most frames rendered in one call of the output (kBlockFrames, the default, or a multiple
    /// of it): a clock that nobody else waits on (the offline render) takes long spans.
    void setSpanLimit(int frames) REQUIRES(mutex_)
    {
        spanLimit_ = std::max(kBlockFrames, frames / kBlockFrames * kBlockFrames);
    }
    /// Dispatches the events due at exactly the current frame (the manual clock's "up to now").
    void dispatchDueNow() EXCLUDES(mutex_);

private:
    mutable Mutex mutex_;
    std::shared_ptr<Output> output_ GUARDED_BY(mutex_);
    std::vector<Player*> players_ GUARDED_BY(mutex_);
    std::vector<int> ports_ GUARDED_BY(mutex_);
    std::int64_t frame_ GUARDED_BY(mutex_) = 0;
    std::int64_t lastActive_ GUARDED_BY(mutex_) = 0;
    int spanLimit_ GUARDED_BY(mutex_) = kBlockFrames;
    std::function<void()> onChange_ GUARDED_BY(mutex_);
};

} // namespace seq
