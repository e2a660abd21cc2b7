/*
 * Writes five short melodies and a list of them into a folder, starts the program on it and shows
 * the main window. The accessors then reach the forms through the global window pointers, so they
 * need a living fixture.
 */
#include "WindowsFixture.h"

#include "ui_Uabout3.h"
#include "ui_Uconstr.h"
#include "ui_Umain.h"
#include "windows/Globals.h"
#include "windows/Startup.h"
#include "windows/Uabout3.h"
#include "windows/Uconstr.h"
#include "windows/Umain.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace access_test {

const std::vector<std::string> kTitles { "Alpha", "Bravo", "Charlie", "Delta", "Echo" };

WindowsFixture::WindowsFixture()
{
    std::vector<startup_test::Track> tracks;
    for (std::size_t i = 0; i < kTitles.size(); ++i) {
        const std::string file = "t" + std::to_string(i) + ".mid";
        // Each melody gets its own length value, from 2000 for t0.mid to 6000 for t4.mid.
        folder.writeMelody(file, 2'000 + 1'000 * std::int64_t(i));
        tracks.emplace_back(kTitles[i], file);
    }
    folder.writeList("mylist.txt", tracks);
    // The callback captures this, so the fixture must stay in place while the program runs.
    running_.emplace(jukebox::test::RunningJukebox::Options {
        .programPath = folder.programFile(),
        .engine = engine.get(),
        .boxes = [this](jukebox::MessageKind kind, const QString& text) { boxes.emplace_back(kind, text); },
    });
    Form1->show();
    // ASSERT_TRUE cannot stand in a constructor, so a failure here is recorded and the test goes
    // on.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(Form1));
}

WindowsFixture::~WindowsFixture() = default;

Ui::TForm1& WindowsFixture::main()
{
    return *Form1->form();
}

Ui::TForm2& WindowsFixture::composer()
{
    return *Form2->form();
}

Ui::TAboutForm& WindowsFixture::about()
{
    return *AboutForm->form();
}

void WindowsFixture::click(QWidget* widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

} // namespace access_test
