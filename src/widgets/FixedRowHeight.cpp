#include "widgets/FixedRowHeight.h"

#include <QAbstractItemView>

namespace jukebox {

FixedRowHeightDelegate::FixedRowHeightDelegate(int height, QObject* parent)
    : QStyledItemDelegate(parent)
    , height_(height)
{
}

QSize FixedRowHeightDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return { QStyledItemDelegate::sizeHint(option, index).width(), height_ };
}

void setFixedRowHeight(QAbstractItemView* view, int height)
{
    view->setItemDelegate(new FixedRowHeightDelegate(height, view));
}

} // namespace jukebox
