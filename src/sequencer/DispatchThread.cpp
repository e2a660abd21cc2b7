#include "sequencer/DispatchThread.h"

#include "sequencer/Output.h"
#include "sequencer/Scheduler.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <pthread.h>
#include <sched.h>

namespace seq {

namespace {

    constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
    // The last stretch before a deadline is slept with clock_nanosleep, which nothing cuts short;
    // longer waits wait on the condition, so that a device that starts is heard at once.
    constexpr std::int64_t kApproachNanos = 1'000'000;
    // The output is looked for twice a second, in a gap between events when one comes.
    constexpr std::int64_t kCheckNanos = 500'000'000;
    constexpr std::int64_t kCheckRoomNanos = 3'000'000;
    // Above normal threads, and above the audio threads of JACK and PulseAudio as they come (10 and
    // 5; audio setups often raise JACK's): a wake hands over a few messages, little beside a JACK
    // cycle, and a late wake is a late note.
    constexpr int kPriority = 40;

    std::int64_t monotonicNanos()
    {
        timespec t {};
        clock_gettime(CLOCK_MONOTONIC, &t);
        return std::int64_t(t.tv_sec) * kNanosPerSecond + t.tv_nsec;
    }

    // libstdc++'s steady clock is CLOCK_MONOTONIC, so one count of nanoseconds serves both.
    std::chrono::steady_clock::time_point steadyAt(std::int64_t nanos)
    {
        return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(nanos));
    }

} // namespace

std::int64_t DispatchThread::Lateness::quantile(double fraction) const
{
    if (wakes == 0)
        return 0;
    const auto wanted = static_cast<std::int64_t>(fraction * static_cast<double>(wakes));
    std::int64_t seen = 0;
    for (int us = 0; us < kBuckets; ++us) {
        seen += counts[us];
        if (seen > wanted || seen == wakes)
            return us == kBuckets - 1 ? maxMicros : us;
    }
    return maxMicros;
}

DispatchThread::DispatchThread(Scheduler& scheduler, Check check, Lost lost)
    : scheduler_(scheduler)
    , check_(std::move(check))
    , lost_(std::move(lost))
    , baseNanos_(monotonicNanos())
    , baseFrame_([&] {
        Scheduler::Lock clock(scheduler);
        return scheduler.frame();
    }())
{
    {
        Scheduler::Lock clock(scheduler_);
        scheduler_.setOnChange([this] { wake(); });
        scheduler_.output().setClockOrigin(baseFrame_, baseNanos_);
    }
    thread_ = std::thread([this] { run(); });
}

DispatchThread::~DispatchThread()
{
    {
        Scheduler::Lock clock(scheduler_);
        scheduler_.setOnChange({});
    }
    {
        MutexLock guard(mutex_);
        quitting_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

std::int64_t DispatchThread::frameAt(std::int64_t nanos) const
{
    return baseFrame_
        + static_cast<std::int64_t>(
            static_cast<__int128>(nanos - baseNanos_) * kSampleRate / kNanosPerSecond);
}

std::int64_t DispatchThread::timeOf(std::int64_t frame) const
{
    const __int128 scaled = static_cast<__int128>(frame - baseFrame_) * kNanosPerSecond;
    return baseNanos_ + static_cast<std::int64_t>((scaled + kSampleRate - 1) / kSampleRate);
}

void DispatchThread::advanceTo(std::int64_t nanos, bool sending)
{
    MutexLock guard(advancing_);
    const std::int64_t target = frameAt(nanos);
    for (;;) {
        std::int64_t now, next;
        {
            Scheduler::Lock clock(scheduler_);
            now = scheduler_.frame();
            next = scheduler_.nextFrame();
        }
        if (target <= now)
            return;
        if (!sending && next < target) {
            wake();
            return;
        }
        // Stopping at each due frame makes it the first of a block, so every event is given with
        // its own frame, not its block's: an output that places events in time (a JACK port) needs it.
        scheduler_.advance((next > now && next < target ? next : target) - now, nullptr, nullptr);
    }
}

void DispatchThread::sync()
{
    // Only this thread sends: the caller's thread moves the clock only over a stretch where nothing
    // falls due, else it wakes the thread, which sends it at once, and reads the clock a moment behind.
    advanceTo(monotonicNanos(), false);
}

void DispatchThread::wake()
{
    {
        MutexLock guard(mutex_);
        woken_ = true;
    }
    changed_.notify_all();
}

bool DispatchThread::realTime() const
{
    MutexLock guard(mutex_);
    return realTime_;
}

DispatchThread::Lateness DispatchThread::lateness() const
{
    MutexLock guard(mutex_);
    return lateness_;
}

void DispatchThread::run()
{
    sched_param param {};
    param.sched_priority = kPriority;
    const bool fifo = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
    {
        MutexLock guard(mutex_);
        realTime_ = fifo;
    }
    std::int64_t lastCheck = monotonicNanos();
    bool gone = false;
    for (;;) {
        // woken_ is cleared before the scheduler is asked, so a change after the question wakes the wait.
        {
            MutexLock guard(mutex_);
            if (quitting_)
                return;
            woken_ = false;
        }
        std::int64_t next;
        {
            Scheduler::Lock clock(scheduler_);
            next = scheduler_.nextFrame();
        }
        const std::int64_t now = monotonicNanos();
        const std::int64_t deadline = next == kNever ? kNever : timeOf(next + 1);
        const std::int64_t sinceCheck = now - lastCheck;
        if (!gone && sinceCheck >= kCheckNanos
            && (deadline - now >= kCheckRoomNanos || sinceCheck >= 2 * kCheckNanos)) {
            lastCheck = now;
            // Without the scheduler's lock: a port system slow to answer holds up this thread
            // alone, never the window's calls.
            if (!check_()) {
                gone = true;
                lost_();
            }
            continue;
        }
        if (deadline - now > kApproachNanos) {
            const std::int64_t until
                = std::min(deadline - kApproachNanos, gone ? kNever : lastCheck + kCheckNanos);
            MutexLock guard(mutex_);
            if (until == kNever) {
                while (!woken_ && !quitting_)
                    changed_.wait(guard);
            } else {
                while (!woken_ && !quitting_
                    && changed_.wait_until(guard, steadyAt(until)) != std::cv_status::timeout) { }
            }
            continue;
        }
        const timespec at { static_cast<time_t>(deadline / kNanosPerSecond),
            static_cast<long>(deadline % kNanosPerSecond) };
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) { }
        const std::int64_t woke = monotonicNanos();
        advanceTo(woke, true);
        // A clock with nothing playing jumps without dispatching: what a stopped device still has to
        // send (its silencing, the cut of released notes) goes now.
        scheduler_.dispatchDueNow();
        MutexLock guard(mutex_);
        const std::int64_t late = std::max<std::int64_t>(0, (woke - deadline) / 1000);
        ++lateness_.counts[std::min<std::int64_t>(late, Lateness::kBuckets - 1)];
        lateness_.maxMicros = std::max(lateness_.maxMicros, late);
        ++lateness_.wakes;
    }
}

} // namespace seq
