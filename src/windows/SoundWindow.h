// The Sound settings window (SoundWindow.ui): where the music goes (the built-in synthesizer or an
// outside MIDI port), its volume, the built-in synthesizer's SoundFont, loudness, effects and the
// evening out of the songs' loudness, how each song's start resets the sound module, and whether a
// song's own SoundFont plays it.
// Non-modal; every choice takes effect at once (a SoundFont at the next start) and is remembered.
#pragma once

#include <QWidget>

#include <memory>

class QTimer;

namespace Ui {
class SoundWindow;
}
namespace jukebox {
class SoundControl;
}

class SoundWindow : public QWidget {
    Q_OBJECT

public:
    /// How often the port list is looked at again while the window is shown.
    static constexpr int kPortPollMillis = 1000;
    /// The output box's first entry.
    static inline const char* const kBuiltIn = "Built-in synthesizer";
    /// The SoundFont box's first entry.
    static inline const char* const kFontRule = "The MIDI folder's SoundFont, else the system's";

    /// Works on sound, which must outlive the window.
    explicit SoundWindow(jukebox::SoundControl& sound, QWidget* parent = nullptr);
    ~SoundWindow() override;

    /// The SoundFont box takes path as the chosen file (what the Choose button's file dialog gives).
    void chooseSoundFontFile(const QString& path);
    /// The window's controls, by their designer names (for tests).
    Ui::SoundWindow* form() const { return ui_.get(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void connectControls();
    void showOutputs();
    void showVolume(int percent);
    void showSynth();
    void outputPicked(int index);
    void soundFontPicked(int index);
    void browseSoundFont();

    std::unique_ptr<Ui::SoundWindow> ui_;
    jukebox::SoundControl& sound_;
    QTimer* poll_ = nullptr;
};
