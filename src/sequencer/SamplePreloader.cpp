// Threads: see SamplePreloader.h (asks on the window's thread, loads on the engine's worker).
#include "sequencer/SamplePreloader.h"

#include "sequencer/FluidSynthOutput.h"

namespace seq {

SamplePreloader::SamplePreloader(FluidSynthOutput& synth)
    : synth_(synth)
{
}

std::uint64_t SamplePreloader::ask(int port, const std::vector<PresetUse>& presets)
{
    MutexLock guard(mutex_);
    Asked& last = last_[port];
    // Tickets start at 1, so 0 marks a port that has not asked yet, and even an empty first list
    // gets a ticket.
    if (last.ticket == 0 || last.presets != presets) {
        last = { presets, ++asked_ };
        wanted_[port] = presets;
    }
    return last.ticket;
}

bool SamplePreloader::pending() const
{
    MutexLock guard(mutex_);
    return !wanted_.empty();
}

void SamplePreloader::run()
{
    MutexLock guard(mutex_);
    while (!wanted_.empty()) {
        auto wanted = std::move(wanted_);
        wanted_.clear();
        // Read under the same lock that took the asks, so it covers just those: if ticket 5 comes
        // while 3 and 4 load, done_ becomes 4 and the loop goes round again.
        const std::uint64_t upTo = asked_;
        guard.unlock();
        for (const auto& [port, presets] : wanted)
            synth_.preload(port, presets);
        guard.lock();
        done_ = upTo;
        loaded_.notify_all();
    }
}

void SamplePreloader::waitFor(std::uint64_t ticket, std::chrono::milliseconds bound)
{
    MutexLock guard(mutex_);
    // One deadline for the whole wait: waking for an earlier ticket does not extend it.
    const auto until = std::chrono::steady_clock::now() + bound;
    while (done_ < ticket && loaded_.wait_until(guard, until) != std::cv_status::timeout) { }
}

} // namespace seq
