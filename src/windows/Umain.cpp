#include "windows/Umain.h"

#include "ui_Umain.h"

#include "core/EntryText.h"
#include "core/ProgramPaths.h"
#include "core/TrackAdvance.h"
#include "sequencer/SequencerDevice.h"
#include "services/ErrorHandler.h"
#include "services/KeyCommands.h"
#include "services/Practice.h"
#include "services/PracticeKeys.h"
#include "services/QtDisplayText.h"
#include "services/SoundControl.h"
#include "services/VolumeLauncher.h"
#include "widgets/Accessibility.h"
#include "widgets/FittingLabel.h"
#include "widgets/FixedRowHeight.h"
#include "widgets/HelpViewer.h"
#include "widgets/Pictures.h"
#include "widgets/SegmentShape.h"
#include "windows/AddFiles.h"
#include "windows/ExportWindow.h"
#include "windows/FormLook.h"
#include "windows/Globals.h"
#include "windows/Levelling.h"
#include "windows/MixerWindow.h"
#include "windows/SoundWindow.h"
#include "windows/Uabout3.h"
#include "windows/Uconstr.h"

#include <QAbstractItemModel>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDropEvent>
#include <QFile>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QSettings>
#include <QTimer>
#include <QWheelEvent>

std::array<jukebox::SegmentShape*, 21> Segments {};
int SegCount = 0;
bool Seeking = false;

namespace {

void setPicture(QToolButton* button, const QIcon& icon)
{
    button->setIcon(icon);
    button->setIconSize(QSize(16, 16));
}

} // namespace

void ShowTime(std::int64_t P, QLabel* minutes, QLabel* seconds)
{
    minutes->setText(QString::fromStdString(jukebox::runningMinutesText(P)));
    seconds->setText(QString::fromStdString(jukebox::runningSecondsText(P)));
    // A screen reader reads the running time as one text, the minutes' label's ("0:52").
    const QString whole = minutes->text() + QLatin1Char(':') + seconds->text();
    if (minutes->accessibleName() != whole)
        minutes->setAccessibleName(whole);
}

TForm1::TForm1(QWidget* parent)
    : QWidget(parent,
        Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
            | Qt::WindowCloseButtonHint)
    , ui_(std::make_unique<Ui::TForm1>())
    , device_(std::make_unique<seq::SequencerDevice>(jukebox::engine()))
    , practice_(std::make_unique<jukebox::Practice>(*device_))
    , shuffleRound_(std::make_unique<jukebox::ShuffleRound>())
{
    ui_->setupUi(this);
    setAcceptDrops(true);
    jukebox::applyFormLook(this);
    playList_ = std::make_unique<jukebox::ListWidgetStringList>(ui_->PlayList);
    // Every entry one line of 16 pixels, as the list was designed.
    jukebox::setFixedRowHeight(ui_->PlayList, 16);
    setWindowIcon(jukebox::pictures::windowIcon());
    setWindowIconText(jukebox::applicationTitle());

    namespace pic = jukebox::pictures;
    setPicture(ui_->SpeedButton3, pic::toFirstTrack());
    setPicture(ui_->SpeedButton4, pic::toLastTrack());
    setPicture(ui_->SpeedButton8, pic::compose());
    setPicture(ui_->SpeedButton5, pic::repeatPlayList());
    setPicture(ui_->SpeedButton7, pic::volume());
    setPicture(ui_->SpeedButton2, pic::toTrackBeginning());
    setPicture(ui_->SpeedButton1, pic::toTrackEnd());
    setPicture(ui_->SpeedButton9, pic::help());
    setPicture(ui_->SpeedButton10, pic::about());
    setPicture(ui_->SpeedButton6, pic::repeatTrack());
    // A title too long for its place ends in an ellipsis rather than mid-letter.
    ui_->LabTrk->setFit(jukebox::FittingLabel::Fit::Elide);
    // The light colours of the track's name and running time read only on a dark field.
    for (QWidget* value : { static_cast<QWidget*>(ui_->LabTrk), static_cast<QWidget*>(ui_->LabMin),
             static_cast<QWidget*>(ui_->BlinkLab), static_cast<QWidget*>(ui_->LabSec) })
        jukebox::showOnDarkField(value);
    ui_->Image4->setPixmap(pic::decoration());
    ui_->Image1->setPixmap(pic::playing());
    ui_->Image2->setPixmap(pic::paused());
    ui_->Image3->setPixmap(pic::stopped());

    // What a screen reader says for the pictures and segments; the other controls are named by
    // their captions or hints.
    ui_->Image1->setAccessibleName(QStringLiteral("Playing"));
    ui_->Image2->setAccessibleName(QStringLiteral("Paused"));
    ui_->Image3->setAccessibleName(QStringLiteral("Stopped"));
    ui_->Image4->setAccessibleName(QStringLiteral("Jukebox"));
    const auto row = shapes();
    for (std::size_t i = 0; i < row.size(); ++i)
        row[i]->setAccessibleName(QStringLiteral("Segment %1 of %2").arg(i + 1).arg(row.size()));
    jukebox::nameControls(this);
    jukebox::leaveOutOfTree(ui_->BlinkLab);
    jukebox::leaveOutOfTree(ui_->LabSec);
    ShowTime(0, ui_->LabMin, ui_->LabSec);

    using Player = jukebox::MediaPlayerControl;
    ui_->MediaPlayer1->setDevice(device_.get());
    ui_->MediaPlayer1->setVisibleButtons(Player::PlayFlag | Player::PauseFlag | Player::StopFlag);
    ui_->MediaPlayer1->setAutoEnable(false);
    ui_->MediaPlayer1->setEnabledButtons(Player::PlayFlag);

    Timer1 = new QTimer(this);
    Timer1->setInterval(10);
    connectHandlers();
    addKeyCommands();
    addContextMenu();
    addExportCommand();
    addPaceLine();
}

