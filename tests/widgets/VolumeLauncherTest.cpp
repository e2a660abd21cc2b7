// Finding and starting the desktop's volume control on a PATH made by the test.

#include "services/VolumeLauncher.h"

#include "services/MessageBox.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using jukebox::VolumeLauncher;

// Builds throwaway folders of small shell scripts, hands them to the launcher as a search path and
// checks which program it picks, with which arguments, and what it says when it finds none. Most
// cases pass the path to the constructor, so the real PATH stays untouched; the volume button
// takes no path, so its case swaps the process's PATH and puts it back. Running a script leaves a
// marker file, which is the proof that a launch really happened.
class VolumeLauncherTest : public ::testing::Test {
protected:
    // An executable script in folder/relative that touches a marker file beside it when run.
    QString script(const std::string& relative, const std::string& marker = "started")
    {
        const std::string path
            = folder.write(relative, "#!/bin/sh\ntouch '" + folder.path() + marker + "'\n");
        std::filesystem::permissions(
            path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
        return QString::fromStdString(path);
    }
    // The parts are joined with no separator, so this relies on folder.path() ending in a slash.
    QString bin() const { return QString::fromStdString(folder.path() + "bin"); }

    jukebox::test::TempFolder folder;
};

TEST_F(VolumeLauncherTest, EmptyPathFindsNothingAndSaysWhatWasLookedFor)
{
    // Braces are needed here: with round brackets this line would declare a function instead of an
    // object.
    const VolumeLauncher launcher { QString() };
    EXPECT_FALSE(launcher.find());
    QString failure;
    EXPECT_FALSE(launcher.launch(&failure));
    for (const char* name :
        { "pavucontrol", "pwvucontrol", "pavucontrol-qt", "gnome-control-center", "xfce4-mixer" })
        EXPECT_TRUE(failure.contains(QLatin1String(name)))
            << name << " missing from: " << failure.toStdString();
}

TEST_F(VolumeLauncherTest, StartsTheFakeMixerOnThePath)
{
    script("bin/pavucontrol");
    const VolumeLauncher launcher(QStringLiteral("/nonexistent:") + bin());
    ASSERT_TRUE(launcher.find());
    EXPECT_EQ(launcher.find()->path, bin() + QStringLiteral("/pavucontrol"));
    QString failure;
    ASSERT_TRUE(launcher.launch(&failure)) << failure.toStdString();
    const QString marker = QString::fromStdString(folder.path() + "started");
    // The script runs as a process of its own, so its marker may appear only after launch() has
    // returned; the wait allows ten seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(marker); }, 10000));
}

TEST_F(VolumeLauncherTest, ListOrderWinsAndArgumentsAreFixed)
{
    // Both scripts sit in one folder, so the order of folders on the path cannot decide the
    // winner.
    script("bin/kmix");
    script("bin/gnome-control-center");
    const auto found = VolumeLauncher(bin()).find();
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->path.endsWith(QStringLiteral("/gnome-control-center")));
    EXPECT_EQ(found->arguments, QStringList { QStringLiteral("sound") });
}

TEST_F(VolumeLauncherTest, IgnoresRelativeFoldersAndFilesThatCannotRun)
{
    script("bin/pavucontrol");
    folder.write("other/pwvucontrol", "#!/bin/sh\n"); // not executable
    const QString previous = QDir::currentPath();
    // From here the relative entry "bin" would reach the runnable pavucontrol, so finding nothing
    // shows that such entries are skipped.
    QDir::setCurrent(QString::fromStdString(folder.path()));
    const auto found = VolumeLauncher(
        QStringLiteral("bin::.:") + QString::fromStdString(folder.path()) + QStringLiteral("other"))
                           .find();
    QDir::setCurrent(previous);
    EXPECT_FALSE(found) << "started " << found->path.toStdString();
}

TEST_F(VolumeLauncherTest, VolumeButtonWarnsWhenNoneIsInstalled)
{
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", QByteArray());
    std::vector<QString> boxes;
    jukebox::setMessageHook([&](jukebox::MessageKind kind, const QString& text) {
        EXPECT_EQ(kind, jukebox::MessageKind::Warning);
        boxes.push_back(text);
    });
    jukebox::openVolumeControl(nullptr);
    // The hook refers to the local boxes, so it must be gone before the test ends; PATH is
    // restored ahead of the assertion too, since a failed ASSERT returns at once.
    jukebox::setMessageHook({});
    qputenv("PATH", savedPath);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], VolumeLauncher::notFoundText());
}

} // namespace
