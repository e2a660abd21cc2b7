#pragma once
// The application's error handler: whatever a handler throws ends that handler, is shown in a
// message box with the error's text, and the program goes on.

#include <QApplication>

#include <functional>

namespace jukebox {

/// The application object: its notify() catches std::exception from every event handler.
class GuardedApplication : public QApplication {
public:
    GuardedApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

/// Shows the error box for a caught exception (the error's text).
void reportError(const std::exception& error);

/// Runs fn; an exception it throws is reported like one from an event handler. True when fn returned.
/// For handlers that run outside the event loop, such as the windows' creation handlers.
bool runGuarded(const std::function<void()>& fn);

} // namespace jukebox
