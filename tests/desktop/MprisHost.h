#pragma once
// The test's window into the program the media-controls test drives over D-Bus: the manual clock,
// the window's state as the user sees it, and the window's own buttons.

#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace seq {
class Engine;
}

namespace jukebox::mpris {
class MprisService;
}

namespace desktop_test {

/// Interface and path of the test's own object on the bus, beside the media controls.
inline constexpr char testInterface[] = "org.midi_jukebox.Test";
inline constexpr char testPath[] = "/org/midi_jukebox/Test";

class HostControl : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.midi_jukebox.Test")

public:
    /// Drives the program started on engine (a manual one).
    explicit HostControl(seq::Engine& engine, QObject* parent = nullptr);
    /// The media controls whose presses Presses() reports.
    void setService(const jukebox::mpris::MprisService* service) { service_ = service; }

public slots:
    /// Moves the manual clock on by millis milliseconds.
    void Advance(int millis);
    /// What the main window shows: selected entry, track label, lit segments, look, title, boxes, the
    /// play list's entries and the repeat toggles; and whether the composer is open, with the
    /// catalogue's titles it shows.
    QVariantMap Window() const;
    /// Presses one of the main window's speed buttons by its name.
    void Press(const QString& button);
    /// Presses one of the composer's buttons by its name (while it is open).
    void PressInComposer(const QString& button);
    /// Sets the main player's tempo as the mixer window and the keys do.
    void SetTempo(int percent);
    /// Sets the program's volume as the Sound settings window and the volume wheel do.
    void SetVolume(int percent);
    /// Sets how the main player plays a song's loop as the mixer window does: 0 as the file, 1 so
    /// many times, 2 for ever.
    void SetLoops(int mode);
    /// The media controls' presses: "waiting" now, "mostWaiting" ever, "dropped" for newer ones.
    QVariantMap Presses() const;
    /// Keeps the window's thread busy, as a press that takes long would, until releaseFile exists
    /// (at most a minute).
    void Hold(const QString& releaseFile);

private:
    static QStringList entries();
    static QStringList catalogue();

    seq::Engine& engine_;
    const jukebox::mpris::MprisService* service_ = nullptr;
};

} // namespace desktop_test
