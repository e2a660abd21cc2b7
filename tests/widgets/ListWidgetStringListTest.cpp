// The visible-list adapter: every byte of an item kept beside the text shown, the shown text cut after
// 250 characters of a title with an ellipsis, and copies between visible lists that copy no title.

#include "widgets/ListWidgetStringList.h"

#include "core/StringList.h"
#include "core/Ufiles2.h"
#include "support/TempFolder.h"

#include <QListWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using jukebox::ListWidgetStringList;
using Items = std::vector<std::string>;

std::string repeat(const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

const QString kEllipsis(QChar(0x2026));

struct ShownCase {
    const char* name;
    std::string bytes;
    QString shown;
};

class ShownText : public ::testing::TestWithParam<ShownCase> { };

TEST_P(ShownText, ListShowsTheCutAndKeepsEveryByte)
{
    const ShownCase& c = GetParam();
    QListWidget widget;
    ListWidgetStringList list(&widget);
    // Each way in shows the same text.
    list.add(c.bytes);
    list.insert(0, c.bytes);
    list.add("other");
    list.setItem(2, c.bytes);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(widget.item(i)->text(), c.shown) << i;
        EXPECT_TRUE(list.item(i) == c.bytes) << i << ": " << list.item(i).size() << " bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(Items, ShownText,
    ::testing::Values(ShownCase { "ShortTitle", "Ode to Joy", "Ode to Joy" },
        ShownCase { "Exactly250", repeat("x", 250), QString(250, 'x') },
        ShownCase { "LongTitle", repeat("x", 251), QString(250, 'x') + kEllipsis },
        // An entry text keeps its length part, and its title is cut after 250 characters.
        ShownCase {
            "LongEntry", "12:05 " + repeat("ab", 200), "12:05 " + QString("ab").repeated(125) + kEllipsis },
        ShownCase { "Utf8NeverSplit", repeat("\xC3\xA9", 300), QString(250, QChar(0xE9)) + kEllipsis },
        // Bytes past the cut that are no UTF-8 change nothing of what shows before it.
        ShownCase {
            "Latin1AfterTheCut", repeat("\xC3\xA9", 260) + "\xFF", QString(250, QChar(0xE9)) + kEllipsis },
        ShownCase { "Latin1", repeat("\xE9", 260), QString(250, QChar(0xE9)) + kEllipsis }),
    [](const ::testing::TestParamInfo<ShownCase>& info) { return std::string(info.param.name); });

// The address of an item's bytes, read in place.
const char* bytesAt(const ListWidgetStringList& list, int index)
{
    const char* at = nullptr;
    list.readItem(index, [&](std::string_view bytes) { at = bytes.data(); });
    return at;
}

TEST(ListWidgetStringList, CopyBetweenVisibleListsSharesTheBytes)
{
    QListWidget fullWidget, playWidget;
    ListWidgetStringList full(&fullWidget), play(&playWidget);
    const std::string huge(1 << 20, 'h');
    full.assign(Items { huge, "short" });
    full.setItemIndex(1);

    play.assign(full);

    EXPECT_EQ(play.items(), (Items { huge, "short" }));
    EXPECT_EQ(play.itemIndex(), -1);
    EXPECT_EQ(playWidget.item(0)->text(), QString(250, 'h') + kEllipsis);
    EXPECT_EQ(bytesAt(play, 0), bytesAt(full, 0)) << "the copy copied the title";
    // Changing the copy leaves the original as it was.
    play.setItem(0, "0:10 " + huge);
    EXPECT_TRUE(full.item(0) == huge);
    EXPECT_EQ(fullWidget.item(0)->text(), QString(250, 'h') + kEllipsis);
    EXPECT_EQ(playWidget.item(0)->text(), "0:10 " + QString(250, 'h') + kEllipsis);
    play.assign(play);
    EXPECT_EQ(play.count(), 2);
    EXPECT_TRUE(play.item(0) == "0:10 " + huge);
}

// What the duration scan does to a play list read from a list file: the length part put in front of
// each title. The entries and the full list they were copied from share one copy of a title where
// its room allows, and every list holds its own bytes whichever way the prefix went in.
TEST(ListWidgetStringList, PrefixedEntriesShareTheTitleTheyWereMadeOf)
{
    const std::string huge(1 << 20, 'h');
    jukebox::test::TempFolder folder;
    const std::string path = folder.write("mylist.txt", huge + "\r\nh.mid\r\nShort\r\ns.mid\r\n");
    QListWidget fullWidget, playWidget, againWidget, otherWidget;
    ListWidgetStringList full(&fullWidget), play(&playWidget), again(&againWidget), other(&otherWidget);
    jukebox::MemoryStringList files;
    jukebox::ReadMyList(full, files, path);
    for (ListWidgetStringList* list : { &play, &again, &other })
        list->assign(full);

    play.prefixItem(0, "0:10 ");
    play.prefixItem(1, "0:03 ");
    EXPECT_EQ(play.items(), (Items { "0:10 " + huge, "0:03 Short" }));
    EXPECT_EQ(bytesAt(play, 0) + 5, bytesAt(full, 0)) << "the entry copied the title";
    EXPECT_EQ(playWidget.item(0)->text(), "0:10 " + QString(250, 'h') + kEllipsis);
    // The same prefix again shares the bytes already written; another one takes a copy.
    again.prefixItem(0, "0:10 ");
    other.prefixItem(0, "12:00 ");
    EXPECT_EQ(bytesAt(again, 0), bytesAt(play, 0));
    EXPECT_TRUE(other.item(0) == "12:00 " + huge);
    // An entry prefixed once more takes the rest of the room.
    play.prefixItem(0, "9:");
    EXPECT_TRUE(play.item(0) == "9:0:10 " + huge);
    EXPECT_TRUE(again.item(0) == "0:10 " + huge);
    EXPECT_EQ(full.items(), (Items { huge, "Short" }));
    EXPECT_EQ(fullWidget.item(0)->text(), QString(250, 'h') + kEllipsis);
    EXPECT_EQ(files.items(), (Items { "h.mid", "s.mid" }));

    // Items without room, or with too little, take the prefix all the same.
    QListWidget plainWidget;
    ListWidgetStringList plain(&plainWidget);
    plain.add("Ode");
    plain.add("ignored Canon");
    plain.setItemWithRoom(1, "ignored Canon", 8);
    plain.prefixItem(0, "1:00 ");
    plain.prefixItem(1, "0:09 ");
    plain.prefixItem(1, "12345678901234567890");
    EXPECT_EQ(plain.items(), (Items { "1:00 Ode", "123456789012345678900:09 Canon" }));
    EXPECT_EQ(plainWidget.item(0)->text(), "1:00 Ode");
}

} // namespace
