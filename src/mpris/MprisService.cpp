#include "mpris/MprisService.h"

#include "mpris/Adaptors.h"
#include "services/ErrorHandler.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QTimer>

#include <limits>

namespace jukebox::mpris {

namespace {

    const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

} // namespace

MprisService::MprisService(Player& player, const QDBusConnection& bus)
    : bus_(bus)
    , player_(player)
    , playerAdaptor_(nullptr)
{
    new RootAdaptor(this);
    playerAdaptor_ = new PlayerAdaptor(this);
    announced_ = player_.state();
    guardedConnect(&player_, &Player::changed, this, &MprisService::announce);
    guardedConnect(&player_, &Player::restarted, this, &MprisService::seeked);
    guardedConnect(&player_, &Player::jumped, this, &MprisService::seeked);
}

std::unique_ptr<MprisService> MprisService::start(Player& player, const QDBusConnection& bus)
{
    if (!bus.isConnected())
        return nullptr;
    QDBusConnection connection = bus;
    std::unique_ptr<MprisService> service(new MprisService(player, connection));
    if (!connection.registerObject(
            QString::fromLatin1(objectPath), service.get(), QDBusConnection::ExportAdaptors))
        return nullptr;
    // A second jukebox on the same desktop takes the name MPRIS gives further instances.
    QString name = QString::fromLatin1(busName);
    if (!connection.registerService(name)) {
        name += QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid());
        if (!connection.registerService(name)) {
            connection.unregisterObject(QString::fromLatin1(objectPath));
            return nullptr;
        }
    }
    service->name_ = name;
    return service;
}

MprisService::~MprisService()
{
    bus_.unregisterService(name_);
    bus_.unregisterObject(QString::fromLatin1(objectPath));
}

void MprisService::defer(std::function<void(Player&)> action)
{
    QTimer::singleShot(0, this, [this, action = std::move(action)] { runGuarded([&] { action(player_); }); });
}

QString MprisService::trackPath(int track)
{
    if (track < 0)
        return QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
    return QStringLiteral("/org/midi_jukebox/Jukebox/Track/%1").arg(track);
}

QVariantMap MprisService::metadata(const PlayerState& state)
{
    QVariantMap map;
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

void MprisService::seekBy(std::int64_t offsetMicros)
{
    const PlayerState state = player_.state();
    if (state.track < 0)
        return;
    // Saturating: the desktop may ask for any offset, and a wrapped sum would jump to the start.
    std::int64_t target = 0;
    if (__builtin_add_overflow(player_.positionMicros(), offsetMicros, &target))
        target = offsetMicros > 0 ? std::numeric_limits<std::int64_t>::max() : 0;
    if (target > state.lengthMicros) {
        player_.next();
        return;
    }
    if (player_.seekTo(std::max<std::int64_t>(0, target)))
        seeked();
}

void MprisService::seeked()
{
    emit playerAdaptor_->Seeked(qlonglong(player_.positionMicros()));
}

void MprisService::announce()
{
    const PlayerState now = player_.state();
    QVariantMap changed;
    if (now.status != announced_.status)
        changed.insert(QStringLiteral("PlaybackStatus"), now.status);
    if (now.track != announced_.track || now.title != announced_.title
        || now.lengthMicros != announced_.lengthMicros)
        changed.insert(QStringLiteral("Metadata"), metadata(now));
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
    announced_ = now;
    if (!changed.isEmpty())
        sendChanged(playerInterface, changed);
}

void MprisService::sendChanged(const QString& interface, const QVariantMap& changed)
{
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(objectPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
    signal << interface << changed << QStringList();
    bus_.send(signal);
}

std::unique_ptr<MprisService> startMpris(Player& player)
{
    return MprisService::start(player, QDBusConnection::sessionBus());
}

} // namespace jukebox::mpris
