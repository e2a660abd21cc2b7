/*
 * Draws a row of player buttons and turns presses into commands for a sequencer device. Mouse,
 * keyboard and accessibility presses all meet in click(), which asks the owner's handler first,
 * then carries out the default action and emits the signal. Two flag sets, visible and enabled,
 * decide which buttons are laid out and which take presses; with auto-enable on, the enabled set
 * is derived from the device's mode, and a timer follows the device while it runs. The row itself
 * holds the keyboard focus, and focus_ remembers which button it stands for.
 */
#include "widgets/MediaPlayerControl.h"

#include "sequencer/SequencerDevice.h"
#include "services/ErrorHandler.h"
#include "widgets/Accessibility.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionFocusRect>
#include <QTimer>

namespace jukebox {

namespace {

    // Indexed by Button, as are the titles below, so both tables must stay in the order of that
    // enum.
    const char* const buttonNames[MediaPlayerControl::buttonCount]
        = { "btPlay", "btPause", "btStop", "btNext", "btPrev", "btStep", "btBack", "btRecord", "btEject" };
    // What a screen reader calls each button.
    const char* const buttonTitles[MediaPlayerControl::buttonCount]
        = { "Play", "Pause", "Stop", "Next", "Previous", "Step", "Back", "Record", "Eject" };

    // The glyph of one button, drawn into a unit box so that it scales with the button.
    void drawGlyph(QPainter& p, MediaPlayerControl::Button button, const QRectF& r, bool enabled)
    {
        using B = MediaPlayerControl;
        auto colour = [enabled](QColor c) { return enabled ? c : QColor(0x80, 0x80, 0x80); };
        const qreal x = r.x(), y = r.y(), w = r.width(), h = r.height();
        // left and right are fractions of the box's width, and pointsRight picks the side of the
        // tip. Play, with 0.15 and 0.85, leaves 15% of the width free on each side.
        auto triangle = [&](qreal left, qreal right, bool pointsRight) {
            QPainterPath path;
            if (pointsRight) {
                path.moveTo(x + left * w, y);
                path.lineTo(x + right * w, y + h / 2);
                path.lineTo(x + left * w, y + h);
            } else {
                path.moveTo(x + right * w, y);
                path.lineTo(x + left * w, y + h / 2);
                path.lineTo(x + right * w, y + h);
            }
            path.closeSubpath();
            p.drawPath(path);
        };
        auto bar
            = [&](qreal left, qreal right) { p.drawRect(QRectF(x + left * w, y, (right - left) * w, h)); };
        p.setPen(Qt::NoPen);
        switch (button) {
        case B::btPlay:
            p.setBrush(colour(QColor(0x00, 0x80, 0x00)));
            triangle(0.15, 0.85, true);
            break;
        case B::btPause:
            p.setBrush(colour(QColor(0x80, 0x80, 0x00)));
            bar(0.15, 0.40);
            bar(0.60, 0.85);
            break;
        case B::btStop:
            p.setBrush(colour(QColor(0x80, 0x00, 0x00)));
            bar(0.10, 0.90);
            break;
        case B::btNext:
            p.setBrush(colour(QColor(0x00, 0x00, 0x80)));
            triangle(0.05, 0.70, true);
            bar(0.75, 0.95);
            break;
        case B::btPrev:
            p.setBrush(colour(QColor(0x00, 0x00, 0x80)));
            bar(0.05, 0.25);
            triangle(0.30, 0.95, false);
            break;
        case B::btStep:
            p.setBrush(colour(QColor(0x00, 0x00, 0x80)));
            triangle(0.05, 0.50, true);
            triangle(0.50, 0.95, true);
            break;
        case B::btBack:
            p.setBrush(colour(QColor(0x00, 0x00, 0x80)));
            triangle(0.05, 0.50, false);
            triangle(0.50, 0.95, false);
            break;
        case B::btRecord:
            p.setBrush(colour(QColor(0xC0, 0x00, 0x00)));
            p.drawEllipse(r.adjusted(w * 0.1, h * 0.1, -w * 0.1, -h * 0.1));
            break;
        case B::btEject: {
            p.setBrush(colour(QColor(0x00, 0x00, 0x80)));
            QPainterPath path;
            path.moveTo(x + w / 2, y);
            path.lineTo(x + w, y + h * 0.6);
            path.lineTo(x, y + h * 0.6);
            path.closeSubpath();
            p.drawPath(path);
            p.drawRect(QRectF(x, y + h * 0.75, w, h * 0.25));
            break;
        }
        }
    }

} // namespace

// One raised button of the row. It takes no focus of its own: the row is one tab stop. A push
// button to the accessibility interface: named, with a press action and its enabled state.
class MediaPlayerControl::PlayerButton : public QAbstractButton {
public:
    PlayerButton(MediaPlayerControl* owner, Button button)
        : QAbstractButton(owner)
        , owner_(owner)
        , button_(button)
    {
        setObjectName(QString::fromLatin1(buttonNames[button]));
        setAccessibleName(QString::fromLatin1(buttonTitles[button]));
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QRect box = rect();
        const bool down = isDown();
        p.fillRect(box, palette().color(QPalette::Button));
        // A bevel: light top-left and dark bottom-right when raised, the other way round when down.
        const QColor light = down ? QColor(0x80, 0x80, 0x80) : QColor(0xFF, 0xFF, 0xFF);
        const QColor dark = down ? QColor(0xFF, 0xFF, 0xFF) : QColor(0x40, 0x40, 0x40);
        p.setPen(light);
        p.drawLine(box.topLeft(), box.topRight());
        p.drawLine(box.topLeft(), box.bottomLeft());
        p.setPen(dark);
        p.drawLine(box.bottomLeft(), box.bottomRight());
        p.drawLine(box.topRight(), box.bottomRight());

        // Turned on only after the bevel, so that its one-pixel lines stay sharp while the glyph's
        // slanted edges are smoothed.
        p.setRenderHint(QPainter::Antialiasing, true);
        // The glyph is a square of 40% of the shorter side: 11.2 pixels for a button of 28 by 30.
        // QRect::center() gives a whole pixel, so 0.5 is added to aim at that pixel's middle, and
        // a pressed button's glyph moves one pixel right and down.
        const qreal side = std::min(box.width(), box.height()) * 0.4;
        const qreal shift = down ? 1.0 : 0.0;
        const QRectF glyph(
            box.center().x() - side / 2 + 0.5 + shift, box.center().y() - side / 2 + 0.5 + shift, side, side);
        drawGlyph(p, button_, glyph, isEnabled());

        // The button never has Qt's focus itself, so it asks the row whether it is focused and
        // whether focus_ means this button.
        if (owner_->hasFocus() && owner_->focus_ == button_) {
            QStyleOptionFocusRect option;
            option.initFrom(this);
            option.rect = box.adjusted(3, 3, -3, -3);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
        }
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton) {
            // The keyboard's place follows the mouse: the arrow keys go on from the button last
            // pressed.
            owner_->focus_ = button_;
            owner_->update();
        }
        QAbstractButton::mousePressEvent(event);
    }

private:
    MediaPlayerControl* owner_;
    Button button_;
};

