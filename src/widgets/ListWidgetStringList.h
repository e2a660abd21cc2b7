#pragma once
// A visible list: a QListWidget seen through the core's list interface. Each item keeps its bytes
// beside the text it shows, so no byte of a title or file name is lost on the way through; the text
// shown is cut after 250 characters of a title, with an ellipsis, however long the bytes are.

#include "core/StringList.h"

#include <string>
#include <vector>

class QListWidget;
class QListWidgetItem;

namespace jukebox {

/// Keeps the user from emptying the selection of a list with entries (a Ctrl+click on the selected
/// entry would), as a single-selection list box of the desktop keeps it, and keeps one entry
/// selected whichever way it was chosen: one chosen through the accessibility interface becomes
/// the only selected and the current entry.
void keepUserSelection(QListWidget* widget);

/// Adapts one QListWidget (not owned). Selection changes made through this adapter block the
/// widget's signals, so they never look like a user's click.
class ListWidgetStringList final : public StringList {
public:
    explicit ListWidgetStringList(QListWidget* widget);

    int count() const override;
    std::string item(int index) const override;
    void readItem(int index, const std::function<void(std::string_view bytes)>& read) const override;
    void setItem(int index, std::string text) override;
    /// The room stays in front of the item, where prefixItem writes its prefix.
    void setItemWithRoom(int index, std::string bytes, std::size_t room) override;
    /// Writes the prefix in front of the item's bytes, where they have room for it (a list file's
    /// title has), so that the item and every copy of it share one copy of the bytes.
    void prefixItem(int index, std::string_view prefix) override;
    int itemIndex() const override;
    void setItemIndex(int index) override;
    void add(std::string text) override;
    void insert(int index, std::string text) override;
    void remove(int index) override;
    void clear() override;
    void assign(std::vector<std::string> items) override;
    /// From another visible list the copies share the originals' bytes: no title is copied.
    void assign(const StringList& other) override;

    /// The adapted widget.
    QListWidget* widget() const { return widget_; }

private:
    void check(int index) const;
    void replaceItems(const std::vector<QListWidgetItem*>& items);

    QListWidget* widget_;
};

} // namespace jukebox
