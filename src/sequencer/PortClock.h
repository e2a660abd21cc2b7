#pragma once
// An outside MIDI port as the engine's clock and output: the port takes the devices' events, and a
// dispatch thread of ours (DispatchThread.h, SCHED_FIFO where allowed) moves the clock on the
// monotonic clock and sends what falls due.
//
// Threads: made and ended on the thread that switches the output (the window's); its dispatch thread
// runs from the constructor to the destructor and tells `lost` when the port has gone.

#include <functional>
#include <memory>

namespace seq {

class DispatchThread;
class MidiPortOutput;
class Scheduler;

class PortClock {
public:
    /// Makes port the scheduler's output at the given volume and starts its clock from the frame the
    /// scheduler stands at. When the port goes, the output becomes a silent one and lost is told, once,
    /// on the dispatch thread.
    PortClock(Scheduler& scheduler, std::shared_ptr<MidiPortOutput> port, double volume,
        std::function<void()> lost);
    /// Stops the clock where it stands; the scheduler's output stays as it is.
    ~PortClock();
    PortClock(const PortClock&) = delete;
    PortClock& operator=(const PortClock&) = delete;

    /// Brings the clock up to now on the caller's thread.
    void sync();
    const DispatchThread& dispatcher() const { return *dispatcher_; }

private:
    std::unique_ptr<DispatchThread> dispatcher_;
};

} // namespace seq
