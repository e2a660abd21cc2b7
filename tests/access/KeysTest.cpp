// The keyboard commands: each key of the main window and of the composer does what its button
// does, whatever control has the focus; keys the windows must not answer to still do nothing.

#include "WindowsFixture.h"

#include "sequencer/SequencerDevice.h"
#include "services/KeyCommands.h"
#include "services/VolumeLauncher.h"
#include "ui_Uconstr.h"
#include "ui_Umain.h"
#include "widgets/HelpViewer.h"
#include "windows/Globals.h"
#include "windows/MixerWindow.h"
#include "windows/SoundWindow.h"
#include "windows/Uabout3.h"
#include "windows/Uconstr.h"
#include "windows/Umain.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <set>

using access_test::kTitles;
using access_test::WindowsFixture;
using Look = TForm1::Look;
using seq::Mode;

namespace {

// What the main window shows after a command.
struct MainState {
    std::vector<int> started;
    Look look;
    Mode mode;
    int selected;
    bool repeatTrack;
    bool repeatPlayList;
    bool shuffle;
    bool operator==(const MainState&) const = default;
};

void PrintTo(const MainState& s, std::ostream* out)
{
    *out << "started " << s.started.size()
         << (s.started.empty() ? "" : " last " + std::to_string(s.started.back())) << " look " << int(s.look)
         << " mode " << int(s.mode) << " selected " << s.selected << " repeat " << s.repeatTrack
         << s.repeatPlayList << " shuffle " << s.shuffle;
}

// One key of the main window and what it must match: the same steps done with the mouse.
struct MainKey {
    const char* name;
    QKeyCombination keys;
    // Brings the fresh window to the state the key is tried in.
    std::function<void()> before;
    // The same command done with the window's own controls.
    std::function<void()> byHand;
};

Ui::TForm1& ui()
{
    return WindowsFixture::main();
}

void playEntry(int row)
{
    Form1->playList().setItemIndex(row);
    WindowsFixture::click(ui().MediaPlayer1->buttonWidget(jukebox::MediaPlayerControl::btPlay));
}

void clickEntry(int row)
{
    QListWidget* list = ui().PlayList;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
}

void clickPlayer(jukebox::MediaPlayerControl::Button button)
{
    WindowsFixture::click(ui().MediaPlayer1->buttonWidget(button));
}

void PrintTo(const MainKey& key, std::ostream* out)
{
    *out << key.name;
}

class MainKeys : public ::testing::TestWithParam<MainKey> {
protected:
    // The command done once by key (the focus on each control that takes it in turn) and once by
    // hand, each in a fresh program.
    MainState run(bool byKey, QWidget* (*focus)())
    {
        WindowsFixture program;
        Form1->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(Form1));
        std::vector<int> started;
        QObject::connect(Form1, &TForm1::trackStarted, [&](int index) { started.push_back(index); });
        GetParam().before();
        started.clear();
        if (byKey) {
            QWidget* target = focus();
            target->setFocus();
            // Media keys have no character: the event goes in without one.
            QTest::sendKeyEvent(
                QTest::Click, target, GetParam().keys.key(), QString(), GetParam().keys.keyboardModifiers());
        } else {
            GetParam().byHand();
        }
        return MainState { started, Form1->look(),
            Form1->device().isOpen() ? Form1->device().mode() : Mode::NotReady, Form1->playList().itemIndex(),
            ui().SpeedButton6->isChecked(), ui().SpeedButton5->isChecked(), Form1->shuffle() };
    }
};

TEST_P(MainKeys, DoesWhatItsButtonDoesWhereverTheFocusIs)
{
    const MainState byHand = run(false, nullptr);
    const MainState onList = run(true, [] { return static_cast<QWidget*>(ui().PlayList); });
    const MainState onPlayer = run(true, [] { return static_cast<QWidget*>(ui().MediaPlayer1); });
    EXPECT_EQ(onList, byHand);
    EXPECT_EQ(onPlayer, byHand);
}

