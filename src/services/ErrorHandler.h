#pragma once
// The application's error handler: whatever a handler throws ends that handler, is shown in a
// message box with the error's text, and the program goes on. Qt calls an exception that leaves a
// slot undefined behaviour, so every connection goes through guardedConnect, which catches inside
// the slot; notify() only nets what an event handler lets through.

#include <QApplication>
#include <QMetaObject>

#include <exception>
#include <functional>
#include <type_traits>

namespace jukebox {

/// The application object: its notify() catches std::exception from every event handler.
class GuardedApplication : public QApplication {
public:
    GuardedApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

/// Shows the error box for a caught exception (the error's text).
void reportError(const std::exception& error);

namespace detail {

    template <typename Fn> bool callGuarded(Fn&& fn)
    {
        try {
            fn();
            return true;
        } catch (const std::exception& error) {
            reportError(error);
            return false;
        }
    }

    // A handler takes all of the signal's arguments or none of them (a button's clicked(bool)
    // into a Click handler without arguments).
    template <typename Handler, typename Receiver, typename... Args>
    void invokeHandler(Handler& handler, Receiver* receiver, const Args&... args)
    {
        if constexpr (std::is_member_function_pointer_v<Handler>) {
            if constexpr (std::is_invocable_v<Handler&, Receiver*, const Args&...>)
                std::invoke(handler, receiver, args...);
            else
                std::invoke(handler, receiver);
        } else {
            if constexpr (std::is_invocable_v<Handler&, const Args&...>)
                std::invoke(handler, args...);
            else
                std::invoke(handler);
        }
    }

} // namespace detail

/// Runs fn; an exception it throws is reported like one from an event handler. True when fn returned.
/// For handlers that run outside the event loop, such as the windows' creation handlers.
bool runGuarded(const std::function<void()>& fn);

/// Connects sender's signal to handler, which runs under the error guard: what it throws is shown in
/// the error box and ends only the handler, the program goes on. handler is a member function of
/// receiver, or a callable (bound to receiver's lifetime), taking the signal's arguments or none.
template <typename Sender, typename Signal, typename Receiver, typename Handler>
QMetaObject::Connection guardedConnect(
    const Sender* sender, Signal signal, Receiver* receiver, Handler handler)
{
    return QObject::connect(sender, signal, receiver, [receiver, handler](const auto&... args) mutable {
        detail::callGuarded([&] { detail::invokeHandler(handler, receiver, args...); });
    });
}

} // namespace jukebox
