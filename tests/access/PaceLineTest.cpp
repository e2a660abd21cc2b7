// The main window says when the main player's tempo or key is not the song's own, however it was
// set (the mixer, the keys, the desktop's media controls' Rate), in the free row beside the
// About button, as a text a screen reader finds; at 100 % and 0 the line is gone, also from the
// screen reader's tree, and no control of the window moved for it.

#include "WindowsFixture.h"

#include "sequencer/SequencerDevice.h"
#include "services/Practice.h"
#include "ui_MixerWindow.h"
#include "ui_Umain.h"
#include "windows/Globals.h"
#include "windows/MixerWindow.h"
#include "windows/Umain.h"

#include <QAccessible>
#include <QLabel>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <map>

using access_test::WindowsFixture;

namespace {

QLabel* paceLine()
{
    return Form1->findChild<QLabel*>(QStringLiteral("PaceLine"));
}

// The line's text as a screen reader meets it among the window's children; empty when it is not
// in the tree.
QString readOut()
{
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(Form1);
    QAccessibleInterface* line = QAccessible::queryAccessibleInterface(paceLine());
    if (!window || !line || window->indexOfChild(line) < 0)
        return {};
    return line->text(QAccessible::Name);
}

void pressKey(QKeyCombination keys)
{
    QTest::keyClick(Form1, keys.key(), keys.keyboardModifiers());
}

struct Way {
    const char* name;
    std::function<void()> slower; // to 50 %
    std::function<void()> up2; // two semitones up
    std::function<void()> back; // to 100 % and 0
};

void PrintTo(const Way& way, std::ostream* out)
{
    *out << way.name;
}

const Way ways[] = {
    { "mixer", [] { Form1->mixer()->form()->TempoBox->setValue(50); },
        [] { Form1->mixer()->form()->TransposeBox->setValue(2); },
        [] { WindowsFixture::click(Form1->mixer()->form()->ResetButton); } },
    { "keys",
        [] {
            for (int i = 0; i < 10; ++i)
                pressKey(Qt::CTRL | Qt::Key_Minus);
        },
        [] {
            pressKey(Qt::CTRL | Qt::Key_BracketRight);
            pressKey(Qt::CTRL | Qt::Key_BracketRight);
        },
        [] {
            for (int i = 0; i < 10; ++i)
                pressKey(Qt::CTRL | Qt::Key_Plus);
            pressKey(Qt::CTRL | Qt::Key_BracketLeft);
            pressKey(Qt::CTRL | Qt::Key_BracketLeft);
        } },
    // As the desktop's media controls set their Rate.
    { "rate", [] { Form1->practice().setTempoPercent(50); }, [] { Form1->practice().setTranspose(2); },
        [] { Form1->practice().reset(); } },
};

class PaceLineTest : public ::testing::TestWithParam<Way> { };

TEST_P(PaceLineTest, ShowsATempoOrKeyNotTheSongsOwnAndGoesAtTheSongsOwn)
{
    WindowsFixture program;
    Form1->playList().setItemIndex(0);
    Form1->PlayTrack();
    Form1->showMixer();
    Form1->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([] { return Form1->isActiveWindow(); }));
    ASSERT_NE(paceLine(), nullptr);

    // The window's own controls, by their designer names.
    const auto controls = [] {
        std::map<QString, QRect> geometry;
        for (QWidget* control : Form1->findChildren<QWidget*>())
            if (control->window() == Form1 && control != paceLine() && !control->objectName().isEmpty()
                && !control->objectName().startsWith(QLatin1String("qt_")))
                geometry[control->objectName()] = control->geometry();
        return geometry;
    };
    const std::map<QString, QRect> before = controls();
    ASSERT_GT(before.size(), 40u);

    EXPECT_FALSE(paceLine()->isVisible()) << "at the song's own pace and key";
    EXPECT_EQ(readOut(), QString());
    const Way& way = GetParam();
    way.slower();
    EXPECT_EQ(Form1->device().tempoPercent(), 50);
    EXPECT_TRUE(paceLine()->isVisible());
    EXPECT_EQ(paceLine()->text(), QStringLiteral("Tempo 50 %"));
    EXPECT_EQ(readOut(), QStringLiteral("Tempo 50 %"));
    way.up2();
    EXPECT_EQ(paceLine()->text(), QStringLiteral("Tempo 50 %, key +2"));
    EXPECT_EQ(readOut(), QStringLiteral("Tempo 50 %, key +2"));
    // The next track keeps them, and so does the line.
    Form1->playNextEntry();
    EXPECT_EQ(paceLine()->text(), QStringLiteral("Tempo 50 %, key +2"));
    way.back();
    EXPECT_EQ(Form1->device().tempoPercent(), 100);
    EXPECT_EQ(Form1->device().transpose(), 0);
    EXPECT_FALSE(paceLine()->isVisible());
    EXPECT_EQ(readOut(), QString()) << "a hidden line is not in the tree";

    EXPECT_EQ(controls(), before);
}

INSTANTIATE_TEST_SUITE_P(Ways, PaceLineTest, ::testing::ValuesIn(ways),
    [](const ::testing::TestParamInfo<Way>& info) { return std::string(info.param.name); });

TEST(PaceText, KeyAloneTempoAloneAndBoth)
{
    EXPECT_EQ(jukebox::paceText(100, 0), QString());
    EXPECT_EQ(jukebox::paceText(100, -3), QStringLiteral("Key -3"));
    EXPECT_EQ(jukebox::paceText(120, 0), QStringLiteral("Tempo 120 %"));
    EXPECT_EQ(jukebox::paceText(200, -12), QStringLiteral("Tempo 200 %, key -12"));
}

} // namespace