MediaPlayerControl::MediaPlayerControl(QWidget* parent)
    : QWidget(parent)
    , visible_(PlayFlag | PauseFlag | StopFlag)
    , enabled_(PlayFlag | PauseFlag | StopFlag)
    , watch_(new QTimer(this))
{
    setFocusPolicy(Qt::StrongFocus);
    installAccessibleInterfaces();
    for (int i = 0; i < buttonCount; ++i) {
        const auto button = static_cast<Button>(i);
        buttons_[i] = new PlayerButton(this, button);
        // A click (mouse, or the accessibility interface's press) is a press of this button.
        guardedConnect(buttons_[i], &QAbstractButton::clicked, this, [this, button] { click(button); });
    }
    // The device ends a track by itself; with AutoEnable on the buttons must notice.
    watch_->setInterval(50);
    guardedConnect(watch_, &QTimer::timeout, this, &MediaPlayerControl::updateEnabledFromDevice);
    // Both calls go over the whole of buttons_, so they have to come after the loop that fills it.
    applyVisible();
    updateEnabledFromDevice();
}

MediaPlayerControl::~MediaPlayerControl() = default;

void MediaPlayerControl::setDevice(seq::SequencerDevice* device)
{
    // Null is accepted and counts as NotReady. With auto-enable off, the enabled buttons stay as
    // they were.
    device_ = device;
    if (autoEnable_)
        updateEnabledFromDevice();
}

void MediaPlayerControl::setVisibleButtons(Buttons buttons)
{
    visible_ = buttons;
    applyVisible();
}

