#include "windows/Uconstr.h"

#include "ui_Uconstr.h"

#include "core/AddToCatalogue.h"
#include "core/DefaultList.h"
#include "core/EntryText.h"
#include "core/LengthCache.h"
#include "core/ProgramPaths.h"
#include "core/Ufiles2.h"
#include "sequencer/Engine.h"
#include "sequencer/SequencerDevice.h"
#include "services/ErrorHandler.h"
#include "services/KeyCommands.h"
#include "services/MessageBox.h"
#include "services/Notices.h"
#include "services/QtDisplayText.h"
#include "services/WaitCursor.h"
#include "widgets/Accessibility.h"
#include "widgets/Pictures.h"
#include "windows/AddFiles.h"
#include "windows/ExportWindow.h"
#include "windows/FormLook.h"
#include "windows/Globals.h"
#include "windows/Levelling.h"
#include "windows/Umain.h"
#include "windows/warning.h"

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>

#include <utility>
#include <vector>

namespace {

// Keeps the splash up for as long as the scan runs, and takes it down on every way out: a list
// file that fails to read must not leave the user looking at "Loading..." for good.
class SplashShown {
public:
    SplashShown()
    {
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

// The file the preview plays for a full-list file name, found as the main player finds its tracks.
std::string trackPath(const std::string& fileName)
{
    const jukebox::TrackFile file = jukebox::findTrackFile(jukebox::midiFolders(ExeDir), fileName);
    // A name that is not a plain file name would reach outside the MIDI folder.
    if (!jukebox::isPlainFileName(fileName))
        throw seq::DeviceError(file.path + ": not a file of the MIDI folder");
    return file.path;
}

// One edit of a track list pair: the entry moves in both lists alike.
void moveEntry(jukebox::StringList& list, int from, int to)
{
    const std::string text = list.item(from);
    list.remove(from);
    list.insert(to, text);
}

} // namespace

TForm2::TForm2(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , ui_(std::make_unique<Ui::TForm2>())
    , device_(std::make_unique<seq::SequencerDevice>(jukebox::engine()))
    , lengths_(std::make_unique<jukebox::LengthCache>(jukebox::LengthCache::defaultPath()))
{
    ui_->setupUi(this);
    jukebox::applyFormLook(this);
    setFixedSize(441, 313);
    // The lists' yellow captions read only on a dark field.
    jukebox::showOnDarkField(ui_->Label1);
    jukebox::showOnDarkField(ui_->Label2);
    setWindowIcon(jukebox::pictures::windowIcon());
    listBox1_ = std::make_unique<jukebox::ListWidgetStringList>(ui_->ListBox1);
    listBox2_ = std::make_unique<jukebox::ListWidgetStringList>(ui_->ListBox2);
    jukebox::fillDefaultList(*listBox2_, MIDIfiles);

    namespace pic = jukebox::pictures;
    ui_->Image1->setPixmap(pic::composer());
    ui_->Image1->setAccessibleName(QStringLiteral("Melodies going into the list to play"));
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
    jukebox::nameControls(this);
    connectHandlers();
    addKeyCommands();
}

TForm2::~TForm2() = default;

void TForm2::FormCreate()
{
    const SplashShown splash;
    lengths_->load();
    InitLists();
    // Copies an adding cut short left in no list: said once the main window is up, in a notice.
    const std::vector<std::string> cutShort = jukebox::copiesCutShort(FullMIDIFiles, ExeDir);
    if (!cutShort.empty()) {
        const QString text = jukebox::displayText(jukebox::copiesCutShortNotice(cutShort));
        QMetaObject::invokeMethod(
            qApp,
            [text] {
                if (Form1)
                    jukebox::showNotice(Form1, seq::NoticeTopic::Adding, seq::NoticeLevel::Warning, text);
            },
            Qt::QueuedConnection);
    }
}

jukebox::TrackLists TForm2::trackLists()
{
    return jukebox::TrackLists { *listBox1_, FullMIDIFiles, *listBox2_, MIDIfiles };
}

jukebox::ScanCallbacks TForm2::scanCallbacks()
{
    jukebox::ScanCallbacks callbacks;
    // Ok's scan warns over the dialog, the start-up scan over the splash it shows.
    callbacks.warn = [this](const std::string& text) {
        QWidget* over = isVisible() ? static_cast<QWidget*>(this) : Form3;
        jukebox::showWarning(over, jukebox::displayText(text));
    };
    callbacks.setBusy = &jukebox::setWaitCursor;
    return callbacks;
}

void TForm2::InitLists()
{
    jukebox::TrackLists lists = trackLists();
    jukebox::ScanResult result;
    try {
        result
            = jukebox::InitLists(lists, Form1->playList(), ExeDir, *device_, scanCallbacks(), lengths_.get());
    } catch (...) {
        // The main window's play list stays empty; its file names must stay in step with it
        // (a failed full-list read leaves the built-in ones behind).
        listBox2_->clear();
        MIDIfiles.clear();
        throw;
    }
    playListMillis_ = result.totalMillis;
    Form1->showTrackCount(result.trackCount);
    Form1->showTotalTime(result.totalTime);
}

std::string TForm2::MeasurePlayList()
{
    jukebox::TrackLists lists = trackLists();
    const jukebox::ScanResult result
        = jukebox::MeasurePlayList(lists, ExeDir, *device_, scanCallbacks(), lengths_.get());
    playListMillis_ = result.totalMillis;
    Form1->showTrackCount(result.trackCount);
    return result.totalTime;
}

jukebox::AddingLists TForm2::addingLists()
{
    return { *listBox1_, FullMIDIFiles, *listBox2_, MIDIfiles, Form1->playList(), playListMillis_ };
}

void TForm2::setUpFullListMenu()
{
    fullListMenu_ = new QMenu(this);
    QAction* addFiles = fullListMenu_->addAction(QStringLiteral("Add files..."));
    addUnlistedAction_ = fullListMenu_->addAction(QStringLiteral("Add the MIDI folder's unlisted files"));
    jukebox::guardedConnect(addFiles, &QAction::triggered, this, &TForm2::addFilesCommand);
    jukebox::guardedConnect(addUnlistedAction_, &QAction::triggered, this, &TForm2::addUnlistedCommand);
    // Offered only when there is something to add.
    jukebox::guardedConnect(fullListMenu_, &QMenu::aboutToShow, this, [this] {
        addUnlistedAction_->setEnabled(!jukebox::unlistedMidiFiles(FullMIDIFiles, ExeDir).empty());
    });
    ui_->ListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    jukebox::guardedConnect(ui_->ListBox1, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& at) { fullListMenu_->popup(ui_->ListBox1->viewport()->mapToGlobal(at)); });
    // Files and folders dragged from a file manager onto the full list join the catalogue.
    ui_->ListBox1->setAcceptDrops(true);
    ui_->ListBox1->viewport()->installEventFilter(this);
}

void TForm2::addExportCommands()
{
    // From the full list one melody is what a user most often wants; from the list to play, all of it.
    fullListMenu_->addSeparator();
    QAction* fromFullList = fullListMenu_->addAction(QStringLiteral("Export to audio..."));
    jukebox::guardedConnect(fromFullList, &QAction::triggered, this,
        [this] { ExportWindow::showFor(this, exportListOf(*listBox1_, FullMIDIFiles, false, false)); });
    listToPlayMenu_ = new QMenu(this);
    QAction* fromListToPlay = listToPlayMenu_->addAction(QStringLiteral("Export to audio..."));
    jukebox::guardedConnect(fromListToPlay, &QAction::triggered, this,
        [this] { ExportWindow::showFor(this, exportListOf(*listBox2_, MIDIfiles, false, true)); });
    ui_->ListBox2->setContextMenuPolicy(Qt::CustomContextMenu);
    jukebox::guardedConnect(ui_->ListBox2, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& at) { listToPlayMenu_->popup(ui_->ListBox2->viewport()->mapToGlobal(at)); });
}

void TForm2::addFilesCommand()
{
    const QStringList files = jukebox::chooseMidiFiles(this);
    if (!files.isEmpty())
        jukebox::addFiles(files, jukebox::AddTarget::Catalogue);
}

void TForm2::addUnlistedCommand()
{
    QStringList files;
    for (const std::string& path : jukebox::unlistedMidiFiles(FullMIDIFiles, ExeDir))
        files << QFile::decodeName(QByteArray::fromStdString(path));
    if (!files.isEmpty())
        jukebox::addFiles(files, jukebox::AddTarget::Catalogue);
}

bool TForm2::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != ui_->ListBox1->viewport())
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        return jukebox::acceptFileDrag(static_cast<QDragMoveEvent*>(event));
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!jukebox::acceptFileDrag(drop))
            return false;
        const QStringList files = jukebox::droppedFiles(drop->mimeData());
        // After the drop has returned to the file manager, which waits for it.
        QTimer::singleShot(0, this, [files] { jukebox::addFiles(files, jukebox::AddTarget::Catalogue); });
        return true;
    }
    default:
        return QDialog::eventFilter(watched, event);
    }
}

