#include "services/SoundControl.h"

#include "core/LoudnessMeasurer.h"
#include "sequencer/Engine.h"
#include "sequencer/MidiPortOutput.h"
#include "sequencer/OutputSwitch.h"
#include "sequencer/Scheduler.h"
#include "sequencer/SequencerDevice.h"

#include <QSettings>

#include <algorithm>
#include <cmath>
#include <exception>

namespace jukebox {

namespace {

    QString quoted(const QString& label)
    {
        return QStringLiteral("\"%1\"").arg(label);
    }

} // namespace

SoundControl::SoundControl(seq::Engine& engine, Devices devices, QObject* parent)
    : QObject(parent)
    , engine_(engine)
    , devices_(std::move(devices))
    , portList_(std::make_unique<seq::MidiPortList>())
{
    pool_.setMaxThreadCount(1);
}

SoundControl::~SoundControl()
{
    // Nothing is opened or listed after this, and a port's loss is told no more once it is let go.
    pool_.waitForDone();
    if (port_)
        engine_.useMidiPort(nullptr, {});
}

void SoundControl::rememberIn(std::unique_ptr<QSettings> settings)
{
    settings_ = std::move(settings);
    choices_ = settings_ ? readSoundChoices(*settings_) : SoundChoices {};
    applySynth();
    applyVolume();
    applySongChoices();
    emit volumeChanged(choices_.volume);
    emit synthChanged();
    if (!choices_.output.isEmpty())
        openPort(choices_.output, true);
}

void SoundControl::remember()
{
    if (settings_)
        writeSoundChoices(*settings_, choices_);
}

void SoundControl::applyVolume()
{
    engine_.setVolume(choices_.volume / 100.0);
}

void SoundControl::setVolume(int percent)
{
    percent = std::clamp(percent, 0, 100);
    if (percent == choices_.volume)
        return;
    choices_.volume = percent;
    applyVolume();
    remember();
    emit volumeChanged(percent);
}

void SoundControl::stepVolume(int steps)
{
    setVolume(choices_.volume + steps * kVolumeStep);
}

void SoundControl::setChannelVolume(bool on)
{
    if (on == choices_.channelVolume)
        return;
    choices_.channelVolume = on;
    if (port_) {
        seq::Scheduler::Lock clock(engine_.scheduler());
        port_->setVolumeBy(
            on ? seq::MidiPortOutput::VolumeBy::ChannelVolume : seq::MidiPortOutput::VolumeBy::MasterVolume);
    }
    remember();
    emit synthChanged();
}

void SoundControl::setSynthSound(double loudness, bool reverb, bool chorus)
{
    loudness = std::clamp(loudness, 0.0, SoundChoices::kMaxLoudness);
    if (loudness == choices_.loudness && reverb == choices_.reverb && chorus == choices_.chorus)
        return;
    choices_.loudness = loudness;
    choices_.reverb = reverb;
    choices_.chorus = chorus;
    applySynth();
    remember();
    emit synthChanged();
}

void SoundControl::setSoundFont(const QString& path)
{
    if (path == choices_.soundFont)
        return;
    choices_.soundFont = path;
    remember();
    emit synthChanged();
}

void SoundControl::setResetMode(seq::ResetMode mode)
{
    if (mode == choices_.resetMode)
        return;
    choices_.resetMode = mode;
    applySongChoices();
    remember();
    emit synthChanged();
}

void SoundControl::applySynth()
{
    const seq::SynthSound sound { choices_.loudness * songGain(), choices_.reverb, choices_.chorus };
    if (measurer_)
        measurer_->setSound(sound);
    engine_.setSynthSound(sound);
}

double SoundControl::songGain() const
{
    if (!choices_.levelling || !songLoudness_ || choices_.loudness <= 0)
        return 1.0;
    // Songs are measured at the synthesizer's own gain; a loudness chosen above or below it moves
    // the target with it, and the true peak stays under its ceiling all the same. The peak of a
    // render is not the peak of the next one: the chorus's sweep and the reverb's state differ (by
    // 0.2 dB on a loud song measured here), so the ceiling keeps a decibel in hand.
    constexpr double kPeakInHandDb = 1.0;
    const double reference = SoundChoices {}.loudness;
    const double boxDb = 20 * std::log10(choices_.loudness / reference);
    return seq::levellingGain(
               *songLoudness_, choices_.levellingTarget + boxDb, seq::kTruePeakCeilingDb - kPeakInHandDb)
        * reference / choices_.loudness;
}

void SoundControl::measureWith(LoudnessMeasurer* measurer)
{
    measurer_ = measurer;
    if (measurer_)
        measurer_->setSound({ choices_.loudness, choices_.reverb, choices_.chorus });
}

void SoundControl::setLevelling(bool on)
{
    if (on == choices_.levelling)
        return;
    choices_.levelling = on;
    applySynth();
    remember();
    emit synthChanged();
}

void SoundControl::setSongSoundFonts(bool on)
{
    if (on == choices_.songSoundFonts)
        return;
    choices_.songSoundFonts = on;
    applySongChoices();
    remember();
    emit synthChanged();
}

void SoundControl::applySongChoices()
{
    if (!devices_)
        return;
    for (seq::SequencerDevice* device : devices_()) {
        device->setResetMode(choices_.resetMode);
        device->setSongSoundFonts(choices_.songSoundFonts);
    }
}

void SoundControl::songStarting(const std::string& path)
{
    songLoudness_ = measurer_ ? measurer_->loudnessOf(path) : std::nullopt;
    applySynth();
}

void SoundControl::measureAhead(
    std::vector<std::string> songs, std::function<std::string(const std::string&)> pathOf)
{
    if (measurer_)
        measurer_->measure(std::move(songs), std::move(pathOf));
}

QString SoundControl::output() const
{
    return portLabel_;
}

void SoundControl::chooseOutput(const QString& label)
{
    choices_.output = seq::MidiPort::fromLabel(label.toStdString()) ? label : QString();
    remember();
    if (choices_.output.isEmpty()) {
        // Back to the built-in synthesizer needs no other thread; a port still opening is dropped.
        ++request_;
        switching_ = false;
        usePort(nullptr, {});
        return;
    }
    openPort(choices_.output, false);
}

void SoundControl::openPort(const QString& label, bool atStart)
{
    const int request = ++request_;
    switching_ = true;
    emit outputChanged();
    const std::string wanted = label.toStdString();
    pool_.start([this, label, wanted, request, atStart] {
        std::shared_ptr<seq::MidiPortOutput> port;
        QString problem;
        try {
            const seq::MidiPortList::Listing listing = portList_->list();
            const auto found = seq::MidiPortList::find(listing.ports, *seq::MidiPort::fromLabel(wanted));
            if (found)
                port = std::make_shared<seq::MidiPortOutput>(*found);
            else if (atStart)
                problem = QStringLiteral("The MIDI output %1 chosen in the Sound settings is not there: "
                                         "the built-in synthesizer plays.")
                              .arg(quoted(label));
            else
                problem = QStringLiteral("The MIDI output %1 is not there (any more).").arg(quoted(label));
        } catch (const std::exception& error) {
            problem = QString::fromStdString(error.what());
        }
        QMetaObject::invokeMethod(
            this,
            [this, port, problem, label, request] {
                // A later choice was made meanwhile: this port is not wanted any more.
                if (request != request_)
                    return;
                switching_ = false;
                if (port)
                    usePort(port, label);
                else
                    emit outputChanged();
                if (!problem.isEmpty())
                    emit notice(problem);
            },
            Qt::QueuedConnection);
    });
}

double SoundControl::portLatencyMillis() const
{
    return port_ ? port_->latencyMillis() : 0;
}

void SoundControl::usePort(std::shared_ptr<seq::MidiPortOutput> port, const QString& label)
{
    if (!port && !port_) {
        emit outputChanged();
        return;
    }
    if (port) {
        seq::Scheduler::Lock clock(engine_.scheduler());
        port->setVolumeBy(choices_.channelVolume ? seq::MidiPortOutput::VolumeBy::ChannelVolume
                                                 : seq::MidiPortOutput::VolumeBy::MasterVolume);
    }
    // The loss is told on the engine's dispatch thread; the rest happens on this one.
    auto lost = [this, label] {
        QMetaObject::invokeMethod(
            this, [this, label] { portLost(label); }, Qt::QueuedConnection);
    };
    const std::vector<seq::SequencerDevice*> devices
        = devices_ ? devices_() : std::vector<seq::SequencerDevice*> {};
    seq::switchOutput(engine_, devices, port, port ? std::function<void()>(lost) : std::function<void()> {});
    // The port given up closes its client on the MIDI systems' thread: closing speaks to the JACK
    // server or the ALSA sequencer, which this thread never waits for.
    if (port_ && port_ != port)
        pool_.start([old = std::move(port_)]() mutable { old.reset(); });
    port_ = std::move(port);
    portLabel_ = port_ ? label : QString();
    emit outputChanged();
}

void SoundControl::portLost(const QString& label)
{
    if (!port_ || label != portLabel_)
        return;
    // A server that stopped running cycles (stopped, hung) is as lost as a port taken away, but the
    // user looks for another cause.
    const bool silent = !port_->answering();
    for (seq::SequencerDevice* device : devices_ ? devices_() : std::vector<seq::SequencerDevice*> {}) {
        if (device && device->isOpen() && device->mode() != seq::Mode::Stopped)
            device->stop();
    }
    usePort(nullptr, {});
    emit notice((silent ? QStringLiteral("The MIDI output %1 does not answer: playing stopped, and the "
                                         "built-in synthesizer plays from now on.")
                        : QStringLiteral("The MIDI output %1 has gone: playing stopped, and the built-in "
                                         "synthesizer plays from now on."))
                    .arg(quoted(label)));
}

void SoundControl::listPorts()
{
    // A listing still under way (a MIDI system slow to answer) is not asked for again.
    if (listing_)
        return;
    listing_ = true;
    pool_.start([this] {
        seq::MidiPortList::Listing listing = portList_->list();
        QMetaObject::invokeMethod(
            this,
            [this, listing = std::move(listing)] {
                listing_ = false;
                ports_ = listing;
                emit portsListed();
            },
            Qt::QueuedConnection);
    });
}

} // namespace jukebox
