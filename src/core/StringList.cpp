/*
 * Builds a list's bulk and prefix operations from its basic virtual calls, and implements a list
 * over a vector that overrides several of them with direct access. The in-memory list keeps its
 * selection as an index, so inserting and removing must shift it along with the items. Its item
 * operations check the index before they change anything and throw ListIndexError, while selecting
 * a bad index is silently ignored.
 */
#include "core/StringList.h"

#include <algorithm>
#include <utility>

namespace jukebox {

ListIndexError::ListIndexError(int index)
    : std::out_of_range("List index out of bounds (" + std::to_string(index) + ")")
    , index_(index)
{
}

std::vector<std::string> StringList::items() const
{
    std::vector<std::string> result;
    const int n = count();
    result.reserve(n > 0 ? static_cast<std::size_t>(n) : 0);
    for (int i = 0; i < n; ++i)
        result.push_back(item(i));
    return result;
}

void StringList::assign(const StringList& other)
{
    // Take the copy first: other may be this very list.
    assign(other.items());
}

void StringList::readItem(int index, const std::function<void(std::string_view bytes)>& read) const
{
    // The temporary string lives until read returns, so a view kept longer would dangle.
    read(item(index));
}

void StringList::setItemWithRoom(int index, std::string bytes, std::size_t room)
{
    // This default keeps no room: "xxxabc" with room 3 stores "abc", and a room past the end
    // stores an empty item.
    bytes.erase(0, std::min(room, bytes.size()));
    setItem(index, std::move(bytes));
}

void StringList::prefixItem(int index, std::string_view prefix)
{
    std::string text;
    // The new text is built during the call, while the view is good, and stored only after it, so
    // the item is not replaced while being read. A bad index throws before setItem is reached.
    readItem(index, [&](std::string_view bytes) {
        text.reserve(prefix.size() + bytes.size());
        text += prefix;
        text += bytes;
    });
    setItem(index, std::move(text));
}

void StringList::assign(std::vector<std::string> newItems)
{
    clear();
    for (auto& text : newItems)
        add(std::move(text));
    // Comes last, so that no selection made while adding remains.
    setItemIndex(-1);
}

MemoryStringList::MemoryStringList(std::vector<std::string> items)
    : items_(std::move(items))
{
}

int MemoryStringList::count() const
{
    return static_cast<int>(items_.size());
}

std::string MemoryStringList::item(int index) const
{
    if (index < 0 || index >= count())
        throw ListIndexError(index);
    return items_[static_cast<std::size_t>(index)];
}

void MemoryStringList::readItem(int index, const std::function<void(std::string_view bytes)>& read) const
{
    if (index < 0 || index >= count())
        throw ListIndexError(index);
    // Passes the stored bytes themselves, so read must not change this list while it uses the
    // view.
    read(items_[static_cast<std::size_t>(index)]);
}

void MemoryStringList::setItem(int index, std::string text)
{
    if (index < 0 || index >= count())
        throw ListIndexError(index);
    items_[static_cast<std::size_t>(index)] = std::move(text);
}

int MemoryStringList::itemIndex() const
{
    return selected_;
}

void MemoryStringList::setItemIndex(int index)
{
    if (index == -1 || (index >= 0 && index < count()))
        selected_ = index;
}

void MemoryStringList::add(std::string text)
{
    items_.push_back(std::move(text));
}

void MemoryStringList::insert(int index, std::string text)
{
    // Tested before the range check because -1 means append here. An appended item lies behind the
    // selection, which needs no shift.
    if (index == -1 || index == count()) {
        add(std::move(text));
        return;
    }
    if (index < 0 || index > count())
        throw ListIndexError(index);
    items_.insert(items_.begin() + index, std::move(text));
    // The selection stays on the same item, as in a visible list.
    if (selected_ >= index)
        ++selected_;
}

void MemoryStringList::remove(int index)
{
    if (index < 0 || index >= count())
        throw ListIndexError(index);
    items_.erase(items_.begin() + index);
    // With entry 4 selected, removing entry 2 makes the selection 3, and removing a later entry
    // leaves it alone.
    if (selected_ == index)
        selected_ = -1;
    else if (selected_ > index)
        --selected_;
}

void MemoryStringList::clear()
{
    items_.clear();
    selected_ = -1;
}

std::vector<std::string> MemoryStringList::items() const
{
    return items_;
}

void MemoryStringList::assign(std::vector<std::string> newItems)
{
    items_ = std::move(newItems);
    selected_ = -1;
}

} // namespace jukebox
