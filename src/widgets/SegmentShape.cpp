#include "widgets/SegmentShape.h"

#include <QMouseEvent>
#include <QPainter>

namespace jukebox {

SegmentShape::SegmentShape(QWidget* parent)
    : QWidget(parent)
    , brush_(silver())
{
    resize(sizeHint());
}

void SegmentShape::setBrushColor(const QColor& color)
{
    if (color == brush_)
        return;
    brush_ = color;
    update();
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
    const qreal radius = std::min(box.width(), box.height()) / 4.0;
    painter.drawRoundedRect(box, radius, radius);
}

void SegmentShape::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    emit mouseDown();
}

} // namespace jukebox
