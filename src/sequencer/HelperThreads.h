#pragma once
// Threads that may hang on a sound server (opening or closing an audio driver): each runs detached,
// never joined; whoever started them waits a bounded while for them at the end. They touch their
// starter only through what they were handed (an audio link), never through the starter itself.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace seq {

class HelperThreads {
public:
    /// Runs work on a detached thread of its own.
    template <class F> void spawn(F work)
    {
        auto count = count_;
        {
            std::lock_guard guard(count->mutex);
            ++count->running;
        }
        std::thread([count, work = std::move(work)]() mutable {
            work();
            std::lock_guard guard(count->mutex);
            --count->running;
            count->done.notify_all();
        }).detach();
    }

    /// Waits until every thread started has ended, or the time is up (one stuck on a hung server is
    /// left behind rather than hang the program's exit).
    void waitFor(std::chrono::milliseconds bound)
    {
        std::unique_lock guard(count_->mutex);
        count_->done.wait_for(guard, bound, [&] { return count_->running == 0; });
    }

private:
    // Shared with the threads, so one that outlives its starter still has it.
    struct Count {
        std::mutex mutex;
        std::condition_variable done;
        int running = 0;
    };
    std::shared_ptr<Count> count_ = std::make_shared<Count>();
};

} // namespace seq
