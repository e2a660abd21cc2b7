#pragma once
// The list operations the jukebox relies on: ordered byte-string items with a selection.
// Visible lists adapt a QListWidget to this; hidden lists are MemoryStringList.

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace jukebox {

/// Raised for an index outside a list; the text is the one users see: "List index out of bounds (%d)".
class ListIndexError : public std::out_of_range {
public:
    explicit ListIndexError(int index);
    int index() const { return index_; }

private:
    int index_;
};

/// Ordered string items (bytes, any encoding), duplicates allowed, never sorted, with a selection index.
class StringList {
public:
    virtual ~StringList() = default;

    /// Number of items.
    virtual int count() const = 0;
    /// Item at index; ListIndexError outside 0..count-1.
    virtual std::string item(int index) const = 0;
    /// Calls read with the bytes of the item at index, without a copy of them (a title may be huge);
    /// ListIndexError outside 0..count-1. The view is good only during the call.
    virtual void readItem(int index, const std::function<void(std::string_view bytes)>& read) const;
    /// Replaces the item at index; ListIndexError outside 0..count-1. Keeps the selection.
    virtual void setItem(int index, std::string text) = 0;
    /// setItem with the bytes of bytes after its first room bytes. A list may keep those in front of the
    /// item, so that prefixItem can later write a prefix there instead of copying the item.
    virtual void setItemWithRoom(int index, std::string bytes, std::size_t room);
    /// Puts prefix in front of the item at index, as setItem(index, prefix + item) does; a list may do it
    /// without a copy of the item's bytes (a title may be huge). ListIndexError outside 0..count-1.
    virtual void prefixItem(int index, std::string_view prefix);
    /// Selected index, -1 for none.
    virtual int itemIndex() const = 0;
    /// Selects index; -1 clears the selection. An index past the end leaves the selection as it was.
    virtual void setItemIndex(int index) = 0;
    /// Appends an item.
    virtual void add(std::string text) = 0;
    /// Inserts before index; -1 or count appends. ListIndexError for other indexes outside the list.
    virtual void insert(int index, std::string text) = 0;
    /// Deletes the item at index; ListIndexError outside 0..count-1. Deleting the selected item leaves none.
    virtual void remove(int index) = 0;
    /// Removes every item; no selection afterwards.
    virtual void clear() = 0;

    /// All items, in order.
    virtual std::vector<std::string> items() const;
    /// Wholesale copy: replaces every item by a copy of the other list's items; no selection afterwards.
    virtual void assign(const StringList& other);
    /// Replaces every item; no selection afterwards.
    virtual void assign(std::vector<std::string> items);
};

/// A hidden list: plain in-memory items.
class MemoryStringList final : public StringList {
public:
    MemoryStringList() = default;
    explicit MemoryStringList(std::vector<std::string> items);

    int count() const override;
    std::string item(int index) const override;
    void readItem(int index, const std::function<void(std::string_view bytes)>& read) const override;
    void setItem(int index, std::string text) override;
    int itemIndex() const override;
    void setItemIndex(int index) override;
    void add(std::string text) override;
    void insert(int index, std::string text) override;
    void remove(int index) override;
    void clear() override;
    std::vector<std::string> items() const override;
    using StringList::assign;
    void assign(std::vector<std::string> items) override;

private:
    std::vector<std::string> items_;
    int selected_ = -1;
};

} // namespace jukebox
