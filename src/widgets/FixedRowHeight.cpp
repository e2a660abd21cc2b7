#include "widgets/FixedRowHeight.h"

#include <QAbstractItemView>

namespace jukebox {

FixedRowHeightDelegate::FixedRowHeightDelegate(int height, QObject* parent)
    : QStyledItemDelegate(parent)
    , height_(height)
{
}

QSize FixedRowHeightDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // No width of its own: an entry takes the view's width and a long one is cut there with an
    // ellipsis, as in a list box, instead of widening the list into a sideways scroll bar that
    // covers its last row.
    return { 0, height_ };
}

void setFixedRowHeight(QAbstractItemView* view, int height)
{
    view->setItemDelegate(new FixedRowHeightDelegate(height, view));
}

} // namespace jukebox