TForm1::~TForm1()
{
    // The mixer works on this window's device and practice, which go before the base class would
    // delete it.
    delete mixer_;
    // The play list's models outlive this part of the window: they still speak while the base class
    // deletes the widgets, when this is no longer a TForm1 to hear them.
    ui_->PlayList->model()->disconnect(this);
    ui_->PlayList->selectionModel()->disconnect(this);
}

std::array<jukebox::SegmentShape*, 20> TForm1::shapes() const
{
    return { ui_->Shape1, ui_->Shape2, ui_->Shape3, ui_->Shape4, ui_->Shape5, ui_->Shape6, ui_->Shape7,
        ui_->Shape8, ui_->Shape9, ui_->Shape10, ui_->Shape11, ui_->Shape12, ui_->Shape13, ui_->Shape14,
        ui_->Shape15, ui_->Shape16, ui_->Shape17, ui_->Shape18, ui_->Shape19, ui_->Shape20 };
}

void TForm1::connectHandlers()
{
    jukebox::guardedConnect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    ui_->MediaPlayer1->setOnClick(
        [this](MediaPlayerControl::Button button, bool& doDefault) { MediaPlayer1Click(button, doDefault); });

    // A click on an entry must find it selected, Ctrl held or not.
    jukebox::keepUserSelection(ui_->PlayList);
    jukebox::guardedConnect(ui_->PlayList, &QListWidget::currentRowChanged, this, &TForm1::listRowChanged);
    jukebox::guardedConnect(ui_->PlayList, &QListWidget::itemClicked, this, &TForm1::listItemClicked);
    ui_->PlayList->viewport()->installEventFilter(this);
    // The wheel over the volume button turns the program's own volume.
    ui_->SpeedButton7->installEventFilter(this);
    // The list's model and selection model speak even while the program's own changes hush the
    // list widget: whoever follows the play list hears every change.
    QAbstractItemModel* model = ui_->PlayList->model();
    const auto changed = [this] { emit playListChanged(); };
    jukebox::guardedConnect(model, &QAbstractItemModel::rowsInserted, this, changed);
    jukebox::guardedConnect(model, &QAbstractItemModel::rowsRemoved, this, changed);
    jukebox::guardedConnect(model, &QAbstractItemModel::modelReset, this, changed);
    jukebox::guardedConnect(model, &QAbstractItemModel::dataChanged, this, changed);
    jukebox::guardedConnect(
        ui_->PlayList->selectionModel(), &QItemSelectionModel::currentChanged, this, changed);
    // A shuffled round counts every start, whoever made it; removed entries end the round, as the
    // indexes it holds no longer stand for them.
    jukebox::guardedConnect(this, &TForm1::trackStarted, this,
        [this](int index) { shuffleRound_->started(index, playList_->count()); });
    jukebox::guardedConnect(
        model, &QAbstractItemModel::rowsRemoved, this, [this] { shuffleRound_->reset(); });
    jukebox::guardedConnect(model, &QAbstractItemModel::modelReset, this, [this] { shuffleRound_->reset(); });
    jukebox::guardedConnect(this, &TForm1::trackStarted, this, &TForm1::measureAheadSoon);
    jukebox::guardedConnect(this, &TForm1::playListChanged, this, &TForm1::measureAheadSoon);
    jukebox::guardedConnect(ui_->SpeedButton5, &QToolButton::toggled, this, &TForm1::repeatPlayListToggled);
    jukebox::guardedConnect(ui_->SpeedButton6, &QToolButton::toggled, this, &TForm1::repeatTrackToggled);

    for (jukebox::SegmentShape* shape : shapes())
        jukebox::guardedConnect(
            shape, &jukebox::SegmentShape::mouseDown, this, [this, shape] { Shape1MouseDown(shape); });

    jukebox::guardedConnect(ui_->SpeedButton1, &QToolButton::clicked, this, &TForm1::SpeedButton1Click);
    jukebox::guardedConnect(ui_->SpeedButton2, &QToolButton::clicked, this, &TForm1::SpeedButton2Click);
    jukebox::guardedConnect(ui_->SpeedButton3, &QToolButton::clicked, this, &TForm1::SpeedButton3Click);
    jukebox::guardedConnect(ui_->SpeedButton4, &QToolButton::clicked, this, &TForm1::SpeedButton4Click);
    jukebox::guardedConnect(ui_->SpeedButton7, &QToolButton::clicked, this, &TForm1::SpeedButton7Click);
    jukebox::guardedConnect(ui_->SpeedButton8, &QToolButton::clicked, this, &TForm1::SpeedButton8Click);
    jukebox::guardedConnect(ui_->SpeedButton9, &QToolButton::clicked, this, &TForm1::SpeedButton9Click);
    jukebox::guardedConnect(ui_->SpeedButton10, &QToolButton::clicked, this, &TForm1::SpeedButton10Click);
}

