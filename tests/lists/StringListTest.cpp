// The in-memory list and the list operations every list shares.

#include "core/StringList.h"
#include "core/DefaultList.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace jukebox {
namespace {

    using Items = std::vector<std::string>;

    TEST(ListIndexError, TextNamesTheIndex)
    {
        MemoryStringList list(Items { "a", "b" });
        // Each call is paired with the index its error must report. With two items, item, setItem
        // and remove take 0 and 1. insert also takes 2, the count, and -1, so 3 and -2 are the
        // nearest values it refuses.
        const std::vector<std::pair<std::function<void()>, int>> faults = {
            { [&] { (void)list.item(2); }, 2 },
            { [&] { (void)list.item(-1); }, -1 },
            { [&] { list.setItem(5, "x"); }, 5 },
            { [&] { list.remove(2); }, 2 },
            { [&] { list.insert(3, "x"); }, 3 },
            { [&] { list.insert(-2, "x"); }, -2 },
        };
        for (const auto& [fault, index] : faults) {
            try {
                fault();
                ADD_FAILURE() << "no error for index " << index;
            } catch (const ListIndexError& error) {
                EXPECT_STREQ(
                    error.what(), ("List index out of bounds (" + std::to_string(index) + ")").c_str());
                EXPECT_EQ(error.index(), index);
            }
        }
        // The calls above share this list, so a refused call that had still changed something
        // would show here.
        EXPECT_EQ(list.items(), (Items { "a", "b" }));
    }

    TEST(MemoryStringList, SelectionFollowsItsItem)
    {
        MemoryStringList list(Items { "a", "b", "c" });
        EXPECT_EQ(list.itemIndex(), -1);
        list.setItemIndex(1);
        list.setItemIndex(3); // past the end: unchanged
        EXPECT_EQ(list.itemIndex(), 1);
        // The selection is the index of "b". Inserting before it moves that index from 1 to 2, and
        // remove(0) below brings it back to 1.
        list.insert(0, "z");
        EXPECT_EQ(list.item(list.itemIndex()), "b");
        // Both -1 and the count append, so the list is now z, a, b, c, end, end2.
        list.insert(-1, "end");
        list.insert(list.count(), "end2");
        list.remove(0);
        EXPECT_EQ(list.item(list.itemIndex()), "b");
        list.setItem(1, "B");
        EXPECT_EQ(list.itemIndex(), 1);
        EXPECT_EQ(list.items(), (Items { "a", "B", "c", "end", "end2" }));
        // Removing the selected item clears the selection. It does not pass to "c", which moves
        // into index 1.
        list.remove(1);
        EXPECT_EQ(list.itemIndex(), -1);
        list.setItemIndex(0);
        list.clear();
        EXPECT_EQ(list.count(), 0);
        EXPECT_EQ(list.itemIndex(), -1);
    }

    // Only the required operations, so that the shared items() and assign() are the ones under test.
    class MinimalList : public StringList {
    public:
        int count() const override { return inner.count(); }
        std::string item(int i) const override { return inner.item(i); }
        void setItem(int i, std::string t) override { inner.setItem(i, std::move(t)); }
        int itemIndex() const override { return inner.itemIndex(); }
        void setItemIndex(int i) override { inner.setItemIndex(i); }
        void add(std::string t) override { inner.add(std::move(t)); }
        void insert(int i, std::string t) override { inner.insert(i, std::move(t)); }
        void remove(int i) override { inner.remove(i); }
        void clear() override { inner.clear(); }
        MemoryStringList inner;
    };

    TEST(StringList, WholesaleCopyBetweenKindsKeepsDuplicatesAndOrder)
    {
        // The repeated "b" and the empty string are there because a copy that skipped either would
        // otherwise go unnoticed.
        MemoryStringList source(Items { "b", "a", "b", "" });
        MinimalList minimal;
        // The old item and its selection give assign something to clear. Without them, a copy that
        // merely appended would pass.
        minimal.add("old");
        minimal.setItemIndex(0);
        minimal.assign(source);
        EXPECT_EQ(minimal.items(), source.items());
        EXPECT_EQ(minimal.itemIndex(), -1);

        // Source and target are the same object here, so an assign that cleared the target before
        // reading the source would end up empty.
        minimal.assign(minimal);
        EXPECT_EQ(minimal.items(), source.items());

        MemoryStringList back;
        back.assign(minimal);
        EXPECT_EQ(back.items(), source.items());
        // Assigning a list to itself keeps the items but still drops the selection, as any other
        // assign does.
        back.setItemIndex(2);
        back.assign(back);
        EXPECT_EQ(back.items(), source.items());
        EXPECT_EQ(back.itemIndex(), -1);
    }

    TEST(DefaultList, TenBuiltInTracksInStep)
    {
        // The list starts with an item and a selection, so a fill that appended would give 11
        // titles instead of 10.
        MemoryStringList titles(Items { "x" });
        MemoryStringList files;
        titles.setItemIndex(0);
        fillDefaultList(titles, files);
        // These are assertions because item() throws for an index past the end, which would hide
        // the wrong count.
        ASSERT_EQ(titles.count(), 10);
        ASSERT_EQ(files.count(), 10);
        EXPECT_EQ(titles.itemIndex(), -1);
        EXPECT_EQ(titles.item(0), "Ode to Joy");
        EXPECT_EQ(files.item(0), "odetojoy.mid");
        EXPECT_EQ(titles.item(5), "In the Hall of the Mountain King");
        EXPECT_EQ(files.item(5), "mountain.mid");
        EXPECT_EQ(titles.item(9), "When the Saints Go Marching In");
        EXPECT_EQ(files.item(9), "saints.mid");
        for (int i = 0; i < 10; ++i)
            EXPECT_TRUE(files.item(i).ends_with(".mid")) << files.item(i);
    }

} // namespace
} // namespace jukebox
