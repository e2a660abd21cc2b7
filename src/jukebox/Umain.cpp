/*
 * Sets up the main window in two steps. The constructor builds the controls, pictures and player
 * device, for which the engine must already be set. FormCreate then fills what other windows read
 * through globals: Segments, ExeDir and the help file. It has to run before TForm2::FormCreate,
 * whose scan looks for the MIDI folder by ExeDir. Closing the window ends the event loop, while
 * the window itself lives on until stopJukebox deletes it.
 */
#include "Umain.h"

#include "ui_Umain.h"

#include "FormLook.h"
#include "Globals.h"
#include "core/ProgramPaths.h"
#include "sequencer/SequencerDevice.h"
#include "widgets/Pictures.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QTimer>

// Null until FormCreate fills it, and again after stopJukebox. The shapes belong to the window, so
// these pointers must not be deleted or used once it is gone.
std::array<jukebox::SegmentShape*, 21> Segments{};

namespace {

void setPicture(QToolButton* button, const QIcon& icon)
{
    button->setIcon(icon);
    // Without a size of its own the button would take the style's, which differs between desktops.
    button->setIconSize(QSize(16, 16));
}

} // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
              | Qt::WindowCloseButtonHint)
    , ui_(std::make_unique<Ui::TForm1>())
    , device_(std::make_unique<seq::SequencerDevice>(jukebox::engine()))
{
    ui_->setupUi(this);
    jukebox::applyFormLook(this);
    // A list view over the PlayList widget, so it can be made only after setupUi has created that
    // widget.
    playList_ = std::make_unique<jukebox::ListWidgetStringList>(ui_->PlayList);
    // Every entry one line of 16 pixels, as the list was designed.
    ui_->PlayList->setStyleSheet(QStringLiteral("QListWidget::item { height: 16px; }"));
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
    ui_->Image4->setPixmap(pic::decoration());
    ui_->Image1->setPixmap(pic::playing());
    ui_->Image2->setPixmap(pic::paused());
    ui_->Image3->setPixmap(pic::stopped());

    using Player = jukebox::MediaPlayerControl;
    ui_->MediaPlayer1->setDevice(device_.get());
    ui_->MediaPlayer1->setVisibleButtons(Player::PlayFlag | Player::PauseFlag | Player::StopFlag);
    ui_->MediaPlayer1->setAutoEnable(false);
    ui_->MediaPlayer1->setEnabledButtons(Player::PlayFlag);

    // Only created here, not started: no tick comes until start is called. The window, as its
    // parent, deletes it.
    Timer1 = new QTimer(this);
    Timer1->setInterval(10);
}

// The header only forward-declares Ui::TForm1 and seq::SequencerDevice; the unique_ptr members
// need the full types to delete them, so the destructor stands here.
TForm1::~TForm1() = default;

void TForm1::FormCreate()
{
    const std::array<jukebox::SegmentShape*, 20> shapes{ ui_->Shape1, ui_->Shape2, ui_->Shape3, ui_->Shape4,
        ui_->Shape5, ui_->Shape6, ui_->Shape7, ui_->Shape8, ui_->Shape9, ui_->Shape10, ui_->Shape11, ui_->Shape12,
        ui_->Shape13, ui_->Shape14, ui_->Shape15, ui_->Shape16, ui_->Shape17, ui_->Shape18, ui_->Shape19,
        ui_->Shape20 };
    // Shifted by one to match the names: shapes[0], Shape1, goes to index 1 and shapes[19],
    // Shape20, to index 20. Index 0 stays null.
    for (std::size_t i = 0; i < shapes.size(); ++i)
        Segments[i + 1] = shapes[i];

    // The three state icons share one spot: the one that is visible tells the state.
    ui_->Image1->move(ui_->Image3->x(), ui_->Image1->y());
    // Only the x comes from Image3; each icon keeps its own y.
    ui_->Image2->move(ui_->Image3->x(), ui_->Image2->y());

    // Both values derive from the program file, which startJukebox sets before it creates this
    // window.
    ExeDir = jukebox::exeDirOf(jukebox::programFile());
    jukebox::setHelpFile(jukebox::helpFileName(jukebox::programFile()));
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // Closing the main window ends the program, whatever other window is still about.
    QWidget::closeEvent(event);
    // Makes the exec call in runJukebox return.
    QCoreApplication::quit();
}