// Keys a desktop music player answers to, none of them one the list or the player row uses
// (arrows, Home, End, Page keys, Space, Enter, letters for the list's search).
void TForm1::addKeyCommands()
{
    using jukebox::addKeyCommand;
    using Player = jukebox::MediaPlayerControl;
    Player* player = ui_->MediaPlayer1;
    const auto mode = [this] { return device_->isOpen() ? device_->mode() : seq::Mode::NotReady; };
    const auto playPause = [player, mode] {
        const seq::Mode now = mode();
        player->click(
            now == seq::Mode::Playing || now == seq::Mode::Paused ? Player::btPause : Player::btPlay);
    };
    const auto play = [player, mode] {
        if (mode() == seq::Mode::Paused)
            player->click(Player::btPause);
        else if (mode() != seq::Mode::Playing)
            player->click(Player::btPlay);
    };
    const auto pause = [player, mode] {
        if (mode() == seq::Mode::Playing)
            player->click(Player::btPause);
    };
    const auto stop = [player] { player->click(Player::btStop); };
    addKeyCommand(this, QKeySequence(Qt::CTRL | Qt::Key_P), player, playPause);
    addKeyCommand(this, QKeySequence(Qt::CTRL | Qt::Key_S), player, stop);
    addKeyCommand(this, QKeySequence(Qt::Key_MediaTogglePlayPause), nullptr, playPause);
    addKeyCommand(this, QKeySequence(Qt::Key_MediaPlay), nullptr, play);
    addKeyCommand(this, QKeySequence(Qt::Key_MediaPause), nullptr, pause);
    addKeyCommand(this, QKeySequence(Qt::Key_MediaStop), nullptr, stop);

    const auto next = [this] { playNextEntry(); };
    const auto previous = [this] { playPreviousEntry(); };
    addKeyCommand(this, QKeySequence(Qt::CTRL | Qt::Key_F), ui_->PlayList, next);
    addKeyCommand(this, QKeySequence(Qt::CTRL | Qt::Key_B), ui_->PlayList, previous);
    addKeyCommand(this, QKeySequence(Qt::Key_MediaNext), nullptr, next);
    addKeyCommand(this, QKeySequence(Qt::Key_MediaPrevious), nullptr, previous);

    // Each of these is its button's press, so a button that takes no clicks takes no key either.
    const std::pair<QKeyCombination, QToolButton*> buttons[] = {
        { Qt::CTRL | Qt::SHIFT | Qt::Key_B, ui_->SpeedButton2 },
        { Qt::CTRL | Qt::SHIFT | Qt::Key_F, ui_->SpeedButton1 },
        { Qt::CTRL | Qt::Key_T, ui_->SpeedButton6 },
        { Qt::CTRL | Qt::Key_L, ui_->SpeedButton5 },
        { Qt::CTRL | Qt::Key_E, ui_->SpeedButton8 },
        { QKeyCombination(Qt::Key_F1), ui_->SpeedButton9 },
        { Qt::CTRL | Qt::Key_I, ui_->SpeedButton10 },
        { Qt::CTRL | Qt::Key_M, ui_->SpeedButton7 },
    };
    for (const auto& [keys, button] : buttons)
        addKeyCommand(this, QKeySequence(keys), button, [target = button] { target->click(); });
    addKeyCommand(this, QKeySequence(Qt::CTRL | Qt::Key_Q), nullptr, [this] { close(); });
    addKeyCommand(this, QKeySequence(Qt::CTRL | Qt::Key_K), nullptr, [this] { showMixer(); });
    addKeyCommand(this, QKeySequence(Qt::CTRL | Qt::Key_U), nullptr, [this] { showSoundSettings(); });
    addKeyCommand(this, QKeySequence(Qt::CTRL | Qt::Key_R), nullptr, [this] { setShuffle(!shuffle()); });
    jukebox::addPracticeKeys(this, *practice_);
}