const MainKey mainKeys[] = {
    { "PlayFromStopped", Qt::CTRL | Qt::Key_P, [] { Form1->playList().setItemIndex(2); },
        [] { clickPlayer(jukebox::MediaPlayerControl::btPlay); } },
    { "PauseWhilePlaying", Qt::CTRL | Qt::Key_P, [] { playEntry(1); },
        [] { clickPlayer(jukebox::MediaPlayerControl::btPause); } },
    { "ResumeWhilePaused", Qt::CTRL | Qt::Key_P,
        [] {
            playEntry(1);
            clickPlayer(jukebox::MediaPlayerControl::btPause);
        },
        [] { clickPlayer(jukebox::MediaPlayerControl::btPause); } },
    { "Stop", Qt::CTRL | Qt::Key_S, [] { playEntry(1); },
        [] { clickPlayer(jukebox::MediaPlayerControl::btStop); } },
    { "MediaPlayPause", QKeyCombination(Qt::Key_MediaTogglePlayPause),
        [] { Form1->playList().setItemIndex(3); }, [] { clickPlayer(jukebox::MediaPlayerControl::btPlay); } },
    { "NextTrack", Qt::CTRL | Qt::Key_F, [] { playEntry(1); }, [] { clickEntry(2); } },
    { "NextAfterTheLastWrapsWithListRepeat", Qt::CTRL | Qt::Key_F,
        [] {
            WindowsFixture::click(ui().SpeedButton5);
            playEntry(4);
        },
        [] { WindowsFixture::click(ui().SpeedButton3); } },
    { "PreviousTrack", Qt::CTRL | Qt::Key_B, [] { playEntry(3); }, [] { clickEntry(2); } },
    { "ToTheBeginningOfTheTrack", Qt::CTRL | Qt::SHIFT | Qt::Key_B, [] { playEntry(3); },
        [] { WindowsFixture::click(ui().SpeedButton2); } },
    { "ToTheEndOfTheTrack", Qt::CTRL | Qt::SHIFT | Qt::Key_F, [] { playEntry(3); },
        [] { WindowsFixture::click(ui().SpeedButton1); } },
    { "ToTheEndBeforeAnyTrackDoesNothing", Qt::CTRL | Qt::SHIFT | Qt::Key_F, [] {}, [] {} },
    { "RepeatTrack", Qt::CTRL | Qt::Key_T, [] {}, [] { WindowsFixture::click(ui().SpeedButton6); } },
    { "RepeatPlayList", Qt::CTRL | Qt::Key_L, [] {}, [] { WindowsFixture::click(ui().SpeedButton5); } },
    // Shuffle has no button: its key is the entry of the window's menu.
    { "Shuffle", Qt::CTRL | Qt::Key_R, [] { playEntry(1); },
        [] {
            for (QAction* action : Form1->contextMenu()->actions())
                if (action->text().startsWith(QLatin1String("S&huffle")))
                    action->trigger();
        } },
};

INSTANTIATE_TEST_SUITE_P(Keys, MainKeys, ::testing::ValuesIn(mainKeys),
    [](const ::testing::TestParamInfo<MainKey>& info) { return std::string(info.param.name); });

