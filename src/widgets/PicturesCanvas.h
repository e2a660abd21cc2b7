#pragma once
// Drawing helpers shared by the picture files: pictures are drawn on a fixed design grid and
// scaled to the pixmap's size, so one drawing serves every size.

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace jukebox::pictures::detail {

/// Draws on a grid of gridW x gridH units.
using Drawing = std::function<void(QPainter&)>;

/// A transparent pixmap of w x h pixels with drawing scaled onto it from a grid of gridW x gridH.
QPixmap render(int w, int h, qreal gridW, qreal gridH, const Drawing& drawing);

/// A 16-unit glyph as an icon with normal and disabled images at 16 and 32 pixels.
QIcon glyphIcon(const Drawing& drawing);

/// A closed polygon through the points (x0, y0, x1, y1, ...).
QPainterPath polygon(std::initializer_list<qreal> xy);

/// A round disc with a darker rim and a light top, for the state icons and the round glyphs.
void disc(QPainter& p, const QRectF& box, const QColor& colour);

/// A simple eighth note: head centred at (x, y), stem of the given height, flag to the right.
void note(QPainter& p, qreal x, qreal y, qreal size, const QColor& colour);

} // namespace jukebox::pictures::detail
