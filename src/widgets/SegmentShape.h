#pragma once
// One of the position indicator's segments: a small rounded rectangle whose fill colour tells
// whether playback has reached it; a press on it asks to jump there.

#include <QColor>
#include <QWidget>

namespace jukebox {

class SegmentShape : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor brushColor READ brushColor WRITE setBrushColor)

public:
    /// Fill of a segment playback has not reached.
    static QColor silver() { return QColor(0xC0, 0xC0, 0xC0); }
    /// Fill of a segment playback has reached.
    static QColor lime() { return QColor(0x00, 0xFF, 0x00); }

    /// A silver segment of 8x16 pixels.
    explicit SegmentShape(QWidget* parent = nullptr);

    /// Changes the fill; repaints this segment only, and only when the colour changes.
    void setBrushColor(const QColor& color);
    /// The current fill.
    QColor brushColor() const { return brush_; }
    /// Whether playback has reached this segment (its fill is lime).
    bool isLit() const { return brush_ == lime(); }

    /// What a press does, from the accessibility interface or a key: the same as a mouse button
    /// going down on the segment.
    void press();

    /// 8x16, the size the window lays the segments out with.
    QSize sizeHint() const override;

signals:
    /// Any mouse button went down on the segment.
    void mouseDown();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QColor brush_;
};

} // namespace jukebox

// The windows' forms name the class without its namespace.
using jukebox::SegmentShape;
