/*
 * Connects a Player to D-Bus in both directions. Presses arrive on busThread_, wait in presses_
 * and are run one at a time by runPress on this object's own thread; property calls are posted to
 * that thread too and answered from the properties of the two adaptors. The other way, announce
 * compares the player's state with announced_ and sends only the differences, while seeked reports
 * jumps in position. start registers the object before it takes a name, and the destructor gives
 * both up before it stops the thread.
 */
#include "mpris/MprisService.h"

#include "mpris/Adaptors.h"
#include "mpris/MprisObject.h"
#include "services/ErrorHandler.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QMetaProperty>

#include <limits>

namespace jukebox::mpris {

namespace {

    const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

    // Reads the interface name from the adaptor's class info, so properties() matches calls
    // against what the adaptor itself declares and needs no second list of names.
    QString interfaceOf(const QObject* adaptor)
    {
        const QMetaObject* meta = adaptor->metaObject();
        return QString::fromLatin1(meta->classInfo(meta->indexOfClassInfo("D-Bus Interface")).value());
    }

} // namespace

MprisService::MprisService(Player& player, const QDBusConnection& bus)
    : bus_(bus)
    , player_(player)
    , rootAdaptor_(new RootAdaptor(this))
    , playerAdaptor_(new PlayerAdaptor(this))
{
    // The baseline for announce: the first signal carries only what has changed since this point.
    announced_ = player_.state();
    guardedConnect(&player_, &Player::changed, this, &MprisService::announce);
    guardedConnect(&player_, &Player::restarted, this, &MprisService::seeked);
    guardedConnect(&player_, &Player::jumped, this, &MprisService::seeked);
    // The bus thread calls these; the service outlives it (the destructor stops it first).
    object_ = std::make_unique<MprisObject>(
        presses_, [this] { QMetaObject::invokeMethod(this, &MprisService::runPress, Qt::QueuedConnection); },
        [this](const QDBusMessage& call) {
            // The call is captured by copy because the lambda runs later, when the reference it
            // came by may be gone. With this as context, Qt drops the lambda if the service is
            // destroyed first.
            QMetaObject::invokeMethod(
                this, [this, call] { answerProperties(call); }, Qt::QueuedConnection);
        });
    busThread_.setObjectName(QStringLiteral("media controls"));
    // The object is made without a parent, since Qt refuses to move one that has a parent. Qt
    // D-Bus delivers calls on the thread the registered object lives in, so the move comes before
    // start registers it.
    object_->moveToThread(&busThread_);
    busThread_.start();
}

std::unique_ptr<MprisService> MprisService::start(Player& player, const QDBusConnection& bus)
{
    if (!bus.isConnected())
        return nullptr;
    QDBusConnection connection = bus;
    std::unique_ptr<MprisService> service(new MprisService(player, connection));
    // Registered before the name is taken, so a client that sees the name appear finds the object
    // already there.
    if (!connection.registerVirtualObject(
            QString::fromLatin1(objectPath), service->object_.get(), QDBusConnection::SingleNode))
        return nullptr;
    // A second jukebox on the same desktop takes the name MPRIS gives further instances.
    QString name = QString::fromLatin1(busName);
    if (!connection.registerService(name)) {
        // With process id 4242 the name becomes org.mpris.MediaPlayer2.jukebox.instance4242.
        name += QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid());
        if (!connection.registerService(name))
            return nullptr;
    }
    // Set only once the name is owned: the destructor takes an empty name_ to mean that there is
    // no name to give back.
    service->name_ = name;
    return service;
}

MprisService::~MprisService()
{
    if (!name_.isEmpty())
        bus_.unregisterService(name_);
    bus_.unregisterObject(QString::fromLatin1(objectPath));
    // Calls already handed to the bus thread are answered there; none reaches this object after.
    busThread_.quit();
    // The members go after this body, object_ before busThread_. Both need the thread to have
    // ended: object_ lives on it, and destroying a running QThread aborts the program.
    busThread_.wait();
}

void MprisService::runPress()
{
    bool more = false;
    const std::optional<Press> press = presses_.take(more);
    // Each press its own turn of the event loop: the window's own keys and the bus's next calls
    // come in between, and a dialog a press opens takes the next one into its loop, as before.
    if (more)
        QMetaObject::invokeMethod(this, &MprisService::runPress, Qt::QueuedConnection);
    if (press)
        runGuarded([&] { perform(*press); });
}