// Keys that open another window: the window opens as its button opens it.
TEST(MainWindowKeys, OpenTheComposerHelpAboutAndVolumeAndQuit)
{
    WindowsFixture program;
    Form1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
    QWidget* list = ui().PlayList;
    list->setFocus();

    bool composer = false;
    QTimer::singleShot(0, Form2, [&] {
        composer = Form2->isVisible() && Form2->isModal();
        Form2->done(QDialog::Rejected);
    });
    QTest::keyClick(list, Qt::Key_E, Qt::ControlModifier);
    EXPECT_TRUE(composer);

    // The main window is active again once a dialog has gone, as the window manager makes it.
    const auto activate = [] {
        Form1->activateWindow();
        return QTest::qWaitForWindowActive(Form1);
    };
    ASSERT_TRUE(activate());
    bool about = false;
    QTimer::singleShot(0, AboutForm, [&] {
        about = AboutForm->isVisible() && AboutForm->isModal();
        AboutForm->done(QDialog::Accepted);
    });
    QTest::keyClick(list, Qt::Key_I, Qt::ControlModifier);
    EXPECT_TRUE(about);

    ASSERT_TRUE(activate());
    QTest::keyClick(list, Qt::Key_F1);
    auto* help = Form1->findChild<jukebox::HelpViewer*>();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());

    // No volume control on the PATH: the launcher's own message, as the button gives it.
    ASSERT_TRUE(activate());
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", program.folder.dir().c_str());
    QTest::keyClick(list, Qt::Key_M, Qt::ControlModifier);
    qputenv("PATH", path);
    ASSERT_EQ(program.boxes.size(), 1u);
    EXPECT_EQ(program.boxes[0].second, jukebox::VolumeLauncher::notFoundText());
    // The program's own volume instead.
    ASSERT_NE(Form1->soundSettings(), nullptr);
    EXPECT_TRUE(Form1->soundSettings()->isVisible());
    Form1->soundSettings()->close();

    ASSERT_TRUE(activate());
    QTest::keyClick(list, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(Form1->isVisible());
}

TEST(MainWindowKeys, ListKeysStayTheLists)
{
    WindowsFixture program;
    Form1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
    std::vector<int> started;
    QObject::connect(Form1, &TForm1::trackStarted, [&](int index) { started.push_back(index); });
    QListWidget* list = ui().PlayList;
    list->setFocus();
    Form1->playList().setItemIndex(0);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_End);
    QTest::keyClick(list, Qt::Key_Home);
    EXPECT_EQ(started, (std::vector<int> { 1, 4, 0 }));
}

TEST(MainWindowKeys, EachKeyIsNamedInItsControlsHint)
{
    WindowsFixture program;
    EXPECT_EQ(ui().SpeedButton7->toolTip(), "Volume") << "the hint itself stays";
    const std::pair<QWidget*, const char*> hints[] = {
        { ui().SpeedButton7, "Volume (Ctrl+M)" },
        { ui().SpeedButton9, "Help (F1)" },
        { ui().SpeedButton10, "About ... (Ctrl+I)" },
        { ui().SpeedButton8, "Compose your own play list (Ctrl+E)" },
        { ui().SpeedButton6, "Repeat track (Ctrl+T)" },
        { ui().SpeedButton5, "Repeat play list (Ctrl+L)" },
        { ui().SpeedButton2, "To the beginning of the track (Ctrl+Shift+B)" },
        { ui().SpeedButton1, "To the end of the track (Ctrl+Shift+F)" },
        { ui().MediaPlayer1, "MIDI player (Ctrl+P, Ctrl+S)" },
        { ui().PlayList, "Play list: track time & name (Ctrl+F, Ctrl+B)" },
        { WindowsFixture::composer().Button2, "Add track to the end (Alt+A)" },
        { WindowsFixture::composer().SpeedButton2, "Move track down (Alt+Down)" },
    };
    for (const auto& [control, hint] : hints)
        EXPECT_EQ(jukebox::shownHint(control).toStdString(), hint) << control->objectName().toStdString();
}

// One key of the composer, with the button it stands for.
struct ComposerKey {
    const char* name;
    QKeyCombination keys;
    const char* button;
};

void PrintTo(const ComposerKey& key, std::ostream* out)
{
    *out << key.name;
}

class ComposerKeys : public ::testing::TestWithParam<ComposerKey> { };

std::vector<std::string> titlesOf(QListWidget* list)
{
    std::vector<std::string> titles;
    for (int i = 0; i < list->count(); ++i)
        titles.push_back(list->item(i)->text().toStdString());
    return titles;
}

