// The built program's command line: --help, --help-all and --version answer without a display, an unknown
// option is refused, and files given (relative to the working folder) join the catalogue.

#include "core/Ufiles2.h"
#include "smf/MidiWriter.h"
#include "support/ProgramFolder.h"
#include "support/ProgramProcess.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

using startup_test::ProgramFolder;

namespace {

namespace fs = std::filesystem;

using jukebox::test::readWholeFile;
using jukebox::test::startProgram;
using jukebox::test::waitForExit;

// No display, no Qt platform, no session bus, no sound: only what a bare terminal has.
std::vector<std::string> bareEnvironment(const ProgramFolder& folder)
{
    // dir() ends in a slash, so names are joined to it directly. Nothing here creates no-bus or
    // no-pulse, so both addresses lead nowhere. DISPLAY and QT_QPA_PLATFORM are left out on
    // purpose: a test that needs the program to get further appends the latter itself.
    return { "PATH=/usr/bin:/bin", "HOME=" + folder.dir(), "XDG_RUNTIME_DIR=" + folder.dir(),
        "DBUS_SESSION_BUS_ADDRESS=unix:path=" + folder.dir() + "no-bus", "ALSA_CONFIG_PATH=/dev/null",
        "PULSE_SERVER=unix:" + folder.dir() + "no-pulse" };
}

TEST(CommandLine, HelpAndVersionPrintAndEndWithoutADisplay)
{
    ProgramFolder folder;
    struct Case {
        const char* option;
        const char* says;
    };
    // The -h row looks for "--version" because the help text lists that option. The first
    // --help-all row looks for -platform, an option of Qt itself.
    for (const Case c : { Case { "--help", "Usage: jukebox [options] [FILE|FOLDER]..." },
             Case { "-h", "--version" }, Case { "--help-all", "-platform" },
             Case { "--help-all", "Usage: jukebox [options] [FILE|FOLDER]..." },
             Case { "--version", "jukebox " }, Case { "-v", "jukebox " } }) {
        const std::string out = folder.dir() + "out.txt", err = folder.dir() + "err.txt";
        const pid_t pid = startProgram(
            JUKEBOX_PROGRAM_FILE, { c.option }, folder.dir(), bareEnvironment(folder), out, err);
        ASSERT_GT(pid, 0);
        // waitForExit gives the exit code, so 0 means a normal end within 30 seconds. The output
        // is read after this wait, when the program has finished writing.
        EXPECT_EQ(waitForExit(pid, std::chrono::seconds(30)), 0) << c.option << ": " << readWholeFile(err);
        EXPECT_NE(readWholeFile(out).find(c.says), std::string::npos)
            << c.option << ": " << readWholeFile(out);
    }
}

TEST(CommandLine, AStartWithoutADisplaySaysSoAndEnds)
{
    ProgramFolder folder;
    const std::string out = folder.dir() + "out.txt", err = folder.dir() + "err.txt";
    // The unknown option gets the same "no display" answer as the other two starts, so the display
    // is checked before the arguments are judged. song.mid need not exist for the same reason.
    for (const std::vector<std::string>& arguments : { std::vector<std::string> {},
             std::vector<std::string> { "--shuffle" }, std::vector<std::string> { "song.mid" } }) {
        const pid_t pid
            = startProgram(JUKEBOX_PROGRAM_FILE, arguments, folder.dir(), bareEnvironment(folder), out, err);
        ASSERT_GT(pid, 0);
        EXPECT_EQ(waitForExit(pid, std::chrono::seconds(30)), 1) << readWholeFile(err);
        EXPECT_NE(readWholeFile(err).find("no display"), std::string::npos) << readWholeFile(err);
    }
}

TEST(CommandLine, AnOptionTheProgramDoesNotHaveIsRefused)
{
    ProgramFolder folder;
    std::vector<std::string> environment = bareEnvironment(folder);
    // Qt's offscreen platform gets the program past the display check and on to its options. A
    // start without a display also ends with 1, so the message has to name the option to tell the
    // two refusals apart.
    environment.push_back("QT_QPA_PLATFORM=offscreen");
    const std::string out = folder.dir() + "out.txt", err = folder.dir() + "err.txt";
    const pid_t pid
        = startProgram(JUKEBOX_PROGRAM_FILE, { "--shuffle" }, folder.dir(), environment, out, err);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(waitForExit(pid, std::chrono::seconds(30)), 1);
    EXPECT_NE(readWholeFile(err).find("shuffle"), std::string::npos) << readWholeFile(err);
}

// Any bytes a file name may hold, not only UTF-8: a name in Latin-1 (as an older file system or
// archive leaves it) is the file's, byte for byte, as it is through its folder.
class CommandLineFiles : public ::testing::TestWithParam<const char*> { };

TEST_P(CommandLineFiles, FilesGivenJoinTheCatalogueFromAnotherWorkingFolder)
{
    const std::string name = GetParam();
    ProgramFolder home;
    home.writeBuiltIns();
    // The program runs from a copy inside home while its working folder is elsewhere, so its list
    // lands under home.midi() and the relative name can be found only through the working folder.
    fs::copy_file(JUKEBOX_PROGRAM_FILE, home.programFile());
    fs::permissions(home.programFile(), fs::perms::owner_all);
    ProgramFolder elsewhere;
    smf::MidiWriter writer(500, 1);
    const int track = writer.addTrack();
    // This track name is the title expected in the saved list further down.
    writer.trackName(track, "Given Tune");
    writer.tempo(track, 0, 500'000);
    writer.note(track, 0, 0, 60, 100, 300);
    writer.endOfTrack(track, 3'000);
    writer.save(elsewhere.dir() + name);

    std::vector<std::string> environment = bareEnvironment(home);
    environment.push_back("QT_QPA_PLATFORM=offscreen");
    const pid_t pid = startProgram(home.programFile(), { name }, elsewhere.dir(), environment,
        home.dir() + "out.txt", home.dir() + "err.txt");
    ASSERT_GT(pid, 0);
    const std::string list = home.midi() + "fulllist.txt";
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The saved list is the sign that the start has got through its catalogue. The steady clock
    // keeps the 60 second limit independent of changes to the system time.
    while (!fs::exists(list) && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // A zero timeout merely asks for the state, and -1 means the program has not ended. One that
    // saved its list and then crashed would give another value.
    EXPECT_EQ(waitForExit(pid, std::chrono::seconds(0)), -1)
        << "still running: " << readWholeFile(home.dir() + "err.txt");

    ASSERT_TRUE(fs::exists(list)) << readWholeFile(home.dir() + "err.txt");
    const jukebox::ListFileTracks saved = jukebox::parseListFile(jukebox::readFileBytes(list));
    // The given file comes last, after ten entries that were there without it.
    ASSERT_EQ(saved.titles.size(), 11u);
    EXPECT_EQ(saved.titles.back(), "Given Tune");
    EXPECT_EQ(saved.fileNames.back(), name);
    // Joining the catalogue also puts a file of the same name and content into the MIDI folder.
    EXPECT_EQ(readWholeFile(home.midi() + name), readWholeFile(elsewhere.dir() + name));
}

// In Latin-1 \xE9 is an accented e. In UTF-8 that byte would open a three-byte sequence, so
// followed by a dot it is invalid. The suite names come from the index because GoogleTest does not
// accept dots or such bytes in them.
INSTANTIATE_TEST_SUITE_P(Names, CommandLineFiles, ::testing::Values("given.mid", "caf\xE9.mid"),
    [](const auto& info) { return info.index == 0 ? std::string("Utf8") : std::string("Latin1"); });

} // namespace
