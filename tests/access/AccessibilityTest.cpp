// The windows as a screen reader finds them, in process through Qt's accessibility interfaces:
// every control a user can press, choose from or step into has a name, the players' buttons
// have a press action, and presses and choices made through the interface do what a click does,
// answering the call before any dialog's loop starts.

#include "WindowsFixture.h"

#include "sequencer/SequencerDevice.h"
#include "ui_Uabout3.h"
#include "ui_Uconstr.h"
#include "ui_Umain.h"
#include "widgets/Accessibility.h"
#include "widgets/HelpViewer.h"
#include "widgets/MediaPlayerControl.h"
#include "widgets/SegmentShape.h"
#include "windows/Globals.h"
#include "windows/MixerWindow.h"
#include "windows/SoundWindow.h"
#include "windows/Uabout3.h"
#include "windows/Uconstr.h"
#include "windows/Umain.h"

#include <QAccessible>
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <set>

using access_test::kTitles;
using access_test::WindowsFixture;
using jukebox::MediaPlayerControl;

namespace {

// Qt's accessibility cache keeps the interface returned here, so callers must not delete it.
// Asking twice for the same object gives the same interface, which lets a test hold on to one and
// read its state again later.
QAccessibleInterface* accessible(QObject* object)
{
    return QAccessible::queryAccessibleInterface(object);
}

// An interface without actions has a null action interface, which counts as not having the action.
// iface itself must not be null.
bool hasAction(QAccessibleInterface* iface, const QString& action)
{
    QAccessibleActionInterface* actions = iface->actionInterface();
    return actions && actions->actionNames().contains(action);
}

// A failed ASSERT returns only from this helper: the calling test goes on, with a failure recorded
// and no press made. ASSERT also needs a void function, so the helper reports nothing back to its
// caller.
void press(QObject* control)
{
    QAccessibleInterface* iface = accessible(control);
    ASSERT_NE(iface, nullptr);
    ASSERT_TRUE(hasAction(iface, QAccessibleActionInterface::pressAction()))
        << control->objectName().toStdString();
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

std::string describe(QAccessibleInterface* iface)
{
    // Not every node stands for a QObject of its own. A list's entry, for example, comes out as "?
    // (role 34)", since QAccessible::ListItem is 0x22.
    QObject* object = iface->object();
    return (object ? object->objectName().toStdString() : std::string("?")) + " (role "
        + std::to_string(int(iface->role())) + ")";
}

// Every shown control of a window's tree, depth first.
void walk(QAccessibleInterface* iface, const std::function<void(QAccessibleInterface*)>& visit)
{
    // An invisible node ends the walk for its whole subtree, so nothing under a hidden panel is
    // visited. The null test also covers child(i), which may return null.
    if (!iface || iface->state().invisible)
        return;
    visit(iface);
    for (int i = 0; i < iface->childCount(); ++i)
        walk(iface->child(i), visit);
}

// Fails on a nameless control a user can focus or press, a nameless list or picture, and a
// player button without its press action. Returns how many controls were looked at.
int checkTree(QWidget* window)
{
    // The checks are EXPECTs, so one run names every control at fault instead of stopping at the
    // first. The count lets the caller see that the walk found something at all: a window with no
    // interface or an invisible one gives 0.
    int seen = 0;
    walk(accessible(window), [&](QAccessibleInterface* iface) {
        ++seen;
        const QAccessible::State state = iface->state();
        // Trimmed, so that a name made only of spaces fails as a missing one does.
        const QString name = iface->text(QAccessible::Name).trimmed();
        // Plain buttons offer a press and checkable items a toggle; either one means the user can
        // act on the node.
        const bool pressable = hasAction(iface, QAccessibleActionInterface::pressAction())
            || hasAction(iface, QAccessibleActionInterface::toggleAction());
        const QAccessible::Role role = iface->role();
        // The roles are listed beside the two states because a picture, or a button that takes no
        // focus, must have a name too.
        if (state.focusable || pressable || role == QAccessible::List || role == QAccessible::Graphic
            || role == QAccessible::Button || role == QAccessible::CheckBox) {
            EXPECT_FALSE(name.isEmpty()) << "nameless: " << describe(iface);
        }
        // Lists need a description as well as a name.
        if (role == QAccessible::List) {
            EXPECT_FALSE(iface->text(QAccessible::Description).isEmpty()) << "no hint: " << describe(iface);
        }
        QObject* object = iface->object();
        // Player buttons are found by their parent and not by their role, so a button that reports
        // a wrong role fails here instead of being passed over.
        if (object && object->parent() && qobject_cast<MediaPlayerControl*>(object->parent())) {
            EXPECT_EQ(role, QAccessible::Button) << describe(iface);
            EXPECT_TRUE(hasAction(iface, QAccessibleActionInterface::pressAction())) << describe(iface);
        }
    });
    return seen;
}

TEST(AccessibilityTree, EveryControlOfEveryWindowHasANameAndThePlayersPressActions)
{
    WindowsFixture program;
    // The numbers are lower bounds: a window may gain controls without breaking the test, but a
    // tree that has lost most of its nodes cannot pass just because nothing in it was nameless.
    EXPECT_GT(checkTree(Form1), 40);
    // Shown without their loops: the tree is that of the open dialog.
    Form2->show();
    EXPECT_GT(checkTree(Form2), 15);
    Form2->done(QDialog::Rejected);
    AboutForm->show();
    EXPECT_GT(checkTree(AboutForm), 8);
    AboutForm->done(QDialog::Accepted);
    // The viewer is looked up among Form1's children only after the click on Help, and an ASSERT
    // guards the use of the pointer.
    WindowsFixture::click(WindowsFixture::main().SpeedButton9);
    auto* help = Form1->findChild<jukebox::HelpViewer*>();
    ASSERT_NE(help, nullptr);
    EXPECT_GT(checkTree(help), 1);
    // The mixer with a track open: its pace controls, and a strip's buttons for each channel.
    Form1->playList().setItemIndex(0);
    // PlayTrack starts the selected entry, hence the selection first.
    Form1->PlayTrack();
    Form1->showMixer();
    ASSERT_NE(Form1->mixer(), nullptr);
    EXPECT_GT(checkTree(Form1->mixer()), 10);
    Form1->showSoundSettings();
    ASSERT_NE(Form1->soundSettings(), nullptr);
    EXPECT_GT(checkTree(Form1->soundSettings()), 10);
}

// Every node of a tree, shown or not.
void walkAll(QAccessibleInterface* iface, const std::function<void(QAccessibleInterface*)>& visit)
{
    // Unlike walk(), this goes on below invisible nodes. A control that is hidden but still in the
    // tree has to be reached for the test to catch it.
    if (!iface)
        return;
    visit(iface);
    for (int i = 0; i < iface->childCount(); ++i)
        walkAll(iface->child(i), visit);
}

// The names a screen reader says are the captions as read, and what it finds is what is shown:
// no '&' of a mnemonic, no control the window hides, and the running time read whole.
TEST(AccessibilityTree, NamesHoldNoMnemonicAndHiddenControlsAreNotInTheTree)
{
    WindowsFixture program;
    Form1->playList().setItemIndex(0);
    Form1->PlayTrack();
    // 52,000 ms is 0 minutes and 52 seconds; the test looks for it below as the single name
    // "0:52".
    ShowTime(52'000, WindowsFixture::main().LabMin, WindowsFixture::main().LabSec);
    Form1->showMixer();
    Form1->showSoundSettings();
    WindowsFixture::click(WindowsFixture::main().SpeedButton9);
    auto* help = Form1->findChild<jukebox::HelpViewer*>();
    ASSERT_NE(help, nullptr);
    Form2->show();
    AboutForm->show();
    // Matches an '&' right before a character that is neither a space nor another '&', and also a
    // doubled "&&". So "&Help" and "Mixer && lyrics" match, while "Mixer & lyrics", with its lone
    // '&' before a space, does not.
    const QRegularExpression mnemonic(QStringLiteral("&[^\\s&]|&&"));
    for (QWidget* window : std::initializer_list<QWidget*> { Form1, Form2, AboutForm, help,
             static_cast<QWidget*>(Form1->mixer()), static_cast<QWidget*>(Form1->soundSettings()) }) {
        int seen = 0;
        // Collected for each window, so that the checks on the running time can look for whole
        // names, present or absent.
        std::set<QString> names;
        walkAll(accessible(window), [&](QAccessibleInterface* iface) {
            ++seen;
            const QString name = iface->text(QAccessible::Name);
            names.insert(name);
            EXPECT_FALSE(mnemonic.match(name).hasMatch())
                << describe(iface) << " is named \"" << name.toStdString() << "\"";
            // The program's controls, by their names (Qt's scroll bars and pop-up lists are Qt's).
            auto* widget = qobject_cast<QWidget*>(iface->object());
            // The window itself is left out, as are unnamed widgets and those whose names Qt
            // begins with "qt_".
            if (widget && widget != window && !widget->objectName().isEmpty()
                && !widget->objectName().startsWith(QLatin1String("qt_"))) {
                // isVisibleTo asks whether the widget is shown relative to its window, so the
                // answer does not depend on whether the window itself is on the screen.
                EXPECT_TRUE(widget->isVisibleTo(window)) << "hidden yet in the tree: " << describe(iface);
            }
        });
        EXPECT_GT(seen, 3) << window->objectName().toStdString();
        // The exact names ":" and "52" must be absent: they would mean that the labels making up
        // the time are still read one by one beside the whole.
        if (window == Form1) {
            EXPECT_TRUE(names.count(QStringLiteral("0:52"))) << "the running time, read whole";
            EXPECT_FALSE(names.count(QStringLiteral(":")));
            EXPECT_FALSE(names.count(QStringLiteral("52")));
        }
    }
    // The players' rows hold the buttons they show, and only those.
    EXPECT_EQ(accessible(WindowsFixture::main().MediaPlayer1)->childCount(), 3);
    EXPECT_EQ(accessible(WindowsFixture::composer().MediaPlayer2)->childCount(), 2);
    Form2->done(QDialog::Rejected);
    AboutForm->done(QDialog::Accepted);
}

// A caption's mnemonic letter, left out of the name, is the button's key.
TEST(AccessibilityTree, AButtonsMnemonicIsItsKey)
{
    WindowsFixture program;
    Form1->showSoundSettings();
    // The lookup goes by object name and comes after showSoundSettings(), because soundSettings()
    // is null until the window is first shown.
    auto* choose = Form1->soundSettings()->findChild<QPushButton*>(QStringLiteral("ChooseFontButton"));
    ASSERT_NE(choose, nullptr);
    QAccessibleInterface* iface = accessible(choose);
    EXPECT_EQ(iface->text(QAccessible::Name).toStdString(), "Choose...");
    // The key is the 'h', the caption's second letter, and not its initial. Both sides are in the
    // platform's native text, so the comparison holds where Alt is written differently.
    EXPECT_EQ(iface->actionInterface()->keyBindingsForAction(QAccessibleActionInterface::pressAction()),
        QStringList { QKeySequence(Qt::ALT | Qt::Key_H).toString(QKeySequence::NativeText) });
    // A doubled '&' is an escaped one: it stands for a literal '&' and has to survive as a single
    // character.
    EXPECT_EQ(jukebox::withoutMnemonic(QStringLiteral("Mixer && lyrics")).toStdString(), "Mixer & lyrics");
}

TEST(AccessibilityTree, NamesRolesAndStatesAsTheUserSeesThem)
{
    WindowsFixture program;
    auto& ui = WindowsFixture::main();
    const auto name = [](QObject* o) { return accessible(o)->text(QAccessible::Name).toStdString(); };

    MediaPlayerControl* player = ui.MediaPlayer1;
    EXPECT_EQ(name(player), "MIDI player");
    EXPECT_EQ(name(player->buttonWidget(MediaPlayerControl::btPlay)), "Play");
    EXPECT_EQ(name(player->buttonWidget(MediaPlayerControl::btPause)), "Pause");
    EXPECT_EQ(name(player->buttonWidget(MediaPlayerControl::btStop)), "Stop");
    // No track has been started yet, so Play can be pressed and Pause cannot.
    EXPECT_FALSE(accessible(player->buttonWidget(MediaPlayerControl::btPlay))->state().disabled);
    EXPECT_TRUE(accessible(player->buttonWidget(MediaPlayerControl::btPause))->state().disabled);
    MediaPlayerControl* preview = WindowsFixture::composer().MediaPlayer2;
    EXPECT_EQ(name(preview), "Listen selected track");
    EXPECT_EQ(name(preview->buttonWidget(MediaPlayerControl::btStop)), "Stop");

    EXPECT_EQ(name(ui.SpeedButton8), "Compose your own play list");
    // Compared with the tool tip itself and not with a literal, so rewording the tip does not
    // break the test.
    EXPECT_EQ(accessible(ui.SpeedButton8)->text(QAccessible::Description).toStdString(),
        ui.SpeedButton8->toolTip().toStdString());
    EXPECT_EQ(name(ui.GroupBox1), "Track position: sensitive indicator");
    EXPECT_EQ(name(ui.PlayList), "Play list: track time & name");
    EXPECT_EQ(name(WindowsFixture::composer().Button3), "add all");
    EXPECT_EQ(name(ui.Image3), "Stopped");
    EXPECT_EQ(accessible(ui.Image3)->role(), QAccessible::Graphic);

    // The list's entries are its items.
    QAccessibleInterface* list = accessible(ui.PlayList);
    // Role and count are ASSERTs because child(1) is used straight after them. The count must be
    // exact: nothing but the entries may appear as a child.
    ASSERT_EQ(list->role(), QAccessible::List);
    ASSERT_EQ(list->childCount(), int(kTitles.size()));
    EXPECT_EQ(list->child(1)->text(QAccessible::Name).toStdString(), "0:03 " + kTitles[1]);

    // Segments: buttons named by their place, checked once lit.
    EXPECT_EQ(name(Segments[7]), "Segment 7 of 20");
    QAccessibleInterface* segment = accessible(Segments[1]);
    EXPECT_EQ(segment->role(), QAccessible::Button);
    EXPECT_TRUE(segment->state().checkable);
    EXPECT_FALSE(segment->state().checked);
    // The colour is set on the shape directly, without playing anything. The same interface is
    // then asked again, which shows that its state is worked out when read and not kept from the
    // first query.
    Segments[1]->setBrushColor(jukebox::SegmentShape::lime());
    EXPECT_TRUE(segment->state().checked);

    // Toggles show whether they are down.
    QAccessibleInterface* repeat = accessible(ui.SpeedButton6);
    EXPECT_EQ(name(ui.SpeedButton6), "Repeat track");
    EXPECT_TRUE(repeat->state().checkable);
    ui.SpeedButton6->setChecked(true);
    EXPECT_TRUE(repeat->state().checked);
}

// What a press leaves behind in the main window.
struct Outcome {
    std::vector<int> started;
    TForm1::Look look;
    seq::Mode mode;
    // In milliseconds, or -1 when the device is closed, which keeps a closed device apart from one
    // standing at 0.
    std::int64_t position;
    int segments;
    QString title;

    // Defaulted, so a field added to the struct is compared without further work; PrintTo has to
    // be extended by hand to show it.
    bool operator==(const Outcome&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it when two outcomes differ, so it
// must stay in the namespace of Outcome.
void PrintTo(const Outcome& o, std::ostream* out)
{
    *out << "started " << o.started.size() << " look " << int(o.look) << " mode " << int(o.mode) << " at "
         << o.position << " segments " << o.segments << " title " << o.title.toStdString();
}

// Runs the same steps in a fresh program twice, once pressing a control with the mouse and once
// through the accessibility interface, and gives both outcomes.
std::pair<Outcome, Outcome> bothWays(const std::function<QWidget*()>& before)
{
    // before() prepares the program and returns the control to press. It is a function because
    // each round has its own fixture, so the control must be looked up again each time.
    std::vector<Outcome> outcomes;
    for (const bool throughAccessibility : { false, true }) {
        WindowsFixture program;
        std::vector<int> started;
        // Connected ahead of before(), so a track the preparation starts is recorded too. That is
        // why one start may already be there when the accessible press returns.
        QObject::connect(Form1, &TForm1::trackStarted, [&](int index) { started.push_back(index); });
        QWidget* control = before();
        if (throughAccessibility) {
            press(control);
            // Answered at once; the press itself comes after.
            EXPECT_TRUE(started.empty() || started.size() == 1);
            // Runs the event loop long enough for the postponed press to take effect before the
            // outcome is read.
            QTest::qWait(200);
        } else {
            WindowsFixture::click(control);
        }
        seq::SequencerDevice& device = Form1->device();
        outcomes.push_back(Outcome { started, Form1->look(), device.mode(),
            device.isOpen() ? device.position() : -1, SegCount, WindowsFixture::main().LabTrk->text() });
    }
    return { outcomes[0], outcomes[1] };
}

TEST(AccessiblePresses, PlayAndASegmentDoWhatAClickDoes)
{
    const auto play = bothWays([] {
        Form1->playList().setItemIndex(2);
        return WindowsFixture::main().MediaPlayer1->buttonWidget(MediaPlayerControl::btPlay);
    });
    // The expected values are checked on the mouse's outcome only; the comparison that follows
    // carries them over to the accessible press.
    EXPECT_EQ(play.first.started, std::vector<int> { 2 });
    EXPECT_EQ(play.first, play.second);

    const auto segment = bothWays([] {
        Form1->playList().setItemIndex(1);
        Form1->PlayTrack();
        return static_cast<QWidget*>(Segments[10]);
    });
    EXPECT_EQ(segment.first.segments, 10);
    // Segment 10 of 20 is half of a 3,000 ms track: 3,000 * 10 / 20 = 1,500 ms.
    EXPECT_EQ(segment.first.position, 3'000 * 10 / 20);
    EXPECT_EQ(segment.first, segment.second);
}

TEST(AccessiblePresses, ComposeAnswersBeforeTheComposersLoopRuns)
{
    WindowsFixture program;
    Form1->playList().setItemIndex(0);
    Form1->PlayTrack();
    bool opened = false;
    QTimer watch;
    // The timer fires only while events are processed, so it cannot see the composer before
    // press() has returned unless a loop ran inside the call. Its done() is also what ends the
    // composer's modal loop; without it the test would hang.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!Form2->isVisible())
            return;
        opened = Form2->isModal();
        Form2->done(QDialog::Rejected);
    });
    watch.start(5);
    press(WindowsFixture::main().SpeedButton8);
    EXPECT_FALSE(Form2->isVisible()) << "the composer's loop ran inside the accessibility call";
    EXPECT_FALSE(opened);
    // Spins the event loop until the postponed press has opened the composer and the timer has
    // seen it modal and closed it.
    QTRY_VERIFY(opened);
    // As a click: the composer took the main player over.
    EXPECT_EQ(Form1->look(), TForm1::Look::Stopped);
    EXPECT_FALSE(Form1->device().isOpen());
}

TEST(AccessiblePresses, AboutAndHelpAnswerAtOnce)
{
    WindowsFixture program;
    bool about = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (AboutForm->isVisible()) {
            about = true;
            AboutForm->done(QDialog::Accepted);
        }
    });
    watch.start(5);
    press(WindowsFixture::main().SpeedButton10);
    // Still false here because the timer has had no event loop to run in; true would mean the
    // dialog ran inside the call.
    EXPECT_FALSE(about);
    QTRY_VERIFY(about);
    press(WindowsFixture::main().SpeedButton9);
    QTRY_VERIFY(
        Form1->findChild<jukebox::HelpViewer*>() && Form1->findChild<jukebox::HelpViewer*>()->isVisible());
}

// How a screen reader chooses an entry: the item's own toggle action, or the list's selection.
enum class Choose { ItemToggle, ListSelection };

void choose(QListWidget* list, int row, Choose how)
{
    QAccessibleInterface* iface = accessible(list);
    ASSERT_NE(iface, nullptr);
    if (how == Choose::ListSelection) {
        ASSERT_NE(iface->tableInterface(), nullptr);
        // Selects through the list's table interface, where an entry is a row, and leaves the
        // entry's own actions unused.
        iface->tableInterface()->selectRow(row);
        return;
    }
    QAccessibleInterface* item = iface->child(row);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(hasAction(item, QAccessibleActionInterface::toggleAction()));
    item->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
}

class AccessibleChoice : public ::testing::TestWithParam<Choose> { };

TEST_P(AccessibleChoice, TheComposersCommandsActOnTheEntryChosen)
{
    WindowsFixture program;
    bool ran = false;
    // Queued before the click below, which does not return until the composer closes. The steps
    // therefore run inside the composer's own loop, as a user's would.
    QTimer::singleShot(0, Form2, [&] {
        auto& ui = WindowsFixture::composer();
        choose(ui.ListBox1, 3, GetParam());
        EXPECT_EQ(ui.ListBox1->selectedItems().size(), 1);
        // The selection is checked at once, but the current row may follow later, so it is waited
        // for. The commands come only after that.
        QTRY_COMPARE(ui.ListBox1->currentRow(), 3);
        EXPECT_EQ(ui.ListBox1->selectedItems().size(), 1);
        const int before = ui.ListBox2->count();
        WindowsFixture::click(ui.Button2);
        // The new entry goes to the end, so its index equals the count taken before the click.
        ASSERT_EQ(ui.ListBox2->count(), before + 1);
        EXPECT_EQ(ui.ListBox2->item(before)->text().toStdString(), kTitles[3]);

        // In the play list, "del" removes the entry chosen.
        choose(ui.ListBox2, 1, GetParam());
        QTRY_COMPARE(ui.ListBox2->currentRow(), 1);
        WindowsFixture::click(ui.Button4);
        // With entry 1 gone, the former entry 2 has moved up into its place.
        EXPECT_EQ(ui.ListBox2->item(1)->text().toStdString(), kTitles[2]);
        EXPECT_EQ(ui.ListBox2->selectedItems().size(), 1);
        // Set after the last check, so the test's final line proves that the steps were reached
        // and run to the end.
        ran = true;
        Form2->done(QDialog::Rejected);
    });
    WindowsFixture::click(WindowsFixture::main().SpeedButton8);
    EXPECT_TRUE(ran);
}

TEST_P(AccessibleChoice, AnEntryOfThePlayListChosenPlaysAsIfClicked)
{
    WindowsFixture program;
    std::vector<int> started;
    QObject::connect(Form1, &TForm1::trackStarted, [&](int index) { started.push_back(index); });
    QListWidget* list = WindowsFixture::main().PlayList;
    // Makes the choice of entry 3 a real change of selection. Since the list of starts must be
    // exactly { 3 }, this also shows that a selection made by the program starts nothing.
    Form1->playList().setItemIndex(0);
    choose(list, 3, GetParam());
    QTRY_COMPARE(started, std::vector<int> { 3 });
    EXPECT_EQ(list->selectedItems().size(), 1);
    EXPECT_EQ(Form1->playList().itemIndex(), 3);
    // Leaves time for a second, delayed start to show itself.
    QTest::qWait(50);
    EXPECT_EQ(started, std::vector<int> { 3 }) << "one choice, one start";
}

// The lambda gives the two runs readable names; without it GoogleTest would number them 0 and 1.
INSTANTIATE_TEST_SUITE_P(Ways, AccessibleChoice, ::testing::Values(Choose::ItemToggle, Choose::ListSelection),
    [](const ::testing::TestParamInfo<Choose>& info) {
        return info.param == Choose::ItemToggle ? "ItemToggle" : "ListSelection";
    });

TEST(PlayerFocus, AfterPlayTheRowsFocusRestsOnAButtonThatStillTakesPresses)
{
    WindowsFixture program;
    MediaPlayerControl* player = WindowsFixture::main().MediaPlayer1;
    Form1->playList().setItemIndex(0);
    player->setFocus();
    // Space presses the row's focused button, which is Play at first.
    QTest::keyClick(player, Qt::Key_Space);
    ASSERT_EQ(Form1->look(), TForm1::Look::Playing);
    // Focus must leave Play once the track runs, and the next check asks that the button it moved
    // to is among the enabled ones. Otherwise the keyboard user would be left on a button that
    // ignores keys.
    EXPECT_NE(player->focusedButton(), MediaPlayerControl::btPlay);
    EXPECT_TRUE(player->enabledButtons() & MediaPlayerControl::flag(player->focusedButton()));
    // Enter presses the focused button as Space does: here Pause.
    QTest::keyClick(player, Qt::Key_Return);
    EXPECT_EQ(Form1->device().mode(), seq::Mode::Paused);
}

} // namespace
