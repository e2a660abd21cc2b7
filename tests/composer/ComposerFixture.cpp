/*
 * Builds a small program folder, starts the program on it and then works its windows with mouse
 * clicks as a user would. The constructor must finish the folder before the program starts; after
 * that the static helpers find controls through the global Form1 and Form2, so they belong inside
 * a live fixture. Message boxes arrive through a callback that appends to boxes_, which takeBoxes
 * empties. listOfANewStart stands apart: it runs a second process on the same folder to show what
 * was really saved.
 */
#include "ComposerFixture.h"

#include "windows/Globals.h"
#include "windows/Startup.h"
#include "windows/Uconstr.h"
#include "windows/Umain.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <stdexcept>

namespace composer_test {

const Strings kTitles { "Alpha", "Bravo", "Charlie", "Delta", "Echo" };
const Strings kFiles { "a.mid", "b.mid", "c.mid", "d.mid", "e.mid" };
const Strings kEntries { "0:11 Alpha", "0:12 Bravo", "0:13 Charlie", "0:14 Delta", "0:15 Echo" };

ComposerFixture::ComposerFixture(const std::function<void(const startup_test::ProgramFolder&)>& setUp)
{
    std::vector<startup_test::Track> tracks;
    for (std::size_t i = 0; i < kTitles.size(); ++i) {
        // Each track is a second longer than the one before: i = 4 gives 11'000 + 4'000 = 15'000
        // ms, the "0:15" of Echo in kEntries.
        folder.writeMelody(kFiles[i], 11'000 + 1'000 * std::int64_t(i));
        tracks.emplace_back(kTitles[i], kFiles[i]);
    }
    folder.writeList("mylist.txt", tracks);
    if (setUp)
        setUp(folder);

    // The callback holds this, which stays valid because the fixture cannot be copied and
    // running_, declared last, is destroyed before boxes_.
    running_.emplace(jukebox::test::RunningJukebox::Options {
        .programPath = folder.programFile(),
        .engine = engine.get(),
        .boxes =
            [this](jukebox::MessageKind kind, const QString& text) {
                boxes_.push_back(Box { kind, text.toStdString() });
            },
    });
    Form1->show();
}

ComposerFixture::~ComposerFixture() = default;

bool ComposerFixture::compose(const std::function<void()>& steps)
{
    bool ran = false;
    // Queued before the click, because the click does not return until the composer closes; the
    // zero timer then fires inside the modal loop. Without the close at the end, a composer left
    // open by the steps would block the test.
    QTimer::singleShot(0, Form2, [&] {
        ran = true;
        steps();
        if (Form2->isVisible())
            Form2->close();
    });
    click(Form1->findChild<QToolButton*>("SpeedButton8"));
    EXPECT_FALSE(Form2->isVisible());
    return ran;
}

std::vector<Box> ComposerFixture::takeBoxes()
{
    return std::exchange(boxes_, {});
}

QWidget* ComposerFixture::control(const char* name)
{
    auto* widget = Form2->findChild<QWidget*>(name);
    if (!widget)
        throw std::runtime_error(std::string("the composer has no control ") + name);
    return widget;
}

QListWidget* ComposerFixture::list(const char* name)
{
    auto* widget = Form2->findChild<QListWidget*>(name);
    if (!widget)
        throw std::runtime_error(std::string("the composer has no list ") + name);
    return widget;
}

void ComposerFixture::click(QWidget* widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

void ComposerFixture::press(const char* name)
{
    click(control(name));
}

void ComposerFixture::clickEntry(const char* list, int row)
{
    QListWidget* widget = ComposerFixture::list(list);
    // visualItemRect answers in viewport coordinates, so the click goes to the viewport and not to
    // the list itself.
    const QRect item = widget->visualItemRect(widget->item(row));
    QTest::mouseClick(widget->viewport(), Qt::LeftButton, {}, item.center());
}

void ComposerFixture::composeFrom(const std::vector<int>& fullRows)
{
    press("Button1");
    for (const int row : fullRows) {
        clickEntry("ListBox1", row);
        press("Button2");
    }
}

Strings ComposerFixture::listOfANewStart(const startup_test::ProgramFolder& folder, bool catalogue)
{
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    probe.setProcessEnvironment(env);
    QStringList arguments { QString::fromStdString(folder.programFile()) };
    if (catalogue)
        arguments << QStringLiteral("--full");
    probe.start(QStringLiteral(COMPOSER_PLAYLIST_PROBE), arguments);
    // A bound only so that a hung probe fails instead of hanging the test.
    EXPECT_TRUE(probe.waitForFinished(120'000));
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    Strings lines;
    // Splitting after the final newline leaves an empty piece, which is no entry.
    for (const QByteArray& line : probe.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            lines.push_back(line.toStdString());
    return lines;
}

std::string ComposerFixture::mainLabel(const char* name)
{
    return Form1->findChild<QLabel*>(name)->text().toStdString();
}

} // namespace composer_test
