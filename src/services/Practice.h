#pragma once
// What a user practises with on the main player's device: its pace, its key, and which channels
// are heard. The mixer window, the keys and the desktop's media controls all change them here, so
// that each of them shows what any other did.

#include <QObject>
#include <QString>

#include <memory>

class QSettings;

namespace seq {
class SequencerDevice;
}

namespace jukebox {

/// What the main window says of a pace and key: "Tempo 50 %, key +2", "Tempo 120 %", "Key -3";
/// empty at the song's own (100 % and 0).
QString paceText(int tempoPercent, int semitones);

class Practice : public QObject {
    Q_OBJECT

public:
    /// One step of the tempo keys and controls, in percent of the file's own pace.
    static constexpr int kTempoStep = 5;

    /// Works on device, which must outlive this object.
    explicit Practice(seq::SequencerDevice& device, QObject* parent = nullptr);
    ~Practice() override;

    /// The pace in percent (25-200); values outside are held to the range.
    int tempoPercent() const;
    void setTempoPercent(int percent);
    /// Steps of kTempoStep, from the multiple of it at or beyond the pace in that direction.
    void stepTempo(int steps);
    /// Semitones (-12..+12), the drum channel aside.
    int transpose() const;
    void setTranspose(int semitones);
    void stepTranspose(int steps);
    /// Back to the file's own pace and key.
    void reset();

    /// Channel 0-15 muted or soloed. The device clears both when it opens another song.
    bool muted(int channel) const;
    void setMuted(int channel, bool muted);
    bool solo(int channel) const;
    void setSolo(int channel, bool solo);

    /// Takes the pace and key remembered in settings (a missing or broken value means the file's
    /// own) and remembers every later change there. Null settings: the file's own, nothing
    /// remembered.
    void rememberIn(std::unique_ptr<QSettings> settings);

signals:
    /// The pace or the key changed.
    void tempoChanged();
    /// A mute or a solo changed through this object.
    void channelsChanged();

private:
    void remember();

    seq::SequencerDevice& device_;
    std::unique_ptr<QSettings> settings_;
};

} // namespace jukebox