void TForm1::addContextMenu()
{
    contextMenu_ = new QMenu(this);
    // The key shows beside the entry; the key command itself is the window's, as every other.
    QAction* mixer = contextMenu_->addAction(QStringLiteral("&Mixer && lyrics...\tCtrl+K"));
    jukebox::guardedConnect(mixer, &QAction::triggered, this, [this] { showMixer(); });
    QAction* sound = contextMenu_->addAction(QStringLiteral("&Sound settings...\tCtrl+U"));
    jukebox::guardedConnect(sound, &QAction::triggered, this, [this] { showSoundSettings(); });
    contextMenu_->addSeparator();
    // As a drop onto the window: into the catalogue and onto the play list.
    QAction* addFiles = contextMenu_->addAction(QStringLiteral("&Add files..."));
    jukebox::guardedConnect(addFiles, &QAction::triggered, this, [this] {
        const QStringList files = jukebox::chooseMidiFiles(this);
        if (!files.isEmpty())
            jukebox::addFiles(files, jukebox::AddTarget::PlayList);
    });
    shuffleAction_ = contextMenu_->addAction(QStringLiteral("S&huffle\tCtrl+R"));
    shuffleAction_->setCheckable(true);
    jukebox::guardedConnect(shuffleAction_, &QAction::toggled, this, &TForm1::setShuffle);
}

void TForm1::addExportCommand()
{
    // The play list's melodies, the whole list first.
    QAction* exportAudio = contextMenu_->addAction(QStringLiteral("&Export to audio..."));
    jukebox::guardedConnect(exportAudio, &QAction::triggered, this,
        [this] { ExportWindow::showFor(this, exportListOf(*playList_, Form2->MIDIfiles, true, true)); });
}

bool TForm1::shuffle() const
{
    return shuffleOn_;
}