void MediaPlayerControl::setEnabledButtons(Buttons buttons)
{
    enabled_ = buttons;
    applyEnabled();
}

void MediaPlayerControl::setAutoEnable(bool on)
{
    autoEnable_ = on;
    // The refresh also starts the timer if the device is already running. Switching off leaves the
    // enabled set as the device last made it, for the owner to change.
    if (on)
        updateEnabledFromDevice();
    else
        watch_->stop();
}

void MediaPlayerControl::setOnClick(ClickHandler handler)
{
    onClick_ = std::move(handler);
}

MediaPlayerControl::Buttons MediaPlayerControl::buttonsForMode(seq::Mode mode)
{
    switch (mode) {
    case seq::Mode::Playing:
    case seq::Mode::Recording:
    case seq::Mode::Seeking:
        return PauseFlag | StopFlag;
    case seq::Mode::Paused:
        // Pause stays enabled while paused because pressing it again resumes.
        return PlayFlag | PauseFlag | StopFlag;
    case seq::Mode::NotReady:
    case seq::Mode::Stopped:
    case seq::Mode::Open:
        break;
    }
    // Play stays available with no file open: the owner's OnClick is what opens one.
    return PlayFlag;
}

void MediaPlayerControl::updateEnabledFromDevice()
{
    const seq::Mode mode = device_ ? device_->status().mode : seq::Mode::NotReady;
    // Replaces whatever set the owner gave to setEnabledButtons().
    setEnabledButtons(buttonsForMode(mode));
    const bool running
        = mode == seq::Mode::Playing || mode == seq::Mode::Seeking || mode == seq::Mode::Recording;
    // The timer runs only in the modes that can end without a press. Once a tick finds the device
    // in another mode, it stops the timer here, and the next click or setDevice() looks at the
    // device again.
    if (autoEnable_ && running)
        watch_->start();
    else
        watch_->stop();
}

void MediaPlayerControl::click(Button button)
{
    // The keyboard calls this directly for the button at focus_, without passing through the
    // button widget, so its state and the row's are tested here.
    if (!(enabled_ & flag(button)) || !(visible_ & flag(button)) || !isEnabled())
        return;
    // Whatever happens, an auto-enabled row ends up matching the device again.
    struct Refresh {
        // A destructor does this so that it also happens when the handler or the action throws. It
        // runs last, after the clicked signal has been emitted.
        MediaPlayerControl* self;
        ~Refresh()
        {
            if (self->autoEnable_)
                self->updateEnabledFromDevice();
        }
    } refresh { this };

    // The handler may set this to false to take the press over. The signal is emitted either way,
    // but not when the handler or the action throws.
    bool doDefault = true;
    if (onClick_)
        onClick_(button, doDefault);
    if (doDefault)
        performAction(button);
    emit clicked(button);
}

// Gives the device for an action, or throws DeviceError when none is set or it is not open, so the
// actions need no test of their own.
seq::SequencerDevice& MediaPlayerControl::openDevice() const
{
    if (!device_ || !device_->isOpen())
        throw seq::DeviceError("No MCI device open");
    return *device_;
}

// Runs after the owner's handler, and looks for the device only now: a handler that opens a file
// on Play's press lets the same press start it.
void MediaPlayerControl::performAction(Button button)
{
    switch (button) {
    case btPlay:
        openDevice().play();
        break;
    case btPause: {
        seq::SequencerDevice& device = openDevice();
        // Pause works as a toggle: it pauses a playing device and resumes a paused one. In other
        // modes it does nothing.
        if (device.mode() == seq::Mode::Playing)
            device.pause();
        else if (device.mode() == seq::Mode::Paused)
            device.resume();
        break;
    }
    case btStop:
        openDevice().stop();
        break;
    default:
        // The row shows only Play, Pause and Stop; the others have no action over this device.
        break;
    }
}

QWidget* MediaPlayerControl::buttonWidget(Button button) const
{
    return buttons_[button];
}

QSize MediaPlayerControl::sizeHint() const
{
    int shown = 0;
    for (int i = 0; i < buttonCount; ++i)
        shown += (visible_ & flag(static_cast<Button>(i))) ? 1 : 0;
    // 28 pixels for each shown button: three give 84 by 30. An empty row still asks for the width
    // of one.
    return { std::max(shown, 1) * 28, 30 };
}