void TForm2::connectHandlers()
{
    jukebox::guardedConnect(ui_->Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    jukebox::guardedConnect(ui_->Button2, &QPushButton::clicked, this, &TForm2::Button2Click);
    jukebox::guardedConnect(ui_->Button5, &QPushButton::clicked, this, &TForm2::Button5Click);
    jukebox::guardedConnect(ui_->Button4, &QPushButton::clicked, this, &TForm2::Button4Click);
    jukebox::guardedConnect(ui_->Button3, &QPushButton::clicked, this, &TForm2::Button3Click);
    jukebox::guardedConnect(ui_->SpeedButton1, &QToolButton::clicked, this, &TForm2::SpeedButton1Click);
    jukebox::guardedConnect(ui_->SpeedButton2, &QToolButton::clicked, this, &TForm2::SpeedButton2Click);
    jukebox::guardedConnect(ui_->BitBtn1, &QPushButton::clicked, this, &TForm2::BitBtn1Click);
    jukebox::guardedConnect(ui_->BitBtn2, &QPushButton::clicked, this, &TForm2::BitBtn2Click);
    jukebox::guardedConnect(ui_->BitBtn3, &QPushButton::clicked, this, &TForm2::BitBtn3Click);
    ui_->MediaPlayer2->setOnClick(
        [this](MediaPlayerControl::Button button, bool& doDefault) { MediaPlayer2Click(button, doDefault); });
    setUpFullListMenu();
    addExportCommands();
    // The commands rely on a list with entries always having one selected.
    jukebox::keepUserSelection(ui_->ListBox1);
    jukebox::keepUserSelection(ui_->ListBox2);
}

// Alt and a letter of the caption, as a dialog's buttons answer to, and Alt with an arrow for the
// moves: keys the lists and the preview row leave alone.
void TForm2::addKeyCommands()
{
    const std::pair<QKeyCombination, QAbstractButton*> buttons[] = {
        { Qt::ALT | Qt::Key_C, ui_->Button1 },
        { Qt::ALT | Qt::Key_A, ui_->Button2 },
        { Qt::ALT | Qt::Key_I, ui_->Button5 },
        { Qt::ALT | Qt::Key_D, ui_->Button4 },
        { Qt::ALT | Qt::Key_L, ui_->Button3 },
        { Qt::ALT | Qt::Key_Up, ui_->SpeedButton1 },
        { Qt::ALT | Qt::Key_Down, ui_->SpeedButton2 },
    };
    for (const auto& [keys, button] : buttons)
        jukebox::addKeyCommand(this, QKeySequence(keys), button, [target = button] { target->click(); });
}

void TForm2::FormShow()
{
    // Whatever step 5 does, the preview's buttons show the device as it stands afterwards.
    struct RefreshPreview {
        MediaPlayerControl* player;
        ~RefreshPreview() { player->updateEnabledFromDevice(); }
    } refresh { ui_->MediaPlayer2 };

    listBox1_->setItemIndex(0);
    std::vector<std::string> titles;
    const jukebox::StringList& playList = Form1->playList();
    titles.reserve(std::size_t(playList.count()));
    // Each title part is cut from its entry in place: entries may be as long as their list file.
    for (int i = 0; i < playList.count(); ++i)
        playList.readItem(i, [&](std::string_view entry) { titles.push_back(jukebox::entryTitle(entry)); });
    listBox2_->assign(std::move(titles));
    listBox2_->setItemIndex(0);
    rezerv.assign(MIDIfiles);

    // The composer and the player share one pair of ears: the main player stops for good.
    seq::SequencerDevice& player = Form1->device();
    if (player.mode() == seq::Mode::Playing)
        player.stop();
    player.setFileName({});
    player.close();
    Form1->ShowStopped();

    device_->setFileName(trackPath(FullMIDIFiles.item(0)));
    device_->open();
}

void TForm2::FormClose()
{
    if (device_->mode() == seq::Mode::Playing)
        device_->stop();
    device_->setFileName({});
    device_->close();
    ui_->MediaPlayer2->updateEnabledFromDevice();
}

void TForm2::Button1Click()
{
    listBox2_->clear();
    MIDIfiles.clear();
}

void TForm2::Button2Click()
{
    // Both lookups before any change: a failed one leaves the two lists in step.
    const int f = listBox1_->itemIndex();
    const std::string title = listBox1_->item(f);
    const std::string file = FullMIDIFiles.item(f);
    listBox2_->add(title);
    MIDIfiles.add(file);
    if (listBox2_->count() == 1)
        listBox2_->setItemIndex(0);
}

void TForm2::Button5Click()
{
    const int f = listBox1_->itemIndex();
    const std::string file = FullMIDIFiles.item(f);
    const std::string title = listBox1_->item(f);
    // Before the selected entry; with none selected both lists append. The selected entry stays
    // selected, one place further down.
    const int k = listBox2_->itemIndex();
    MIDIfiles.insert(k, file);
    listBox2_->insert(k, title);
    if (listBox2_->count() == 1)
        listBox2_->setItemIndex(0);
}

void TForm2::Button4Click()
{
    const int k = listBox2_->itemIndex();
    if (k < 0)
        return;
    const int n = listBox2_->count();
    listBox2_->remove(k);
    MIDIfiles.remove(k);
    listBox2_->setItemIndex(k == n - 1 ? k - 1 : k);
}

void TForm2::Button3Click()
{
    listBox2_->assign(*listBox1_);
    listBox2_->setItemIndex(0);
    MIDIfiles.assign(FullMIDIFiles);
}

void TForm2::SpeedButton1Click()
{
    const int k = listBox2_->itemIndex();
    if (k <= 0)
        return;
    moveEntry(*listBox2_, k, k - 1);
    moveEntry(MIDIfiles, k, k - 1);
    listBox2_->setItemIndex(k - 1);
}

void TForm2::SpeedButton2Click()
{
    const int k = listBox2_->itemIndex();
    if (k < 0 || k >= listBox2_->count() - 1)
        return;
    moveEntry(*listBox2_, k, k + 1);
    moveEntry(MIDIfiles, k, k + 1);
    listBox2_->setItemIndex(k + 1);
}

void TForm2::MediaPlayer2Click(MediaPlayerControl::Button Button, bool& DoDefault)
{
    (void)DoDefault; // the player's own action always follows
    if (Button != MediaPlayerControl::btPlay)
        return;
    // The full list's selection, not the play list's: the user listens before choosing.
    device_->close();
    device_->setFileName(trackPath(FullMIDIFiles.item(listBox1_->itemIndex())));
    device_->open();
    jukebox::levelSongStart(device_->fileName());
    device_->play();
}

void TForm2::BitBtn1Click()
{
    jukebox::WriteMyList(*listBox2_, MIDIfiles, jukebox::myListPath(jukebox::midiFolders(ExeDir).own));
}

void TForm2::BitBtn2Click()
{
    MIDIfiles.assign(rezerv);
    reject();
}

void TForm2::BitBtn3Click()
{
    const std::string total = MeasurePlayList();
    Form1->showTotalTime(total);
    Form1->playList().assign(*listBox2_);
    Form1->playList().setItemIndex(0);
    closingByOk_ = true;
    accept();
}

void TForm2::done(int result)
{
    const bool byOk = std::exchange(closingByOk_, false) && result == Accepted;
    // A dialog that is not open has no edits to drop, and rezerv may be stale.
    if (isVisible()) {
        if (!byOk)
            MIDIfiles.assign(rezerv);
        FormClose();
    }
    QDialog::done(byOk ? Accepted : Rejected);
}

void TForm2::keyPressEvent(QKeyEvent* event)
{
    // The dialog has no cancel button: Esc must not close it behind the user's back.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    // No button is the default: Enter presses only the button that has the focus.
    if (jukebox::pressFocusedButton(this, event))
        return;
    QDialog::keyPressEvent(event);
}

void TForm2::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A window manager showing the dialog again after a minimise is not an opening.
    if (event->spontaneous())
        return;
    jukebox::centreOnScreen(this);
    ui_->ListBox1->setFocus();
    // A failure here (an empty full list, a file the device cannot read) is reported and the
    // dialog opens all the same.
    jukebox::runGuarded([this] { FormShow(); });
}