void TForm1::setShuffle(bool on)
{
    // The menu entry's own toggle arrives here with the entry already changed.
    const bool changed = on != shuffleOn_;
    shuffleOn_ = on;
    shuffleAction_->setChecked(on);
    if (!changed)
        return;
    // A round starts now, the playing entry its first.
    shuffleRound_->reset();
    if (device_->isOpen())
        shuffleRound_->started(playList_->itemIndex(), playList_->count());
    if (shuffleSettings_)
        shuffleSettings_->setValue(QStringLiteral("player/shuffle"), on);
    emit shuffleToggled(on);
}

void TForm1::rememberShuffleIn(std::unique_ptr<QSettings> settings)
{
    // Only a plain true turns it on: a settings file edited by hand may hold anything.
    // No settings (the file could not be used): off, and nothing remembered.
    const QString remembered
        = settings ? settings->value(QStringLiteral("player/shuffle")).toString().toLower() : QString();
    shuffleSettings_.reset();
    setShuffle(remembered == QLatin1String("true") || remembered == QLatin1String("1"));
    shuffleSettings_ = std::move(settings);
}

bool TForm1::hasNextEntry() const
{
    const int n = playList_->count();
    const int k = playList_->itemIndex();
    if (shuffle())
        return shuffleRound_->hasNext(n, k, repeatPlayList());
    return n > 0 && jukebox::nextTrackIndex(n, k, repeatPlayList()) >= 0;
}

void TForm1::contextMenuEvent(QContextMenuEvent* event)
{
    contextMenu_->popup(event->globalPos());
    event->accept();
}

void TForm1::addPaceLine()
{
    // In the free row between the About and "Repeat track" buttons: a pace or key other than the
    // song's own stays for the next tracks and the next start, and must not go unnoticed.
    paceLine_ = new QLabel(this);
    paceLine_->setObjectName(QStringLiteral("PaceLine"));
    paceLine_->setGeometry(434, 132, 162, 16);
    paceLine_->setStyle(style());
    paceLine_->setToolTip(
        QStringLiteral("Tempo and key differ from the song's own (Mixer & lyrics, Ctrl+K)"));
    jukebox::guardedConnect(practice_.get(), &jukebox::Practice::tempoChanged, this, &TForm1::showPace);
    showPace();
}

void TForm1::showPace()
{
    const QString text = jukebox::paceText(practice_->tempoPercent(), practice_->transpose());
    paceLine_->setText(text);
    paceLine_->setVisible(!text.isEmpty());
}

void TForm1::showSoundSettings()
{
    if (!soundWindow_)
        soundWindow_ = new SoundWindow(jukebox::sound(), this);
    soundWindow_->show();
    soundWindow_->raise();
    soundWindow_->activateWindow();
}

void TForm1::showMixer()
{
    if (!mixer_)
        mixer_ = new MixerWindow(*device_, *practice_, this);
    mixer_->show();
    mixer_->raise();
    mixer_->activateWindow();
}

void TForm1::startEntry(int index)
{
    // A selection made by the program, as the first/last track buttons make it: the list's
    // click handler stays out, and PlayTrack starts the entry once.
    playList_->setItemIndex(index);
    PlayTrack();
}

void TForm1::playNextEntry()
{
    const int n = playList_->count();
    const int next = shuffle() ? shuffleRound_->next(n, playList_->itemIndex(), repeatPlayList())
                               : jukebox::nextTrackIndex(n, playList_->itemIndex(), repeatPlayList());
    if (n > 0 && next >= 0)
        startEntry(next);
}

void TForm1::playPreviousEntry()
{
    const int previous = jukebox::previousTrackIndex(playList_->count(), playList_->itemIndex());
    if (previous >= 0)
        startEntry(previous);
}

void TForm1::FormCreate()
{
    const auto row = shapes();
    for (std::size_t i = 0; i < row.size(); ++i)
        Segments[i + 1] = row[i];

    // The three state icons share one spot: the one that is visible tells the state.
    ui_->Image1->move(ui_->Image3->x(), ui_->Image1->y());
    ui_->Image2->move(ui_->Image3->x(), ui_->Image2->y());

    ExeDir = jukebox::exeDirOf(jukebox::programFile());
    jukebox::setHelpFile(jukebox::helpFileName(jukebox::programFile()));
}

