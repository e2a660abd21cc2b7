#pragma once
// Where the program's sound goes and how loud: the built-in synthesizer or an outside MIDI port, the
// volume, the synthesizer's loudness and effects, the songs' loudness evened out, and the SoundFont
// for the next start. The Sound settings window, the main window's volume wheel and the desktop's
// media controls all change them here, so each shows what any other did; the choices are remembered
// between runs.

#include "sequencer/Loudness.h"
#include "sequencer/MidiPorts.h"
#include "services/SoundChoices.h"

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSettings;

namespace seq {
class Engine;
class MidiPortOutput;
class SequencerDevice;
}

namespace jukebox {

class LoudnessMeasurer;

class SoundControl : public QObject {
    Q_OBJECT

public:
    /// One step of the volume wheel, in percent.
    static constexpr int kVolumeStep = 5;
    /// The devices that play through the engine, so a switch of output moves those playing along.
    using Devices = std::function<std::vector<seq::SequencerDevice*>()>;

    /// Works on engine, which must outlive this object.
    SoundControl(seq::Engine& engine, Devices devices, QObject* parent = nullptr);
    ~SoundControl() override;

    /// Takes the choices remembered in settings and plays by them (a remembered port is looked for
    /// off this thread; one that is gone leaves the built-in synthesizer, with one notice), and
    /// remembers every later change there. Null settings: the defaults, nothing remembered.
    void rememberIn(std::unique_ptr<QSettings> settings);

    /// The choices as they stand (the output as chosen, which may not be the one in use).
    const SoundChoices& choices() const { return choices_; }

    int volume() const { return choices_.volume; }
    /// Held to 0-100.
    void setVolume(int percent);
    /// Steps of kVolumeStep from the volume now, held to 0-100.
    void stepVolume(int steps);
    void setChannelVolume(bool on);
    void setSynthSound(double loudness, bool reverb, bool chorus);
    /// Remembered for the next start (empty: the MIDI folder's rule).
    void setSoundFont(const QString& path);
    /// "Reset before each song", for every device from its next start.
    void setResetMode(seq::ResetMode mode);
    /// Whether a song's own SoundFont plays it, for every device from its next open.
    void setSongSoundFonts(bool on);

    /// Where the songs' loudness is measured and found (not owned; it must outlive this object, or
    /// be taken back with null). Without one every song plays at its own level.
    void measureWith(LoudnessMeasurer* measurer);
    /// Evens out the songs' loudness on the built-in synthesizer, or not; at once, the song playing
    /// included.
    void setLevelling(bool on);
    /// A song is about to start on the built-in synthesizer: it plays brought to the target if it
    /// has been measured, else at its own level, until the next start. Call it before it plays.
    void songStarting(const std::string& path);
    /// The songs to measure next (those about to play first), first one first; pathOf finds each
    /// one's file, on the measurer's thread.
    void measureAhead(std::vector<std::string> songs, std::function<std::string(const std::string&)> pathOf);
    /// What the song starting last is multiplied by (1 while levelling is off or it is not measured).
    double songGain() const;

    /// The label of the port the music goes to now; empty while the built-in synthesizer plays.
    QString output() const;
    /// Plays from now on through the port of label (empty: the built-in synthesizer). The port is
    /// opened off this thread; then a playing device goes on at the same position there. A port that
    /// cannot be opened is told in a notice and the output stays.
    void chooseOutput(const QString& label);
    /// True while a port is being opened.
    bool switching() const { return switching_; }
    /// The constant delay of the port in use (one JACK period); 0 for none, an ALSA port or the
    /// built-in synthesizer.
    double portLatencyMillis() const;

    /// Lists the ports off this thread; portsListed follows.
    void listPorts();
    /// The last listing (empty before the first).
    const seq::MidiPortList::Listing& ports() const { return ports_; }

signals:
    void volumeChanged(int percent);
    /// The output in use changed, or a switch began or ended.
    void outputChanged();
    /// The loudness, the effects, the SoundFont, the way of volume or a song choice changed.
    void synthChanged();
    /// A listing asked for by listPorts() is in.
    void portsListed();
    /// A sentence for the user: a port gone or not to be opened.
    void notice(const QString& text);

private:
    void remember();
    void applyVolume();
    void applySongChoices();
    /// The synthesizer's loudness with the song's gain, and its effects, to the engine.
    void applySynth();
    void openPort(const QString& label, bool atStart);
    void usePort(std::shared_ptr<seq::MidiPortOutput> port, const QString& label);
    void portLost(const QString& label);

    seq::Engine& engine_;
    Devices devices_;
    std::unique_ptr<QSettings> settings_;
    SoundChoices choices_;
    LoudnessMeasurer* measurer_ = nullptr;
    std::optional<seq::Loudness> songLoudness_; ///< of the song starting last, as measured
    std::shared_ptr<seq::MidiPortOutput> port_;
    QString portLabel_;
    bool switching_ = false;
    int request_ = 0; ///< the latest switch asked for; an earlier one that ends late is dropped
    seq::MidiPortList::Listing ports_;
    bool listing_ = false; ///< a listing is under way
    // One thread for everything that speaks to the MIDI systems: the port list keeps one client each.
    std::unique_ptr<seq::MidiPortList> portList_;
    QThreadPool pool_;
};

} // namespace jukebox
