// The composer's editing commands pressed through their buttons, with the selection rules, the
// two lists of the play list kept in step after every step; the window as designed and its keys.

#include "ComposerFixture.h"

#include "windows/Globals.h"
#include "windows/Uconstr.h"
#include "windows/Umain.h"

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

#include <map>

using namespace composer_test;

namespace {

// One step as the user takes it: a button's designer name, "full N" / "play N" for a click on a
// list entry, "ctrl play N" for a Ctrl+click, or "unselect play", which only the program can do.
struct Case {
    // Also becomes the end of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    Strings steps;
    Strings playTitles; ///< ListBox2 afterwards
    // Counted from 0; -1 means that nothing is selected.
    int selected; ///< ListBox2's selection afterwards
};

// GoogleTest finds this by argument lookup and prints a failing parameter by its name instead of
// as raw bytes.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// The composer opens with all five titles in both lists and the first entry of each selected, so
// cases that need a shorter play list begin with Button1, which clears it. In
// InsBeforeTheSelected, "play 2" selects Charlie and Echo goes in at index 2, so Charlie moves to
// 3 and the selection moves with it. In DelMiddleSelectsTheOneThatMovedUp, the list is Alpha,
// Bravo, Charlie; deleting index 1 leaves Charlie there, and index 1 stays selected.
const Case cases[] = {
    { "AddIntoEmptySelectsIt", { "Button1", "full 2", "Button2" }, { "Charlie" }, 0 },
    { "AddAppendsAndKeepsTheSelection", { "play 3", "full 1", "Button2" },
        { "Alpha", "Bravo", "Charlie", "Delta", "Echo", "Bravo" }, 3 },
    { "InsBeforeTheSelected", { "play 2", "full 4", "Button5" },
        { "Alpha", "Bravo", "Echo", "Charlie", "Delta", "Echo" }, 3 },
    { "InsIntoEmptySelectsIt", { "Button1", "full 3", "Button5" }, { "Delta" }, 0 },
    { "InsWithNoSelectionAppends", { "unselect play", "full 0", "Button5" },
        { "Alpha", "Bravo", "Charlie", "Delta", "Echo", "Alpha" }, -1 },
    { "DelLastOfThreeSelectsTheNewLast",
        { "Button1", "full 0", "Button2", "full 1", "Button2", "full 2", "Button2", "play 2", "Button4" },
        { "Alpha", "Bravo" }, 1 },
    { "DelMiddleSelectsTheOneThatMovedUp",
        { "Button1", "full 0", "Button2", "full 1", "Button2", "full 2", "Button2", "play 1", "Button4" },
        { "Alpha", "Charlie" }, 1 },
    { "DelOnlyLeavesNoSelection", { "Button1", "full 4", "Button2", "Button4" }, {}, -1 },
    { "DelOnEmptyDoesNothing", { "Button1", "Button4" }, {}, -1 },
    { "UpOnFirstDoesNothing", { "play 0", "SpeedButton1" }, kTitles, 0 },
    { "DownOnLastDoesNothing", { "play 4", "SpeedButton2" }, kTitles, 4 },
    { "UpMovesAndFollows", { "play 2", "SpeedButton1", "SpeedButton1" },
        { "Charlie", "Alpha", "Bravo", "Delta", "Echo" }, 0 },
    { "DownMovesAndFollows", { "play 1", "SpeedButton2", "SpeedButton2" },
        { "Alpha", "Charlie", "Delta", "Bravo", "Echo" }, 3 },
    { "AddAllSelectsTheFirst", { "Button1", "full 3", "Button2", "full 1", "Button3" }, kTitles, 0 },
    { "AddAllThenClear", { "Button1", "full 3", "Button2", "Button3", "Button1" }, {}, -1 },
    { "CtrlClickKeepsTheSelection", { "play 2", "ctrl play 2" }, kTitles, 2 },
};

// Tells the kinds of step apart by prefix; whatever matches none is taken as a button's name, so a
// misspelt step throws from control() instead of passing unnoticed.
void take(const std::string& step)
{
    // Reads the last word, so "ctrl play 2" gives 2. It is a lambda so that it runs just in the
    // branches that carry a number: for "Button1" std::stoi would throw.
    const auto number = [&step] { return std::stoi(step.substr(step.rfind(' ') + 1)); };
    if (step.rfind("full ", 0) == 0) {
        ComposerFixture::clickEntry("ListBox1", number());
    } else if (step.rfind("play ", 0) == 0) {
        ComposerFixture::clickEntry("ListBox2", number());
    } else if (step.rfind("ctrl play ", 0) == 0) {
        // Ctrl+click can unselect an entry in a Qt list, depending on its selection mode;
        // clickEntry sends no modifier, so the click is made here.
        QListWidget* list = ComposerFixture::list("ListBox2");
        const QRect item = list->visualItemRect(list->item(number()));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, item.center());
    } else if (step == "unselect play") {
        Form2->listBox2().setItemIndex(-1);
    } else {
        ComposerFixture::press(step.c_str());
    }
}

