#pragma once
// A media player's button row over one sequencer device: Play, Pause and Stop (the other buttons
// of a media player exist but stay hidden). A press first asks the owner's OnClick handler, then
// performs the button's own action on the device unless the handler threw.

#include <QFlags>
#include <QWidget>

#include <array>
#include <functional>

class QTimer;

namespace seq {
class SequencerDevice;
enum class Mode;
}

namespace jukebox {

class MediaPlayerControl : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool autoEnable READ autoEnable WRITE setAutoEnable)

public:
    /// The buttons, in the order they stand in the row.
    enum Button { btPlay, btPause, btStop, btNext, btPrev, btStep, btBack, btRecord, btEject };
    Q_ENUM(Button)
    /// One bit per button.
    enum ButtonFlag {
        NoButtons = 0,
        PlayFlag = 1 << btPlay,
        PauseFlag = 1 << btPause,
        StopFlag = 1 << btStop,
        NextFlag = 1 << btNext,
        PrevFlag = 1 << btPrev,
        StepFlag = 1 << btStep,
        BackFlag = 1 << btBack,
        RecordFlag = 1 << btRecord,
        EjectFlag = 1 << btEject,
    };
    Q_DECLARE_FLAGS(Buttons, ButtonFlag)
    /// The set of buttons the user may press.
    using EnabledButtons = Buttons;
    /// Number of buttons a media player has.
    static constexpr int buttonCount = btEject + 1;

    /// The flag of one button.
    static Buttons flag(Button button) { return Buttons(1 << button); }

    /// Called before a press's own action; setting doDefault to false, or throwing, skips it.
    using ClickHandler = std::function<void(Button button, bool& doDefault)>;

    /// Play, Pause and Stop shown, AutoEnable on (so only Play enabled), no device.
    explicit MediaPlayerControl(QWidget* parent = nullptr);
    ~MediaPlayerControl() override;

    /// The device the buttons act on (not owned; may be null: actions then raise "No MCI device open").
    void setDevice(seq::SequencerDevice* device);
    /// The device the buttons act on.
    seq::SequencerDevice* device() const { return device_; }

    /// Which buttons are shown.
    void setVisibleButtons(Buttons buttons);
    /// Which buttons are shown.
    Buttons visibleButtons() const { return visible_; }

    /// Which buttons take presses (EnabledButtons).
    void setEnabledButtons(Buttons buttons);
    /// Which buttons take presses (EnabledButtons).
    Buttons enabledButtons() const { return enabled_; }

    /// AutoEnable: after each action the control sets the enabled buttons from the device's mode.
    void setAutoEnable(bool on);
    /// AutoEnable.
    bool autoEnable() const { return autoEnable_; }

    /// OnClick: the owner's handler, called first on every press.
    void setOnClick(ClickHandler handler);

    /// What a user's press does: nothing on a disabled or hidden button; otherwise OnClick, then
    /// the action. Exceptions from the handler or the device reach the caller; the row's own mouse
    /// and key presses show them in the error box.
    void click(Button button);

    /// Sets the enabled buttons from the device's mode, as AutoEnable does after each action.
    void updateEnabledFromDevice();

    /// The buttons AutoEnable allows in a mode: playing: Pause, Stop; paused: Play, Pause, Stop;
    /// otherwise (closed, stopped, open): Play.
    static Buttons buttonsForMode(seq::Mode mode);

    /// The widget of one button (object name "btPlay", "btPause", ...), for layout and tests.
    QWidget* buttonWidget(Button button) const;
    /// The button that Space presses while the row has focus.
    Button focusedButton() const { return static_cast<Button>(focus_); }

    /// About 28 pixels per shown button, 30 high.
    QSize sizeHint() const override;

signals:
    /// A press went through: OnClick ran and, unless it declined, the button's action too.
    void clicked(jukebox::MediaPlayerControl::Button button);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class PlayerButton;

    seq::SequencerDevice& openDevice() const;
    void performAction(Button button);
    void applyVisible();
    void applyEnabled();
    void layoutButtons();
    void moveFocus(int step);
    void announceFocus();

    seq::SequencerDevice* device_ = nullptr;
    Buttons visible_;
    Buttons enabled_;
    bool autoEnable_ = true;
    ClickHandler onClick_;
    std::array<PlayerButton*, buttonCount> buttons_ {};
    int focus_ = btPlay;
    QTimer* watch_;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(MediaPlayerControl::Buttons)

} // namespace jukebox

// The windows' forms name the class without its namespace.
using jukebox::MediaPlayerControl;
