#pragma once
// Keeps the desktop awake while a track plays: no suspend and no idle for as long as the main
// player plays, let go at Pause, Stop, the end of the list and quit. Asks the desktop portal
// (org.freedesktop.portal.Inhibit), which every desktop's portal backend serves, sandboxed or not;
// where no portal answers, the older org.freedesktop.ScreenSaver that desktops have long offered.
// Without either, or without a session bus, the player plays as before. Runs on the window's thread;
// the calls are asynchronous, so the window never waits for the desktop but at quit.

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>

#include <memory>

class QDBusMessage;
class QDBusPendingCallWatcher;

namespace jukebox::mpris {

class Player;

/// The portal's flags: suspend (4) and idle (8).
inline constexpr unsigned inhibitFlags = 4 | 8;
/// The reason the desktop may show for the inhibition.
inline constexpr char inhibitReason[] = "Playing music";

// A QObject for its calls' watchers and connections; it has no signals or slots of its own.
class SleepInhibitor : public QObject {
public:
    /// How the desktop was asked.
    enum class Way { None, Portal, ScreenSaver };

    explicit SleepInhibitor(const QDBusConnection& bus, QObject* parent = nullptr);
    /// Lets go of what is held, waiting (at most a second) for the desktop to take the word, as the
    /// program may end right after.
    ~SleepInhibitor() override;
    SleepInhibitor(const SleepInhibitor&) = delete;
    SleepInhibitor& operator=(const SleepInhibitor&) = delete;

    /// Whether music plays: the desktop is asked once when it starts and let go when it stops.
    void setPlaying(bool playing);
    /// How the desktop is kept awake now; None while nothing is held.
    Way held() const { return held_; }
    /// True while the desktop's answer is awaited.
    bool asking() const { return asking_ != nullptr; }

private:
    void ask(Way way);
    void answered(QDBusPendingCallWatcher* watcher);
    // Holds what a granted inhibition's reply names; false for an error.
    bool take(const QDBusMessage& reply, Way way);
    void release(bool wait);

    QDBusConnection bus_;
    bool wanted_ = false;
    QDBusPendingCallWatcher* asking_ = nullptr;
    Way askingWay_ = Way::None;
    // The way asked first: the portal, until it fails once.
    Way first_ = Way::Portal;
    Way held_ = Way::None;
    QDBusObjectPath request_;
    unsigned cookie_ = 0;
};

/// Keeps the desktop awake while player plays, over bus; null when the bus is not connected.
/// The player must outlive it.
std::unique_ptr<SleepInhibitor> startSleepInhibitor(Player& player, const QDBusConnection& bus);
/// The same on the session bus; null, silently, when there is none.
std::unique_ptr<SleepInhibitor> startSleepInhibitor(Player& player);

} // namespace jukebox::mpris