TEST_P(ComposerKeys, DoesWhatItsButtonDoes)
{
    WindowsFixture program;
    bool ran = false;
    QTimer::singleShot(0, Form2, [&] {
        auto& c = WindowsFixture::composer();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form2));
        auto* button = Form2->findChild<QAbstractButton*>(QLatin1String(GetParam().button));
        ASSERT_NE(button, nullptr);
        // The same start each time: the play list as opened, full-list entry 3 and play-list
        // entry 2 chosen.
        const auto reset = [&] {
            Form2->listBox2().assign(std::vector<std::string>(kTitles.begin(), kTitles.end()));
            Form2->MIDIfiles.assign(
                std::vector<std::string> { "t0.mid", "t1.mid", "t2.mid", "t3.mid", "t4.mid" });
            Form2->listBox1().setItemIndex(3);
            Form2->listBox2().setItemIndex(2);
        };
        reset();
        button->click();
        const auto byHand = std::make_pair(titlesOf(c.ListBox2), Form2->listBox2().itemIndex());
        const auto files = Form2->MIDIfiles.items();
        for (QWidget* focus : { static_cast<QWidget*>(c.ListBox1), static_cast<QWidget*>(c.ListBox2),
                 static_cast<QWidget*>(c.MediaPlayer2), static_cast<QWidget*>(c.BitBtn1) }) {
            reset();
            focus->setFocus();
            QTest::keyClick(focus, GetParam().keys.key(), GetParam().keys.keyboardModifiers());
            EXPECT_EQ(std::make_pair(titlesOf(c.ListBox2), Form2->listBox2().itemIndex()), byHand)
                << "focus on " << focus->objectName().toStdString();
            EXPECT_EQ(Form2->MIDIfiles.items(), files);
        }
        ran = true;
        Form2->done(QDialog::Rejected);
    });
    WindowsFixture::click(ui().SpeedButton8);
    EXPECT_TRUE(ran);
}

const ComposerKey composerKeys[] = {
    { "Clear", Qt::ALT | Qt::Key_C, "Button1" },
    { "Add", Qt::ALT | Qt::Key_A, "Button2" },
    { "Ins", Qt::ALT | Qt::Key_I, "Button5" },
    { "Del", Qt::ALT | Qt::Key_D, "Button4" },
    { "AddAll", Qt::ALT | Qt::Key_L, "Button3" },
    { "MoveUp", Qt::ALT | Qt::Key_Up, "SpeedButton1" },
    { "MoveDown", Qt::ALT | Qt::Key_Down, "SpeedButton2" },
};

INSTANTIATE_TEST_SUITE_P(Keys, ComposerKeys, ::testing::ValuesIn(composerKeys),
    [](const ::testing::TestParamInfo<ComposerKey>& info) { return std::string(info.param.name); });

TEST(ComposerWindowKeys, EnterPressesTheFocusedButtonOnlyAndEscStillDoesNothing)
{
    WindowsFixture program;
    bool ran = false;
    QTimer::singleShot(0, Form2, [&] {
        auto& c = WindowsFixture::composer();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form2));
        const int before = c.ListBox2->count();
        c.ListBox1->setFocus();
        QTest::keyClick(c.ListBox1, Qt::Key_Return);
        QTest::keyClick(c.ListBox2, Qt::Key_Enter);
        EXPECT_EQ(c.ListBox2->count(), before) << "Enter on a list pressed a button";
        c.Button2->setFocus();
        QTest::keyClick(c.Button2, Qt::Key_Return);
        EXPECT_EQ(c.ListBox2->count(), before + 1);
        for (QWidget* focus : { static_cast<QWidget*>(c.ListBox1), static_cast<QWidget*>(c.Button2),
                 static_cast<QWidget*>(c.BitBtn2) }) {
            focus->setFocus();
            QTest::keyClick(focus, Qt::Key_Escape);
            EXPECT_TRUE(Form2->isVisible()) << "Esc on " << focus->objectName().toStdString();
        }
        c.BitBtn2->setFocus();
        QTest::keyClick(c.BitBtn2, Qt::Key_Return);
        EXPECT_FALSE(Form2->isVisible()) << "Enter on Cancel cancels";
        ran = true;
        if (Form2->isVisible())
            Form2->done(QDialog::Rejected);
    });
    WindowsFixture::click(ui().SpeedButton8);
    EXPECT_TRUE(ran);
    EXPECT_EQ(Form1->playList().count(), int(kTitles.size()));
}

} // namespace

