// Threads: see PortClock.h (made on the window's thread; its dispatch thread is the clock).
#include "sequencer/PortClock.h"

#include "sequencer/DispatchThread.h"
#include "sequencer/MidiPortOutput.h"
#include "sequencer/Scheduler.h"

namespace seq {

PortClock::PortClock(
    Scheduler& scheduler, std::shared_ptr<MidiPortOutput> port, double volume, std::function<void()> lost)
{
    {
        // One lock covers both steps, so the port never becomes the output before its volume is
        // set. It is released before the dispatch thread is made.
        Scheduler::Lock clock(scheduler);
        port->setVolume(volume);
        scheduler.setOutput(port);
    }
    MidiPortOutput* output = port.get();
    dispatcher_ = std::make_unique<DispatchThread>(
        scheduler, [output] { return output->present(); },
        [&scheduler, lost = std::move(lost)] {
            {
                // The silent output goes in first and the lock is let go before lost runs, so lost
                // may take the scheduler's lock itself.
                Scheduler::Lock clock(scheduler);
                scheduler.setOutput(std::make_shared<SilentOutput>());
            }
            if (lost)
                lost();
        });
}

PortClock::~PortClock() = default;

void PortClock::sync()
{
    dispatcher_->sync();
}

} // namespace seq
