#pragma once
// The media controls' presses between the bus and the window: the bus's thread puts them in as calls
// arrive (each call answered at once), the window's thread takes them out one at a time. Repeats the
// window has not run yet are folded together and the whole is bounded, so no client can make it grow
// or keep the window busy however fast it calls.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

namespace jukebox::mpris {

/// One press of the desktop's media controls, as the window runs it.
struct Press {
    enum class Kind { Raise, Quit, Play, Pause, PlayPause, Stop, Next, Previous, Seek, SetPosition, OpenUri };
    Kind kind = Kind::Play;
    /// Next, Previous and PlayPause: how many times in a row (each is one press for the window).
    int count = 1;
    /// Seek: the offset (the offsets of seeks in a row summed); SetPosition: the position.
    std::int64_t micros = 0;
    /// SetPosition: the track it is meant for.
    QString track;
    /// OpenUri: the files, in the order asked for (those of several calls in a row).
    QStringList files;
};

class PressQueue {
public:
    /// Presses waiting for the window, at most: beyond it the oldest give way.
    static constexpr int kMaxPresses = 16;
    /// Files of OpenUri calls in a row, at most: beyond it the first named give way.
    static constexpr int kMaxFiles = 64;

    /// Adds a press, folded into the last one waiting when it is of the same kind: Play, Pause, Stop,
    /// Raise and Quit twice are once; seeks add up (saturating); a position replaces the one before;
    /// files join the files before. True when the window has to be told that presses wait; while it
    /// has been told and has not yet taken the last one, false. Any thread.
    bool push(Press press);
    /// The oldest press waiting, one at a time (a Next pushed three times comes out as three Nexts),
    /// or nothing; `more` says whether presses still wait. When none does, the next push tells the
    /// window again. Any thread.
    std::optional<Press> take(bool& more);

    /// Presses waiting now.
    int waiting() const;
    /// The most presses that ever waited at once.
    int mostWaiting() const;
    /// Presses that gave way to newer ones.
    std::int64_t dropped() const;

private:
    bool fold(Press& last, Press& press);

    mutable std::mutex mutex_;
    std::deque<Press> presses_; ///< under mutex_, as everything below
    int waiting_ = 0; ///< the sum of the presses' counts
    int mostWaiting_ = 0;
    std::int64_t dropped_ = 0;
    bool told_ = false;
};

} // namespace jukebox::mpris
