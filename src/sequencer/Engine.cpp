/*
 * Holds what engines share: ownership of the scheduler, and a mutex-guarded queue of notices that
 * queueNotice fills and takeNotices empties in one step.
 */
#include "sequencer/Engine.h"

#include "sequencer/Scheduler.h"

#include <stdexcept>

namespace seq {

Engine::Engine(std::shared_ptr<Output> output)
    : scheduler_(std::make_unique<Scheduler>(std::move(output)))
{
}

Engine::~Engine() = default;

std::vector<std::string> Engine::takeNotices()
{
    std::lock_guard guard(noticeMutex_);
    std::vector<std::string> taken(notices_.begin(), notices_.end());
    notices_.clear();
    return taken;
}

void Engine::setNoticeListener(std::function<void()> listener)
{
    std::lock_guard guard(noticeMutex_);
    noticeListener_ = std::move(listener);
}

void Engine::queueNotice(std::string text)
{
    std::lock_guard guard(noticeMutex_);
    notices_.push_back(std::move(text));
    // The listener runs with the mutex held, so it must not call back into takeNotices or
    // setNoticeListener, which would lock it again.
    if (noticeListener_)
        noticeListener_();
}

void Engine::useMidiPort(std::shared_ptr<MidiPortOutput> port, std::function<void()>)
{
    if (port)
        throw std::logic_error("this engine plays only to its own output");
}

} // namespace seq
