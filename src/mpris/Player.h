#pragma once
// A player as the desktop's media controls see it: what it plays and shows, and the presses the
// controls may make. The program's main window is one (windows/WindowPlayer.h); the controls know
// nothing of windows.

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace jukebox::mpris {

/// Everything the media controls announce when it changes.
struct PlayerState {
    /// "Playing", "Paused" or "Stopped", as the window's state icon tells.
    QString status;
    /// The entry the open device plays; -1 when no device is open.
    int track = -1;
    /// The application's title while a track is open ("Track 5. T").
    QString title;
    /// Length of the open track in microseconds; 0 when none is open.
    std::int64_t lengthMicros = 0;
    bool canGoNext = false;
    bool canGoPrevious = false;
    bool canPlay = false;
    bool canPause = false;
    bool canSeek = false;
    /// "Track" while "Repeat track" is down, else "Playlist" while "Repeat play list" is, else "None".
    QString loopStatus;
    /// "Shuffle" is on.
    bool shuffle = false;
    /// The main player's tempo as a factor of the file's own pace (0.25-2.0).
    double rate = 1.0;
    /// The program's volume, 0.0 to 1.0.
    double volume = 1.0;

    bool operator==(const PlayerState&) const = default;
};

class Player : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    /// The state now.
    virtual PlayerState state() const = 0;
    /// The open device's position in microseconds; 0 when none is open.
    virtual std::int64_t positionMicros() const = 0;
    /// The product name the player shows.
    virtual QString identity() const = 0;

    /// Play: starts when stopped, resumes when paused.
    virtual void play() = 0;
    /// Pause, only while playing.
    virtual void pause() = 0;
    /// Pause when playing or paused, else Play.
    virtual void playPause() = 0;
    /// Stop, while a track is open.
    virtual void stop() = 0;
    /// The entry after the current one (entry 0 after the last with the list repeating), started.
    virtual void next() = 0;
    /// The entry before the current one, started; entry 0 starts again.
    virtual void previous() = 0;
    /// Moves the open track to a position (clamped into the track), keeping it playing or paused.
    /// Nothing without an open track. Returns true when it moved.
    virtual bool seekTo(std::int64_t micros) = 0;
    /// Sets the repeat toggles so that the loop status reads status ("None", "Track" or
    /// "Playlist"). False for any other status.
    virtual bool setLoopStatus(const QString& status) = 0;
    /// Turns shuffling on or off.
    virtual void setShuffle(bool on) = 0;
    /// Plays at rate times the file's own pace, held to the tempo's range; 0 pauses. False,
    /// changing nothing, for a negative rate or one that is not a number.
    virtual bool setRate(double rate) = 0;
    /// Sets the volume (0.0-1.0). False, changing nothing, for a volume that is not a number.
    virtual bool setVolume(double volume) = 0;
    /// Adds local files to what the player plays, in one go (OpenUri: those of calls in a row).
    virtual void open(const QStringList& files) = 0;
    /// Shows the player in front.
    virtual void raise() = 0;
    /// Ends the program.
    virtual void quit() = 0;

signals:
    /// Something the state is made of may have changed; emitted once per turn of the event loop.
    void changed();
    /// The playing track started again from its beginning.
    void restarted();
    /// The playing track's position jumped by itself (its loop went back to its start).
    void jumped();
};

} // namespace jukebox::mpris
