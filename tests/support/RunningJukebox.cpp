/*
 * Wraps startJukebox and stopJukebox in an object's lifetime, with the test's hooks set before the
 * start and removed after the stop, so boxes raised during either reach the test.
 */
#include "support/RunningJukebox.h"

#include "windows/Startup.h"

#include <QApplication>

#include <utility>

namespace jukebox::test {

RunningJukebox::RunningJukebox(Options options)
    : boxHook_(bool(options.boxes))
    , noticeHook_(bool(options.notices))
{
    if (boxHook_)
        setMessageHook(std::move(options.boxes));
    if (noticeHook_)
        setNoticeHook(std::move(options.notices));
    StartOptions start;
    start.programPath = std::move(options.programPath);
    start.engine = options.engine;
    start.settingsFile = std::move(options.settingsFile);
    start.measurer = options.measurer;
    startJukebox(start);
}

RunningJukebox::~RunningJukebox()
{
    stop();
}

void RunningJukebox::stop()
{
    // The exchange lets the destructor follow an explicit stop() without stopping twice.
    if (!std::exchange(running_, false))
        return;
    stopJukebox();
    if (boxHook_)
        setMessageHook({});
    if (noticeHook_)
        setNoticeHook({});
    // Override cursors form a stack, so one restore might not be enough.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

} // namespace jukebox::test
