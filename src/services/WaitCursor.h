#pragma once
// The screen cursor as a busy sign: the hourglass while the program works without taking input.

namespace jukebox {

/// Shows the hourglass (true) or takes back one earlier hourglass (false); calls must pair up.
void setWaitCursor(bool busy);

/// The hourglass for the lifetime of the guard, given back on every path out, errors included.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace jukebox
