#pragma once
// Runs on the media controls' own bus thread: the object at /org/mpris/MediaPlayer2 as the bus sees
// it. Every method of the two MPRIS interfaces is answered at once, before the window runs it, and
// queued for the window as a press; the properties, which read and set the window, are handed to the
// window's thread, which answers them.

#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <functional>

namespace jukebox::mpris {

class PressQueue;

class MprisObject : public QDBusVirtualObject {
    Q_OBJECT

public:
    /// Puts presses into queue and calls wake (from this object's thread) when the window has to be
    /// told; hands every org.freedesktop.DBus.Properties call to properties, which must answer it.
    MprisObject(PressQueue& queue, std::function<void()> wake,
        std::function<void(const QDBusMessage&)> properties, QObject* parent = nullptr);

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
    QString introspect(const QString& path) const override;

private:
    bool press(const QDBusMessage& message, const QDBusConnection& connection);

    PressQueue& queue_;
    std::function<void()> wake_;
    std::function<void(const QDBusMessage&)> properties_;
};

} // namespace jukebox::mpris
