// The notices: a small window over the window the user is in that blocks no window and waits for
// nobody, one a topic, the newest in place of the older; the keys of the window it stands over work
// while it is the active one (as on this platform, which gives every new window the focus).

#include "services/Notices.h"
#include "services/KeyCommands.h"
#include "services/MessageBox.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

using jukebox::ShownNotice;
using seq::NoticeLevel;
using seq::NoticeTopic;

std::vector<QMessageBox*> visibleNotices()
{
    std::vector<QMessageBox*> found;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (jukebox::isNotice(window) && window->isVisible())
            found.push_back(qobject_cast<QMessageBox*>(window));
    return found;
}

class NoticesTest : public ::testing::Test {
protected:
    NoticesTest()
    {
        jukebox::setNoticeHook([this](const ShownNotice& notice) { shown.push_back(notice); });
        window.setWindowTitle(QStringLiteral("the player"));
        window.resize(300, 200);
        jukebox::addKeyCommand(&window, QKeySequence(Qt::CTRL | Qt::Key_S), nullptr, [this] { ++stops; });
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    ~NoticesTest() override
    {
        jukebox::closeNotices();
        jukebox::setNoticeHook({});
    }

    std::vector<ShownNotice> shown;
    QWidget window;
    int stops = 0;
};

struct Step {
    NoticeTopic topic;
    NoticeLevel level;
    bool closedBefore = false; // the user closed the notice of this topic before this one came
};

struct Sequence {
    const char* name;
    std::vector<Step> steps;
    std::vector<bool> replaced; // each step's notice took the place of one still showing
    std::size_t showing; // notices left showing
};

TEST_F(NoticesTest, ANewerNoticeTakesThePlaceOfAnOlderOneAboutTheSameThingOnly)
{
    const Sequence sequences[] = {
        { "a loss, then sound back",
            { { NoticeTopic::Output, NoticeLevel::Warning },
                { NoticeTopic::Output, NoticeLevel::Information } },
            { false, true }, 1 },
        { "the start's, then a loss",
            { { NoticeTopic::Start, NoticeLevel::Warning }, { NoticeTopic::Output, NoticeLevel::Warning } },
            { false, false }, 2 },
        { "a port gone twice, and a loss between",
            { { NoticeTopic::MidiPort, NoticeLevel::Warning }, { NoticeTopic::Output, NoticeLevel::Warning },
                { NoticeTopic::MidiPort, NoticeLevel::Warning } },
            { false, false, true }, 2 },
        { "a loss the user closed, then sound back",
            { { NoticeTopic::Output, NoticeLevel::Warning },
                { NoticeTopic::Output, NoticeLevel::Information, true } },
            { false, false }, 1 },
    };
    for (const Sequence& sequence : sequences) {
        SCOPED_TRACE(sequence.name);
        shown.clear();
        int n = 0;
        for (const Step& step : sequence.steps) {
            if (step.closedBefore) {
                QWidget* older = jukebox::shownNotice(step.topic);
                ASSERT_NE(older, nullptr);
                older->close();
            }
            jukebox::showNotice(&window, step.topic, step.level, QStringLiteral("notice %1").arg(++n));
        }
        QApplication::processEvents();
        ASSERT_EQ(shown.size(), sequence.steps.size());
        for (std::size_t i = 0; i < shown.size(); ++i)
            EXPECT_EQ(shown[i].replacedOlder, sequence.replaced[i]) << "notice " << i + 1;
        const std::vector<QMessageBox*> showing = visibleNotices();
        EXPECT_EQ(showing.size(), sequence.showing);
        // What shows of a topic is its last notice, a warning or an information as it was told.
        const ShownNotice& last = shown.back();
        auto* box = qobject_cast<QMessageBox*>(jukebox::shownNotice(last.topic));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box, last.window);
        EXPECT_EQ(box->text(), QStringLiteral("notice %1").arg(n));
        EXPECT_EQ(box->icon(),
            last.level == NoticeLevel::Information ? QMessageBox::Information : QMessageBox::Warning);
        EXPECT_EQ(box->windowTitle(),
            last.level == NoticeLevel::Information ? QStringLiteral("Information")
                                                   : QStringLiteral("Warning"));
        jukebox::closeNotices();
    }
}

TEST_F(NoticesTest, ANoticeBlocksNothingAndTheKeysOfItsWindowStillWork)
{
    jukebox::showNotice(&window, NoticeTopic::Output, NoticeLevel::Warning,
        QStringLiteral("The sound output was lost (PulseAudio closed the connection): playing silently"));
    ASSERT_EQ(shown.size(), 1u);
    auto* box = qobject_cast<QMessageBox*>(shown[0].window);
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(box->isModal());
    EXPECT_EQ(box->windowModality(), Qt::NonModal);
    EXPECT_EQ(box->parentWidget(), &window) << "it stands over the window the user is in";
    EXPECT_TRUE(box->testAttribute(Qt::WA_ShowWithoutActivating)) << "the desktop is asked not to focus it";
    EXPECT_TRUE(window.isEnabled());
    // A screen reader reads it out as an alert, its text included.
    QAccessibleInterface* alert = QAccessible::queryAccessibleInterface(box);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->role(), QAccessible::AlertMessage);

    // Typed wherever the keyboard is (this platform gives the notice the focus), Ctrl+S is the window's.
    QWidget* typedInto = QApplication::activeWindow();
    ASSERT_NE(typedInto, nullptr);
    QTest::keyClick(typedInto, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(stops, 1);
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(stops, 2) << "and typed into the window itself";
    EXPECT_TRUE(box->isVisible()) << "the keys leave the notice alone";

    // Escape closes it once it has the keyboard, and it is gone for good.
    box->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(box));
    const QPointer<QMessageBox> closed(box);
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed.isNull(); }));
    EXPECT_EQ(jukebox::shownNotice(NoticeTopic::Output), nullptr);
}

TEST_F(NoticesTest, BoxesAndNoticesStandOverTheModalWindowThatWaits)
{
    QDialog dialog(&window);
    dialog.setWindowTitle(QStringLiteral("a modal window"));
    dialog.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(jukebox::windowInFront(&window), &dialog);
    EXPECT_EQ(jukebox::windowInFront(nullptr), &dialog);
    jukebox::showNotice(&window, NoticeTopic::Start, NoticeLevel::Warning, QStringLiteral("over the dialog"));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].window->parentWidget(), &dialog) << "over the main window it could not be closed";
    EXPECT_EQ(QApplication::activeModalWidget(), &dialog) << "the notice made no window modal";
    dialog.close();

    // A box in front goes with its answer: a notice that comes meanwhile stands over the window
    // behind it, and stays when the box has gone.
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Warning"), QStringLiteral("a question"),
        QMessageBox::Ok, &window);
    box->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    jukebox::showNotice(
        &window, NoticeTopic::Output, NoticeLevel::Warning, QStringLiteral("while a box waits"));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].window->parentWidget(), &window);
    delete box;
    QApplication::processEvents();
    ASSERT_NE(jukebox::shownNotice(NoticeTopic::Output), nullptr);
    EXPECT_TRUE(jukebox::shownNotice(NoticeTopic::Output)->isVisible());

    // With no modal window, a box goes over its own window when that shows, else over the active
    // one, never over a notice (which goes when the next one comes) nor a window gone since.
    EXPECT_EQ(jukebox::windowInFront(&window), &window);
    QWidget hidden;
    shown[0].window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(shown[0].window));
    EXPECT_EQ(jukebox::windowInFront(&hidden), &window) << "past the notice and its closed dialog";
}

} // namespace
