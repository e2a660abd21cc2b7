// The manual clock: tests decide when time passes, in milliseconds of their choosing.

#include "sequencer/Engine.h"
#include "sequencer/RecordingOutput.h"
#include "sequencer/Scheduler.h"

#include <stdexcept>

namespace seq {

namespace {

    class ManualEngine final : public Engine {
    public:
        explicit ManualEngine(std::shared_ptr<Output> output)
            : Engine(std::move(output))
        {
        }

        std::string notice() const override { return {}; }

        void advanceMillis(std::int64_t millis) override
        {
            if (millis < 0)
                throw std::invalid_argument("the manual clock cannot go back");
            millis_ += millis;
            // Frames from the total, rounded, so that whole milliseconds never drift.
            const std::int64_t target = (millis_ * kSampleRate + 500) / 1000;
            std::int64_t now;
            {
                Scheduler::Lock guard(scheduler());
                now = scheduler().frame();
            }
            scheduler().advance(target - now, nullptr, nullptr);
            scheduler().dispatchDueNow();
        }

    private:
        std::int64_t millis_ = 0;
    };

} // namespace

std::unique_ptr<Engine> Engine::createManual(std::shared_ptr<RecordingOutput> recorder)
{
    std::shared_ptr<Output> output = recorder;
    if (!output)
        output = std::make_shared<SilentOutput>();
    return std::make_unique<ManualEngine>(std::move(output));
}

} // namespace seq
