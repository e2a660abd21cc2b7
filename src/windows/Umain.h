// The main window (TForm1, the global Form1, its form Umain.ui): the play list, the player, the track data,
// the position indicator and the totals. Its handlers are public: the desktop's media controls press the same
// buttons the user does.
#pragma once

#include "widgets/ListWidgetStringList.h"
#include "widgets/MediaPlayerControl.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class MixerWindow;
class SoundWindow;
class QAction;
class QLabel;
class QMenu;
class QSettings;
class QTimer;

namespace Ui {
class TForm1;
}
namespace seq {
class SequencerDevice;
}
namespace jukebox {
class Practice;
class SegmentShape;
class ShuffleRound;
struct IndicatorActions;
}

/// The position indicator's segments Shape1..Shape20 at indexes 1..20 (index 0 unused).
extern std::array<jukebox::SegmentShape*, 21> Segments;
/// Number of lit segments, 0 to 20.
extern int SegCount;
/// True only while a segment click is handled: the indicator then moves the device too.
extern bool Seeking;

/// Writes a running time of P milliseconds into the minutes and seconds labels.
void ShowTime(std::int64_t P, QLabel* minutes, QLabel* seconds);

class TForm1 : public QWidget {
    Q_OBJECT

public:
    /// What the state icons tell.
    enum class Look { Playing, Paused, Stopped };

    /// Builds the window from its description; nothing is shown.
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    /// The creation handler: the segment array, the stacked state icons, ExeDir and the help file.
    void FormCreate();

    // Playback.

    /// Starts the selected play-list entry from its beginning.
    void PlayTrack();
    /// The playing look: playing icon, poll on, Pause and Stop enabled.
    void ShowPlaying();
    /// The stopped look: stopped icon, poll off, Play enabled.
    void ShowStopped();
    /// The 10 ms poll: running time, indicator, end of track, look.
    void Timer1Timer();
    /// A press on the player's buttons, before the player's own action.
    void MediaPlayer1Click(MediaPlayerControl::Button Button, bool& DoDefault);
    /// The user picked a play-list entry (mouse or keyboard), or clicked the selected one again.
    void PlayListClick();
    /// "To first track".
    void SpeedButton3Click();
    /// "To last track".
    void SpeedButton4Click();

    // Position indicator and advance.

    /// Lights one more segment.
    void LightNext();
    /// Unlights the last lit segment.
    void DimLast();
    /// Brings the row to a lit segments; a full row ends the track.
    void SetIndicator(int a);
    /// Selects the next entry by the repeat toggles; true when it is to play.
    bool NextTrack();
    /// A mouse button went down on one of the segments: jump there.
    void Shape1MouseDown(jukebox::SegmentShape* Sender);
    /// "To the beginning of the track".
    void SpeedButton2Click();
    /// "To the end of the track".
    void SpeedButton1Click();

    // Command buttons.

    /// "Compose your own play list": the composer, modal.
    void SpeedButton8Click();
    /// "Volume": the desktop's volume control.
    void SpeedButton7Click();
    /// "Help": the help file's contents.
    void SpeedButton9Click();
    /// "About ...": the About dialog, modal.
    void SpeedButton10Click();

    /// The entry after the selected one started (entry 0 after the last while "Repeat play list"
    /// is down); at the end of the list nothing.
    void playNextEntry();
    /// The entry before the selected one started; entry 0 starts again.
    void playPreviousEntry();

    /// The look the state icons show now.
    Look look() const;

    // What the composer and the desktop's media controls use of this window; no other window
    // reaches into its form.