std::string TForm1::trackPath(int index) const
{
    const std::string& name = Form2->MIDIfiles.item(index);
    return jukebox::findTrackFile(jukebox::midiFolders(ExeDir), name).path;
}

void TForm1::PlayTrack()
{
    ui_->GroupBox1->setEnabled(true);
    // Closing silences the old track, and the new one starts the moment it is read: no note of
    // one track sounds into the next, and no pause lies between them beyond the file's reading.
    device_->close();
    const int k = playList_->itemIndex();
    device_->setFileName(trackPath(k));
    device_->open();
    device_->setTimeFormatMilliseconds();
    // What the user asked to remember for this song holds from its first note.
    practice_->songOpened();
    jukebox::levelSongStart(device_->fileName());
    device_->play();

    const std::string entry = playList_->item(k);
    ui_->LabTrk->setText(jukebox::displayText(jukebox::entryTitle(entry)));
    ui_->LabTrkTim->setText(jukebox::displayText(jukebox::entryLength(entry)));
    for (int i = 1; i <= jukebox::kSegmentCount; ++i) {
        Segments[i]->setBrushColor(jukebox::SegmentShape::silver());
        Segments[i]->setToolTip(QStringLiteral("Click to jump inside the track"));
    }
    SegCount = 0;
    ShowPlaying();
    jukebox::setApplicationTitle(QStringLiteral("Track %1. %2").arg(k + 1).arg(ui_->LabTrk->text()));
    emit trackStarted(k);
}

void TForm1::measureAheadSoon()
{
    // A list filled entry by entry asks once.
    if (std::exchange(measuringAsked_, true))
        return;
    QTimer::singleShot(0, this, [this] {
        jukebox::runGuarded([this] {
            measuringAsked_ = false;
            if (Form2)
                jukebox::measurePlayListAhead(Form2->MIDIfiles, playList_->itemIndex(), device_->isOpen());
        });
    });
}

void TForm1::setLook(Look look)
{
    ui_->Image1->setVisible(look == Look::Playing);
    ui_->Image2->setVisible(look == Look::Paused);
    ui_->Image3->setVisible(look == Look::Stopped);
    if (look == look_)
        return;
    look_ = look;
    emit lookChanged(look);
}

void TForm1::ShowPlaying()
{
    using Player = jukebox::MediaPlayerControl;
    setLook(Look::Playing);
    Timer1->start();
    ui_->MediaPlayer1->setEnabledButtons(Player::PauseFlag | Player::StopFlag);
}

void TForm1::ShowStopped()
{
    setLook(Look::Stopped);
    Timer1->stop();
    ui_->MediaPlayer1->setEnabledButtons(jukebox::MediaPlayerControl::PlayFlag);
}

void TForm1::showNoTrack()
{
    ui_->LabTrk->clear();
    ui_->LabTrkTim->setText(QStringLiteral("0:00"));
    ShowTime(0, ui_->LabMin, ui_->LabSec);
    for (int i = 1; i <= jukebox::kSegmentCount; ++i)
        if (Segments[i])
            Segments[i]->setBrushColor(jukebox::SegmentShape::silver());
    SegCount = 0;
    ui_->GroupBox1->setEnabled(false);
    jukebox::setApplicationTitle(jukebox::productTitle());
}

void TForm1::showPausedLook()
{
    setLook(Look::Paused);
}

TForm1::Look TForm1::look() const
{
    return look_;
}

void TForm1::showTrackCount(int count)
{
    ui_->LabNumTrk->setText(QString::fromStdString(jukebox::trackCountText(count)));
}

void TForm1::showTotalTime(const std::string& text)
{
    ui_->LabTotTim->setText(QString::fromStdString(text));
}

bool TForm1::repeatTrack() const
{
    return ui_->SpeedButton6->isChecked();
}

bool TForm1::repeatPlayList() const
{
    return ui_->SpeedButton5->isChecked();
}

