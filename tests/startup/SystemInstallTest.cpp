// A program folder that cannot be written, as a system install's: the start reads the program's
// lists until the user has their own, Save and adding write into the user's folder only, and two
// users keep apart. On real folders with their write bits taken away (which holds for root too),
// real MIDI files and a real sequencer device.

#include "support/ProgramFolder.h"
#include "support/ReadOnlyFolder.h"
#include "support/TempFolder.h"

#include "core/AddToCatalogue.h"
#include "core/DurationScan.h"
#include "core/ProgramPaths.h"
#include "core/Ufiles2.h"
#include "sequencer/Engine.h"
#include "sequencer/SequencerDevice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace {

using jukebox::MemoryStringList;
using jukebox::test::ScopedEnv;
using jukebox::test::TempFolder;
using jukebox::test::WriteProtected;
using startup_test::ProgramFolder;
using Strings = std::vector<std::string>;

// Every name under a folder, with the folders', in order: what a test compares before and after.
Strings treeOf(const std::string& folder)
{
    Strings names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    return names;
}

class SystemInstall : public ::testing::Test {
protected:
    SystemInstall()
    {
        program.writeMelody("a.mid", 11'000);
        program.writeMelody("b.mid", 12'000);
        program.writeMelody("c.mid", 13'000);
        program.writeList(
            "fulllist.txt", { { "Alpha", "a.mid" }, { "Bravo", "b.mid" }, { "Charlie", "c.mid" } });
        outside.writeMelody("new.mid", 14'000);
        // The same name as a built-in melody, other music.
        outside.writeMelody("a.mid", 15'000);
        before = treeOf(program.dir());
        readOnly.emplace(Strings { program.dir(), program.midi() });
    }

    /// The data folder of the user the next start runs for.
    void becomeUser(const TempFolder& home) { user.emplace("XDG_DATA_HOME", home.path().c_str()); }

    /// A start of the program: the lists chosen and measured; the play list's entry texts.
    Strings start()
    {
        fullTitles.clear();
        fullFiles.clear();
        playTitles.clear();
        playFiles.clear();
        MemoryStringList playList;
        jukebox::InitLists(lists, playList, program.dir(), device, {});
        return playList.items();
    }

    ProgramFolder program;
    ProgramFolder outside;
    Strings before;
    std::optional<WriteProtected> readOnly;
    TempFolder first, second;
    std::optional<ScopedEnv> user;
    std::unique_ptr<seq::Engine> engine = seq::Engine::createManual();
    seq::SequencerDevice device { *engine };
    MemoryStringList fullTitles, fullFiles, playTitles, playFiles;
    jukebox::TrackLists lists { fullTitles, fullFiles, playTitles, playFiles };
};

TEST_F(SystemInstall, SaveGoesToTheUsersFolderAndIsTheirsAlone)
{
    becomeUser(first);
    const std::string own = first.path() + "jukebox/MIDI/";
    EXPECT_EQ(start(), (Strings { "0:11 Alpha", "0:12 Bravo", "0:13 Charlie" }));
    EXPECT_TRUE(std::filesystem::is_directory(own)) << "made at the first start";
    EXPECT_EQ(jukebox::midiFolders(program.dir()).own, own);

    // The composer's Save: the play list reordered, written where Save writes.
    MemoryStringList titles(Strings { "Charlie", "Alpha" }), files(Strings { "c.mid", "a.mid" });
    jukebox::WriteMyList(titles, files, jukebox::myListPath(jukebox::midiFolders(program.dir()).own));
    EXPECT_EQ(start(), (Strings { "0:13 Charlie", "0:11 Alpha" }));

    becomeUser(second);
    EXPECT_EQ(start(), (Strings { "0:11 Alpha", "0:12 Bravo", "0:13 Charlie" })) << "another user's list";
    EXPECT_EQ(treeOf(program.dir()), before) << "nothing written into the program folder";
}

TEST_F(SystemInstall, AddedFilesAreCopiedIntoTheUsersFolderBesideTheProgramsList)
{
    becomeUser(first);
    start();
    const jukebox::AddReport report = jukebox::addToCatalogue(
        fullTitles, fullFiles, { outside.midi() + "new.mid", outside.midi() + "a.mid" }, program.dir(), {});
    EXPECT_EQ(report.added, 2);
    // The user's a.mid would hide the built-in melody of that name: it gets a name of its own.
    EXPECT_EQ(fullFiles.items(), (Strings { "a.mid", "b.mid", "c.mid", "new.mid", "a (2).mid" }));
    const std::string own = first.path() + "jukebox/MIDI/";
    EXPECT_EQ(treeOf(own), (Strings { own + "a (2).mid", own + "fulllist.txt", own + "new.mid" }));

    // The program's full list with the user's files after it, from the user's own full-list file.
    MemoryStringList savedTitles, savedFiles;
    jukebox::ReadFullList(savedTitles, savedFiles, own + "fulllist.txt");
    EXPECT_EQ(savedFiles.items(), fullFiles.items());
    EXPECT_EQ(start(), (Strings { "0:11 Alpha", "0:12 Bravo", "0:13 Charlie", "0:14 new", "0:15 a (2)" }));
    // A built-in melody given again is the program's own file: nothing copied, nothing listed twice.
    const jukebox::AddReport again
        = jukebox::addToCatalogue(fullTitles, fullFiles, { program.midi() + "b.mid" }, program.dir(), {});
    EXPECT_EQ(again.alreadyListed, 1);
    EXPECT_EQ(treeOf(own).size(), 3u);

    becomeUser(second);
    EXPECT_EQ(start(), (Strings { "0:11 Alpha", "0:12 Bravo", "0:13 Charlie" }));
    EXPECT_EQ(treeOf(program.dir()), before);
}

} // namespace