void MediaPlayerControl::applyVisible()
{
    layoutButtons();
    // Hiding the focused button hands the focus to the next shown one, so the keyboard does not
    // act on a button that cannot be seen.
    if (!(visible_ & flag(static_cast<Button>(focus_))))
        moveFocus(+1);
}

void MediaPlayerControl::applyEnabled()
{
    for (int i = 0; i < buttonCount; ++i)
        buttons_[i]->setEnabled(bool(enabled_ & flag(static_cast<Button>(i))));
    // The row's focus never rests on a button that takes no presses (Play, once it has played).
    const auto pressable = [this](int i) {
        const Buttons f = flag(static_cast<Button>(i));
        return bool(enabled_ & f) && bool(visible_ & f);
    };
    if (pressable(focus_))
        return;
    // Searches onward from the focused button and wraps round. When Play starts the device, focus
    // goes from Play (0) to Pause (1); when the track ends and only Play is enabled, it goes from
    // Pause past the end back to Play, (1 + 8) % 9 = 0. If no button can be pressed, focus_ stays
    // where it is.
    for (int tried = 1; tried < buttonCount; ++tried) {
        const int next = (focus_ + tried) % buttonCount;
        if (pressable(next)) {
            focus_ = next;
            announceFocus();
            break;
        }
    }
    // The focus frame is painted by the buttons, so the one that lost it and the one that gained
    // it must both be redrawn.
    for (auto* b : buttons_)
        b->update();
}

void MediaPlayerControl::announceFocus()
{
    // Qt's own focus stays on the row while focus_ moves, so a screen reader has to be told which
    // button is meant. Without the row's focus nothing is announced, as that would draw the reader
    // away from the control in use.
    if (!hasFocus() || !QAccessible::isActive())
        return;
    QAccessibleEvent event(buttons_[focus_], QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

// The shown buttons share the width, left to right in button order.
void MediaPlayerControl::layoutButtons()
{
    int shown = 0;
    for (int i = 0; i < buttonCount; ++i)
        shown += (visible_ & flag(static_cast<Button>(i))) ? 1 : 0;
    int index = 0;
    for (int i = 0; i < buttonCount; ++i) {
        const bool isShown = bool(visible_ & flag(static_cast<Button>(i)));
        buttons_[i]->setVisible(isShown);
        if (!isShown)
            continue;
        // Each right edge is the next button's left edge, so rounding leaves neither gap nor
        // overlap: 100 pixels for three buttons gives edges 0, 33, 66 and 100. With no button
        // shown, the division by shown is never reached.
        const int left = width() * index / shown;
        const int right = width() * (index + 1) / shown;
        buttons_[i]->setGeometry(left, 0, right - left, height());
        ++index;
    }
}

void MediaPlayerControl::moveFocus(int step)
{
    for (int tried = 1; tried <= buttonCount; ++tried) {
        // The remainder of a negative number is negative in C++, so buttonCount is added before a
        // second remainder. Going left from Play (0) tries 8 first, then on down to Stop (2) when
        // only Play, Pause and Stop are shown. The last try is the starting button itself, so a
        // lone shown button keeps the focus.
        const int next = ((focus_ + step * tried) % buttonCount + buttonCount) % buttonCount;
        if (visible_ & flag(static_cast<Button>(next))) {
            focus_ = next;
            break;
        }
    }
    for (auto* b : buttons_)
        b->update();
    announceFocus();
}

void MediaPlayerControl::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        moveFocus(-1);
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        moveFocus(+1);
        break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A held key counts as one press; otherwise holding Space on Pause would keep switching
        // between pausing and resuming. The guard is there because click() lets errors through,
        // such as the one for a device that is not open.
        if (!event->isAutoRepeat())
            runGuarded([this] { click(static_cast<Button>(focus_)); });
        break;
    default:
        QWidget::keyPressEvent(event);
        // Returns before accept(), so that a key the row does not use can go on to the parent
        // widget.
        return;
    }
    event->accept();
}

void MediaPlayerControl::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // The row's focus decides whether a button paints its focus frame, so the buttons are redrawn
    // here and again when the focus leaves.
    for (auto* b : buttons_)
        b->update();
}

void MediaPlayerControl::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    for (auto* b : buttons_)
        b->update();
}

void MediaPlayerControl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The buttons are placed by hand, without a Qt layout, so each change of size has to share out
    // the width again.
    layoutButtons();
}

} // namespace jukebox