// Seek and SetPosition go through this class, which checks them against the current state and
// sends Seeked; the other kinds go straight to the player.
void MprisService::perform(const Press& press)
{
    switch (press.kind) {
    case Press::Kind::Raise:
        player_.raise();
        break;
    case Press::Kind::Quit:
        player_.quit();
        break;
    case Press::Kind::Play:
        player_.play();
        break;
    case Press::Kind::Pause:
        player_.pause();
        break;
    case Press::Kind::PlayPause:
        player_.playPause();
        break;
    case Press::Kind::Stop:
        player_.stop();
        break;
    case Press::Kind::Next:
        player_.next();
        break;
    case Press::Kind::Previous:
        player_.previous();
        break;
    case Press::Kind::Seek:
        seekBy(press.micros);
        break;
    case Press::Kind::SetPosition:
        setPosition(press.track, press.micros);
        break;
    case Press::Kind::OpenUri:
        player_.open(press.files);
        break;
    }
}

void MprisService::answerProperties(const QDBusMessage& call)
{
    QDBusMessage reply;
    runGuarded([&] { reply = properties(call); });
    // A default-made message has the type InvalidMessage, so this catches the case where
    // properties() ended in an error before it gave a reply. The caller then gets an error at once
    // instead of waiting for a timeout.
    if (reply.type() == QDBusMessage::InvalidMessage)
        reply = call.createErrorReply(QDBusError::Failed, QStringLiteral("The player could not answer"));
    if (call.isReplyRequired())
        bus_.send(reply);
}

QDBusMessage MprisService::properties(const QDBusMessage& call)
{
    const QVariantList arguments = call.arguments();
    const QString member = call.member();
    const QString signature = call.signature();
    // Member and signature are checked together, so the arguments.at() calls below always find
    // their argument: 0 for all three, 1 for Get and Set, 2 for Set.
    if (!(member == QLatin1String("Get") && signature == QLatin1String("ss"))
        && !(member == QLatin1String("GetAll") && signature == QLatin1String("s"))
        && !(member == QLatin1String("Set") && signature == QLatin1String("ssv")))
        return call.createErrorReply(QDBusError::UnknownMethod,
            QStringLiteral("No method %1 with arguments \"%2\" in org.freedesktop.DBus.Properties")
                .arg(member, signature));
    const QString interface = arguments.at(0).toString();
    QObject* adaptor = nullptr;
    for (QObject* candidate : { static_cast<QObject*>(rootAdaptor_), static_cast<QObject*>(playerAdaptor_) })
        if (interfaceOf(candidate) == interface)
            adaptor = candidate;
    if (!adaptor)
        return call.createErrorReply(
            QDBusError::UnknownInterface, QStringLiteral("No interface %1").arg(interface));
    const QMetaObject* meta = adaptor->metaObject();
    if (member == QLatin1String("GetAll")) {
        QVariantMap all;
        // Starting at propertyOffset leaves out inherited properties such as QObject's objectName,
        // which do not belong to the interface.
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
            all.insert(QString::fromLatin1(meta->property(i).name()), meta->property(i).read(adaptor));
        return call.createReply(QVariant::fromValue(all));
    }
    const QString name = arguments.at(1).toString();
    const int index = meta->indexOfProperty(name.toLatin1().constData());
    // One comparison refuses two cases: an unknown name, for which the index is -1, and an
    // inherited property, whose index lies below the offset.
    if (index < meta->propertyOffset())
        return call.createErrorReply(
            QDBusError::UnknownProperty, QStringLiteral("No property %1 in %2").arg(name, interface));
    const QMetaProperty property = meta->property(index);
    // Get must return its value wrapped in a D-Bus variant, hence QDBusVariant. The map of GetAll
    // needs no such step, as its values are sent as variants anyway.
    if (member == QLatin1String("Get"))
        return call.createReply(QVariant::fromValue(QDBusVariant(property.read(adaptor))));
    if (!property.isWritable())
        return call.createErrorReply(
            QDBusError::PropertyReadOnly, QStringLiteral("%1 is read-only").arg(name));
    const QVariant value = arguments.at(2).value<QDBusVariant>().variant();
    // The types must be the same; nothing is converted. A string sent for a property of type
    // double is refused, even if it reads as a number.
    if (value.metaType() != property.metaType())
        return call.createErrorReply(QDBusError::InvalidArgs,
            QStringLiteral("%1 takes a value of type %2")
                .arg(name, QString::fromLatin1(property.typeName())));
    property.write(adaptor, value);
    return call.createReply();
}

// Track 5 gives /org/midi_jukebox/Jukebox/Track/5, and -1 gives the NoTrack path. metadata hands
// this path out and setPosition compares against it, so both must keep using this method.
QString MprisService::trackPath(int track)
{
    if (track < 0)
        return QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
    return QStringLiteral("/org/midi_jukebox/Jukebox/Track/%1").arg(track);
}

