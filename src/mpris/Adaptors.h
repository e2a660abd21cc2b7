#pragma once
// The properties of the two MPRIS 2 interfaces of the media controls' object: they read the
// player's state, and the writable ones act on it. Their methods are presses (MprisObject, PressQueue).

#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace jukebox::mpris {

class MprisService;

/// org.mpris.MediaPlayer2: the application as a whole.
class RootAdaptor : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)

public:
    /// The properties of service's object.
    explicit RootAdaptor(MprisService* service);

    bool canQuit() const { return true; }
    bool canRaise() const { return true; }
    bool hasTrackList() const { return false; }
    QString identity() const;
    QString desktopEntry() const;
    /// Local files only: OpenUri takes file:// URIs of MIDI files.
    QStringList supportedUriSchemes() const { return { QStringLiteral("file") }; }
    QStringList supportedMimeTypes() const;

private:
    MprisService* service_;
};

/// org.mpris.MediaPlayer2.Player: the transport.
class PlayerAdaptor : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(double MinimumRate READ minimumRate)
    Q_PROPERTY(double MaximumRate READ maximumRate)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)
    Q_PROPERTY(QString LoopStatus READ loopStatus WRITE setLoopStatus)
    Q_PROPERTY(bool Shuffle READ shuffle WRITE setShuffle)

public:
    /// The properties of service's object.
    explicit PlayerAdaptor(MprisService* service);

    QString playbackStatus() const;
    /// The main player's tempo: 1.0 is the file's own pace.
    double rate() const;
    /// Sets the tempo, held to 25 %-200 %; 0 pauses, as MPRIS asks, and anything else below
    /// zero or not a number changes nothing.
    void setRate(double rate);
    double minimumRate() const;
    double maximumRate() const;
    /// The program's volume: 1.0 is 100 %.
    double volume() const;
    /// Sets the volume to the nearest percent, held to 0.0-1.0; not a number changes nothing.
    void setVolume(double volume);
    QVariantMap metadata() const;
    qlonglong position() const;
    bool canGoNext() const;
    bool canGoPrevious() const;
    bool canPlay() const;
    bool canPause() const;
    bool canSeek() const;
    bool canControl() const { return true; }
    /// "None", "Track" or "Playlist", by the window's repeat toggles.
    QString loopStatus() const;
    /// Presses the window's repeat toggles to match; another value changes nothing.
    void setLoopStatus(const QString& status);
    /// The window's "Shuffle".
    bool shuffle() const;
    /// Turns the window's "Shuffle" on or off.
    void setShuffle(bool on);

private:
    MprisService* service_;
};

} // namespace jukebox::mpris
