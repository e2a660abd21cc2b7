#pragma once
// What a user practises with on the main player's device: its pace, its key, which channels are
// heard, and how a song's loop plays. The mixer window, the keys and the desktop's media controls
// all change them here, so that each of them shows what any other did. They hold for every song,
// or, for a song the user asked to remember them for, for that song whenever it plays.

#include "sequencer/LoopPlan.h"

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

    /// How a song's loop plays (held to its ranges).
    seq::LoopSettings loopSettings() const;
    void setLoopSettings(const seq::LoopSettings& loops);

    /// Takes the pace, key and loop setting remembered in settings (a missing or broken value means
    /// the file's own, and the file as it is) and remembers every later change there. Null
    /// settings: the file's own, nothing remembered.
    void rememberIn(std::unique_ptr<QSettings> settings);

    /// The device has just opened a song, which has not begun to play: the tempo, key, mutes, solos
    /// and loop setting remembered for it take over, or, for a song with none, those for every song.
    void songOpened();
    /// Whether the open song's settings are remembered for it.
    bool songRemembered() const { return !songGroup_.isEmpty(); }
    /// Remembers the open song's settings as they stand, and every later change, for that song (the
    /// tempo, key and loop setting for every song are again those the song opened with: what was
    /// changed while it played was for it); or forgets them, and the tempo, key and loop setting for
    /// every song come back (the mutes and solos stay until another song opens). False, changing
    /// nothing, without an open song, a settings file, or a file whose size can be read.
    bool setSongRemembered(bool on);

signals:
    /// The pace or the key changed.
    void tempoChanged();
    /// A mute or a solo changed through this object.
    void channelsChanged();
    /// The loop setting changed.
    void loopsChanged();
    /// Whether the open song's settings are remembered changed.
    void songRememberedChanged();

private:
    void remember();
    /// Sets the device's pace, key and loops and tells who shows them.
    void apply(int tempoPercent, int semitones, const seq::LoopSettings& loops);

    seq::SequencerDevice& device_;
    std::unique_ptr<QSettings> settings_;
    // The settings for every song, while a song's own hold.
    int tempo_ = 100;
    int transpose_ = 0;
    seq::LoopSettings loops_;
    struct Global {
        int tempo = 100;
        int transpose = 0;
        seq::LoopSettings loops;
    };
    Global atOpen_; ///< the settings for every song when the open song opened
    QString songGroup_; ///< the open song's settings group when they are remembered for it
};

} // namespace jukebox
