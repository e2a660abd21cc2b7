/*
 * Turns "music plays" into at most one inhibition held over D-Bus. setPlaying notes the wish and,
 * unless an answer is pending, sends a request through ask or lets go through release. The reply
 * reaches answered, which stores the grant through take and then compares it with the wish as it
 * stands by then. held_ tells which interface granted it, and so whether request_ or cookie_ is
 * the key to give back. startSleepInhibitor drives all this from the player's changed signal.
 */
#include "mpris/SleepInhibitor.h"

#include "mpris/Player.h"
#include "services/ErrorHandler.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QVariantMap>

namespace jukebox::mpris {

namespace {

    const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
    const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
    // Used both as the service and as the interface name in the calls below.
    const QString screenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
    const QString screenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");

    // How long quit waits for the desktop to take a release.
    constexpr int kQuitPatienceMillis = 1000;

    // Any way but Portal builds the screen saver's call, so None must not be passed. inhibitFlags
    // has to stay unsigned: the type of each argument goes into the D-Bus signature, and the
    // portal expects a uint32 there.
    QDBusMessage inhibitCall(SleepInhibitor::Way way)
    {
        if (way == SleepInhibitor::Way::Portal) {
            QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath,
                QStringLiteral("org.freedesktop.portal.Inhibit"), QStringLiteral("Inhibit"));
            // No parent window: the inhibition is the program's, not one window's.
            call << QString() << inhibitFlags
                 << QVariantMap { { QStringLiteral("reason"), QString::fromLatin1(inhibitReason) } };
            return call;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(
            screenSaverService, screenSaverPath, screenSaverService, QStringLiteral("Inhibit"));
        call << QStringLiteral("MIDI Jukebox") << QString::fromLatin1(inhibitReason);
        return call;
    }

} // namespace

SleepInhibitor::SleepInhibitor(const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , bus_(bus)
{
}

SleepInhibitor::~SleepInhibitor()
{
    wanted_ = false;
    // An answer still to come would hold the desktop awake after the program: take it now.
    if (asking_) {
        asking_->waitForFinished();
        take(asking_->reply(), askingWay_);
        delete asking_;
        asking_ = nullptr;
    }
    release(true);
}

void SleepInhibitor::setPlaying(bool playing)
{
    // The player's changed signal also comes for things like volume or title, so an unchanged wish
    // must send nothing. It also means that after both ways have failed, the next request waits
    // for a stop and a new start.
    if (playing == wanted_)
        return;
    wanted_ = playing;
    // While an answer is awaited, the answer's handler does what the latest wish asks.
    if (asking_)
        return;
    if (playing && held_ == Way::None)
        ask(first_);
    else if (!playing && held_ != Way::None)
        release(false);
}

void SleepInhibitor::ask(Way way)
{
    // The reply does not say which interface sent it, so the way is kept for take to read the
    // right kind of value.
    askingWay_ = way;
    asking_ = new QDBusPendingCallWatcher(bus_.asyncCall(inhibitCall(way)), this);
    guardedConnect(asking_, &QDBusPendingCallWatcher::finished, this, &SleepInhibitor::answered);
}

// held_ is set together with the key release will need: the portal answers with the path of a
// request object, the screen saver with a number. An error reply leaves all three as they were.
bool SleepInhibitor::take(const QDBusMessage& reply, Way way)
{
    if (reply.type() != QDBusMessage::ReplyMessage)
        return false;
    held_ = way;
    const QVariant value = reply.arguments().value(0);
    if (way == Way::Portal)
        request_ = value.value<QDBusObjectPath>();
    else
        cookie_ = value.toUInt();
    return true;
}

void SleepInhibitor::answered(QDBusPendingCallWatcher* watcher)
{
    // The watcher is still emitting its signal and its reply is read below, so it can't be deleted
    // on the spot.
    watcher->deleteLater();
    // Cleared before the calls below, as ask stores the next watcher here.
    asking_ = nullptr;
    if (!take(watcher->reply(), askingWay_)) {
        // No portal, or one without an inhibit backend: the screen saver's interface, from now on.
        if (askingWay_ == Way::Portal) {
            // Remembered even if the music has stopped meanwhile, so the next start skips the
            // portal.
            first_ = Way::ScreenSaver;
            if (wanted_)
                ask(Way::ScreenSaver);
        }
        return;
    }
    // Play then Pause before the answer ends here with the fresh grant let go. Play, Pause, Play
    // leaves wanted_ true, and the one request serves.
    if (!wanted_)
        release(false);
}

void SleepInhibitor::release(bool wait)
{
    QDBusMessage call;
    if (held_ == Way::Portal) {
        // The portal holds the inhibition for as long as its request object stands.
        call = QDBusMessage::createMethodCall(portalService, request_.path(),
            QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Close"));
    } else if (held_ == Way::ScreenSaver) {
        call = QDBusMessage::createMethodCall(
            screenSaverService, screenSaverPath, screenSaverService, QStringLiteral("UnInhibit"));
        call << cookie_;
    } else {
        return;
    }
    // Cleared without looking at the desktop's answer, so a Play right after this sends a new
    // request.
    held_ = Way::None;
    if (wait)
        bus_.call(call, QDBus::Block, kQuitPatienceMillis);
    else
        bus_.asyncCall(call);
}

std::unique_ptr<SleepInhibitor> startSleepInhibitor(Player& player, const QDBusConnection& bus)
{
    if (!bus.isConnected())
        return nullptr;
    auto inhibitor = std::make_unique<SleepInhibitor>(bus);
    // The lambda takes the raw pointer because the unique_ptr moves to the caller; the object
    // itself stays where it is.
    guardedConnect(&player, &Player::changed, inhibitor.get(), [inhibitor = inhibitor.get(), &player] {
        inhibitor->setPlaying(player.state().status == QLatin1String("Playing"));
    });
    return inhibitor;
}

std::unique_ptr<SleepInhibitor> startSleepInhibitor(Player& player)
{
    return startSleepInhibitor(player, QDBusConnection::sessionBus());
}

} // namespace jukebox::mpris
