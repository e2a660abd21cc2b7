// The sound's notices in the started program, from a real loss: a private PulseAudio server whose
// null sink takes the sound at a sound card's pace is killed while a track plays, and started again.
// The loss is told in a notice that leaves every window free: no window turns modal, and the main
// window's keys (typed wherever the keyboard is) still stop and play; sound back takes the loss's
// place, as an information.

#include "PulseServer.h"
#include "support/ProgramFolder.h"
#include "support/RunningJukebox.h"
#include "support/TempFolder.h"

#include "sequencer/Engine.h"
#include "sequencer/SequencerDevice.h"
#include "sequencer/SystemEngine.h"
#include "services/MessageBox.h"
#include "services/Notices.h"
#include "windows/Globals.h"
#include "windows/Startup.h"
#include "windows/Umain.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <vector>

namespace {

using jukebox::ShownNotice;
using seq::NoticeLevel;
using seq::NoticeTopic;

int visibleNotices()
{
    int count = 0;
    for (QWidget* window : QApplication::topLevelWidgets())
        count += jukebox::isNotice(window) && window->isVisible();
    return count;
}

/// A key as the user types it: into whatever window has the keyboard.
void type(QKeyCombination keys)
{
    QWidget* active = QApplication::activeWindow();
    ASSERT_NE(active, nullptr) << "no window has the keyboard";
    QTest::keyClick(active, keys.key(), keys.keyboardModifiers());
}

class SoundNoticesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!pulse.start())
            GTEST_SKIP() << "no private PulseAudio server (is pulseaudio installed?)";
        setenv("PULSE_SERVER", pulse.server().c_str(), 1);
        folder.writeBuiltIns();
        seq::Engine::Options engineOptions;
        engineOptions.soundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
        engine = seq::Engine::createSystem(engineOptions);
        running.emplace(jukebox::test::RunningJukebox::Options {
            .programPath = folder.programFile(),
            .engine = engine.get(),
            .settingsFile = dir.path() + "settings/jukebox.conf",
            .boxes = [this](jukebox::MessageKind, const QString& text) { boxes << text; },
            .notices = [this](const ShownNotice& notice) { notices.push_back(notice); },
        });
        jukebox::showJukebox();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
    }
    void TearDown() override
    {
        running.reset();
        engine.reset();
        unsetenv("PULSE_SERVER");
    }

    seq::SystemEngine& system() { return dynamic_cast<seq::SystemEngine&>(*engine); }

    jukebox::test::TempFolder dir;
    seqtest::PulseServer pulse { dir };
    startup_test::ProgramFolder folder;
    std::unique_ptr<seq::Engine> engine;
    std::vector<ShownNotice> notices;
    QStringList boxes;
    std::optional<jukebox::test::RunningJukebox> running;
};

TEST_F(SoundNoticesTest, ALossBlocksNoWindowAndSoundBackTakesItsPlace)
{
    type(Qt::CTRL | Qt::Key_P);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return system().audioRunning() && Form1->device().position() > 300; }, 10'000))
        << "the track does not play through the server";
    ASSERT_TRUE(notices.empty()) << notices.front().text.toStdString();

    pulse.kill();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notices.empty(); }, 10'000)) << "the loss is not told";
    ASSERT_EQ(notices.size(), 1u);
    const ShownNotice& lost = notices[0];
    EXPECT_EQ(lost.topic, NoticeTopic::Output);
    EXPECT_EQ(lost.level, NoticeLevel::Warning);
    EXPECT_TRUE(lost.text.startsWith(QStringLiteral("The sound output was lost (")))
        << lost.text.toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(lost.window));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(lost.window->isModal());
    EXPECT_EQ(lost.window->parentWidget(), Form1);
    EXPECT_TRUE(boxes.isEmpty()) << "a box waits for an answer: " << boxes.join(' ').toStdString();

    // Nobody answers it; the main window's keys work all the same.
    EXPECT_EQ(Form1->look(), TForm1::Look::Playing);
    type(Qt::CTRL | Qt::Key_S);
    EXPECT_EQ(Form1->device().mode(), seq::Mode::Stopped);
    EXPECT_TRUE(QTest::qWaitFor([] { return Form1->look() == TForm1::Look::Stopped; }));
    EXPECT_TRUE(lost.window->isVisible());

    // The server is back; Play tries the output at once.
    ASSERT_TRUE(pulse.start());
    type(Qt::CTRL | Qt::Key_P);
    EXPECT_EQ(Form1->device().mode(), seq::Mode::Playing);
    ASSERT_TRUE(QTest::qWaitFor([&] { return notices.size() >= 2; }, 10'000))
        << "sound back is not told; the output " << (system().audioRunning() ? "runs" : "does not run");
    ASSERT_EQ(notices.size(), 2u);
    const ShownNotice& back = notices[1];
    EXPECT_EQ(back.topic, NoticeTopic::Output);
    EXPECT_EQ(back.level, NoticeLevel::Information);
    EXPECT_TRUE(back.text.startsWith(QStringLiteral("The sound output is back"))) << back.text.toStdString();
    EXPECT_TRUE(back.replacedOlder);
    QApplication::processEvents();
    EXPECT_EQ(visibleNotices(), 1) << "one notice, the return";
    auto* shown = qobject_cast<QMessageBox*>(jukebox::shownNotice(NoticeTopic::Output));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown, back.window);
    EXPECT_EQ(shown->icon(), QMessageBox::Information);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(' ').toStdString();
}

} // namespace
