#include "sequencer/Engine.h"

#include "sequencer/Scheduler.h"

namespace seq {

Engine::Engine(std::shared_ptr<Output> output)
    : scheduler_(std::make_unique<Scheduler>(std::move(output)))
{
}

Engine::~Engine() = default;

} // namespace seq
