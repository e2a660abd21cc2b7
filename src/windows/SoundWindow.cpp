/*
 * Shows the sound choices that SoundControl holds and hands the user's edits to it. SoundControl's
 * signals call the show functions, which refill the controls from its state with the controls'
 * signals blocked, so that nothing shown is sent back as an edit. While the window is visible a
 * timer asks for the list of ports, and portsListed then refills the output box.
 */
#include "windows/SoundWindow.h"

#include "ui_SoundWindow.h"

#include "sequencer/SoundFont.h"
#include "services/ErrorHandler.h"
#include "services/SoundControl.h"
#include "widgets/Accessibility.h"
#include "widgets/Pictures.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QTimer>

#include <cmath>
#include <filesystem>

namespace {

QString fromStd(const std::string& text)
{
    return QString::fromStdString(text);
}

// The loudness box shows the synthesizer's gain in percent of its own (FluidSynth's 0.2 is 100 %):
// a bare gain says nothing to a listener.
double gainOfPercent(int percent)
{
    // The scale hangs on the loudness of a default SoundChoices, here and in percentOfGain(), so
    // changing that default moves both. With 0.2, 150 % gives a gain of 0.3.
    return percent * jukebox::SoundChoices {}.loudness / 100.0;
}

int percentOfGain(double gain)
{
    // Rounded rather than cut: in doubles 0.3 / 0.2 falls just below 1.5, and cutting would show
    // 149 for 150.
    return int(std::lround(gain / jukebox::SoundChoices {}.loudness * 100.0));
}

} // namespace

