// The larger pictures: the main window's jukebox, the About picture, the composer's picture and
// the window icon.

#include "widgets/Pictures.h"
#include "widgets/PicturesCanvas.h"

#include <QLinearGradient>

namespace jukebox::pictures {

using detail::disc;
using detail::note;
using detail::render;

namespace {

    // A black record seen from above, with grooves and a coloured label.
    void record(QPainter& p, const QPointF& centre, qreal radius, const QColor& label)
    {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x18, 0x18, 0x18));
        p.drawEllipse(centre, radius, radius);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0x50, 0x50, 0x50), radius / 60));
        for (qreal r = radius * 0.45; r < radius * 0.95; r += radius * 0.09)
            p.drawEllipse(centre, r, r);
        // A highlight, as light falling on the grooves.
        p.setPen(QPen(QColor(0xA0, 0xA0, 0xA0, 0x90), radius / 25));
        p.drawArc(QRectF(centre.x() - radius * 0.8, centre.y() - radius * 0.8, radius * 1.6, radius * 1.6),
            100 * 16, 50 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(label);
        p.drawEllipse(centre, radius * 0.33, radius * 0.33);
        p.setBrush(Qt::black);
        p.drawEllipse(centre, radius * 0.05, radius * 0.05);
    }

    // Straight sides from bottom up to a round top: the half ellipse of archBox on a box down to bottom.
    QPainterPath arch(const QRectF& archBox, qreal bottom)
    {
        QPainterPath path;
        path.moveTo(archBox.left(), bottom);
        path.lineTo(archBox.left(), archBox.center().y());
        path.arcTo(archBox, 180, -180);
        path.lineTo(archBox.right(), bottom);
        path.closeSubpath();
        return path;
    }

    void drawJukebox(QPainter& p)
    {
        // Cabinet: an arch on a box, warm wood with a gold rim.
        const QPainterPath cabinet = arch(QRectF(12, 4, 86, 82), 106);
        QLinearGradient wood(0, 0, 110, 0);
        wood.setColorAt(0, QColor(0x70, 0x20, 0x10));
        wood.setColorAt(0.5, QColor(0xB0, 0x40, 0x20));
        wood.setColorAt(1, QColor(0x70, 0x20, 0x10));
        p.setPen(QPen(QColor(0xE0, 0xB0, 0x30), 3));
        p.setBrush(wood);
        p.drawPath(cabinet);

        // The window with a record on the turntable.
        const QPainterPath window = arch(QRectF(26, 17, 58, 56), 62);
        QLinearGradient glass(0, 17, 0, 62);
        glass.setColorAt(0, QColor(0xFF, 0xF0, 0xA0));
        glass.setColorAt(1, QColor(0xF0, 0xA0, 0x20));
        p.setPen(QPen(QColor(0x60, 0x10, 0x00), 1.5));
        p.setBrush(glass);
        p.drawPath(window);
        record(p, QPointF(55, 50), 17, QColor(0xE0, 0x20, 0x20));

        // Selector buttons and the loudspeaker grille.
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 5; ++i) {
            p.setBrush(i % 2 ? QColor(0x30, 0xC0, 0x30) : QColor(0xF0, 0xF0, 0xF0));
            p.drawRoundedRect(QRectF(29 + i * 11, 67, 8, 5), 1.5, 1.5);
        }
        p.setBrush(QColor(0x30, 0x10, 0x08));
        p.drawRoundedRect(QRectF(26, 77, 58, 24), 4, 4);
        p.setPen(QPen(QColor(0xE0, 0xB0, 0x30), 1.2));
        for (qreal x = 31; x < 82; x += 6)
            p.drawLine(QPointF(x, 79), QPointF(x, 99));

        // Notes rising from it.
        note(p, 8, 24, 12, QColor(0x00, 0x00, 0x80));
        note(p, 96, 16, 10, QColor(0x00, 0x80, 0x00));
        note(p, 101, 44, 8, QColor(0x80, 0x00, 0x80));
    }

    void drawAbout(QPainter& p)
    {
        QLinearGradient sky(0, 0, 0, 113);
        sky.setColorAt(0, QColor(0x30, 0x60, 0xD0));
        sky.setColorAt(1, QColor(0x90, 0xC0, 0xFF));
        p.setPen(QPen(QColor(0x10, 0x20, 0x60), 2));
        p.setBrush(sky);
        p.drawRoundedRect(QRectF(1, 1, 110, 111), 10, 10);
        record(p, QPointF(56, 60), 44, QColor(0xF0, 0xD0, 0x20));
        note(p, 50, 68, 24, QColor(0x80, 0x00, 0x00));
    }

    void drawComposer(QPainter& p)
    {
        // Left list, an arrow across, right list: entries go from the full list into the play list.
        p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 4.5, 9, 24));
        p.drawRect(QRectF(22.5, 4.5, 9, 24));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x00, 0x00, 0x80));
        for (int i = 0; i < 5; ++i) {
            p.drawRect(QRectF(3, 7 + i * 4.5, 6, 1.8));
            if (i < 3)
                p.drawRect(QRectF(24, 7 + i * 4.5, 6, 1.8));
        }
        p.setBrush(QColor(0x00, 0x90, 0x00));
        QPainterPath arrow = detail::polygon({ 12, 14, 17, 14, 17, 10, 22, 16.5, 17, 23, 17, 19, 12, 19 });
        p.drawPath(arrow);
        note(p, 15, 30, 5.5, QColor(0x80, 0x00, 0x00));
    }

    void drawIcon(QPainter& p)
    {
        record(p, QPointF(32, 32), 31, QColor(0xE0, 0x20, 0x20));
        disc(p, QRectF(30, 26, 32, 32), QColor(0xF0, 0xC0, 0x20));
        note(p, 43, 49, 18, QColor(0x00, 0x00, 0x80));
    }

} // namespace

QPixmap decoration()
{
    return render(110, 111, 110, 111, drawJukebox);
}

QPixmap aboutPicture()
{
    return render(112, 113, 112, 113, drawAbout);
}

QPixmap composer()
{
    return render(33, 33, 33, 33, drawComposer);
}

QIcon windowIcon()
{
    QIcon icon;
    for (int side : { 16, 24, 32, 48, 64, 128 })
        icon.addPixmap(render(side, side, 64, 64, drawIcon));
    return icon;
}

} // namespace jukebox::pictures
