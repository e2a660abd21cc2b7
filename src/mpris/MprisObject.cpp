// Runs on the media controls' own bus thread.

#include "mpris/MprisObject.h"

#include "mpris/PressQueue.h"

#include "services/LocalFile.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusObjectPath>
#include <QUrl>

#include <iterator>

namespace jukebox::mpris {

namespace {

    const QString rootInterface = QStringLiteral("org.mpris.MediaPlayer2");
    const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

    // One row of the table that turns a bus call into a press. The signature is the D-Bus type
    // string that the call's arguments must match exactly; an empty one means the method takes
    // none.
    struct Method {
        bool player; ///< of org.mpris.MediaPlayer2.Player, else of org.mpris.MediaPlayer2
        const char* name;
        const char* signature;
        Press::Kind kind;
    };

    constexpr Method methods[] = {
        { false, "Raise", "", Press::Kind::Raise },
        { false, "Quit", "", Press::Kind::Quit },
        { true, "Play", "", Press::Kind::Play },
        { true, "Pause", "", Press::Kind::Pause },
        { true, "PlayPause", "", Press::Kind::PlayPause },
        { true, "Stop", "", Press::Kind::Stop },
        { true, "Next", "", Press::Kind::Next },
        { true, "Previous", "", Press::Kind::Previous },
        { true, "Seek", "x", Press::Kind::Seek },
        { true, "SetPosition", "ox", Press::Kind::SetPosition },
        { true, "OpenUri", "s", Press::Kind::OpenUri },
    };

    // Finds the row by name first, then by interface. D-Bus lets a caller leave the interface out,
    // so an empty one matches on the name alone; that is unambiguous only as long as no name
    // stands in the table twice. "Play" asked of the root interface gives null, as an unknown name
    // does.
    const Method* methodOf(const QDBusMessage& message)
    {
        const QString interface = message.interface();
        for (const Method& method : methods) {
            if (message.member() != QLatin1String(method.name))
                continue;
            if (interface.isEmpty() || interface == (method.player ? playerInterface : rootInterface))
                return &method;
        }
        return nullptr;
    }

    // A caller may flag its call as wanting no reply; the reply is then dropped, while the press
    // itself still counts.
    void answer(const QDBusMessage& reply, const QDBusMessage& call, const QDBusConnection& connection)
    {
        if (call.isReplyRequired())
            connection.send(reply);
    }

    // The interfaces as MPRIS 2.2 defines them; Qt adds Properties, Introspectable and Peer.
    const char introspection[] = R"(  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/>
    <method name="Quit"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="Identity" type="s" access="read"/>
    <property name="DesktopEntry" type="s" access="read"/>
    <property name="SupportedUriSchemes" type="as" access="read"/>
    <property name="SupportedMimeTypes" type="as" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Next"/>
    <method name="Previous"/>
    <method name="Pause"/>
    <method name="PlayPause"/>
    <method name="Stop"/>
    <method name="Play"/>
    <method name="Seek">
      <arg name="Offset" type="x" direction="in"/>
    </method>
    <method name="SetPosition">
      <arg name="TrackId" type="o" direction="in"/>
      <arg name="Position" type="x" direction="in"/>
    </method>
    <method name="OpenUri">
      <arg name="Uri" type="s" direction="in"/>
    </method>
    <signal name="Seeked">
      <arg name="Position" type="x"/>
    </signal>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="LoopStatus" type="s" access="readwrite"/>
    <property name="Rate" type="d" access="readwrite"/>
    <property name="Shuffle" type="b" access="readwrite"/>
    <property name="Metadata" type="a{sv}" access="read">
      <annotation name="org.qtproject.QtDBus.QtTypeName" value="QVariantMap"/>
    </property>
    <property name="Volume" type="d" access="readwrite"/>
    <property name="Position" type="x" access="read"/>
    <property name="MinimumRate" type="d" access="read"/>
    <property name="MaximumRate" type="d" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
    <property name="CanControl" type="b" access="read"/>
  </interface>
)";

} // namespace

// The queue is held by reference, so it must outlive this object. Both functions are called on the
// thread that handles the message, so they should only pass work on, not touch the window.
MprisObject::MprisObject(PressQueue& queue, std::function<void()> wake,
    std::function<void(const QDBusMessage&)> properties, QObject* parent)
    : QDBusVirtualObject(parent)
    , queue_(queue)
    , wake_(std::move(wake))
    , properties_(std::move(properties))
{
}

// Returning true tells Qt that the call is dealt with, false that Qt has to answer it itself. A
// call that returns true must therefore get its reply from here or from properties_, or the caller
// waits until it times out.
bool MprisObject::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")) {
        properties_(message);
        return true;
    }
    return press(message, connection);
}

bool MprisObject::press(const QDBusMessage& message, const QDBusConnection& connection)
{
    const Method* method = methodOf(message);
    if (!method) {
        // A call without an interface and with a name not in the table also ends here with false.
        // Only a call that names one of the two interfaces gets the error below.
        if (message.interface() != rootInterface && message.interface() != playerInterface)
            return false; // Introspection, or an interface that is not ours: Qt answers it
        answer(message.createErrorReply(QDBusError::UnknownMethod,
                   QStringLiteral("No method %1 in %2").arg(message.member(), message.interface())),
            message, connection);
        return true;
    }
    // This check is what makes the unchecked arguments.at() calls below valid: after it, the
    // number and types of the arguments are known. Seek with a 32-bit integer ("i") is refused,
    // since the table asks for "x".
    if (message.signature() != QLatin1String(method->signature)) {
        answer(message.createErrorReply(QDBusError::InvalidArgs,
                   QStringLiteral("%1 takes arguments of type \"%2\", not \"%3\"")
                       .arg(message.member(), QLatin1String(method->signature), message.signature())),
            message, connection);
        return true;
    }
    Press press;
    press.kind = method->kind;
    const QVariantList arguments = message.arguments();
    switch (press.kind) {
    case Press::Kind::Seek:
        press.micros = arguments.at(0).toLongLong();
        break;
    case Press::Kind::SetPosition:
        // Kept as plain text, because MprisService::setPosition compares it with the path it makes
        // for the current track.
        press.track = arguments.at(0).value<QDBusObjectPath>().path();
        press.micros = arguments.at(1).toLongLong();
        break;
    // When no local file comes out of the URI, files stays empty and the press is not queued, yet
    // the caller still gets the ordinary empty reply below.
    case Press::Kind::OpenUri:
        // Another scheme, a relative file URI or another machine's file is not ours to open.
        if (const QString file = localFileOf(QUrl(arguments.at(0).toString())); !file.isEmpty())
            press.files << file;
        break;
    default:
        break;
    }
    // Queued and the window told before the answer leaves: whatever the caller asks next, the
    // window's thread sees after this press.
    if ((press.kind != Press::Kind::OpenUri || !press.files.isEmpty()) && queue_.push(std::move(press)))
        wake_();
    // The reply only says that the call was accepted. Whether the player could act on it is not
    // known yet, as the press runs later on another thread.
    answer(message.createReply(), message, connection);
    return true;
}

QString MprisObject::introspect(const QString&) const
{
    // The path is ignored: the object is registered for a single node, so there are no child paths
    // to describe.
    return QString::fromLatin1(introspection);
}

} // namespace jukebox::mpris
