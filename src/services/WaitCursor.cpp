/*
 * Pushes and pops the hourglass on Qt's stack of override cursors, so nested guards keep it until
 * the outermost ends.
 */
#include "services/WaitCursor.h"

#include <QApplication>
#include <QCursor>

namespace jukebox {

void setWaitCursor(bool busy)
{
    if (busy)
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else
        QApplication::restoreOverrideCursor();
}

WaitCursor::WaitCursor()
{
    setWaitCursor(true);
}

WaitCursor::~WaitCursor()
{
    setWaitCursor(false);
}

} // namespace jukebox