// Every play-list title still has its own file beside it.
void expectInStep(const std::string& after)
{
    // Works because the titles are unique. A title outside kTitles looks up as an empty string and
    // so fails against its file name.
    std::map<std::string, std::string> fileOf;
    for (std::size_t i = 0; i < kTitles.size(); ++i)
        fileOf[kTitles[i]] = kFiles[i];
    const Strings titles = Form2->listBox2().items();
    const Strings files = Form2->MIDIfiles.items();
    // Fatal, because the loop below indexes both lists by the titles' count. It leaves this
    // function alone; the steps that follow still run.
    ASSERT_EQ(titles.size(), files.size()) << "after " << after;
    for (std::size_t i = 0; i < titles.size(); ++i)
        EXPECT_EQ(fileOf[titles[i]], files[i]) << "entry " << i << " after " << after;
}

class EditingCase : public ::testing::TestWithParam<Case> {
protected:
    // GoogleTest makes a new object for each case, so every case starts its own program with the
    // five tracks untouched by the one before.
    ComposerFixture program;
};

TEST_P(EditingCase, ButtonsEditBothListsAlike)
{
    const Case& c = GetParam();
    // A failed ASSERT inside the steps returns from the lambda only; compose then still closes the
    // composer, and the test goes on after it.
    ASSERT_TRUE(program.compose([&] {
        expectInStep("opening");
        for (const std::string& step : c.steps) {
            take(step);
            // Checked after each step and not just at the end, so a failure names the first step
            // that set titles and files apart.
            expectInStep(step);
        }
        EXPECT_EQ(Form2->listBox2().items(), c.playTitles);
        EXPECT_EQ(Form2->listBox2().itemIndex(), c.selected);
        // The main window keeps its list until Ok.
        EXPECT_EQ(Form1->playList().items(), kEntries);
    }));
    // Commands with nothing to do, such as deleting from an empty list or moving the first entry
    // up, must also raise no box.
    EXPECT_TRUE(program.takeBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Steps, EditingCase, ::testing::ValuesIn(cases),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(ComposerErrors, AFailedAddIsShownFromInsideItsButtonAndTheNextAddWorks)
{
    ComposerFixture program;
    ASSERT_TRUE(program.compose([&] {
        // With no entry selected in the full list, the add has index -1 to work with, the number
        // that the error text below repeats.
        Form2->listBox1().setItemIndex(-1);
        auto* add = qobject_cast<QPushButton*>(ComposerFixture::control("Button2"));
        ASSERT_NE(add, nullptr);
        // Pressed by the program, outside any event: only the connection's own guard stands
        // between the list error and this caller.
        EXPECT_NO_THROW(add->click());
        // Taking the boxes here also clears the record, so the check after compose sees only what
        // the second add raised.
        const std::vector<Box> boxes = program.takeBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].kind, jukebox::MessageKind::Error);
        EXPECT_EQ(boxes[0].text, "List index out of bounds (-1)");
        // The failed add must leave the play list exactly as it was, with no half-added entry.
        EXPECT_EQ(Form2->listBox2().items(), kTitles);

        ComposerFixture::clickEntry("ListBox1", 2);
        ComposerFixture::press("Button2");
        Strings expected = kTitles;
        expected.push_back("Charlie");
        EXPECT_EQ(Form2->listBox2().items(), expected);
        expectInStep("an add after a failed one");
    }));
    EXPECT_TRUE(program.takeBoxes().empty());
}

