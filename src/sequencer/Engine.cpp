/*
 * Keeps what engines share: the scheduler they own, and a locked queue carrying notices from the
 * threads that raise them to whoever takes them.
 */
#include "sequencer/Engine.h"

#include "sequencer/Scheduler.h"

#include <stdexcept>
#include <utility>

namespace seq {

Engine::Engine(std::shared_ptr<Output> output)
    : scheduler_(std::make_unique<Scheduler>(std::move(output)))
{
}

// Defined here because destroying the unique_ptr needs Scheduler's complete type, which the header
// only declares.
Engine::~Engine() = default;

std::vector<Notice> Engine::takeToldNotices()
{
    MutexLock guard(noticeMutex_);
    std::vector<Notice> taken(notices_.begin(), notices_.end());
    notices_.clear();
    return taken;
}

std::vector<std::string> Engine::takeNotices()
{
    std::vector<std::string> texts;
    for (Notice& notice : takeToldNotices())
        texts.push_back(std::move(notice.text));
    return texts;
}

void Engine::setNoticeListener(std::function<void()> listener)
{
    MutexLock guard(noticeMutex_);
    noticeListener_ = std::move(listener);
}

void Engine::queueNotice(Notice notice)
{
    MutexLock guard(noticeMutex_);
    notices_.push_back(std::move(notice));
    // Runs under noticeMutex_, so setNoticeListener() cannot return mid-call; the listener must
    // not take notices itself.
    if (noticeListener_)
        noticeListener_();
}

void Engine::useMidiPort(std::shared_ptr<MidiPortOutput> port, std::function<void()>)
{
    // Null passes: the engine's own output is already in use.
    if (port)
        throw std::logic_error("this engine plays only to its own output");
}

} // namespace seq
