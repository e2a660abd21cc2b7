#include "widgets/ListWidgetStringList.h"

#include "services/ErrorHandler.h"
#include "services/QtDisplayText.h"

#include "core/EntryText.h"

#include <QItemSelectionModel>
#include <QListWidget>
#include <QSignalBlocker>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace jukebox {

namespace {

    // Where an item keeps its bytes, shared between the lists that hold the same item (a copy of a list
    // of long titles copies no title); items added by other means fall back to their text as UTF-8.
    constexpr int BytesRole = Qt::UserRole + 1;

    // Bytes that items share. Every item views them from its own start to the end. The bytes from
    // held on belong to items and never change; the room before held may take a prefix once, so that
    // an entry text and the title it was made of share one copy of the title.
    struct Buffer {
        std::string bytes;
        std::size_t held = 0;
    };

    struct Bytes {
        std::shared_ptr<Buffer> buffer;
        std::size_t begin = 0;

        std::string_view view() const { return std::string_view(buffer->bytes).substr(begin); }
    };

    Bytes makeBytes(std::string bytes, std::size_t room = 0)
    {
        room = std::min(room, bytes.size());
        return Bytes { std::make_shared<Buffer>(Buffer { std::move(bytes), room }), room };
    }

    // What the list shows for bytes: at most the first 250 characters of a title, then an ellipsis, so
    // that the text layout of a window never meets a line of any length.
    QString shownText(std::string_view bytes)
    {
        const std::size_t shown = shownItemBytes(bytes);
        if (shown == bytes.size())
            return displayText(std::string(bytes));
        return displayText(std::string(bytes.substr(0, shown))) + QChar(0x2026);
    }

    void setBytes(QListWidgetItem* item, const Bytes& bytes)
    {
        item->setText(shownText(bytes.view()));
        item->setData(BytesRole, QVariant::fromValue(bytes));
    }

    QListWidgetItem* makeItem(std::string bytes)
    {
        auto* item = new QListWidgetItem;
        setBytes(item, makeBytes(std::move(bytes)));
        return item;
    }

    Bytes bytesOf(const QListWidgetItem* item)
    {
        const QVariant bytes = item->data(BytesRole);
        if (bytes.isValid())
            return bytes.value<Bytes>();
        const QByteArray text = item->text().toUtf8();
        return makeBytes(std::string(text.constData(), std::size_t(text.size())));
    }

    // bytes with prefix in front, in the same buffer where the room before them is free or already
    // holds that prefix; nothing when neither is so.
    std::optional<Bytes> prefixedInPlace(const Bytes& bytes, std::string_view prefix)
    {
        Buffer& buffer = *bytes.buffer;
        const std::size_t size = prefix.size();
        if (bytes.begin < size)
            return std::nullopt;
        const std::size_t begin = bytes.begin - size;
        if (bytes.begin == buffer.held) {
            std::copy(prefix.begin(), prefix.end(), buffer.bytes.begin() + std::ptrdiff_t(begin));
            buffer.held = begin;
            return Bytes { bytes.buffer, begin };
        }
        if (begin >= buffer.held && std::string_view(buffer.bytes).substr(begin, size) == prefix)
            return Bytes { bytes.buffer, begin };
        return std::nullopt;
    }

} // namespace