SoundWindow::SoundWindow(jukebox::SoundControl& sound, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , ui_(std::make_unique<Ui::SoundWindow>())
    , sound_(sound)
{
    ui_->setupUi(this);
    setWindowIcon(jukebox::pictures::windowIcon());
    poll_ = new QTimer(this);
    poll_->setInterval(kPortPollMillis);
    connectControls();
    // The signals report only later changes, so the first state is filled in by hand.
    showOutputs();
    showVolume(sound_.volume());
    showSynth();
    jukebox::nameControls(this);
}

// Defined here, where Ui::SoundWindow is a complete type that unique_ptr can delete.
SoundWindow::~SoundWindow() = default;

void SoundWindow::connectControls()
{
    using jukebox::guardedConnect;
    using jukebox::SoundControl;
    guardedConnect(poll_, &QTimer::timeout, this, [this] { sound_.listPorts(); });
    // Unlike currentIndexChanged, activated comes only from the user's pick, not from
    // setCurrentIndex().
    guardedConnect(ui_->OutputBox, &QComboBox::activated, this, &SoundWindow::outputPicked);
    // Entry 1 means volume by channel; showSynth() sets the box by the same rule.
    guardedConnect(ui_->VolumeByBox, &QComboBox::activated, this,
        [this](int index) { sound_.setChannelVolume(index == 1); });
    // The slider and the number box both set the one volume; volumeChanged then brings the other
    // into line through showVolume().
    guardedConnect(ui_->VolumeSlider, &QSlider::valueChanged, this, [this](int v) { sound_.setVolume(v); });
    guardedConnect(ui_->VolumeBox, &QSpinBox::valueChanged, this, [this](int v) { sound_.setVolume(v); });
    guardedConnect(ui_->SoundFontBox, &QComboBox::activated, this, &SoundWindow::soundFontPicked);
    guardedConnect(ui_->ChooseFontButton, &QPushButton::clicked, this, &SoundWindow::browseSoundFont);
    // The three values travel together. For that reason showSynth() blocks all three controls
    // before writing any: setting the loudness alone would send it along with the old reverb and
    // chorus ticks.
    const auto synth = [this] {
        sound_.setSynthSound(gainOfPercent(ui_->LoudnessBox->value()), ui_->ReverbBox->isChecked(),
            ui_->ChorusBox->isChecked());
    };
    guardedConnect(ui_->LoudnessBox, &QSpinBox::valueChanged, this, synth);
    guardedConnect(ui_->ReverbBox, &QCheckBox::toggled, this, synth);
    guardedConnect(ui_->ChorusBox, &QCheckBox::toggled, this, synth);
    // The box's entries are in the order of the reset modes.
    guardedConnect(ui_->ResetBox, &QComboBox::activated, this,
        [this](int index) { sound_.setResetMode(static_cast<seq::ResetMode>(index)); });
    guardedConnect(
        ui_->SongFontBox, &QCheckBox::toggled, this, [this](bool on) { sound_.setSongSoundFonts(on); });
    guardedConnect(
        ui_->EvenLoudnessBox, &QCheckBox::toggled, this, [this](bool on) { sound_.setLevelling(on); });
    guardedConnect(ui_->CloseButton, &QPushButton::clicked, this, [this] { close(); });

    guardedConnect(&sound_, &SoundControl::volumeChanged, this, &SoundWindow::showVolume);
    guardedConnect(&sound_, &SoundControl::synthChanged, this, &SoundWindow::showSynth);
    guardedConnect(&sound_, &SoundControl::outputChanged, this, &SoundWindow::showOutputs);
    guardedConnect(&sound_, &SoundControl::portsListed, this, &SoundWindow::showOutputs);
}

void SoundWindow::showOutputs()
{
    const QSignalBlocker blocker(ui_->OutputBox);
    QComboBox* box = ui_->OutputBox;
    box->clear();
    // Each entry carries its output's name as data, which outputPicked() passes on; the built-in
    // synthesizer's is empty.
    box->addItem(QString::fromLatin1(kBuiltIn), QString());
    for (const seq::MidiPort& port : sound_.ports().ports) {
        const QString label = fromStd(port.label());
        box->addItem(label, label);
    }
    // While a port opens it is the one shown; else the one in use.
    const QString current = sound_.switching() ? sound_.choices().output : sound_.output();
    int index = box->findData(current);
    // An output missing from the list, such as a port that has gone away, gets an entry of its
    // own, so the box does not show another output as the one in use.
    if (index < 0) {
        box->addItem(current, current);
        index = box->count() - 1;
    }
    box->setCurrentIndex(index);

    QStringList notes;
    for (const std::string& note : sound_.ports().notes)
        notes << fromStd(note);
    // The latency is left out while a port is opening. It is shown to one decimal: 5.33 reads as
    // 5.3.
    if (sound_.switching())
        notes << QStringLiteral("Opening %1...").arg(current);
    else if (const double latency = sound_.portLatencyMillis(); latency > 0)
        notes << QStringLiteral("Latency %1 ms (one JACK period)").arg(latency, 0, 'f', 1);
    ui_->PortNotes->setText(notes.join(QLatin1Char('\n')));
    ui_->PortNotes->setVisible(!notes.isEmpty());

    // Only what acts on the output shown takes input: the built-in synthesizer's own settings, or
    // the way a port gets its volume.
    const bool builtIn = current.isEmpty();
    ui_->SynthGroup->setEnabled(builtIn);
    ui_->VolumeByLabel->setEnabled(!builtIn);
    ui_->VolumeByBox->setEnabled(!builtIn);
}

void SoundWindow::showVolume(int percent)
{
    const QSignalBlocker slider(ui_->VolumeSlider);
    const QSignalBlocker box(ui_->VolumeBox);
    ui_->VolumeSlider->setValue(percent);
    ui_->VolumeBox->setValue(percent);
}

void SoundWindow::showSynth()
{
    const jukebox::SoundChoices& c = sound_.choices();
    {
        // The list is emptied and filled again, which moves the current index several times; the
        // blocker keeps those moves silent.
        const QSignalBlocker blocker(ui_->SoundFontBox);
        QComboBox* box = ui_->SoundFontBox;
        box->clear();
        box->addItem(QString::fromLatin1(kFontRule), QString());
        for (const std::string& place : seq::standardSoundFonts()) {
            // With an error code the check does not throw: a place that is missing or cannot be
            // read counts as no file and is left out.
            std::error_code ec;
            if (std::filesystem::is_regular_file(place, ec))
                box->addItem(fromStd(place), fromStd(place));
        }
        int index = box->findData(c.soundFont);
        // A font the user chose from elsewhere, or one no longer found in a standard place, is
        // still listed and shown as the choice.
        if (index < 0) {
            box->addItem(c.soundFont, c.soundFont);
            index = box->count() - 1;
        }
        box->setCurrentIndex(index);
    }
    const QSignalBlocker loudness(ui_->LoudnessBox);
    const QSignalBlocker reverb(ui_->ReverbBox);
    const QSignalBlocker chorus(ui_->ChorusBox);
    const QSignalBlocker volumeBy(ui_->VolumeByBox);
    const QSignalBlocker reset(ui_->ResetBox);
    const QSignalBlocker songFont(ui_->SongFontBox);
    ui_->ResetBox->setCurrentIndex(static_cast<int>(c.resetMode));
    ui_->SongFontBox->setChecked(c.songSoundFonts);
    const QSignalBlocker levelling(ui_->EvenLoudnessBox);
    ui_->LoudnessBox->setValue(percentOfGain(c.loudness));
    ui_->ReverbBox->setChecked(c.reverb);
    ui_->ChorusBox->setChecked(c.chorus);
    ui_->EvenLoudnessBox->setChecked(c.levelling);
    ui_->VolumeByBox->setCurrentIndex(c.channelVolume ? 1 : 0);
}

void SoundWindow::outputPicked(int index)
{
    sound_.chooseOutput(ui_->OutputBox->itemData(index).toString());
}

void SoundWindow::soundFontPicked(int index)
{
    sound_.setSoundFont(ui_->SoundFontBox->itemData(index).toString());
}

void SoundWindow::chooseSoundFontFile(const QString& path)
{
    // An empty path comes from a cancelled dialog and leaves the font as it was. Others are made
    // absolute, so the choice does not depend on the working directory.
    if (!path.isEmpty())
        sound_.setSoundFont(QFileInfo(path).absoluteFilePath());
}

void SoundWindow::browseSoundFont()
{
    // The dialog opens in the folder of the font now chosen, if there is one.
    const QString now = sound_.choices().soundFont;
    const QString folder
        = now.isEmpty() ? QStringLiteral("/usr/share/sounds/sf2") : QFileInfo(now).absolutePath();
    chooseSoundFontFile(QFileDialog::getOpenFileName(
        this, QStringLiteral("Choose a SoundFont"), folder, QStringLiteral("SoundFonts (*.sf2 *.sf3)")));
}

void SoundWindow::keyPressEvent(QKeyEvent* event)
{
    // Escape closes the window, as it closes a dialog, once the focused control has not used it
    // (an open list of a box closes first).
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SoundWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Asks at once, so that the user need not wait one poll interval for ports that appeared while
    // the window was hidden.
    sound_.listPorts();
    poll_->start();
}

void SoundWindow::hideEvent(QHideEvent* event)
{
    // A hidden window has no use for the ports, so the regular asking stops until it is shown
    // again.
    poll_->stop();
    QWidget::hideEvent(event);
}
