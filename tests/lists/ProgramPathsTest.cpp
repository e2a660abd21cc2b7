// The program's folders and files, found on a real temporary folder tree.

#include "core/ProgramPaths.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace jukebox {
namespace {

    using test::TempFolder;

    TEST(ProgramPaths, ProgramFolderAndHelpFileNames)
    {
        // Works on the text of the path alone. The result ends in a slash so that a file name can
        // be appended directly, and a bare program name gives the current folder.
        EXPECT_EQ(exeDirOf("/opt/jukebox/jukebox"), "/opt/jukebox/");
        EXPECT_EQ(exeDirOf("/jukebox"), "/");
        EXPECT_EQ(exeDirOf("jukebox"), "./");

        // What follows the last dot of the file name is replaced by HLP; without such a dot, .HLP
        // is appended. A dot in a folder name does not count, and neither does one that begins the
        // file name: ".jukebox" becomes ".jukebox.HLP".
        const std::pair<const char*, const char*> help[]
            = { { "jukebox", "jukebox.HLP" }, { "Q.EXE", "Q.HLP" }, { "A.B.EXE", "A.B.HLP" },
                  { "/opt/a.b/jukebox", "/opt/a.b/jukebox.HLP" }, { "/opt/jb/Q.EXE", "/opt/jb/Q.HLP" },
                  { "A.", "A.HLP" }, { "/opt/.jukebox", "/opt/.jukebox.HLP" } };
        for (const auto& [program, expected] : help)
            EXPECT_EQ(helpFileName(program), expected) << program;
    }

    TEST(ProgramPaths, ExeDirIsTheFolderOfTheRunningProgram)
    {
        const std::string dir = ExeDir();
        ASSERT_FALSE(dir.empty());
        EXPECT_EQ(dir.front(), '/');
        EXPECT_EQ(dir.back(), '/');
        // The running program is the test itself, so this holds only while its file is called
        // test_lists.
        EXPECT_TRUE(fileExists(dir + "test_lists"));
        EXPECT_EQ(exeDirOf(programPath()), dir);
    }

    struct FolderCase {
        const char* name;
        std::vector<std::string> folders;
        std::vector<std::string> files;
        // Relative to the temporary root, with the slash that midiFolder puts at the end.
        const char* expected;
    };

    class MidiFolderSpelling : public testing::TestWithParam<FolderCase> { };

    // Some cases need names that differ only in case side by side, so the temporary folder must be
    // on a case-sensitive file system.
    TEST_P(MidiFolderSpelling, FoundIgnoringCase)
    {
        TempFolder root;
        for (const auto& f : GetParam().folders)
            root.makeFolder(f);
        for (const auto& f : GetParam().files)
            root.write(f, "not a folder");
        EXPECT_EQ(midiFolder(root.path()), root.path() + GetParam().expected);
    }

