#include "sequencer/Scheduler.h"

#include <algorithm>
#include <stdexcept>

namespace seq {

Scheduler::Scheduler(std::shared_ptr<Output> output)
    : output_(std::move(output))
{
}

int Scheduler::attach(Player* player)
{
    for (int port = 0; port < kPorts; ++port) {
        // Freed ports are reused: with ports 1 and 2 taken, the next player gets 0.
        if (std::find(ports_.begin(), ports_.end(), port) == ports_.end()) {
            players_.push_back(player);
            ports_.push_back(port);
            return port;
        }
    }
    throw std::runtime_error(
        "too many sequencer devices on one engine (at most " + std::to_string(kPorts) + ")");
}

void Scheduler::detach(Player* player)
{
    auto it = std::find(players_.begin(), players_.end(), player);
    if (it == players_.end())
        return;
    // The same index goes from both lists, or the remaining players would pair with wrong ports.
    ports_.erase(ports_.begin() + (it - players_.begin()));
    players_.erase(it);
}

bool Scheduler::anyPlaying() const
{
    return std::any_of(players_.begin(), players_.end(), [](const Player* p) { return p->playing(); });
}

std::int64_t Scheduler::nextFrame() const
{
    std::int64_t next = kNever;
    for (const Player* player : players_)
        next = std::min(next, player->nextFrame());
    return next;
}

std::int64_t Scheduler::idleFrames() const
{
    return anyPlaying() ? 0 : frame_ - lastActive_;
}

void Scheduler::advance(std::int64_t frames, float* left, float* right)
{
    std::int64_t done = 0;
    while (done < frames) {
        Lock guard(*this);
        if (!left && !anyPlaying()) {
            // Nothing to dispatch and nothing to render: a silent clock may jump.
            frame_ += frames - done;
            return;
        }
        int n = static_cast<int>(std::min<std::int64_t>(frames - done, kBlockFrames - frame_ % kBlockFrames));
        // An event's frame is the first one at or after its time: the one at the middle of the
        // block came less than half a block after the block's start.
        const std::int64_t due = left ? frame_ + std::min(n, n / 2 + 1) : frame_ + n;
        // The sound goes on while the synthesizer is busy elsewhere; its events wait a block.
        const bool held = left && output_->busy();
        if (!held) {
            for (Player* player : players_)
                player->dispatch(frame_, frame_ + n, due, *output_);
        }
        if (left && !held && n == kBlockFrames && spanLimit_ > kBlockFrames) {
            // Whole blocks after this one that end before anything falls due send nothing: the
            // dispatch before each would find no event, no end and no cut.
            const std::int64_t quietUntil
                = std::min({ nextFrame(), frame_ + (frames - done), frame_ + spanLimit_ });
            if (quietUntil > frame_ + n)
                n += static_cast<int>((quietUntil - frame_ - n) / kBlockFrames * kBlockFrames);
        }
        output_->render(left ? left + done : nullptr, right ? right + done : nullptr, n);
        frame_ += n;
        done += n;
        if (anyPlaying())
            lastActive_ = frame_;
    }
}

void Scheduler::dispatchDueNow()
{
    Lock guard(*this);
    for (Player* player : players_)
        player->dispatch(frame_, frame_ + 1, frame_ + 1, *output_);
}

} // namespace seq
