// The composer's Save in a program folder that cannot be written, as a system install's: the list
// goes into the user's own folder, with no error, the next start of that user plays it, and another
// user's start does not.

#include "ComposerFixture.h"

#include "support/ReadOnlyFolder.h"
#include "support/TempFolder.h"
#include "windows/Globals.h"
#include "windows/Umain.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

using namespace composer_test;

namespace {

// The play list a start of the program in another process begins with, for the user the
// environment names.
Strings newStartsPlayList(const std::string& programFile)
{
    QProcess probe;
    probe.start(QStringLiteral(COMPOSER_PLAYLIST_PROBE), { QString::fromStdString(programFile) });
    // A bound only so that a hung probe fails instead of hanging the test.
    EXPECT_TRUE(probe.waitForFinished(120'000));
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    Strings entries;
    for (const QString& line :
        QString::fromUtf8(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        entries.push_back(line.toStdString());
    return entries;
}

class ComposerOnReadOnlyFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        program.emplace([this](const startup_test::ProgramFolder& folder) {
            readOnly.emplace(Strings { folder.dir(), folder.midi() });
        });
    }
    // The write bits come back before the program folder is removed.
    void TearDown() override
    {
        program.reset();
        readOnly.reset();
    }

    jukebox::test::TempFolder first, second;
    jukebox::test::ScopedEnv user { "XDG_DATA_HOME", first.path().c_str() };
    std::optional<jukebox::test::WriteProtected> readOnly;
    std::optional<ComposerFixture> program;
};

TEST_F(ComposerOnReadOnlyFolder, SaveWritesTheUsersOwnListFile)
{
    const std::string before = jukebox::test::readBytes(program->folder.midi() + "mylist.txt");
    EXPECT_EQ(Form1->playList().items(), kEntries);
    ASSERT_TRUE(program->compose([] {
        ComposerFixture::composeFrom({ 4, 0 });
        ComposerFixture::press("BitBtn1");
        ComposerFixture::press("BitBtn2");
    }));
    EXPECT_TRUE(program->takeBoxes().empty());
    EXPECT_EQ(jukebox::test::readBytes(first.path() + "jukebox/MIDI/mylist.txt"),
        "Echo\r\ne.mid\r\n\r\nAlpha\r\na.mid\r\n\r\n");
    EXPECT_EQ(jukebox::test::readBytes(program->folder.midi() + "mylist.txt"), before);

    EXPECT_EQ(newStartsPlayList(program->folder.programFile()), (Strings { "0:15 Echo", "0:11 Alpha" }));
    jukebox::test::ScopedEnv other("XDG_DATA_HOME", second.path().c_str());
    EXPECT_EQ(newStartsPlayList(program->folder.programFile()), kEntries);
}

} // namespace