namespace {

QString readFile(const char* path)
{
    QFile file(QString::fromUtf8(path));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The key commands of one window, with the window they belong to.
struct WindowKeys {
    QWidget* window;
    std::vector<const QShortcut*> shortcuts;
};

// Every window that answers to keys, each with its own commands (a window's child windows have
// theirs). Windows the program makes on first use are opened here first, so that a new window with
// keys of its own is held to the rules below once it is opened here too.
std::vector<WindowKeys> windowsWithKeys()
{
    WindowsFixture::click(ui().SpeedButton9);
    Form1->showMixer();
    Form1->showSoundSettings();
    std::vector<WindowKeys> windows;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        WindowKeys keys { window, {} };
        for (const QShortcut* shortcut : window->findChildren<QShortcut*>()) {
            const auto* owner = qobject_cast<const QWidget*>(shortcut->parent());
            if (owner && owner->window() == window)
                keys.shortcuts.push_back(shortcut);
        }
        if (!keys.shortcuts.empty())
            windows.push_back(keys);
    }
    return windows;
}

bool isMediaKey(int key)
{
    return key >= Qt::Key_MediaPlay && key <= Qt::Key_MediaLast;
}

// A key some focused control of these windows uses for itself: typing and searching in a list,
// moving in a list or a button row, pressing a button, leaving a dialog, a list's copy and select all.
bool usedByAFocusedControl(QKeyCombination key)
{
    const int code = key.key();
    const Qt::KeyboardModifiers mods = key.keyboardModifiers() & ~Qt::KeypadModifier;
    if ((code >= Qt::Key_F1 && code <= Qt::Key_F35) || isMediaKey(code))
        return false;
    if (!(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return true;
    const int moves[] = { Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Home, Qt::Key_End,
        Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Space, Qt::Key_Tab, Qt::Key_Backtab };
    if ((mods & Qt::ControlModifier)
        && std::find(std::begin(moves), std::end(moves), code) != std::end(moves))
        return true;
    const QKeySequence sequence(key);
    return sequence == QKeySequence(QKeySequence::Copy) || sequence == QKeySequence(QKeySequence::SelectAll);
}

TEST(KeyTable, NoKeyTwiceInAWindowAndNoneThatAFocusedControlUses)
{
    WindowsFixture program;
    const std::vector<WindowKeys> windows = windowsWithKeys();
    ASSERT_GE(windows.size(), 2u);
    for (const auto& [window, shortcuts] : windows) {
        std::set<std::pair<int, int>> seen;
        for (const QShortcut* shortcut : shortcuts) {
            ASSERT_EQ(shortcut->key().count(), 1) << "one key a command";
            const QKeyCombination key = shortcut->key()[0];
            const std::string text = shortcut->key().toString(QKeySequence::PortableText).toStdString();
            // Two commands on one key would make Qt run neither.
            EXPECT_TRUE(seen.emplace(int(key.key()), int(key.keyboardModifiers())).second)
                << text << " twice in " << window->objectName().toStdString();
            EXPECT_FALSE(usedByAFocusedControl(key)) << text << " in " << window->objectName().toStdString();
        }
    }
}

TEST(KeyList, EveryKeyOfEveryWindowIsInTheHelpAndTheReadme)
{
    WindowsFixture program;
    const QString help = readFile(JUKEBOX_HELP_SOURCE);
    const QString readme = readFile(JUKEBOX_README);
    ASSERT_FALSE(help.isEmpty());
    ASSERT_FALSE(readme.isEmpty());
    int keys = 0;
    for (const auto& [window, shortcuts] : windowsWithKeys()) {
        for (const QShortcut* shortcut : shortcuts) {
            // The media keys are named together, as "media keys".
            if (isMediaKey(shortcut->key()[0].key()))
                continue;
            const QString text = shortcut->key().toString(QKeySequence::PortableText);
            EXPECT_TRUE(help.contains(QStringLiteral("<b>") + text + QStringLiteral("</b>")))
                << text.toStdString() << " of " << window->objectName().toStdString();
            EXPECT_TRUE(readme.contains(text))
                << text.toStdString() << " of " << window->objectName().toStdString();
            ++keys;
        }
    }
    EXPECT_GE(keys, 20);
    EXPECT_TRUE(help.contains(QLatin1String("media keys")));
}

} // namespace

// The Sound settings window is used from the keyboard alone: opened by its key, Tab reaches every
// control that takes input, and each caption's underlined letter focuses its control.
TEST(SoundSettingsKeys, TabReachesEveryControlAndTheMnemonicsFocusTheirs)
{
    WindowsFixture program;
    Form1->showSoundSettings();
    QWidget* window = Form1->soundSettings();
    ASSERT_NE(window, nullptr);
    // The main window's own activation may still be on its way; the user's click would win over it.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        window->activateWindow();
        return QApplication::activeWindow() == window;
    }));

    std::set<QWidget*> inputs;
    for (QWidget* w : window->findChildren<QWidget*>())
        // A spin box's line edit takes the focus through the spin box, its proxy.
        if (w->isVisibleTo(window) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)
            && !qobject_cast<QAbstractSpinBox*>(w->parentWidget()))
            inputs.insert(w);
    ASSERT_GE(inputs.size(), 8u);
    (*inputs.begin())->setFocus(Qt::OtherFocusReason);
    std::set<QWidget*> reached;
    for (std::size_t i = 0; i < 2 * inputs.size() && QApplication::focusWidget(); ++i) {
        reached.insert(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    for (QWidget* w : inputs)
        EXPECT_TRUE(reached.count(w)) << w->objectName().toStdString() << " is not reached by Tab";

    for (const auto& [letter, name] : { std::pair { Qt::Key_P, "OutputBox" },
             std::pair { Qt::Key_S, "SoundFontBox" }, std::pair { Qt::Key_L, "LoudnessBox" } }) {
        QTest::keyClick(QApplication::focusWidget(), letter, Qt::AltModifier);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), name);
    }
    window->close();
}

