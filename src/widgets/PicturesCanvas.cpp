#include "widgets/PicturesCanvas.h"
#include "widgets/Pictures.h"

#include <QImage>

namespace jukebox::pictures {

namespace detail {

    QPixmap render(int w, int h, qreal gridW, qreal gridH, const Drawing& drawing)
    {
        // Painted on an image, not a pixmap: works the same with any platform plugin, offscreen included.
        QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.scale(w / gridW, h / gridH);
            drawing(p);
        }
        return QPixmap::fromImage(image);
    }

    QIcon glyphIcon(const Drawing& drawing)
    {
        QIcon icon;
        for (int side : { 16, 32 }) {
            const QPixmap normal = render(side, side, 16, 16, drawing);
            icon.addPixmap(normal, QIcon::Normal);
            icon.addPixmap(disabledImage(normal), QIcon::Disabled);
        }
        return icon;
    }

    QPainterPath polygon(std::initializer_list<qreal> xy)
    {
        QPainterPath path;
        const qreal* v = xy.begin();
        for (std::size_t i = 0; i + 1 < xy.size(); i += 2) {
            if (i == 0)
                path.moveTo(v[i], v[i + 1]);
            else
                path.lineTo(v[i], v[i + 1]);
        }
        path.closeSubpath();
        return path;
    }

    void disc(QPainter& p, const QRectF& box, const QColor& colour)
    {
        QRadialGradient shade(box.center() - QPointF(box.width() / 5, box.height() / 5), box.width() * 0.7);
        shade.setColorAt(0, colour.lighter(160));
        shade.setColorAt(1, colour);
        p.setPen(QPen(colour.darker(170), box.width() / 16));
        p.setBrush(shade);
        p.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
    }

    void note(QPainter& p, qreal x, qreal y, qreal size, const QColor& colour)
    {
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        // A tilted oval head, a stem on its right and a flag hanging from the stem's top.
        p.translate(x, y);
        p.save();
        p.rotate(-25);
        p.drawEllipse(QPointF(0, 0), size * 0.30, size * 0.21);
        p.restore();
        const qreal stemX = size * 0.24;
        p.drawRect(QRectF(stemX, -size, size * 0.08, size));
        QPainterPath flag;
        flag.moveTo(stemX, -size);
        flag.cubicTo(stemX + size * 0.15, -size * 0.75, stemX + size * 0.45, -size * 0.65, stemX + size * 0.3,
            -size * 0.35);
        flag.cubicTo(stemX + size * 0.35, -size * 0.6, stemX + size * 0.1, -size * 0.7, stemX + size * 0.08,
            -size * 0.75);
        flag.closeSubpath();
        p.drawPath(flag);
        p.restore();
    }

} // namespace detail

QPixmap disabledImage(const QPixmap& normal)
{
    // The dark parts of the picture, once in white one pixel down-right and once in grey on top: the
    // engraved look of disabled speed buttons. Light parts drop out, so a white mark on a coloured
    // disc stays readable.
    const QImage source = normal.toImage().convertToFormat(QImage::Format_ARGB32);
    QImage shape(source.size(), QImage::Format_ARGB32);
    shape.fill(Qt::transparent);
    for (int y = 0; y < source.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        QRgb* out = reinterpret_cast<QRgb*>(shape.scanLine(y));
        for (int x = 0; x < source.width(); ++x)
            if (qGray(in[x]) < 0xC0)
                out[x] = qRgba(0, 0, 0, qAlpha(in[x]));
    }
    auto tinted = [&shape](const QColor& colour) {
        QImage copy = shape.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter p(&copy);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(copy.rect(), colour);
        return copy;
    };
    QImage result(source.size(), QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    {
        QPainter p(&result);
        const int offset = std::max(1, source.width() / 16);
        p.drawImage(offset, offset, tinted(Qt::white));
        p.drawImage(0, 0, tinted(QColor(0x80, 0x80, 0x80)));
    }
    return QPixmap::fromImage(result);
}

} // namespace jukebox::pictures
