/*
 * Paints the player's state pictures and the button icons from simple shapes, in the coordinates
 * of a 16-unit square with y growing downwards. Each public function hands a painting lambda to
 * render() or glyphIcon(), and the lambda builds its glyph from the small helpers below. Later
 * shapes cover earlier ones, so the order of calls within a lambda matters. The helpers change the
 * painter's pen and brush and don't restore them.
 */
#include "widgets/Pictures.h"
#include "widgets/PicturesCanvas.h"

namespace jukebox::pictures {

using detail::disc;
using detail::glyphIcon;
using detail::note;
using detail::polygon;
using detail::render;

namespace {

    const QColor ink(0x00, 0x00, 0x80);
    const QColor green(0x00, 0x90, 0x00);

    // Leaves the painter without a pen, as box() does, so an outline drawn afterwards must set its
    // own.
    void fill(QPainter& p, const QPainterPath& path, const QColor& colour)
    {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawPath(path);
    }

    void box(QPainter& p, qreal x, qreal y, qreal w, qreal h, const QColor& colour)
    {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawRect(QRectF(x, y, w, h));
    }

    // Three list lines, the play list in small.
    void listLines(QPainter& p, qreal x, qreal y, qreal w, const QColor& colour)
    {
        for (int i = 0; i < 3; ++i)
            box(p, x, y + i * 3, w, 1.6, colour);
    }

    // An open loop with an arrowhead: the repeat toggles.
    void loop(QPainter& p, const QColor& colour)
    {
        p.setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::FlatCap));
        p.setBrush(Qt::NoBrush);
        // Each arc begins exactly where the line before it ends, since arcTo would otherwise add a
        // joining line. The left arc turns half a circle from top to bottom. The right one sweeps
        // 120 degrees up from the bottom and stops short of the top, which leaves the loop open
        // below the arrowhead.
        QPainterPath arc;
        arc.moveTo(10.5, 2.5);
        arc.lineTo(4.5, 2.5);
        arc.arcTo(QRectF(1.5, 2.5, 6, 11), 90, 180);
        arc.lineTo(11.5, 13.5);
        arc.arcTo(QRectF(8.5, 2.5, 6, 11), 270, 120);
        p.drawPath(arc);
        fill(p, polygon({ 9.0, 0.0, 13.0, 2.5, 9.0, 5.0 }), colour);
    }

    QPixmap stateIcon(const QColor& colour, const std::function<void(QPainter&)>& mark)
    {
        return render(16, 16, 16, 16, [&](QPainter& p) {
            disc(p, QRectF(0, 0, 16, 16), colour);
            mark(p);
        });
    }

} // namespace

QPixmap playing()
{
    // The corners' x values average (6 + 12 + 6) / 3 = 8, so the triangle's weight sits on the
    // disc's centre.
    return stateIcon(green, [](QPainter& p) { fill(p, polygon({ 6, 4, 12, 8, 6, 12 }), Qt::white); });
}

QPixmap paused()
{
    return stateIcon(QColor(0xD0, 0xA0, 0x00), [](QPainter& p) {
        box(p, 5, 4.5, 2.2, 7, Qt::white);
        box(p, 8.8, 4.5, 2.2, 7, Qt::white);
    });
}

QPixmap stopped()
{
    return stateIcon(QColor(0xC0, 0x00, 0x00), [](QPainter& p) { box(p, 5, 5, 6, 6, Qt::white); });
}

QIcon toFirstTrack()
{
    return glyphIcon([](QPainter& p) {
        box(p, 3, 2, 10, 2, ink);
        fill(p, polygon({ 8, 5, 13.5, 11, 10, 11, 10, 14, 6, 14, 6, 11, 2.5, 11 }), ink);
    });
}

QIcon toLastTrack()
{
    // The picture of toFirstTrack() turned upside down, each y becoming 16 - y; change the two
    // together.
    return glyphIcon([](QPainter& p) {
        fill(p, polygon({ 8, 11, 13.5, 5, 10, 5, 10, 2, 6, 2, 6, 5, 2.5, 5 }), ink);
        box(p, 3, 12, 10, 2, ink);
    });
}

QIcon compose()
{
    return glyphIcon([](QPainter& p) {
        p.setPen(QPen(QColor(0x40, 0x40, 0x40), 0.8));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 1.5, 10, 13));
        listLines(p, 3, 4, 7, ink);
        note(p, 5.5, 13, 4.5, QColor(0x80, 0x00, 0x00));
        // The pen, lying across the sheet's corner.
        p.save();
        // Moves the origin to the pen's place and tilts it by 35 degrees, so the shaft and tip can
        // be given upright. The tip starts at y = 2, where the shaft ends (-7 + 9). restore() then
        // undoes the tilt.
        p.translate(12.5, 9);
        p.rotate(35);
        box(p, -1, -7, 2.2, 9, QColor(0xE0, 0xA0, 0x00));
        fill(p, polygon({ -1, 2, 1.2, 2, 0.1, 4.5 }), QColor(0x40, 0x40, 0x40));
        p.restore();
    });
}

