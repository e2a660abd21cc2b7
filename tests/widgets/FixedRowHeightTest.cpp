// The play list's rows: one fixed height whatever the font asks for, and the list's own width, so a
// long title is cut at the edge with an ellipsis instead of pushing a sideways scroll bar over the
// last row.

#include "widgets/FixedRowHeight.h"

#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(FixedRowHeight, RowsKeepTheirHeightAndTheListsWidth)
{
    QListWidget list;
    list.setGeometry(0, 0, 217, 113);
    QFont big = list.font();
    big.setPixelSize(22);
    list.setFont(big);
    jukebox::setFixedRowHeight(&list, 16);
    list.addItem(QStringLiteral("2:12 In the Hall of the Mountain King, played twice as long as any other"));
    list.addItem(QStringLiteral("0:03 Short"));
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));

    EXPECT_FALSE(list.horizontalScrollBar()->isVisible()) << "a long entry scrolls the list sideways";
    for (int row = 0; row < list.count(); ++row) {
        const QRect rect = list.visualItemRect(list.item(row));
        EXPECT_EQ(rect.height(), 16) << row;
        EXPECT_LE(rect.right(), list.viewport()->width()) << row;
    }
    // The row is painted to the list's edge: the long entry's ink reaches its last few pixels.
    list.setCurrentRow(-1);
    const QImage image = list.viewport()->grab().toImage();
    const QRect first = list.visualItemRect(list.item(0));
    int lastInk = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = first.top(); y <= first.bottom(); ++y)
            if (qGray(image.pixel(x, y)) < 128)
                lastInk = x;
    EXPECT_GE(lastInk, image.width() - 20) << "the long entry stops short of the edge";
}

} // namespace
