// Where a program folder's files go when it cannot be written: the user's own folder, looked in
// first, on real folders made read-only (for root too) and on writable ones, which stay as they are.

#include "core/ProgramPaths.h"
#include "support/ReadOnlyFolder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <optional>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace jukebox {
namespace {

    using test::ScopedEnv;
    using test::TempFolder;
    using test::WriteProtected;

    TEST(FolderWritable, AFolderWithoutWriteBitsIsReadOnlyForEveryUserRootIncluded)
    {
        TempFolder root;
        const std::string folder = root.makeFolder("MIDI");
        EXPECT_TRUE(folderWritable(folder));
        {
            // The write bits are gone only while this object lives. The check after the block
            // shows that they come back.
            WriteProtected readOnly({ folder });
            EXPECT_FALSE(folderWritable(folder));
        }
        EXPECT_TRUE(folderWritable(folder));
        // Write bits for others only: the owner, root included, is not let in by them.
        ASSERT_EQ(chmod(folder.c_str(), 0557), 0);
        // Mode 0557 gives the owner and the group 5 (read and enter) and others 7, so the one
        // write bit set belongs to others. A test for just any write bit would wrongly answer yes.
        EXPECT_FALSE(folderWritable(folder));
        ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
        // A folder that does not exist counts as not writable.
        EXPECT_FALSE(folderWritable(root.path() + "none"));
    }

    TEST(FolderWritable, AFolderOnAReadOnlyMountIsReadOnlyForRootToo)
    {
        TempFolder root;
        const std::string folder = root.makeFolder("MIDI");
        // A mount of its own needs a mount namespace, which root may make: in a child process, so that
        // the test's own view of the file system stays as it is.
        constexpr int kNoNamespace = 77;
        // The child leaves through _exit, so it runs none of the parent's exit handlers and
        // reports to the test by its exit status alone.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The order matters. unshare gives the child its own mount table, and making "/"
            // private keeps later mounts from spreading back. The bind turns the folder into a
            // mount point, which a second call must then make read-only, because Linux ignores
            // that flag on the first bind. The chain stops at the first step that fails.
            if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                || mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0
                || mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
                _exit(kNoNamespace);
            // Status 0 means the folder was rightly seen as read-only, 1 that it counted as
            // writable, and 77 that the mount could not be set up.
            _exit(folderWritable(folder) ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A child ended by a signal has no exit status to read, so this comes before WEXITSTATUS.
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == kNoNamespace)
            GTEST_SKIP() << "this user may not make a mount namespace";
        EXPECT_EQ(WEXITSTATUS(status), 0) << "a folder on a read-only mount counts as writable";
        // The mount existed only in the child's namespace, so the parent still sees a writable
        // folder.
        EXPECT_TRUE(folderWritable(folder));
    }

    struct FoldersCase {
        const char* name;
        bool midiFolder; ///< the program folder has its MIDI folder
        bool readOnly; ///< the program folder (and its MIDI folder) has no write bits
        const char* dataHome; ///< XDG_DATA_HOME: null unset, "{}" the test's folder
        bool home; ///< HOME is the test's folder (else unset)
        const char* own; ///< "{program}", or the user's folder under "{}"
    };

    class MidiFoldersOf : public testing::TestWithParam<FoldersCase> { };

    TEST_P(MidiFoldersOf, TheUsersFolderOnlyBesideAReadOnlyProgramFolder)
    {
        const FoldersCase& c = GetParam();
        TempFolder root;
        const std::string exeDir = root.makeFolder("program");
        const std::string user = root.makeFolder("user");
        if (c.midiFolder)
            root.makeFolder("program/MIDI");
        // Puts the user's folder, without its trailing slash, in place of "{}": with ".../user/",
        // "{}/data" becomes ".../user/data". Text without "{}", such as the relative "data", comes
        // back unchanged.
        const auto fill = [&](std::string text) {
            if (const auto at = text.find("{}"); at != std::string::npos)
                text.replace(at, 2, user.substr(0, user.size() - 1));
            return text;
        };
        const std::string dataHome = c.dataHome ? fill(c.dataHome) : std::string();
        ScopedEnv data("XDG_DATA_HOME", c.dataHome ? dataHome.c_str() : nullptr);
        ScopedEnv home("HOME", c.home ? user.c_str() : nullptr);
        // Declared after root, so it is destroyed first and the write bits are back before the
        // temporary folder goes. It stays empty in the writable cases.
        std::optional<WriteProtected> readOnly;
        // The MIDI folder is listed by itself because it has its own mode bits, which a change to
        // its parent does not touch.
        if (c.readOnly)
            readOnly.emplace(
                c.midiFolder ? std::vector { exeDir, exeDir + "MIDI/" } : std::vector { exeDir });

        const MidiFolders folders = midiFolders(exeDir);
        EXPECT_EQ(folders.program, exeDir + "MIDI/");
        // The std::string makes this a comparison of text. Two const char pointers would compare
        // addresses.
        const std::string own = c.own == std::string("{program}") ? exeDir + "MIDI/" : fill(c.own);
        EXPECT_EQ(folders.own, own);
        EXPECT_EQ(folders.separate(), own != exeDir + "MIDI/");
    }

