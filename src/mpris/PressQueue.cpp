// Runs on the media controls' bus thread (push) and on the window's thread (take).

#include "mpris/PressQueue.h"

#include <algorithm>
#include <limits>

namespace jukebox::mpris {

namespace {

    // For these kinds count holds the length of a run, and it is what take hands out press by
    // press. Other kinds keep count 1 however many were folded in, so one entry adds 1 to
    // waiting_.
    bool counts(Press::Kind kind)
    {
        return kind == Press::Kind::Next || kind == Press::Kind::Previous || kind == Press::Kind::PlayPause;
    }

    std::int64_t saturatingSum(std::int64_t a, std::int64_t b)
    {
        std::int64_t sum = 0;
        if (__builtin_add_overflow(a, b, &sum))
            return b > 0 ? std::numeric_limits<std::int64_t>::max()
                         : std::numeric_limits<std::int64_t>::min();
        return sum;
    }

} // namespace

// Compares with the newest entry alone, which keeps the order between kinds: Next, Seek, Next
// stays three entries. It moves out of press only when it returns true, so after false push can
// still store press whole.
bool PressQueue::fold(Press& last, Press& press)
{
    if (last.kind != press.kind)
        return false;
    switch (press.kind) {
    case Press::Kind::Next:
    case Press::Kind::Previous:
    case Press::Kind::PlayPause:
        ++last.count;
        ++waiting_;
        return true;
    case Press::Kind::Seek:
        last.micros = saturatingSum(last.micros, press.micros);
        return true;
    case Press::Kind::SetPosition:
        last.micros = press.micros;
        last.track = std::move(press.track);
        return true;
    case Press::Kind::OpenUri:
        // A file named again moves to the end: a, b followed by a gives b, a.
        for (QString& file : press.files) {
            last.files.removeAll(file);
            last.files << std::move(file);
        }
        while (last.files.size() > kMaxFiles) {
            last.files.removeFirst();
            ++dropped_;
        }
        return true;
    default:
        // Play, Pause, Stop, Raise and Quit: a second one right after the first changes nothing more.
        return true;
    }
}

bool PressQueue::push(Press press)
{
    const std::lock_guard lock(mutex_);
    press.count = 1;
    if (presses_.empty() || !fold(presses_.back(), press)) {
        presses_.push_back(std::move(press));
        ++waiting_;
    }
    // The newest presses say what the user wants now: the oldest give way.
    while (waiting_ > kMaxPresses) {
        // Each pass takes exactly 1 off waiting_, so it stays the sum of the counts. With Stop and
        // sixteen Nexts waiting, the sum is 17 and Stop goes; seventeen Nexts alone become
        // sixteen.
        Press& first = presses_.front();
        if (counts(first.kind) && first.count > 1)
            --first.count;
        else
            presses_.pop_front();
        --waiting_;
        ++dropped_;
    }
    mostWaiting_ = std::max(mostWaiting_, waiting_);
    const bool tell = !told_;
    told_ = true;
    return tell;
}

std::optional<Press> PressQueue::take(bool& more)
{
    const std::lock_guard lock(mutex_);
    std::optional<Press> press;
    if (!presses_.empty()) {
        Press& first = presses_.front();
        // A run stays at the front until its last press, so this copies it: Next with count 3
        // gives one Next and leaves count 2.
        if (counts(first.kind) && first.count > 1) {
            --first.count;
            press = first;
            press->count = 1;
        } else {
            press = std::move(first);
            presses_.pop_front();
        }
        --waiting_;
    }
    more = !presses_.empty();
    // While presses remain, told_ stays true and push returns false, so the taker has to go on by
    // itself until more is false.
    told_ = more;
    return press;
}

int PressQueue::waiting() const
{
    const std::lock_guard lock(mutex_);
    return waiting_;
}

int PressQueue::mostWaiting() const
{
    const std::lock_guard lock(mutex_);
    return mostWaiting_;
}

std::int64_t PressQueue::dropped() const
{
    const std::lock_guard lock(mutex_);
    return dropped_;
}

} // namespace jukebox::mpris
