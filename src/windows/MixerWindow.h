// The mixer and lyrics window (MixerWindow.ui): the pace and key of the main player, how a song's
// loop plays and where the song loops, whether the settings are the song's own, one strip per
// channel the song uses, and the song's words as they are sung. Non-modal; it follows the main
// player's device while it is shown, whoever changes the device.
#pragma once

#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QTimer;

namespace Ui {
class MixerWindow;
}
namespace seq {
class SequencerDevice;
}
namespace jukebox {
class ChannelStrip;
class LyricsView;
class Practice;
}

class MixerWindow : public QWidget {
    Q_OBJECT

public:
    /// How often the window looks at the device while shown and playing, and while shown and not:
    /// a stopped song moves only by a seek, which may show a little later.
    static constexpr int kPollMillis = 40;
    static constexpr int kIdlePollMillis = 250;

    /// Works on device through practice; both must outlive the window.
    MixerWindow(seq::SequencerDevice& device, jukebox::Practice& practice, QWidget* parent = nullptr);
    ~MixerWindow() override;

    /// Brings the window up to date with the device now (the poll does so while it is shown).
    void refresh();

    /// The strips shown, in channel order.
    const std::vector<jukebox::ChannelStrip*>& strips() const { return strips_; }
    /// The strip of channel 0-15; null when the song does not use it.
    jukebox::ChannelStrip* strip(int channel) const;
    jukebox::LyricsView& lyrics() const;
    /// The window's controls, by their designer names (for tests).
    Ui::MixerWindow* form() const { return ui_.get(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void addKeyCommands();
    void rebuildStrips();
    void showPace();
    void showLoops();
    void loopsEdited();

    std::unique_ptr<Ui::MixerWindow> ui_;
    seq::SequencerDevice& device_;
    jukebox::Practice& practice_;
    QTimer* poll_ = nullptr;
    std::vector<jukebox::ChannelStrip*> strips_;
    std::array<std::uint32_t, 16> struck_ {};
    // The song the strips and words were made for.
    bool open_ = false;
    std::string fileName_;
};