    INSTANTIATE_TEST_SUITE_P(Cases, MidiFoldersOf,
        testing::Values(FoldersCase { "Writable", true, false, "{}/data", true, "{program}" },
            FoldersCase { "WritableWithoutMidiFolder", false, false, "{}/data", true, "{program}" },
            FoldersCase { "ReadOnly", true, true, "{}/data", true, "{}/data/jukebox/MIDI/" },
            FoldersCase {
                "ReadOnlyWithoutMidiFolder", false, true, "{}/data", true, "{}/data/jukebox/MIDI/" },
            FoldersCase { "ReadOnlyByHome", true, true, nullptr, true, "{}/.local/share/jukebox/MIDI/" },
            FoldersCase {
                "RelativeDataHomeIgnored", true, true, "data", true, "{}/.local/share/jukebox/MIDI/" },
            FoldersCase { "NoUserFolderKnown", true, true, nullptr, false, "{program}" }),
        [](const testing::TestParamInfo<FoldersCase>& info) { return std::string(info.param.name); });

    class SeparateFolders : public testing::Test {
    protected:
        TempFolder root;
        // The user's own folder comes first and the program's second. The initializers use root,
        // so root must stay declared above.
        MidiFolders folders { root.makeFolder("user"), root.makeFolder("program") };
    };

    TEST_F(SeparateFolders, TracksAreLookedForInTheUsersFolderFirst)
    {
        root.write("program/both.mid", "MThd");
        root.write("user/Both.MID", "MThd");
        root.write("program/Built.MID", "MThd");
        root.write("user/own.mid", "MThd");
        // Names match whatever their case, and the path found keeps the spelling on disk. The last
        // case would lead from the user's folder to the program's Built.MID, yet a name that
        // climbs out of the folder must not be found.
        const std::pair<const char*, const char*> cases[] = {
            { "both.mid", "user/Both.MID" },
            { "built.mid", "program/Built.MID" },
            { "own.mid", "user/own.mid" },
            { "missing.mid", nullptr },
            { "../program/built.mid", nullptr },
        };
        for (const auto& [name, foundAs] : cases) {
            // The free function and a TrackFolder must give the same answer for each name.
            for (const TrackFile& found : { findTrackFile(folders, name), TrackFolder(folders).find(name) }) {
                EXPECT_EQ(found.exists, foundAs != nullptr) << name;
                // A missing file is named in the folder the user would put it into.
                EXPECT_EQ(found.path, foundAs ? root.path() + foundAs : folders.own + name) << name;
            }
        }
    }

    TEST_F(SeparateFolders, EachListFileIsReadFromTheUsersFolderWhenThereElseTheProgramsAndWrittenThere)
    {
        // With neither file present, the path still names the program's folder.
        EXPECT_EQ(myListToRead(folders), folders.program + "mylist.txt");
        EXPECT_EQ(fullListToRead(folders), folders.program + "fulllist.txt");
        root.write("program/mylist.txt", "");
        root.write("user/FullList.txt", "");
        // Each list is decided separately: mylist.txt exists only beside the program, the full
        // list only in the user's folder and in another case.
        EXPECT_EQ(myListToRead(folders), folders.program + "mylist.txt");
        EXPECT_EQ(fullListToRead(folders), folders.own + "FullList.txt");
        root.write("user/mylist.txt", "");
        EXPECT_EQ(myListToRead(folders), folders.own + "mylist.txt");

        // When both folders are the same, the user's FullList.txt made above plays no part.
        const MidiFolders one { folders.program, folders.program };
        EXPECT_EQ(fullListToRead(one), folders.program + "fulllist.txt");
    }

    TEST_F(SeparateFolders, TheUsersFolderIsMadeWithTheFoldersAboveIt)
    {
        const MidiFolders deep { root.path() + "home/.local/share/jukebox/MIDI/", folders.program };
        EXPECT_TRUE(makeOwnFolder(deep));
        EXPECT_TRUE(root.entries("home/.local/share/jukebox/MIDI").empty());
        // A second call finds the folder already there, which counts as success.
        EXPECT_TRUE(makeOwnFolder(deep));
        root.write("file", "");
        // "file" is a regular file, so no folder can be made beneath it, and the call must return
        // false.
        EXPECT_FALSE(makeOwnFolder({ root.path() + "file/jukebox/MIDI/", folders.program }));
    }

} // namespace
} // namespace jukebox