    // The spelling MIDI wins whenever it exists. Otherwise the first name in byte order is taken:
    // M (0x4D) comes before m (0x6D), so Midi beats midi. If no folder matches, the result is a
    // path that does not exist yet.
    INSTANTIATE_TEST_SUITE_P(Spellings, MidiFolderSpelling,
        testing::Values(FolderCase { "Upper", { "MIDI" }, {}, "MIDI/" },
            FolderCase { "Lower", { "midi" }, {}, "midi/" },
            FolderCase { "UpperWinsOverOthers", { "midi", "Midi", "MIDI" }, {}, "MIDI/" },
            FolderCase { "FirstOtherSpellingByByteOrder", { "midi", "Midi" }, {}, "Midi/" },
            FolderCase { "NoneGivesTheDefault", { "music" }, {}, "MIDI/" },
            FolderCase { "AFileIsNoFolder", {}, { "midi" }, "MIDI/" }),
        [](const testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

    TEST(ProgramPaths, ListFilesFoundIgnoringCaseElseTheirExactNames)
    {
        TempFolder root;
        const std::string midi = root.makeFolder("MIDI");
        // Neither file exists yet, and still a usable path comes back, so a first save has a name
        // to write to.
        EXPECT_EQ(myListPath(midi), midi + "mylist.txt");
        EXPECT_EQ(fullListPath(midi), midi + "fulllist.txt");
        root.write("MIDI/MyList.TXT", "");
        root.write("MIDI/FULLLIST.txt", "");
        EXPECT_EQ(myListPath(midi), midi + "MyList.TXT");
        EXPECT_EQ(fullListPath(midi), midi + "FULLLIST.txt");
        // MyList.TXT comes first in byte order, so only the rule that an exact name wins can pick
        // this one.
        root.write("MIDI/mylist.txt", "");
        EXPECT_EQ(myListPath(midi), midi + "mylist.txt");
    }

    struct TrackCase {
        const char* name;
        // A std::string and not a char pointer, because one case has a NUL byte inside the name.
        std::string fileName;
        const char* foundAs; // nullptr: missing
    };

    class TrackFileLookup : public testing::TestWithParam<TrackCase> {
    protected:
        void SetUp() override
        {
            midi = root.makeFolder("MIDI");
            root.write("MIDI/Song.MID", "MThd");
            root.write("MIDI/exact.mid", "MThd");
            root.write("MIDI/EXACT.MID", "MThd");
            root.makeFolder("MIDI/folder.mid");
            // This file and outside.mid really exist, so the cases that name them show a refusal
            // of the path and not just a missing file.
            root.write("MIDI/sub/inner.mid", "MThd");
            root.write("outside.mid", "MThd");
            // On Linux a backslash is an ordinary character in a file name. The file is there
            // under exactly this name, and the lookup must refuse it all the same.
            root.write("MIDI/a\\b.mid", "MThd");
        }
        TempFolder root;
        std::string midi;
    };

    TEST_P(TrackFileLookup, ExactNameFirstThenIgnoringCaseNeverOutsideTheFolder)
    {
        const auto& c = GetParam();
        // The single lookup and the TrackFolder object must give the same answer for every name.
        for (TrackFile found : { findTrackFile(midi, c.fileName), TrackFolder(midi).find(c.fileName) }) {
            if (c.foundAs) {
                EXPECT_TRUE(found.exists);
                EXPECT_EQ(found.path, midi + c.foundAs);
            } else {
                EXPECT_FALSE(found.exists);
                // The path is filled in for a missing track too, as the folder plus the name asked
                // for, so callers must go by exists and not by an empty path.
                EXPECT_EQ(found.path, midi + c.fileName);
            }
        }
    }

    // "Exact.Mid" fits two files, and EXACT.MID wins because E (0x45) comes before e (0x65). The
    // NUL case gives its length, 8 + 1 + 4 = 13; without it the text would end at the NUL and be
    // found as Song.MID.
    INSTANTIATE_TEST_SUITE_P(Names, TrackFileLookup,
        testing::Values(TrackCase { "Exact", "Song.MID", "Song.MID" },
            TrackCase { "OtherCase", "song.mid", "Song.MID" },
            TrackCase { "ExactBeatsOtherCase", "EXACT.MID", "EXACT.MID" },
            TrackCase { "SeveralOtherCasesFirstByByteOrder", "Exact.Mid", "EXACT.MID" },
            TrackCase { "Missing", "missing.mid", nullptr },
            TrackCase { "FolderIsNoFile", "folder.mid", nullptr }, TrackCase { "Empty", "", nullptr },
            TrackCase { "Dot", ".", nullptr }, TrackCase { "DotDot", "..", nullptr },
            TrackCase { "ParentFolder", "../outside.mid", nullptr },
            TrackCase { "SubFolder", "sub/inner.mid", nullptr },
            TrackCase { "Backslash", "a\\b.mid", nullptr },
            TrackCase { "BackslashParent", "..\\outside.mid", nullptr },
            TrackCase { "AbsolutePath", "/etc/passwd", nullptr },
            TrackCase { "NulByte", std::string("Song.MID\0../x", 13), nullptr }),
        [](const testing::TestParamInfo<TrackCase>& info) { return std::string(info.param.name); });

    // One object is asked three times while the folder changes. Whatever it keeps between lookups
    // must neither hide a new file nor report a deleted one.
    TEST(TrackFolder, SeesFilesAddedAfterItsFirstLookup)
    {
        TempFolder root;
        const std::string midi = root.makeFolder("MIDI");
        TrackFolder folder(midi);
        EXPECT_FALSE(folder.find("new.mid").exists);
        root.write("MIDI/NEW.MID", "MThd");
        EXPECT_EQ(folder.find("new.mid").path, midi + "NEW.MID");
        ASSERT_EQ(unlink((midi + "NEW.MID").c_str()), 0);
        EXPECT_FALSE(folder.find("new.mid").exists);
    }

    TEST(ProgramPaths, FileExistsCountsFilesAndLinksToThemNotFolders)
    {
        TempFolder root;
        const std::string file = root.write("a.mid", "MThd");
        const std::string dir = root.makeFolder("b.mid");
        ASSERT_EQ(symlink(file.c_str(), (root.path() + "link.mid").c_str()), 0);
        // The link itself exists but its target does not, which tells a check that follows links
        // from one that only looks at the name.
        ASSERT_EQ(symlink((root.path() + "gone.mid").c_str(), (root.path() + "dangling.mid").c_str()), 0);
        EXPECT_TRUE(fileExists(file));
        EXPECT_TRUE(fileExists(root.path() + "link.mid"));
        EXPECT_FALSE(fileExists(dir));
        // dir ends in a slash; the same folder is checked without it, since a trailing slash alone
        // could make a check for a file fail.
        EXPECT_FALSE(fileExists(root.path() + "b.mid"));
        EXPECT_FALSE(fileExists(root.path() + "dangling.mid"));
        EXPECT_FALSE(fileExists(root.path() + "none.mid"));
    }

} // namespace
} // namespace jukebox
