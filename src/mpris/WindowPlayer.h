#pragma once
// The main window as the desktop's media controls see it: what it plays and shows, and the
// window's own buttons and routines to act through, so the window always shows what the desktop did.

#include "windows/Umain.h"

#include <QObject>
#include <QString>

#include <cstdint>

namespace jukebox::mpris {

/// The MPRIS playback status a look of the window stands for.
QString playbackStatus(TForm1::Look look);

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

class WindowPlayer : public QObject {
    Q_OBJECT

public:
    /// Watches the window's signals; the window must outlive this object.
    explicit WindowPlayer(TForm1& window, QObject* parent = nullptr);

    /// The state now.
    PlayerState state() const;
    /// The open device's position in microseconds; 0 when none is open.
    std::int64_t positionMicros() const;
    /// The product name the window shows.
    QString identity() const;

    /// Play: the player's Play button when stopped, its Pause button (resume) when paused.
    void play();
    /// Pause: the Pause button, only while the device plays.
    void pause();
    /// The Pause button when playing or paused, else Play.
    void playPause();
    /// The Stop button, while a track is open.
    void stop();
    /// The entry after the current one (entry 0 after the last with "Repeat play list" down), started.
    void next();
    /// The entry before the current one, started; entry 0 starts again.
    void previous();
    /// Moves the open device to a position (clamped into the track), keeping it playing or paused.
    /// Nothing without an open device. Returns true when it moved.
    bool seekTo(std::int64_t micros);
    /// Presses the repeat toggles so that the loop status reads status ("None", "Track" or
    /// "Playlist"); "Track" leaves "Repeat play list" as it is. False for any other status.
    bool setLoopStatus(const QString& status);
    /// Turns the window's "Shuffle" on or off.
    void setShuffle(bool on);
    /// Plays at rate times the file's own pace, held to the tempo's range (to the nearest percent);
    /// 0 pauses. False, changing nothing, for a negative rate or one that is not a number.
    bool setRate(double rate);
    /// Sets the program's volume (0.0-1.0, to the nearest percent, held there). False, changing
    /// nothing, for a volume that is not a number.
    bool setVolume(double volume);
    /// Shows the main window in front.
    void raise();
    /// Closes the main window, which ends the program.
    void quit();

signals:
    /// Something the state is made of may have changed; emitted once per turn of the event loop.
    void changed();
    /// The playing track started again from its beginning.
    void restarted();

private:
    void scheduleChanged();

    TForm1& window_;
    MediaPlayerControl& player_;
    bool pending_ = false;
    int lastStarted_ = -1;
};

} // namespace jukebox::mpris
