/*
 * Shows the player's device and its practice settings, and passes the user's edits on to Practice.
 * A timer calls refresh(), which reads the device anew, rebuilds the strips when the song has
 * changed and then updates pace, strips and lyrics; signals from Practice update the pace and loop
 * controls in between. The functions that fill those controls block the controls' signals
 * meanwhile, so that a value shown is not taken for an edit and sent back.
 */
#include "windows/MixerWindow.h"

#include "ui_MixerWindow.h"

#include "core/EntryText.h"
#include "core/InstrumentNames.h"
#include "core/ShownLyrics.h"
#include "sequencer/SequencerDevice.h"
#include "services/ErrorHandler.h"
#include "services/Practice.h"
#include "services/PracticeKeys.h"
#include "widgets/Accessibility.h"
#include "widgets/ChannelStrip.h"
#include "widgets/Pictures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

namespace {

// Eight strips a row: sixteen channels fit in two rows of a window of ordinary width.
constexpr int kStripsPerRow = 8;

} // namespace

MixerWindow::MixerWindow(seq::SequencerDevice& device, jukebox::Practice& practice, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , ui_(std::make_unique<Ui::MixerWindow>())
    , device_(device)
    , practice_(practice)
{
    ui_->setupUi(this);
    // The strips keep their own width at the left; the room beyond the last column stays empty.
    ui_->Strips->setColumnStretch(kStripsPerRow, 1);
    setWindowIcon(jukebox::pictures::windowIcon());
    // The timer belongs to the window and is deleted with it. It is only set up here; showEvent()
    // starts it.
    poll_ = new QTimer(this);
    poll_->setInterval(kPollMillis);
    jukebox::guardedConnect(poll_, &QTimer::timeout, this, &MixerWindow::refresh);

    using Box = QSpinBox;
    jukebox::guardedConnect(
        ui_->TempoBox, &Box::valueChanged, this, [this](int percent) { practice_.setTempoPercent(percent); });
    jukebox::guardedConnect(ui_->TransposeBox, &Box::valueChanged, this,
        [this](int semitones) { practice_.setTranspose(semitones); });
    jukebox::guardedConnect(ui_->ResetButton, &QPushButton::clicked, this, [this] { practice_.reset(); });
    jukebox::guardedConnect(&practice_, &jukebox::Practice::tempoChanged, this, &MixerWindow::showPace);
    jukebox::guardedConnect(
        ui_->LoopsBox, &QComboBox::currentIndexChanged, this, [this](int) { loopsEdited(); });
    jukebox::guardedConnect(ui_->LoopTimesBox, &Box::valueChanged, this, [this](int) { loopsEdited(); });
    jukebox::guardedConnect(ui_->FadeBox, &Box::valueChanged, this, [this](int) { loopsEdited(); });
    jukebox::guardedConnect(&practice_, &jukebox::Practice::loopsChanged, this, &MixerWindow::showLoops);
    // When Practice refuses the change, showLoops() puts the tick back to what Practice holds.
    jukebox::guardedConnect(ui_->RememberBox, &QCheckBox::toggled, this, [this](bool on) {
        if (!practice_.setSongRemembered(on))
            showLoops();
    });
    jukebox::guardedConnect(
        &practice_, &jukebox::Practice::songRememberedChanged, this, &MixerWindow::showLoops);
    addKeyCommands();
    refresh();
    jukebox::nameControls(this);
}

// Defined here because the header only declares Ui::MixerWindow, and unique_ptr needs the complete
// type to delete it.
MixerWindow::~MixerWindow() = default;

void MixerWindow::addKeyCommands()
{
    jukebox::addPracticeKeys(this, practice_, ui_->TempoBox, ui_->TransposeBox);
}

// Searches by channel number, since strips_ holds only the channels in use: with channels 0 and 9
// used, channel 9 stands at index 1.
jukebox::ChannelStrip* MixerWindow::strip(int channel) const
{
    for (jukebox::ChannelStrip* s : strips_)
        if (s->channel() == channel)
            return s;
    return nullptr;
}

jukebox::LyricsView& MixerWindow::lyrics() const
{
    return *ui_->Lyrics;
}

void MixerWindow::keyPressEvent(QKeyEvent* event)
{
    // Escape closes the window, as it closes a dialog, once the focused control has not used it.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MixerWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Hidden, the window was not polled, so it catches up at once instead of showing old contents
    // until the first timeout.
    refresh();
    poll_->start();
}

void MixerWindow::hideEvent(QHideEvent* event)
{
    // Nothing to follow while nobody looks: a hidden window costs no wake-ups.
    poll_->stop();
    QWidget::hideEvent(event);
}

void MixerWindow::showPace()
{
    const QSignalBlocker tempo(ui_->TempoBox), transpose(ui_->TransposeBox);
    ui_->TempoBox->setValue(practice_.tempoPercent());
    ui_->TransposeBox->setValue(practice_.transpose());
}

void MixerWindow::loopsEdited()
{
    seq::LoopSettings loops;
    // The index is cast straight to the mode, so the box's entries must stand in the order of
    // seq::LoopMode.
    loops.mode = static_cast<seq::LoopMode>(ui_->LoopsBox->currentIndex());
    loops.times = ui_->LoopTimesBox->value();
    // The box counts whole seconds and the settings milliseconds: 8 becomes 8000.
    loops.fadeMillis = ui_->FadeBox->value() * 1000;
    practice_.setLoopSettings(loops);
    // Reads the settings back, which also enables or disables the count and fade boxes for the
    // mode just picked.
    showLoops();
}

namespace {

QString timeText(std::int64_t millis)
{
    return QString::fromStdString(jukebox::runningMinutesText(millis)) + QLatin1Char(':')
        + QString::fromStdString(jukebox::runningSecondsText(millis));
}

} // namespace

void MixerWindow::showLoops()
{
    // All four boxes are blocked before the first is written; otherwise setting the mode would run
    // loopsEdited() with the old count and fade still in their boxes.
    const QSignalBlocker mode(ui_->LoopsBox), times(ui_->LoopTimesBox), fade(ui_->FadeBox),
        remember(ui_->RememberBox);
    const seq::LoopSettings loops = practice_.loopSettings();
    ui_->LoopsBox->setCurrentIndex(static_cast<int>(loops.mode));
    ui_->LoopTimesBox->setValue(loops.times);
    ui_->LoopTimesBox->setSuffix(loops.times == 1 ? QStringLiteral(" time") : QStringLiteral(" times"));
    ui_->FadeBox->setValue(loops.fadeMillis / 1000);
    // The count and the fade say something only when the song loops so many times.
    ui_->LoopTimesBox->setEnabled(loops.mode == seq::LoopMode::Times);
    ui_->FadeBox->setEnabled(loops.mode == seq::LoopMode::Times);
    const auto loop = device_.loop();
    ui_->LoopText->setText(!device_.isOpen() ? QStringLiteral("No song is open.")
            : loop
            ? QStringLiteral("Loop %1 to %2").arg(timeText(loop->startMillis), timeText(loop->endMillis))
            : QStringLiteral("The song marks no loop."));
    ui_->RememberBox->setEnabled(device_.isOpen());
    ui_->RememberBox->setChecked(practice_.songRemembered());
}

void MixerWindow::rebuildStrips()
{
    // Deleting a widget also takes it out of its parent and layout, so the grid is empty for the
    // new strips.
    for (jukebox::ChannelStrip* s : strips_)
        delete s;
    strips_.clear();
    // Counts kept from the previous song must not be compared with the new song's.
    struck_ = {};
    const auto channels = device_.channels();
    for (int c = 0; c < 16; ++c) {
        if (!channels[c].used)
            continue;
        auto* s = new jukebox::ChannelStrip(c, ui_->ChannelsBox);
        // The place follows the number of strips made so far, not the channel, so unused channels
        // leave no gaps: the tenth strip has at = 9 and goes to row 1, column 1.
        const int at = int(strips_.size());
        ui_->Strips->addWidget(s, at / kStripsPerRow, at % kStripsPerRow);
        jukebox::guardedConnect(s, &jukebox::ChannelStrip::muteToggled, this,
            [this](int channel, bool on) { practice_.setMuted(channel, on); });
        jukebox::guardedConnect(s, &jukebox::ChannelStrip::soloToggled, this,
            [this](int channel, bool on) { practice_.setSolo(channel, on); });
        strips_.push_back(s);
    }
    // The strips take their place in the tab order after the pace and loop controls, channel by
    // channel.
    QWidget* previous = ui_->RememberBox;
    // Each pair links on from the last button of the strip before, giving one chain of mute, solo,
    // mute, solo.
    for (jukebox::ChannelStrip* s : strips_) {
        setTabOrder(previous, s->muteButton());
        setTabOrder(s->muteButton(), s->soloButton());
        previous = s->soloButton();
    }
    ui_->NoChannels->setVisible(!device_.isOpen());
    ui_->Lyrics->setLyrics(jukebox::shownLyrics(device_.lyrics()));
    showLoops();
}

void MixerWindow::refresh()
{
    const bool open = device_.isOpen();
    // The strips must match the open song before the loop below runs. Both values are stored
    // before rebuilding, so the next look finds no difference and keeps the strips.
    if (open != open_ || device_.fileName() != fileName_) {
        open_ = open;
        fileName_ = device_.fileName();
        rebuildStrips();
    }
    showPace();
    const auto channels = device_.channels();
    const seq::PlaySettings settings = device_.playSettings();
    for (jukebox::ChannelStrip* s : strips_) {
        const int c = s->channel();
        const seq::ChannelView& view = channels[c];
        s->setInstrument(QString::fromLatin1(jukebox::instrumentName(c, view.program)));
        // Lit while a key is down, and for one look after a note struck since the last: a drum's
        // short note shows too. A muted channel's notes go on, unheard: its light stays dark.
        const bool muted = settings.muted & (1u << c);
        // If struck_ holds 5 and the device now counts 6 with no key down, the strip is lit for
        // this look; at the next, 6 equals 6 and it goes dark.
        s->setLit(!muted && (view.holding || view.struck != struck_[c]));
        // Stored for muted channels too, so that unmuting does not light the strip for notes
        // struck long before.
        struck_[c] = view.struck;
        // The masks hold one bit per channel: channel 3 is bit value 8.
        s->setMuted(settings.muted & (1u << c));
        s->setSolo(settings.solo & (1u << c));
    }
    ui_->Lyrics->showAt(open ? device_.position() : 0);
    // The rate is chosen again at each look, so after playback starts it can take one idle
    // interval, about 250 ms, before the quick looks begin.
    poll_->setInterval(open && device_.mode() == seq::Mode::Playing ? kPollMillis : kIdlePollMillis);
}
