#pragma once
// Gives every entry of a list view one height, whatever its font or style asks for, and the
// view's width, so that a long entry is cut at the view's edge.

#include <QStyledItemDelegate>

class QAbstractItemView;

namespace jukebox {

class FixedRowHeightDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    /// Rows of height pixels.
    FixedRowHeightDelegate(int height, QObject* parent);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int height_;
};

/// Gives view rows of height pixels (the delegate is owned by the view).
void setFixedRowHeight(QAbstractItemView* view, int height);

} // namespace jukebox