QVariantMap MprisService::metadata(const PlayerState& state)
{
    QVariantMap map;
    // The id is present even without a track, and is sent as an object path rather than a string.
    // Lengths are cast to qlonglong, the type Qt D-Bus sends as a 64-bit integer, because
    // std::int64_t may be another type.
    map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(trackPath(state.track))));
    if (state.track >= 0) {
        map.insert(QStringLiteral("xesam:title"), state.title);
        map.insert(QStringLiteral("mpris:length"), QVariant::fromValue(qlonglong(state.lengthMicros)));
    }
    return map;
}

void MprisService::setPosition(const QString& track, std::int64_t micros)
{
    const PlayerState state = player_.state();
    // The desktop may ask for a track that has ended meanwhile: such a request is stale.
    if (state.track < 0 || track != trackPath(state.track) || micros < 0 || micros > state.lengthMicros)
        return;
    if (player_.seekTo(micros))
        seeked();
}

// In a track of 180,000,000 microseconds, a seek of +15,000,000 from 170,000,000 gives 185,000,000
// and starts the next entry; landing exactly on the end still seeks. From 10,000,000, a seek of
// -15,000,000 gives -5,000,000, which is raised to 0.
void MprisService::seekBy(std::int64_t offsetMicros)
{
    const PlayerState state = player_.state();
    if (state.track < 0)
        return;
    // Saturating: the desktop may ask for any offset, and a wrapped sum would jump to the start.
    std::int64_t target = 0;
    // On overflow the builtin returns true and a wrapped sum is left in target, so it is replaced:
    // a huge forward offset becomes the largest value and so counts as past the end.
    if (__builtin_add_overflow(player_.positionMicros(), offsetMicros, &target))
        target = offsetMicros > 0 ? std::numeric_limits<std::int64_t>::max() : 0;
    if (target > state.lengthMicros) {
        player_.next();
        return;
    }
    if (player_.seekTo(std::max<std::int64_t>(0, target)))
        seeked();
}

// The position is read from the player after the move, so the signal carries where it really
// landed. announce does not send Position, so a jump has to be told here.
void MprisService::seeked()
{
    QDBusMessage signal = QDBusMessage::createSignal(
        QString::fromLatin1(objectPath), playerInterface, QStringLiteral("Seeked"));
    signal << qlonglong(player_.positionMicros());
    bus_.send(signal);
}

void MprisService::announce()
{
    const PlayerState now = player_.state();
    QVariantMap changed;
    if (now.status != announced_.status)
        changed.insert(QStringLiteral("PlaybackStatus"), now.status);
    // Track, title and length travel together in Metadata, so a change in one of them sends the
    // whole map.
    if (now.track != announced_.track || now.title != announced_.title
        || now.lengthMicros != announced_.lengthMicros)
        changed.insert(QStringLiteral("Metadata"), metadata(now));
    // Takes the property's bus name and the matching field together. If track 2 gives way to the
    // last track 3, canGoNext may turn false, and one signal then carries both Metadata and
    // CanGoNext.
    const auto flag = [&](const char* name, bool PlayerState::*member) {
        if (now.*member != announced_.*member)
            changed.insert(QString::fromLatin1(name), now.*member);
    };
    flag("CanGoNext", &PlayerState::canGoNext);
    flag("CanGoPrevious", &PlayerState::canGoPrevious);
    flag("CanPlay", &PlayerState::canPlay);
    flag("CanPause", &PlayerState::canPause);
    flag("CanSeek", &PlayerState::canSeek);
    if (now.loopStatus != announced_.loopStatus)
        changed.insert(QStringLiteral("LoopStatus"), now.loopStatus);
    if (now.shuffle != announced_.shuffle)
        changed.insert(QStringLiteral("Shuffle"), now.shuffle);
    if (now.rate != announced_.rate)
        changed.insert(QStringLiteral("Rate"), now.rate);
    if (now.volume != announced_.volume)
        changed.insert(QStringLiteral("Volume"), now.volume);
    // Stored even when nothing is sent, so the next comparison starts from the state just seen.
    announced_ = now;
    if (!changed.isEmpty())
        sendChanged(playerInterface, changed);
}

void MprisService::sendChanged(const QString& interface, const QVariantMap& changed)
{
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(objectPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
    // The last argument lists properties that changed without their value being sent. It is empty
    // because changed holds every new value.
    signal << interface << changed << QStringList();
    bus_.send(signal);
}

std::unique_ptr<MprisService> startMpris(Player& player)
{
    return MprisService::start(player, QDBusConnection::sessionBus());
}

} // namespace jukebox::mpris
