#pragma once
// One channel of a mixer: its number, the instrument it plays, a light while its notes play, and
// its mute and solo buttons. It emits the user's presses and is told what to show.

#include <QFrame>

class QLabel;
class QToolButton;

namespace jukebox {

class ChannelStrip : public QFrame {
    Q_OBJECT

public:
    /// The strip of channel 0-15 (shown counted from 1).
    explicit ChannelStrip(int channel, QWidget* parent = nullptr);

    int channel() const { return channel_; }
    /// The instrument's name as shown.
    void setInstrument(const QString& name);
    QString instrument() const;
    /// The activity light.
    void setLit(bool lit);
    bool lit() const { return lit_; }
    /// The buttons' states, as the device has them (no signal).
    void setMuted(bool muted);
    void setSolo(bool solo);

    QToolButton* muteButton() const { return mute_; }
    QToolButton* soloButton() const { return solo_; }

signals:
    void muteToggled(int channel, bool muted);
    void soloToggled(int channel, bool solo);

private:
    int channel_;
    bool lit_ = true;
    QLabel* instrument_ = nullptr;
    QFrame* light_ = nullptr;
    QToolButton* mute_ = nullptr;
    QToolButton* solo_ = nullptr;
};

} // namespace jukebox
