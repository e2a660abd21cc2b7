// The composer (TForm2, the global Form2, its form Uconstr.ui), a modal dialog: builds the play list from the
// full list. It keeps the play list's file names for the whole run and runs the start-up choice of lists and
// the duration scan.
#pragma once

#include "core/DurationScan.h"
#include "core/StringList.h"
#include "widgets/ListWidgetStringList.h"
#include "widgets/MediaPlayerControl.h"
#include "windows/AddFiles.h"

#include <QDialog>

#include <memory>

class QAction;
class QListWidget;
class QMenu;

namespace Ui {
class TForm2;
}
namespace seq {
class SequencerDevice;
}

class TForm2 : public QDialog {
    Q_OBJECT

public:
    /// Builds the dialog with its design values: the play list holds the built-in default.
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    /// The creation handler: the start-up scan under the splash window.
    void FormCreate();
    /// Chooses the lists, scans the play list and fills the main window's play list and totals.
    void InitLists();
    /// Scans the play list (ListBox2 with MIDIfiles); sets LabNumTrk and returns the total time text.
    std::string MeasurePlayList();

    /// Each time the dialog opens: the lists set up for editing, the main player given up, the
    /// preview opened on the first full-list entry.
    void FormShow();
    /// Whenever the dialog closes: the preview stopped and closed.
    void FormClose();

    /// "clear": empties the play list.
    void Button1Click();
    /// "add": appends the selected full-list entry.
    void Button2Click();
    /// "ins": inserts the selected full-list entry before the selected play-list entry.
    void Button5Click();
    /// "del": deletes the selected play-list entry.
    void Button4Click();
    /// "add all": the play list becomes a copy of the full list.
    void Button3Click();
    /// "Move track up".
    void SpeedButton1Click();
    /// "Move track down".
    void SpeedButton2Click();
    /// A press on the preview player: Play plays the selected full-list entry.
    void MediaPlayer2Click(MediaPlayerControl::Button Button, bool& DoDefault);
    /// "Save": writes the play list to the personal list file; the dialog stays open.
    void BitBtn1Click();
    /// "Cancel": the play list's file names as they were when the dialog opened, then close.
    void BitBtn2Click();
    /// "Ok": rescans the play list, hands it to the main window, then close.
    void BitBtn3Click();

    /// Closes the dialog. Only Ok's close keeps the edits; any other way out is a Cancel, so the
    /// main window's play list and MIDIfiles stay paired.
    void done(int result) override;

    /// The dialog's controls, by their designer names.
    Ui::TForm2* form() const { return ui_.get(); }
    /// The preview player's device (MediaPlayer2's), which also measures the play list.
    seq::SequencerDevice& previewDevice() { return *device_; }

    /// Hidden list: the play list's file names, in step with ListBox2 and the main window's PlayList.
    jukebox::MemoryStringList MIDIfiles;
    /// Hidden list: the full list's file names, in step with ListBox1.
    jukebox::MemoryStringList FullMIDIFiles;
    /// Hidden list: MIDIfiles as it was when the dialog opened.
    jukebox::MemoryStringList rezerv;
    /// ListBox1 (full list titles) through the list interface.
    jukebox::ListWidgetStringList& listBox1() { return *listBox1_; }
    /// ListBox2 (play list titles or entry texts) through the list interface.
    jukebox::ListWidgetStringList& listBox2() { return *listBox2_; }

    // The user's own files (drops, the full list's menu, the command line, the desktop).

    /// The lists adding the user's own files writes to (AddFiles does the adding).
    jukebox::AddingLists addingLists();
    /// The full list's context menu: "Add files..." and "Add the MIDI folder's unlisted files".
    QMenu* fullListMenu() const { return fullListMenu_; }
    /// "Add files...": the file dialog, then the chosen files into the catalogue.
    void addFilesCommand();
    /// "Add the MIDI folder's unlisted files".
    void addUnlistedCommand();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectHandlers();
    void addKeyCommands();
    void setUpFullListMenu();
    void addExportCommands();
    jukebox::TrackLists trackLists();
    jukebox::ScanCallbacks scanCallbacks();

    std::unique_ptr<Ui::TForm2> ui_;
    std::unique_ptr<seq::SequencerDevice> device_;
    /// Lengths measured at earlier starts, so that a start reads only the files it does not know.
    std::unique_ptr<jukebox::LengthCache> lengths_;
    std::unique_ptr<jukebox::ListWidgetStringList> listBox1_;
    std::unique_ptr<jukebox::ListWidgetStringList> listBox2_;
    bool closingByOk_ = false;
    /// The play list's total length as its last scan measured it, plus what was appended since.
    std::int64_t playListMillis_ = 0;
    QMenu* fullListMenu_ = nullptr;
    QAction* addUnlistedAction_ = nullptr;
    QMenu* listToPlayMenu_ = nullptr;
};
