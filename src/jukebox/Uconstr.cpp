/*
 * Builds the dialog in which the play list is put together, and runs the track scan for the
 * program's start. FormCreate raises the splash and calls InitLists, which lends this window's two
 * list boxes and the two global file-name lists to the scan in DurationScan.cpp and shows its
 * result on the main window's labels. Form1 must therefore exist, and ExeDir be set, before
 * FormCreate runs; startJukebox sees to that order. MeasurePlayList runs the measuring part again
 * on the lists as they stand.
 */
#include "Uconstr.h"

#include "ui_Uconstr.h"
#include "ui_Umain.h"

#include "FormLook.h"
#include "Globals.h"
#include "Umain.h"
#include "core/DefaultList.h"
#include "core/EntryText.h"
#include "sequencer/SequencerDevice.h"
#include "warning.h"
#include "widgets/MessageBox.h"
#include "widgets/Pictures.h"
#include "widgets/WaitCursor.h"

#include <QApplication>
#include <QKeyEvent>

namespace {

// Keeps the splash up for as long as the scan runs, and takes it down on every way out: a list
// file that fails to read must not leave the user looking at "Loading..." for good.
class SplashShown {
public:
    SplashShown()
    {
        // Without a splash window the scan still runs, only unannounced.
        if (!Form3)
            return;
        Form3->show();
        // Let it paint before the scan blocks the event loop.
        QApplication::processEvents();
    }
    ~SplashShown()
    {
        if (Form3)
            Form3->close();
    }
    SplashShown(const SplashShown&) = delete;
    SplashShown& operator=(const SplashShown&) = delete;
};

void showTrackCount(int count)
{
    Form1->form()->LabNumTrk->setText(QString::fromStdString(jukebox::trackCountText(count)));
}

} // namespace

TForm2::TForm2(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , ui_(std::make_unique<Ui::TForm2>())
    , device_(std::make_unique<seq::SequencerDevice>(jukebox::engine()))
{
    ui_->setupUi(this);
    jukebox::applyFormLook(this);
    setFixedSize(441, 313);
    listBox1_ = std::make_unique<jukebox::ListWidgetStringList>(ui_->ListBox1);
    listBox2_ = std::make_unique<jukebox::ListWidgetStringList>(ui_->ListBox2);
    // InitLists keeps these entries as the play list when neither list file exists, so they must
    // be in place before FormCreate.
    jukebox::fillDefaultList(*listBox2_, MIDIfiles);

    namespace pic = jukebox::pictures;
    ui_->Image1->setPixmap(pic::composer());
    ui_->SpeedButton1->setIcon(pic::moveUp());
    ui_->SpeedButton2->setIcon(pic::moveDown());
    ui_->BitBtn1->setIcon(pic::save());
    ui_->BitBtn3->setIcon(pic::ok());
    ui_->BitBtn2->setIcon(pic::cancel());

    using Player = jukebox::MediaPlayerControl;
    ui_->MediaPlayer2->setDevice(device_.get());
    ui_->MediaPlayer2->setVisibleButtons(Player::PlayFlag | Player::StopFlag);
    ui_->MediaPlayer2->setAutoEnable(true);
    ui_->MediaPlayer2->setEnabledButtons(Player::PlayFlag);
}

// Defined here, where the types behind ui_ and device_ are complete, as std::make_unique's
// pointers need to delete them.
TForm2::~TForm2() = default;

void TForm2::FormCreate()
{
    // Must be a named object: an unnamed temporary would be destroyed, and the splash closed,
    // before InitLists began.
    const SplashShown splash;
    InitLists();
}

jukebox::TrackLists TForm2::trackLists()
{
    // Titles and file names go in pairs, index for index. The scan changes the lists themselves,
    // so nothing is copied back afterwards.
    return jukebox::TrackLists{ *listBox1_, FullMIDIFiles, *listBox2_, MIDIfiles };
}

jukebox::ScanCallbacks TForm2::scanCallbacks()
{
    jukebox::ScanCallbacks callbacks;
    // The box gets no parent: the startup scan runs before runJukebox shows the main window.
    callbacks.warn = [](const std::string& text) { jukebox::showWarning(nullptr, jukebox::displayText(text)); };
    callbacks.setBusy = &jukebox::setWaitCursor;
    return callbacks;
}

void TForm2::InitLists()
{
    jukebox::TrackLists lists = trackLists();
    const jukebox::ScanResult result
        = jukebox::InitLists(lists, Form1->playList(), ExeDir, *device_, scanCallbacks());
    showTrackCount(result.trackCount);
    Form1->form()->LabTotTim->setText(QString::fromStdString(result.totalTime));
}

// Reads no list file and leaves LabTotTim and the main window's play list alone; the caller gets
// the total as text.
std::string TForm2::MeasurePlayList()
{
    jukebox::TrackLists lists = trackLists();
    const jukebox::ScanResult result = jukebox::MeasurePlayList(lists, ExeDir, *device_, scanCallbacks());
    showTrackCount(result.trackCount);
    return result.totalTime;
}

void TForm2::keyPressEvent(QKeyEvent* event)
{
    // The dialog has no cancel button: Esc must not close it behind the user's back.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TForm2::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Done at each show, so a dialog the user had moved comes back to the middle.
    jukebox::centreOnScreen(this);
}