void TForm1::setRepeatTrack(bool down)
{
    if (ui_->SpeedButton6->isChecked() != down)
        ui_->SpeedButton6->click();
}

void TForm1::setRepeatPlayList(bool down)
{
    if (ui_->SpeedButton5->isChecked() != down)
        ui_->SpeedButton5->click();
}

jukebox::MediaPlayerControl& TForm1::player() const
{
    return *ui_->MediaPlayer1;
}

QString TForm1::applicationTitle() const
{
    return jukebox::applicationTitle();
}

QString TForm1::productName() const
{
    return ui_->Label3->text();
}

void TForm1::Timer1Timer()
{
    // The composer closes the device, and a next track may fail to open: nothing is left to
    // poll then, and the player says it has stopped.
    // One read of the device for what the indicator shows (each read waits for the clock's lock).
    const seq::DeviceStatus seen = device_->status();
    if (!seen.open) {
        ShowStopped();
        return;
    }
    const std::int64_t P = seen.position;
    const std::int64_t L = seen.length;
    // A loop went back to its start: the desktop's controls hear that the position jumped.
    if (seen.loopJumps != loopJumps_) {
        loopJumps_ = seen.loopJumps;
        emit positionJumped();
    }
    SetIndicator(jukebox::segmentCountAt(P, L));
    ShowTime(P, ui_->LabMin, ui_->LabSec);
    // The indicator may have started the next track: the look follows the device as it is now.
    const seq::DeviceStatus now = device_->status();
    switch (now.mode) {
    case seq::Mode::Stopped:
        // The audio clock runs between our reads: a track that reached its end just after P was
        // read stands stopped at its length, and the next poll must still see that end and advance.
        if (P < L && now.open && now.position == now.length)
            break;
        ShowStopped();
        break;
    case seq::Mode::Paused:
        showPausedLook();
        break;
    default:
        break;
    }
}

void TForm1::MediaPlayer1Click(MediaPlayerControl::Button Button, bool& DoDefault)
{
    switch (Button) {
    case MediaPlayerControl::btPlay:
        // Nothing to play: no error box, and the player does not try a device it has not opened.
        if (playList_->count() == 0) {
            DoDefault = false;
            showNoTrack();
            return;
        }
        PlayTrack();
        break;
    case MediaPlayerControl::btPause:
        // A paused device is about to resume: the playing icon comes back at once, while pausing
        // waits for the next poll to show.
        if (look_ == Look::Paused)
            setLook(Look::Playing);
        break;
    default:
        break;
    }
}

void TForm1::PlayListClick()
{
    PlayTrack();
}

void TForm1::SpeedButton3Click()
{
    playList_->setItemIndex(0);
    PlayTrack();
}

void TForm1::SpeedButton4Click()
{
    playList_->setItemIndex(playList_->count() - 1);
    PlayTrack();
}

jukebox::IndicatorActions TForm1::indicatorActions()
{
    jukebox::IndicatorActions actions;
    actions.paintSegment = [](int segment, bool lit) {
        Segments[segment]->setBrushColor(
            lit ? jukebox::SegmentShape::lime() : jukebox::SegmentShape::silver());
    };
    actions.length = [this] { return device_->length(); };
    actions.seekAndPlay = [this](std::int64_t millis) {
        device_->setPosition(millis);
        device_->play();
    };
    actions.nextTrack = [this] { return NextTrack(); };
    actions.playTrack = [this] { PlayTrack(); };
    actions.stop = [this] { device_->stop(); };
    return actions;
}

void TForm1::LightNext()
{
    jukebox::LightNext(SegCount, indicatorActions());
}

void TForm1::DimLast()
{
    jukebox::DimLast(SegCount, indicatorActions());
}

void TForm1::SetIndicator(int a)
{
    jukebox::SetIndicator(a, SegCount, Seeking, indicatorActions());
}

bool TForm1::NextTrack()
{
    if (shuffle())
        return jukebox::NextShuffledTrack(*playList_, repeatTrack(), repeatPlayList(), *shuffleRound_);
    return jukebox::NextTrack(*playList_, repeatTrack(), repeatPlayList());
}