QIcon repeatPlayList()
{
    return glyphIcon([](QPainter& p) {
        loop(p, ink);
        listLines(p, 5, 5.2, 6, green);
    });
}

QIcon repeatTrack()
{
    return glyphIcon([](QPainter& p) {
        loop(p, ink);
        note(p, 7, 10.5, 5, green);
    });
}

QIcon volume()
{
    return glyphIcon([](QPainter& p) {
        fill(p, polygon({ 1.5, 6, 4.5, 6, 8.5, 2.5, 8.5, 13.5, 4.5, 10, 1.5, 10 }), ink);
        p.setPen(QPen(ink, 1.3, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // drawArc counts in sixteenths of a degree from three o'clock. Starting at -50 and
        // spanning 100 makes the wave symmetrical about y = 8, the loudspeaker's middle.
        p.drawArc(QRectF(7, 5, 5, 6), -50 * 16, 100 * 16);
        p.drawArc(QRectF(6.5, 2.5, 8, 11), -55 * 16, 110 * 16);
    });
}

QIcon toTrackBeginning()
{
    return glyphIcon([](QPainter& p) {
        box(p, 2.5, 3, 2.2, 10, ink);
        fill(p, polygon({ 13.5, 3, 13.5, 13, 5.5, 8 }), ink);
    });
}

QIcon toTrackEnd()
{
    // Mirrors toTrackBeginning() from left to right, each x becoming 16 - x.
    return glyphIcon([](QPainter& p) {
        fill(p, polygon({ 2.5, 3, 2.5, 13, 10.5, 8 }), ink);
        box(p, 11.3, 3, 2.2, 10, ink);
    });
}

QIcon help()
{
    return glyphIcon([](QPainter& p) {
        disc(p, QRectF(0, 0, 16, 16), QColor(0x20, 0x50, 0xC0));
        p.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        QPainterPath mark;
        mark.moveTo(5.2, 6);
        // Plain degrees here, unlike drawArc. The negative sweep runs clockwise from the left,
        // over the top and round to the bottom at x = 8, where the stem continues.
        mark.arcTo(QRectF(5.2, 3.2, 5.6, 5.2), 180, -270);
        mark.quadTo(8, 8.6, 8, 10);
        p.drawPath(mark);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(8, 12.6), 1.2, 1.2);
    });
}

QIcon about()
{
    return glyphIcon([](QPainter& p) {
        disc(p, QRectF(0, 0, 16, 16), QColor(0x20, 0x50, 0xC0));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(8, 4.5), 1.3, 1.3);
        p.drawRect(QRectF(6.9, 6.8, 2.2, 6.2));
    });
}

QIcon moveUp()
{
    return glyphIcon([](QPainter& p) {
        fill(p, polygon({ 8, 1.5, 14.5, 8.5, 10.5, 8.5, 10.5, 14.5, 5.5, 14.5, 5.5, 8.5, 1.5, 8.5 }), green);
    });
}

QIcon moveDown()
{
    // The arrow of moveUp() with each y turned into 16 - y.
    return glyphIcon([](QPainter& p) {
        fill(p, polygon({ 8, 14.5, 14.5, 7.5, 10.5, 7.5, 10.5, 1.5, 5.5, 1.5, 5.5, 7.5, 1.5, 7.5 }), green);
    });
}

QIcon ok()
{
    return glyphIcon([](QPainter& p) {
        fill(p, polygon({ 1.5, 8.5, 4, 6, 6.5, 8.5, 12.5, 2.5, 15, 5, 6.5, 13.5 }), green);
    });
}

QIcon cancel()
{
    return glyphIcon([](QPainter& p) {
        p.setPen(QPen(QColor(0xC0, 0x00, 0x00), 2.8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
        p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
    });
}

QIcon save()
{
    return glyphIcon([](QPainter& p) {
        // The body has its top right corner cut off. The metal slide, its slot and the label
        // follow in that order, because each is painted over what lies beneath.
        fill(p, polygon({ 1.5, 1.5, 12.5, 1.5, 14.5, 3.5, 14.5, 14.5, 1.5, 14.5 }), ink);
        box(p, 4, 1.5, 8, 5, QColor(0xE0, 0xE0, 0xE0));
        box(p, 9.5, 2.3, 1.6, 3.4, ink);
        box(p, 3.5, 9, 9, 5.5, Qt::white);
    });
}

} // namespace jukebox::pictures
