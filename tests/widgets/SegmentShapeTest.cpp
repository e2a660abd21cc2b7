// A segment of the position indicator: its press signal and the colour it paints.

#include "widgets/SegmentShape.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using jukebox::SegmentShape;

// Runs once for each mouse button, since the segment must react to any of them and not just the
// left.
class SegmentPressTest : public ::testing::TestWithParam<Qt::MouseButton> { };

TEST_P(SegmentPressTest, AnyMouseButtonGivesOneMouseDown)
{
    SegmentShape shape;
    shape.show();
    // The spy has to be connected before the press, because it counts only signals sent after it
    // was made.
    QSignalSpy spy(&shape, &SegmentShape::mouseDown);
    QTest::mousePress(&shape, GetParam(), {}, QPoint(4, 8));
    EXPECT_EQ(spy.count(), 1);
    QTest::mouseRelease(&shape, GetParam(), {}, QPoint(4, 8));
    EXPECT_EQ(spy.count(), 1) << "the release counted as a second press";
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, SegmentPressTest, ::testing::Values(Qt::LeftButton, Qt::RightButton, Qt::MiddleButton));

// grab() renders the widget into a pixmap, so the colour read is the one really painted and not
// just the stored property.
QColor centreOf(SegmentShape& shape)
{
    const QImage image = shape.grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

TEST(SegmentShapeTest, PaintsSilverUntilLitThenLime)
{
    SegmentShape shape;
    EXPECT_EQ(shape.size(), QSize(8, 16));
    EXPECT_EQ(shape.brushColor(), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(centreOf(shape), QColor(0xC0, 0xC0, 0xC0));

    shape.setBrushColor(SegmentShape::lime());
    EXPECT_EQ(shape.brushColor(), QColor(0x00, 0xFF, 0x00));
    EXPECT_EQ(centreOf(shape), QColor(0x00, 0xFF, 0x00));

    // The corners are rounded off: the outline does not reach them.
    const QImage image = shape.grab().toImage();
    // The corner pixel must be neither the lime fill nor the dark grey 0x40, 0x40, 0x40.
    EXPECT_NE(image.pixelColor(0, 0), QColor(0x00, 0xFF, 0x00));
    EXPECT_NE(image.pixelColor(0, 0), QColor(0x40, 0x40, 0x40));
}

} // namespace