void TForm1::Shape1MouseDown(jukebox::SegmentShape* Sender)
{
    // After the composer closed the device there is no track to jump in until the next start.
    if (!device_->isOpen())
        return;
    const int k = jukebox::segmentNumber(Sender->objectName().toStdString());
    if (device_->mode() != seq::Mode::Playing)
        ShowPlaying();
    struct SeekingScope {
        SeekingScope() { Seeking = true; }
        ~SeekingScope() { Seeking = false; }
    } seeking;
    SetIndicator(k);
}

void TForm1::SpeedButton2Click()
{
    PlayTrack();
}

void TForm1::SpeedButton1Click()
{
    if (!device_->isOpen())
        return;
    // Only the end-of-track rule acts: the brushes stay as they are.
    SegCount = jukebox::kSegmentCount;
    SetIndicator(jukebox::kSegmentCount);
}

void TForm1::SpeedButton8Click()
{
    Form2->exec();
    // Ok with no entry left nothing to play: the track the composer stopped is not shown as if it were.
    if (playList_->count() == 0)
        showNoTrack();
}

void TForm1::SpeedButton7Click()
{
    // Without a desktop volume control the Sound settings have the program's own volume.
    jukebox::openVolumeControl(this, [this] { showSoundSettings(); });
}

void TForm1::SpeedButton9Click()
{
    jukebox::showHelpContents(this, QFile::decodeName(QByteArray::fromStdString(jukebox::helpFile())));
}

void TForm1::SpeedButton10Click()
{
    AboutForm->exec();
}

// The list's selection changes on a mouse press, and again as the pressed mouse moves; a click on
// the selected entry changes nothing at all. One user action must start exactly one track: key
// presses start it at once, a mouse press when its button comes up.
void TForm1::listRowChanged(int row)
{
    if (row < 0)
        return;
    if (listPressed_) {
        listChangedByPress_ = true;
        return;
    }
    PlayListClick();
}

void TForm1::listItemClicked()
{
    if (listClickHandled_) {
        listClickHandled_ = false;
        return;
    }
    PlayListClick();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui_->SpeedButton7 && event->type() == QEvent::Wheel) {
        // One notch (120) is one step; a fine-grained wheel adds up to whole notches.
        volumeWheel_ += static_cast<QWheelEvent*>(event)->angleDelta().y();
        const int steps = volumeWheel_ / 120;
        volumeWheel_ %= 120;
        if (steps != 0)
            jukebox::runGuarded([steps] { jukebox::sound().stepVolume(steps); });
        return true;
    }
    if (watched == ui_->PlayList->viewport()) {
        const bool mouseButton = event->type() == QEvent::MouseButtonPress
            || event->type() == QEvent::MouseButtonDblClick || event->type() == QEvent::MouseButtonRelease;
        // Only the left button chooses an entry; the right one opens the window's menu, which
        // arrives as its own event, and must not start a track on its way.
        if (mouseButton && static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return true;
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
            listPressed_ = true;
            listChangedByPress_ = false;
            listClickHandled_ = false;
        } else if (event->type() == QEvent::MouseButtonRelease && listPressed_) {
            listPressed_ = false;
            if (listChangedByPress_) {
                listChangedByPress_ = false;
                // The click the list reports for this release, if any, is this same action.
                listClickHandled_ = true;
                jukebox::runGuarded([this] { PlayListClick(); });
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::dragEnterEvent(QDragEnterEvent* event)
{
    jukebox::acceptFileDrag(event);
}

void TForm1::dragMoveEvent(QDragMoveEvent* event)
{
    jukebox::acceptFileDrag(event);
}

void TForm1::dropEvent(QDropEvent* event)
{
    if (!jukebox::acceptFileDrag(event))
        return;
    const QStringList files = jukebox::droppedFiles(event->mimeData());
    // After the drop has returned to the file manager, which waits for it.
    QTimer::singleShot(0, this, [files] { jukebox::addFiles(files, jukebox::AddTarget::PlayList); });
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // Closing the main window ends the program, whatever other window is still about.
    QWidget::closeEvent(event);
    QCoreApplication::quit();
}