TEST(ComposerWindow, OpensWithBareTitlesTheFirstEntriesSelectedAndABackup)
{
    ComposerFixture program;
    ASSERT_TRUE(program.compose([] {
        EXPECT_EQ(Form2->listBox1().items(), kTitles);
        EXPECT_EQ(Form2->listBox2().items(), kTitles);
        EXPECT_EQ(Form2->listBox1().itemIndex(), 0);
        EXPECT_EQ(Form2->listBox2().itemIndex(), 0);
        // The backup holds file names, not titles.
        EXPECT_EQ(Form2->rezerv.items(), kFiles);
        EXPECT_TRUE(Form2->isModal());
    }));
}

TEST(ComposerWindow, AsDesigned)
{
    ComposerFixture program;
    // The composer is examined without being opened: Form2 exists, hidden, as soon as the program
    // runs.
    EXPECT_EQ(Form2->windowTitle(), QString("  Select melodies to your own play list"));
    EXPECT_FALSE(Form2->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(Form2->windowFlags() & Qt::WindowSystemMenuHint);
    // Equal minimum and maximum sizes mean that the user cannot resize the window.
    EXPECT_EQ(Form2->minimumSize(), QSize(441, 313));
    EXPECT_EQ(Form2->maximumSize(), QSize(441, 313));

    const std::pair<const char*, const char*> hints[] = { { "ListBox1", "Full melodies list" },
        { "ListBox2", "Selected melodies list" }, { "Button1", "Clear selected list" },
        { "Button2", "Add track to the end" }, { "Button5", "Insert track before selected" },
        { "Button4", "Delete selected track" }, { "Button3", "Copy all tracks from full list" },
        { "SpeedButton1", "Move track up" }, { "SpeedButton2", "Move track down" },
        { "MediaPlayer2", "Listen selected track" }, { "BitBtn1", "Save composed list" },
        { "BitBtn3", "Fix list and exit to player" }, { "BitBtn2", "Cancel changes" } };
    for (const auto& [name, hint] : hints)
        EXPECT_EQ(ComposerFixture::control(name)->toolTip(), QString(hint)) << name;

    using Player = MediaPlayerControl;
    const auto* player = Form2->findChild<Player*>("MediaPlayer2");
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->visibleButtons(), Player::Buttons(Player::PlayFlag | Player::StopFlag));
    EXPECT_TRUE(player->autoEnable());
    // Both buttons are visible but only Play is enabled, since nothing is playing yet.
    EXPECT_EQ(player->enabledButtons(), Player::Buttons(Player::PlayFlag));
}

TEST(ComposerWindow, TabVisitsTheControlsInOrderAndEscDoesNothing)
{
    ComposerFixture program;
    ASSERT_TRUE(program.compose([] {
        // QApplication::focusWidget() is null while no window of the program is active, and the
        // lines below use it directly.
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form2));
        // Eleven controls, then ListBox1 again to prove that Tab wraps round. SpeedButton1 and
        // SpeedButton2 are not among them, so Tab must pass them by.
        const Strings order { "ListBox1", "ListBox2", "Button1", "Button2", "Button5", "Button4", "Button3",
            "MediaPlayer2", "BitBtn1", "BitBtn3", "BitBtn2", "ListBox1" };
        Strings visited { QApplication::focusWidget()->objectName().toStdString() };
        for (std::size_t i = 1; i < order.size(); ++i) {
            // Each Tab goes to whichever control has the focus now, so one wrong stop shows in all
            // that follows it.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited.push_back(QApplication::focusWidget()->objectName().toStdString());
        }
        EXPECT_EQ(visited, order);

        // Qt dialogs close on Esc by default, and a focused control may treat the key in its own
        // way, so it is tried on both lists, a button and the player.
        for (const char* name : { "ListBox1", "ListBox2", "BitBtn2", "MediaPlayer2" }) {
            ComposerFixture::control(name)->setFocus();
            QTest::keyClick(ComposerFixture::control(name), Qt::Key_Escape);
            EXPECT_TRUE(Form2->isVisible()) << "Esc on " << name;
        }
        // Enter presses no button either: none is the default.
        QTest::keyClick(ComposerFixture::control("ListBox2"), Qt::Key_Return);
        EXPECT_TRUE(Form2->isVisible());
        // An unchanged list shows that Enter did not set off one of the editing buttons either.
        EXPECT_EQ(Form2->listBox2().items(), kTitles);
    }));
}

} // namespace
