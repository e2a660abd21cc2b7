#pragma once
// A visible list: a QListWidget seen through the core's list interface. Each item keeps its bytes
// beside the text it shows, so no byte of a title or file name is lost on the way through.

#include "jukebox/core/StringList.h"

#include <string>

class QListWidget;

namespace jukebox {

/// Keeps the user from emptying the selection of a list with entries (a Ctrl+click on the selected
/// entry would), as a single-selection list box of the desktop keeps it.
void keepUserSelection(QListWidget* widget);

/// Adapts one QListWidget (not owned). Selection changes made through this adapter block the
/// widget's signals, so they never look like a user's click.
class ListWidgetStringList final : public StringList {
public:
    explicit ListWidgetStringList(QListWidget* widget);

    int count() const override;
    std::string item(int index) const override;
    void setItem(int index, const std::string& text) override;
    int itemIndex() const override;
    void setItemIndex(int index) override;
    void add(const std::string& text) override;
    void insert(int index, const std::string& text) override;
    void remove(int index) override;
    void clear() override;
    using StringList::assign;
    void assign(const std::vector<std::string>& items) override;

    /// The adapted widget.
    QListWidget* widget() const { return widget_; }

private:
    void check(int index) const;

    QListWidget* widget_;
};

} // namespace jukebox
