#pragma once
// The main window as the desktop's media controls see it (mpris/Player.h): what it plays and shows, and the
// window's own buttons and routines to act through, so the window always shows what the desktop did.

#include "mpris/Player.h"
#include "windows/Umain.h"

#include <QObject>
#include <QString>

#include <cstdint>

namespace jukebox {

/// The MPRIS playback status a look of the window stands for.
QString playbackStatus(TForm1::Look look);

class WindowPlayer final : public mpris::Player {
    Q_OBJECT

public:
    /// Watches the window's signals; the window must outlive this object.
    explicit WindowPlayer(TForm1& window, QObject* parent = nullptr);

    /// The state now.
    mpris::PlayerState state() const override;
    /// The open device's position in microseconds; 0 when none is open.
    std::int64_t positionMicros() const override;
    /// The product name the window shows.
    QString identity() const override;

    /// Play: the player's Play button when stopped, its Pause button (resume) when paused.
    void play() override;
    /// Pause: the Pause button, only while the device plays.
    void pause() override;
    /// The Pause button when playing or paused, else Play.
    void playPause() override;
    /// The Stop button, while a track is open.
    void stop() override;
    /// The entry after the current one (entry 0 after the last with "Repeat play list" down), started.
    void next() override;
    /// The entry before the current one, started; entry 0 starts again.
    void previous() override;
    /// Moves the open device to a position (clamped into the track), keeping it playing or paused.
    /// Nothing without an open device. Returns true when it moved.
    bool seekTo(std::int64_t micros) override;
    /// Presses the repeat toggles so that the loop status reads status ("None", "Track" or
    /// "Playlist"); "Track" leaves "Repeat play list" as it is. False for any other status.
    bool setLoopStatus(const QString& status) override;
    /// Turns the window's "Shuffle" on or off.
    void setShuffle(bool on) override;
    /// Plays at rate times the file's own pace, held to the tempo's range (to the nearest percent);
    /// 0 pauses. False, changing nothing, for a negative rate or one that is not a number.
    bool setRate(double rate) override;
    /// Sets the program's volume (0.0-1.0, to the nearest percent, held there). False, changing
    /// nothing, for a volume that is not a number.
    bool setVolume(double volume) override;
    /// Adds the files to the play list, as a drop of them onto the main window does.
    void open(const QStringList& files) override;
    /// Shows the main window in front.
    void raise() override;
    /// Closes the main window, which ends the program.
    void quit() override;

private:
    void scheduleChanged();

    TForm1& window_;
    MediaPlayerControl& player_;
    bool pending_ = false;
    int lastStarted_ = -1;
};

} // namespace jukebox