void keepUserSelection(QListWidget* widget)
{
    guardedConnect(widget, &QListWidget::itemSelectionChanged, widget, [widget] {
        const int row = widget->currentRow();
        if (row >= 0 && widget->selectedItems().isEmpty())
            widget->selectionModel()->select(widget->model()->index(row, 0), QItemSelectionModel::Select);
    });
    // The accessibility interface selects an entry without moving the current one to it (and the
    // rule above has kept the old one selected): the entry chosen last stays the only one selected,
    // and becomes the current one as if clicked, once the call that chose it has returned.
    guardedConnect(widget->selectionModel(), &QItemSelectionModel::selectionChanged, widget,
        [widget](const QItemSelection& selected, const QItemSelection&) {
            if (selected.isEmpty())
                return;
            const int chosen = selected.indexes().constLast().row();
            const int before = widget->currentRow();
            if (chosen == before)
                return;
            if (widget->selectedItems().size() > 1)
                widget->selectionModel()->select(
                    widget->model()->index(chosen, 0), QItemSelectionModel::ClearAndSelect);
            // The keyboard and the program move the current entry right after selecting it; only
            // a selection still apart from it then is one of this kind.
            QTimer::singleShot(0, widget, [widget, chosen, before] {
                if (widget->currentRow() == before && chosen < widget->count()
                    && widget->item(chosen)->isSelected())
                    widget->setCurrentRow(chosen, QItemSelectionModel::ClearAndSelect);
            });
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
    return std::string(bytesOf(widget_->item(index)).view());
}

void ListWidgetStringList::readItem(int index, const std::function<void(std::string_view bytes)>& read) const
{
    check(index);
    const Bytes bytes = bytesOf(widget_->item(index));
    read(bytes.view());
}

void ListWidgetStringList::setItem(int index, std::string text)
{
    setItemWithRoom(index, std::move(text), 0);
}

void ListWidgetStringList::setItemWithRoom(int index, std::string bytes, std::size_t room)
{
    check(index);
    const QSignalBlocker blocker(widget_);
    setBytes(widget_->item(index), makeBytes(std::move(bytes), room));
}

void ListWidgetStringList::prefixItem(int index, std::string_view prefix)
{
    check(index);
    QListWidgetItem* item = widget_->item(index);
    const Bytes bytes = bytesOf(item);
    const std::optional<Bytes> prefixed = prefixedInPlace(bytes, prefix);
    if (!prefixed) {
        StringList::prefixItem(index, prefix);
        return;
    }
    const QSignalBlocker blocker(widget_);
    setBytes(item, *prefixed);
}

int ListWidgetStringList::itemIndex() const
{
    const int row = widget_->currentRow();
    if (row >= 0 && widget_->item(row)->isSelected())
        return row;
    // An entry chosen through the accessibility interface is selected before it becomes current.
    const QList<QListWidgetItem*> selected = widget_->selectedItems();
    return selected.size() == 1 ? widget_->row(selected.front()) : -1;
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

void ListWidgetStringList::add(std::string text)
{
    const QSignalBlocker blocker(widget_);
    widget_->addItem(makeItem(std::move(text)));
}

void ListWidgetStringList::insert(int index, std::string text)
{
    if (index == -1)
        index = widget_->count();
    if (index < 0 || index > widget_->count())
        throw ListIndexError(index);
    const QSignalBlocker blocker(widget_);
    widget_->insertItem(index, makeItem(std::move(text)));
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

void ListWidgetStringList::assign(std::vector<std::string> items)
{
    std::vector<QListWidgetItem*> made;
    made.reserve(items.size());
    for (std::string& text : items)
        made.push_back(makeItem(std::move(text)));
    replaceItems(made);
}

void ListWidgetStringList::assign(const StringList& other)
{
    const auto* visible = dynamic_cast<const ListWidgetStringList*>(&other);
    if (!visible) {
        StringList::assign(other);
        return;
    }
    // The copies share the bytes and the shown text of the originals.
    std::vector<QListWidgetItem*> made;
    made.reserve(std::size_t(visible->count()));
    for (int i = 0; i < visible->count(); ++i) {
        const QListWidgetItem* from = visible->widget_->item(i);
        auto* item = new QListWidgetItem(from->text());
        item->setData(BytesRole, QVariant::fromValue(bytesOf(from)));
        made.push_back(item);
    }
    replaceItems(made);
}

void ListWidgetStringList::replaceItems(const std::vector<QListWidgetItem*>& items)
{
    const QSignalBlocker blocker(widget_);
    widget_->setUpdatesEnabled(false);
    widget_->clear();
    for (QListWidgetItem* item : items)
        widget_->addItem(item);
    widget_->setUpdatesEnabled(true);
}

} // namespace jukebox
