/*
 * Draws one coloured segment and turns a press, by mouse or through press(), into mouseDown. The
 * fill colour is the whole state: whether the segment is lit is worked out from it.
 */
#include "widgets/SegmentShape.h"

#include "widgets/Accessibility.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QPainter>

namespace jukebox {

SegmentShape::SegmentShape(QWidget* parent)
    : QWidget(parent)
    , brush_(silver())
{
    installAccessibleInterfaces();
    resize(sizeHint());
}

void SegmentShape::setBrushColor(const QColor& color)
{
    if (color == brush_)
        return;
    // Taken before brush_ changes, because isLit() reads brush_.
    const bool wasLit = isLit();
    brush_ = color;
    update();
    // A screen reader hears a segment light up or go out as its checked state.
    if (wasLit != isLit() && QAccessible::isActive()) {
        QAccessible::State changed;
        // In this event the bit marks which state changed, not its new value, so it is set for
        // going out too.
        changed.checked = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
}

void SegmentShape::press()
{
    emit mouseDown();
}

QSize SegmentShape::sizeHint() const
{
    return { 8, 16 };
}

void SegmentShape::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
    painter.setBrush(brush_);
    // Half-pixel inset keeps the one-pixel outline inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // At 8x16 the box is 7x15, giving a radius of 1.75.
    const qreal radius = std::min(box.width(), box.height()) / 4.0;
    painter.drawRoundedRect(box, radius, radius);
}

void SegmentShape::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    emit mouseDown();
}

} // namespace jukebox
