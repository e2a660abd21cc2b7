// A stand-in for the desktop's inhibit services on the session bus, as the sleep test needs them:
//   inhibit_service portal        the portal's Inhibit, each inhibition a request object to Close
//   inhibit_service screensaver   org.freedesktop.ScreenSaver's Inhibit and UnInhibit
//   inhibit_service broken-portal a portal whose Inhibit fails (no backend), and the screen saver
// Prints "ready" once its names are taken, then one line a call, as it comes.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QVariantMap>

#include <cstdio>

namespace {

// Flushes after each line, because output to a pipe is buffered in blocks and a test waiting for
// the line would not see it in time.
void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// The request object standing for one portal inhibition.
class Request : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")

public:
    // The portal passes itself as parent, so a request that is never closed is deleted along with
    // it.
    explicit Request(QString path, QObject* parent)
        : QObject(parent)
        , path_(std::move(path))
    {
    }

public slots:
    // Takes the path off the bus first, so no further call can reach the object. The deletion is
    // deferred because this slot is still running on it.
    void Close()
    {
        say(QStringLiteral("portal Close ") + path_);
        QDBusConnection::sessionBus().unregisterObject(path_);
        deleteLater();
    }

private:
    QString path_;
};

// QDBusContext gives the slots access to the call being handled, which the error reply in Inhibit
// needs.
class Portal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Inhibit")

public:
    explicit Portal(bool broken)
        : broken_(broken)
    {
    }

public slots:
    // Logs the call in both outcomes, so a test can see that the portal was asked even when it
    // refuses.
    QDBusObjectPath Inhibit(const QString& window, uint flags, const QVariantMap& options)
    {
        if (broken_) {
            say(QStringLiteral("portal Inhibit failed"));
            // Sending the error also suppresses the normal reply, so the empty path returned next
            // does not reach the caller.
            sendErrorReply(QDBusError::NotSupported, QStringLiteral("no inhibit backend"));
            return {};
        }
        // Counts up before use, so the first request ends in r1, the second in r2, and no path is
        // used twice.
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/test/r%1").arg(++count_);
        // Registered before the path is returned, so the caller can call Close on it at once.
        QDBusConnection::sessionBus().registerObject(
            path, new Request(path, this), QDBusConnection::ExportAllSlots);
        // Reason and path go in with a single arg call, so a "%4" inside the reason is not taken
        // for a placeholder. Without a reason in the options the quotes stay empty.
        say(QStringLiteral("portal Inhibit window=\"%1\" flags=%2 reason=\"%3\" -> %4")
                .arg(window)
                .arg(flags)
                .arg(options.value(QStringLiteral("reason")).toString(), path));
        return QDBusObjectPath(path);
    }

private:
    bool broken_;
    int count_ = 0;
};

class ScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public slots:
    uint Inhibit(const QString& application, const QString& reason)
    {
        // The cookie is raised inside the logged line, so the number printed is the one returned.
        say(QStringLiteral("screensaver Inhibit application=\"%1\" reason=\"%2\" -> %3")
                .arg(application, reason)
                .arg(++cookie_));
        return cookie_;
    }
    // Only logs: the cookie is not checked against those handed out.
    void UnInhibit(uint cookie) { say(QStringLiteral("screensaver UnInhibit %1").arg(cookie)); }

private:
    // The first cookie is 41, a number easy to tell from a default 0 or a plain count.
    uint cookie_ = 40;
};

// The object goes on the bus before the name, so whoever sees the name appear finds the object
// there. If the object is refused, the name is not requested.
bool serve(QObject* object, const QString& name, const QString& path)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.registerObject(path, object, QDBusConnection::ExportAllSlots) && bus.registerService(name);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode != QLatin1String("portal") && mode != QLatin1String("screensaver")
        && mode != QLatin1String("broken-portal")) {
        std::fprintf(stderr, "usage: inhibit_service portal|screensaver|broken-portal\n");
        return 2;
    }
    // Both objects exist in every mode, but only those passed to serve can be reached.
    Portal portal(mode == QLatin1String("broken-portal"));
    ScreenSaver screenSaver;
    bool ok = true;
    // The two conditions overlap on purpose: "broken-portal" passes both, so a caller refused by
    // the portal can turn to the screen saver. The other modes serve one name each.
    if (mode != QLatin1String("screensaver"))
        ok = ok
            && serve(&portal, QStringLiteral("org.freedesktop.portal.Desktop"),
                QStringLiteral("/org/freedesktop/portal/desktop"));
    if (mode != QLatin1String("portal"))
        ok = ok
            && serve(&screenSaver, QStringLiteral("org.freedesktop.ScreenSaver"),
                QStringLiteral("/org/freedesktop/ScreenSaver"));
    if (!ok) {
        std::fprintf(stderr, "inhibit_service: the session bus refused the names\n");
        return 1;
    }
    // Printed only after all names are taken, so a test that waits for this line can call without
    // racing the start.
    say(QStringLiteral("ready"));
    return QCoreApplication::exec();
}

#include "InhibitService.moc"