    /// PlayList seen as a list of entry texts.
    jukebox::StringList& playList() { return *playList_; }
    /// Shows the number of tracks in the play list (LabNumTrk).
    void showTrackCount(int count);
    /// Shows the play list's total time text (LabTotTim).
    void showTotalTime(const std::string& text);
    /// "Repeat track" (SpeedButton6) is down.
    bool repeatTrack() const;
    /// "Repeat play list" (SpeedButton5) is down.
    bool repeatPlayList() const;
    /// Presses "Repeat track" when it is not already as asked, as the user presses it.
    void setRepeatTrack(bool down);
    /// Presses "Repeat play list" when it is not already as asked, as the user presses it.
    void setRepeatPlayList(bool down);
    /// "Shuffle" is on: the advance takes the play list in a random order, each entry once a round.
    bool shuffle() const;
    /// Turns "Shuffle" on or off, as its menu entry does; the choice is remembered.
    void setShuffle(bool on);
    /// Takes the remembered "Shuffle" (off when missing or broken) and remembers each change there.
    void rememberShuffleIn(std::unique_ptr<QSettings> settings);
    /// Whether the advance has an entry to go on to from the selected one, by the toggles and "Shuffle".
    bool hasNextEntry() const;
    /// The main player (MediaPlayer1): its buttons act as the user's presses do.
    jukebox::MediaPlayerControl& player() const;
    /// The main player's device (MediaPlayer1's).
    seq::SequencerDevice& device() { return *device_; }
    /// The pace, key and channels the main player's device plays with.
    jukebox::Practice& practice() const { return *practice_; }
    /// The window's context menu (a right click anywhere on it): the windows of its own.
    QMenu* contextMenu() const { return contextMenu_; }
    /// Shows the mixer and lyrics window in front, made the first time.
    void showMixer();
    /// The mixer and lyrics window; null until first shown.
    MixerWindow* mixer() const { return mixer_; }
    /// Shows the Sound settings window in front, made the first time.
    void showSoundSettings();
    /// The Sound settings window; null until first shown.
    SoundWindow* soundSettings() const { return soundWindow_; }
    /// The application's title (the task-bar button's text): "Track 5. T" once a track started.
    QString applicationTitle() const;
    /// The product name the window shows (Label3).
    QString productName() const;

    /// The window's controls, by their designer names (for tests).
    Ui::TForm1* form() const { return ui_.get(); }
    /// The 10 ms poll of the playing track.
    QTimer* Timer1 = nullptr;

signals:
    /// PlayTrack started play-list entry index.
    void trackStarted(int index);
    /// The poll found the playing track gone back to its loop's start.
    void positionJumped();
    /// The state icons changed to another look.
    void lookChanged(TForm1::Look look);
    /// "Repeat play list" went down or up.
    void repeatPlayListToggled(bool down);
    /// "Repeat track" went down or up.
    void repeatTrackToggled(bool down);
    /// "Shuffle" went on or off.
    void shuffleToggled(bool on);
    /// The play list's entries or its selected entry may have changed, by the user or the program.
    void playListChanged();

protected:
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    /// Files and folders dragged from a file manager: into the catalogue and onto the play list.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::array<jukebox::SegmentShape*, 20> shapes() const;
    void connectHandlers();
    void addKeyCommands();
    void addContextMenu();
    void addExportCommand();
    void addPaceLine();
    void showPace();
    void startEntry(int index);
    void showPausedLook();
    /// The track data as before any track: no title, no length or time, an empty row.
    void showNoTrack();
    void setLook(Look look);
    jukebox::IndicatorActions indicatorActions();
    std::string trackPath(int index) const;
    void listRowChanged(int row);
    void listItemClicked();
    /// The play list's songs about to play are measured first (once the events now are handled).
    void measureAheadSoon();

    std::unique_ptr<Ui::TForm1> ui_;
    std::unique_ptr<seq::SequencerDevice> device_;
    std::unique_ptr<jukebox::ListWidgetStringList> playList_;
    std::unique_ptr<jukebox::Practice> practice_;
    QMenu* contextMenu_ = nullptr;
    QAction* shuffleAction_ = nullptr;
    bool shuffleOn_ = false;
    /// Which entries the current shuffled round has played.
    std::unique_ptr<jukebox::ShuffleRound> shuffleRound_;
    std::unique_ptr<QSettings> shuffleSettings_;
    MixerWindow* mixer_ = nullptr;
    SoundWindow* soundWindow_ = nullptr;
    QLabel* paceLine_ = nullptr; ///< the tempo and key when not the song's own
    int volumeWheel_ = 0; ///< wheel turns over the volume button not yet a whole step
    Look look_ = Look::Stopped;
    std::uint32_t loopJumps_ = 0; ///< the device's jumps to a loop's start the poll has seen
    // A mouse press on the list: selection changes wait for its release, so that one press,
    // however the mouse moves, starts one track.
    bool listPressed_ = false;
    bool listChangedByPress_ = false;
    bool listClickHandled_ = false;
    bool measuringAsked_ = false; ///< measureAheadSoon() waits for the event loop
};
