#pragma once
// The clock of an output that sends each message the moment it is given (an outside MIDI port): a
// thread of ours that sleeps until the next event's deadline on the absolute monotonic clock
// (clock_nanosleep with TIMER_ABSTIME, so sleeps never add up drift), wakes, and dispatches what is
// due. It runs under SCHED_FIFO when the system allows it, else at normal priority.

#include "sequencer/Mutex.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace seq {

class Scheduler;

class DispatchThread {
public:
    /// Asked about twice a second on the thread, without the scheduler's lock; false: the output
    /// has gone or does not answer.
    using Check = std::function<bool()>;
    /// Told once, on this thread, when the check failed; the thread then only keeps the clock.
    using Lost = std::function<void()>;

    /// Drives scheduler's clock from the frame it stands at, as of now.
    DispatchThread(Scheduler& scheduler, Check check, Lost lost);
    /// Stops the thread; the clock stands where it was last brought.
    ~DispatchThread();
    DispatchThread(const DispatchThread&) = delete;
    DispatchThread& operator=(const DispatchThread&) = delete;

    /// Brings the clock up to now on the caller's thread where nothing falls due on the way (devices
    /// read their position and anchor their starts on it); what is due is left to the thread.
    void sync();
    /// Something may have become due sooner (a device started or stopped): the thread looks again.
    /// The scheduler calls it on every start and stop.
    void wake();
    /// True when the thread got SCHED_FIFO.
    bool realTime() const;

    /// How late the thread woke behind its deadlines, in microseconds, over every wake so far.
    struct Lateness {
        static constexpr int kBuckets = 10000; ///< one a microsecond, the last one for 10 ms or more
        std::array<std::uint32_t, kBuckets> counts {};
        std::int64_t maxMicros = 0;
        std::int64_t wakes = 0;
        /// The lateness that the given fraction of wakes stayed within (0.5: the median).
        std::int64_t quantile(double fraction) const;
    };
    Lateness lateness() const;

private:
    void run();
    /// Moves the clock to the frame of `nanos`; not sending: only while nothing falls due on the way
    /// (else the thread is woken to send it).
    void advanceTo(std::int64_t nanos, bool sending);
    std::int64_t frameAt(std::int64_t nanos) const;
    std::int64_t timeOf(std::int64_t frame) const;

    Scheduler& scheduler_;
    Check check_;
    Lost lost_;
    const std::int64_t baseNanos_;
    const std::int64_t baseFrame_;

    Mutex advancing_; ///< one thread moves the clock at a time (taken before the scheduler's lock)
    mutable Mutex mutex_; ///< the last lock: nothing is taken under it
    std::condition_variable_any changed_;
    bool woken_ GUARDED_BY(mutex_) = false;
    bool quitting_ GUARDED_BY(mutex_) = false;
    bool realTime_ GUARDED_BY(mutex_) = false;
    Lateness lateness_ GUARDED_BY(mutex_);
    std::thread thread_;
};

} // namespace seq
