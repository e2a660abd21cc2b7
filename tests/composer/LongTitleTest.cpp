// A list file with a title of 100 MiB: the program starts, its lists show the title cut after 250
// characters, and Save writes every byte of it back.

#include "ComposerFixture.h"

#include "core/EntryText.h"
#include "core/Ufiles2.h"
#include "windows/Globals.h"
#include "windows/Uconstr.h"
#include "windows/Umain.h"

#include <QListWidget>

#include <gtest/gtest.h>

#include <string>

using namespace composer_test;

namespace {

// Mixed text with two-byte characters and a Latin-1 byte far past the cut: bytes that are not UTF-8
// as a whole, which must neither change what shows nor be lost.
std::string hugeTitle(std::size_t size)
{
    const std::string piece = "Tr\xC3\xA8s long titre, ";
    std::string title;
    title.reserve(size);
    while (title.size() + piece.size() < size)
        title += piece;
    title += "\xE9 fin";
    return title;
}

QString shownTitle(const std::string& title)
{
    return QString::fromUtf8(jukebox::cutToCharacters(title, jukebox::kMaxTitleCharacters)) + QChar(0x2026);
}

TEST(LongTitle, StartShowsTheCutTitleAndSaveWritesItBackWhole)
{
    const std::string title = hugeTitle(std::size_t(100) << 20);
    const std::string list = title + "\r\na.mid\r\n\r\nBravo\r\nb.mid\r\n\r\n";
    ComposerFixture program(
        [&](const startup_test::ProgramFolder& folder) { folder.writeFile("mylist.txt", list); });

    const auto* playList = Form1->findChild<QListWidget*>("PlayList");
    ASSERT_EQ(playList->count(), 2);
    EXPECT_EQ(playList->item(0)->text(), "0:11 " + shownTitle(title));
    EXPECT_EQ(playList->item(1)->text(), "0:12 Bravo");
    EXPECT_EQ(Form1->playList().item(0).size(), 5 + title.size()) << "the entry holds the whole title";

    ASSERT_TRUE(program.compose([&] {
        EXPECT_EQ(ComposerFixture::list("ListBox1")->item(0)->text(), shownTitle(title));
        // The play list's titles come from the entry texts, cut to 250 characters; the full list
        // holds the titles as the file had them, and "add all" makes them the play list.
        ComposerFixture::press("Button3");
        EXPECT_EQ(ComposerFixture::list("ListBox2")->item(0)->text(), shownTitle(title));
        ComposerFixture::press("BitBtn1");
        ComposerFixture::press("BitBtn2");
    }));
    EXPECT_TRUE(program.takeBoxes().empty());
    const std::string saved = jukebox::readFileBytes(program.folder.midi() + "mylist.txt");
    // Compared without printing: a failure must not print 200 MiB.
    EXPECT_TRUE(saved == list) << "saved " << saved.size() << " bytes of " << list.size();
}

} // namespace
