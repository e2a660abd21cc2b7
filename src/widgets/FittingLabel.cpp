/*
 * Measures a label's text against its contents rectangle and, when the text is too wide, either
 * narrows the glyphs or cuts the end off. Painting, squeeze() and drawnWidth() start from the same
 * unscaled text width, so they agree on when a text fits. Text that fits is left to QLabel's own
 * painting.
 */
#include "widgets/FittingLabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>

namespace jukebox {

FittingLabel::FittingLabel(QWidget* parent)
    : QLabel(parent)
{
}

void FittingLabel::setFit(Fit fit)
{
    fit_ = fit;
    update();
}

qreal FittingLabel::naturalWidth() const
{
    return QFontMetricsF(font(), this).horizontalAdvance(text());
}

qreal FittingLabel::squeeze() const
{
    const qreal natural = naturalWidth();
    const qreal room = contentsRect().width();
    // The zero test keeps an empty text out of the division. With 100 pixels of room, a 125 pixel
    // text gives 0.8.
    if (fit_ != Fit::Squeeze || natural <= room || natural <= 0)
        return 1.0;
    return room / natural;
}

qreal FittingLabel::drawnWidth() const
{
    if (fit_ == Fit::Elide) {
        const QFontMetricsF metrics(font(), this);
        return metrics.horizontalAdvance(metrics.elidedText(text(), Qt::ElideRight, contentsRect().width()));
    }
    return naturalWidth() * squeeze();
}

void FittingLabel::paintEvent(QPaintEvent* event)
{
    const QRect room = contentsRect();
    if (naturalWidth() <= room.width()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setFont(font());
    if (fit_ == Fit::Elide) {
        const QString shown = QFontMetricsF(font(), this).elidedText(text(), Qt::ElideRight, room.width());
        style()->drawItemText(
            &painter, room, int(alignment()), palette(), isEnabled(), shown, foregroundRole());
        return;
    }
    // Drawn at its natural width into a box that the painter narrows to the label's room.
    const qreal scale = squeeze();
    // Rounded up so that the box is not narrower than the text: 124.3 becomes 125.
    const int natural = int(std::ceil(naturalWidth()));
    // Moving before scaling keeps the left offset itself unscaled.
    painter.translate(room.left(), 0);
    painter.scale(scale, 1.0);
    const QRect box(0, room.top(), natural, room.height());
    style()->drawItemText(&painter, box, int(alignment()), palette(), isEnabled(), text(), foregroundRole());
}

} // namespace jukebox
