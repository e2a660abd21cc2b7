#include "services/ErrorHandler.h"

#include "services/MessageBox.h"
#include "services/QtDisplayText.h"

#include <exception>

namespace jukebox {

GuardedApplication::GuardedApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        reportError(error);
    }
    // The event counts as handled: the handler that threw has ended.
    return true;
}

void reportError(const std::exception& error)
{
    // The text may hold file names in any encoding.
    showError(QApplication::activeWindow(), displayText(error.what()));
}

bool runGuarded(const std::function<void()>& fn)
{
    return detail::callGuarded(fn);
}

} // namespace jukebox
