#pragma once
// The desktop's media controls: the MPRIS 2 object (org.mpris.MediaPlayer2 and its .Player) on a
// D-Bus connection, acting through a player and announcing what changes in it. The bus's calls are
// taken on a thread of their own (MprisObject), which answers every press at once and queues it
// (PressQueue); the player's thread (the window's) runs the presses one an event-loop turn and
// answers the properties.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QThread>
#include <QVariantMap>

#include <cstdint>
#include <memory>

#include "mpris/Player.h"
#include "mpris/PressQueue.h"

namespace jukebox::mpris {

/// The name of the program's desktop entry, without ".desktop".
inline constexpr char desktopId[] = "org.midi_jukebox.Jukebox";
/// The bus name of the media controls; a second jukebox on the same bus adds ".instance<pid>".
inline constexpr char busName[] = "org.mpris.MediaPlayer2.jukebox";
/// The object path every MPRIS player is reached at.
inline constexpr char objectPath[] = "/org/mpris/MediaPlayer2";

class MprisObject;
class PlayerAdaptor;
class RootAdaptor;

class MprisService : public QObject {
    Q_OBJECT

public:
    /// Registers the media controls of player on bus; null when the bus is not connected or
    /// refuses the object. The player must outlive the service.
    static std::unique_ptr<MprisService> start(Player& player, const QDBusConnection& bus);
    ~MprisService() override;

    /// The bus name taken.
    const QString& name() const { return name_; }
    /// The player the controls act on.
    Player& player() { return player_; }

    /// The presses answered on the bus and not yet run by the player.
    const PressQueue& presses() const { return presses_; }

    /// The Metadata property for a state.
    static QVariantMap metadata(const PlayerState& state);
    /// The object path that names a track in Metadata.
    static QString trackPath(int track);

    /// Moves to a position of the playing track, as SetPosition asks: ignored for another track
    /// or a position outside it.
    void setPosition(const QString& track, std::int64_t micros);
    /// Moves by an offset, as Seek asks: past the end of the track it goes to the next one.
    void seekBy(std::int64_t offsetMicros);

private:
    MprisService(Player& player, const QDBusConnection& bus);
    void announce();
    void sendChanged(const QString& interface, const QVariantMap& changed);
    void seeked();
    /// Runs the oldest press waiting, after the call that asked for it has been answered, so that
    /// an error box or a modal dialog it raises never holds the caller up; errors end in the
    /// program's error box.
    void runPress();
    void perform(const Press& press);
    /// Answers a call of org.freedesktop.DBus.Properties from the adaptors' properties.
    void answerProperties(const QDBusMessage& call);
    QDBusMessage properties(const QDBusMessage& call);

    QDBusConnection bus_;
    QString name_;
    Player& player_;
    RootAdaptor* rootAdaptor_;
    PlayerAdaptor* playerAdaptor_;
    PlayerState announced_;
    PressQueue presses_;
    QThread busThread_;
    std::unique_ptr<MprisObject> object_; ///< lives on busThread_
};

/// The media controls of player on the session bus; null, silently, when there is none.
std::unique_ptr<MprisService> startMpris(Player& player);

} // namespace jukebox::mpris
