#include "widgets/ListWidgetStringList.h"

#include "widgets/DisplayText.h"
#include "widgets/ErrorHandler.h"

#include <QItemSelectionModel>
#include <QListWidget>
#include <QSignalBlocker>

namespace jukebox {

namespace {

    // Where an item keeps its bytes; items added by other means fall back to their text as UTF-8.
    constexpr int BytesRole = Qt::UserRole + 1;

    QListWidgetItem* makeItem(const std::string& bytes)
    {
        auto* item = new QListWidgetItem(displayText(bytes));
        item->setData(BytesRole, QByteArray(bytes.data(), qsizetype(bytes.size())));
        return item;
    }

} // namespace

void keepUserSelection(QListWidget* widget)
{
    guardedConnect(widget, &QListWidget::itemSelectionChanged, widget, [widget] {
        const int row = widget->currentRow();
        if (row >= 0 && widget->selectedItems().isEmpty())
            widget->selectionModel()->select(widget->model()->index(row, 0), QItemSelectionModel::Select);
    });
}

ListWidgetStringList::ListWidgetStringList(QListWidget* widget)
    : widget_(widget)
{
}

void ListWidgetStringList::check(int index) const
{
    if (index < 0 || index >= widget_->count())
        throw ListIndexError(index);
}

int ListWidgetStringList::count() const
{
    return widget_->count();
}

std::string ListWidgetStringList::item(int index) const
{
    check(index);
    const QListWidgetItem* it = widget_->item(index);
    const QVariant bytes = it->data(BytesRole);
    const QByteArray data = bytes.isValid() ? bytes.toByteArray() : it->text().toUtf8();
    return std::string(data.constData(), std::size_t(data.size()));
}

void ListWidgetStringList::setItem(int index, const std::string& text)
{
    check(index);
    const QSignalBlocker blocker(widget_);
    QListWidgetItem* it = widget_->item(index);
    it->setText(displayText(text));
    it->setData(BytesRole, QByteArray(text.data(), qsizetype(text.size())));
}

int ListWidgetStringList::itemIndex() const
{
    const int row = widget_->currentRow();
    if (row < 0)
        return -1;
    return widget_->item(row)->isSelected() ? row : -1;
}

void ListWidgetStringList::setItemIndex(int index)
{
    if (index >= widget_->count() || index < -1)
        return;
    const QSignalBlocker blocker(widget_);
    if (index == -1) {
        widget_->setCurrentRow(-1);
        widget_->clearSelection();
    } else {
        widget_->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    }
}

void ListWidgetStringList::add(const std::string& text)
{
    const QSignalBlocker blocker(widget_);
    widget_->addItem(makeItem(text));
}

void ListWidgetStringList::insert(int index, const std::string& text)
{
    if (index == -1)
        index = widget_->count();
    if (index < 0 || index > widget_->count())
        throw ListIndexError(index);
    const QSignalBlocker blocker(widget_);
    widget_->insertItem(index, makeItem(text));
}

void ListWidgetStringList::remove(int index)
{
    check(index);
    const bool wasSelected = itemIndex() == index;
    const QSignalBlocker blocker(widget_);
    delete widget_->takeItem(index);
    // Qt moves the current row on to a neighbour; a list control leaves nothing selected.
    if (wasSelected) {
        widget_->setCurrentRow(-1);
        widget_->clearSelection();
    }
}

void ListWidgetStringList::clear()
{
    const QSignalBlocker blocker(widget_);
    widget_->clear();
}

void ListWidgetStringList::assign(const std::vector<std::string>& items)
{
    const QSignalBlocker blocker(widget_);
    widget_->setUpdatesEnabled(false);
    widget_->clear();
    for (const std::string& text : items)
        widget_->addItem(makeItem(text));
    widget_->setUpdatesEnabled(true);
}

} // namespace jukebox