namespace {

// A window of the program's own and one of its controls that may hold the focus.
struct EscapeCase {
    const char* window;
    const char* focus;
};

void PrintTo(const EscapeCase& c, std::ostream* out)
{
    *out << c.window << " " << c.focus;
}

QWidget* openOwnWindow(const std::string& name)
{
    if (name == "mixer") {
        Form1->showMixer();
        return Form1->mixer();
    }
    if (name == "sound") {
        Form1->showSoundSettings();
        return Form1->soundSettings();
    }
    WindowsFixture::click(ui().SpeedButton9);
    return Form1->findChild<jukebox::HelpViewer*>();
}

class OwnWindowEscape : public ::testing::TestWithParam<EscapeCase> { };

// Escape closes the program's own windows as it closes a dialog, wherever their focus is; a box's
// open list takes it first.
TEST_P(OwnWindowEscape, ClosesTheWindowWhateverControlHasTheFocus)
{
    WindowsFixture program;
    Form1->playList().setItemIndex(0);
    Form1->PlayTrack();
    QWidget* window = openOwnWindow(GetParam().window);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->isVisible());
    QWidget* focus = window->findChild<QWidget*>(QLatin1String(GetParam().focus));
    if (!focus)
        focus = window;
    focus->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(focus, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible()) << "Escape on " << GetParam().focus;
    // Opened again, it is the same window, whole.
    EXPECT_EQ(openOwnWindow(GetParam().window), window);
    EXPECT_TRUE(window->isVisible());
}

const EscapeCase escapeCases[] = {
    { "mixer", "TempoBox" },
    { "mixer", "TransposeBox" },
    { "mixer", "ResetButton" },
    { "mixer", "MixerWindow" },
    { "sound", "OutputBox" },
    { "sound", "VolumeSlider" },
    { "sound", "LoudnessBox" },
    { "sound", "ReverbBox" },
    { "sound", "CloseButton" },
    { "help", "HelpText" },
};

INSTANTIATE_TEST_SUITE_P(Windows, OwnWindowEscape, ::testing::ValuesIn(escapeCases),
    [](const ::testing::TestParamInfo<EscapeCase>& info) {
        return std::string(info.param.window) + "_" + info.param.focus;
    });

} // namespace
