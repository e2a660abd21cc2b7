// How the windows name themselves to the desktop's task bar and window switcher (and so to a screen
// reader announcing them): each shows the program's icon, and the help window's title names it once.

#include "WindowsFixture.h"

#include "ui_Umain.h"
#include "widgets/HelpViewer.h"
#include "widgets/Pictures.h"
#include "windows/Globals.h"
#include "windows/Uabout3.h"
#include "windows/Uconstr.h"
#include "windows/Umain.h"
#include "windows/warning.h"

#include <QIcon>
#include <QImage>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

using access_test::WindowsFixture;

namespace {

QImage iconImage(const QIcon& icon)
{
    return icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST(WindowIdentity, EveryWindowShowsTheProgramsIconAndTheHelpWindowItsTitleOnce)
{
    WindowsFixture program;
    WindowsFixture::click(WindowsFixture::main().SpeedButton9);
    auto* help = Form1->findChild<jukebox::HelpViewer*>();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->windowTitle().toStdString(), "Jukebox Help");

    // A box made for the program with no window of its own to follow, as Qt makes them.
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"), QStringLiteral("text"));

    const QImage expected = iconImage(jukebox::pictures::windowIcon());
    ASSERT_FALSE(expected.isNull());
    for (QWidget* window :
        { static_cast<QWidget*>(Form1), static_cast<QWidget*>(Form2), static_cast<QWidget*>(AboutForm),
            static_cast<QWidget*>(Form3), static_cast<QWidget*>(help), static_cast<QWidget*>(&box) })
        EXPECT_EQ(iconImage(window->windowIcon()), expected) << window->metaObject()->className();
}

} // namespace
