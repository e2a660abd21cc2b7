// Saving a list file where the user put a symbolic link in its place, and what interrupted saves
// leave behind, on real files and links in a temporary folder.

#include "core/AtomicSave.h"
#include "core/StringList.h"
#include "core/Ufiles2.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace jukebox {
namespace {

    using test::readBytes;
    using test::TempFolder;
    using Items = std::vector<std::string>;
    namespace fs = std::filesystem;

    const std::string kOld = "Old\r\nold.mid\r\n\r\n";
    // Exactly the bytes that save() produces, so the two must be changed together. The lone \xE9
    // is not valid UTF-8 and has to reach the file unchanged.
    const std::string kNew = "New \xE9\r\nnew.mid\r\n\r\n";

    void save(const std::string& path)
    {
        const MemoryStringList titles(Items { "New \xE9" }), files(Items { "new.mid" });
        WriteMyList(titles, files, path);
    }

    // Gives the message of a failed save, or an empty text when the save succeeds, so comparing
    // with an expected message also catches a save that should have failed.
    std::string errorOf(const std::string& path)
    {
        try {
            save(path);
        } catch (const FileError& error) {
            return error.what();
        }
        return "";
    }

    // The folder holds MIDI/ and lists/; links are made relative to the folder, as "from -> to".
    struct Link {
        std::string from;
        std::string to;
    };

    struct LinkCase {
        const char* name;
        std::vector<Link> links; ///< the first one is MIDI/mylist.txt
        std::string target; ///< the file that gets the list, relative to the folder
        // False when the save itself has to create the target, which then has no earlier
        // permissions to keep.
        bool targetExists;
    };

    class SaveThroughLink : public testing::TestWithParam<LinkCase> { };

    // Sets up the links, saves through MIDI/mylist.txt, then checks in turn the links, the
    // target's bytes and permissions, both folders' contents, and that reading through the link
    // finds the new list.
    TEST_P(SaveThroughLink, LinksStayAndTheFileAtTheEndGetsTheList)
    {
        const LinkCase& c = GetParam();
        TempFolder folder;
        folder.makeFolder("MIDI");
        folder.makeFolder("lists");
        if (c.targetExists) {
            folder.write(c.target, kOld);
            ASSERT_EQ(chmod((folder.path() + c.target).c_str(), 0640), 0);
        }
        // "ABSOLUTE" stands for the target's full path, which only the test's folder knows.
        const auto linkText
            = [&](const Link& link) { return link.to == "ABSOLUTE" ? folder.path() + c.target : link.to; };
        // A symbolic link stores its text without checking it, so the links can be made in any
        // order and may lead to a file that does not exist.
        for (const Link& link : c.links)
            fs::create_symlink(linkText(link), folder.path() + link.from);
        const std::string path = folder.path() + "MIDI/mylist.txt";

        save(path);

        for (const Link& link : c.links) {
            EXPECT_TRUE(fs::is_symlink(folder.path() + link.from)) << link.from;
            // Compares the text stored in the link, not the place it leads to, so a relative link
            // rewritten as an absolute one would fail here.
            EXPECT_EQ(fs::read_symlink(folder.path() + link.from).string(), linkText(link));
        }
        EXPECT_EQ(readBytes(folder.path() + c.target), kNew);
        struct stat info { };
        ASSERT_EQ(stat((folder.path() + c.target).c_str(), &info), 0);
        if (c.targetExists) {
            EXPECT_EQ(info.st_mode & 07777, 0640u) << "the target keeps its permissions";
        }
        // No temporary file anywhere: the MIDI folder holds its links only, lists/ the target only.
        Items midi, lists;
        // Sorts the expected names into the two folders. Whatever does not start with "MIDI/" is
        // taken to be in lists/, so a case that used a third folder would need a change here.
        const auto expect = [&](const std::string& name) {
            (name.starts_with("MIDI/") ? midi : lists).push_back(fs::path(name).filename().string());
        };
        expect(c.target);
        for (const Link& link : c.links)
            expect(link.from);
        // The lists are compared item by item, so the expected names need the same byte order as
        // the folder listing.
        std::sort(midi.begin(), midi.end());
        std::sort(lists.begin(), lists.end());
        EXPECT_EQ(folder.entries("MIDI"), midi);
        EXPECT_EQ(folder.entries("lists"), lists);

        MemoryStringList titles, files;
        ReadMyList(titles, files, path);
        EXPECT_EQ(titles.items(), Items { "New \xE9" });
    }

    // In the Chain case MIDI/mylist.txt leads to MIDI/hop.txt, then to lists/hop.txt, and
    // "mine.txt" is read from there as lists/mine.txt. Taken from the first link's folder, it
    // would end as MIDI/mine.txt.
    INSTANTIATE_TEST_SUITE_P(Links, SaveThroughLink,
        testing::Values(
            LinkCase { "OutOfTheMidiFolder", { { "MIDI/mylist.txt", "ABSOLUTE" } }, "lists/mine.txt", true },
            LinkCase { "Relative", { { "MIDI/mylist.txt", "../lists/mine.txt" } }, "lists/mine.txt", true },
            LinkCase { "InsideTheMidiFolder", { { "MIDI/mylist.txt", "real.txt" } }, "MIDI/real.txt", true },
            // Each relative link is taken from the folder of the link that holds it.
            LinkCase { "Chain",
                { { "MIDI/mylist.txt", "hop.txt" }, { "MIDI/hop.txt", "../lists/hop.txt" },
                    { "lists/hop.txt", "mine.txt" } },
                "lists/mine.txt", true },
            // A link to a file not made yet: the save makes it, as saving a new list does.
            LinkCase { "Dangling", { { "MIDI/mylist.txt", "../lists/new.txt" } }, "lists/new.txt", false }),
        [](const testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

    // A dangling link can be filled only if its target's folder exists. Here it does not, so the
    // save fails, names the target and not the link, and creates neither the folder nor a file in
    // place of the link.
    TEST(SaveThroughLink, DanglingIntoAMissingFolderNamesTheTargetAndMakesNothing)
    {
        TempFolder folder;
        const std::string link = folder.makeFolder("MIDI") + "mylist.txt";
        fs::create_symlink("../gone/mine.txt", link);
        EXPECT_EQ(errorOf(link),
            "Cannot write " + folder.path() + "MIDI/../gone/mine.txt: No such file or directory");
        EXPECT_EQ(fs::read_symlink(link), "../gone/mine.txt");
        EXPECT_EQ(folder.entries(), Items { "MIDI" });
        EXPECT_EQ(folder.entries("MIDI"), Items { "mylist.txt" });
    }

    // The two links name each other, so there is no file at the end to write to. The message keeps
    // the path as it was asked for, and neither link is replaced by a file.
    TEST(SaveThroughLink, ALoopOfLinksIsRefusedAndLeftAlone)
    {
        TempFolder folder;
        const std::string midi = folder.makeFolder("MIDI");
        fs::create_symlink("other.txt", midi + "mylist.txt");
        fs::create_symlink("mylist.txt", midi + "other.txt");
        EXPECT_EQ(errorOf(midi + "mylist.txt"),
            "Cannot write " + midi + "mylist.txt: Too many levels of symbolic links");
        EXPECT_EQ(fs::read_symlink(midi + "mylist.txt"), "other.txt");
        EXPECT_EQ(fs::read_symlink(midi + "other.txt"), "mylist.txt");
        // The extra parentheses keep the comma between the braces from being read as a separator
        // of macro arguments.
        EXPECT_EQ(folder.entries("MIDI"), (Items { "mylist.txt", "other.txt" }));
    }

    // Names that only look like a save's temporary file, and things of that name that are no file.
    void writeLookalikes(const TempFolder& folder, const std::string& under)
    {
        // A real leftover is called after the list file, then a dot, digits only, and ".tmp".
        // These names each miss some part of that: no digits, a letter among them, a further
        // ending, something in front, or no dot before the digits.
        for (const char* name :
            { "mylist.txt.bak", "x.tmp", "mylist.txt.tmp.keep", "mylist.txt.tmp", "mylist.txt..tmp",
                "mylist.txt.12a.tmp", "mylist.txt.1.tmp.gz", "old-mylist.txt.5.tmp", "mylist.txt5.tmp" })
            folder.write(under + name, "keep");
        // The name fits completely, but it belongs to a folder, which must stay.
        folder.makeFolder(under + "mylist.txt.77.tmp");
    }

    // Must hold exactly the names that writeLookalikes creates, the folder included; a name added
    // there has to be added here.
    const Items kLookalikes { "mylist.txt..tmp", "mylist.txt.1.tmp.gz", "mylist.txt.12a.tmp",
        "mylist.txt.77.tmp", "mylist.txt.bak", "mylist.txt.tmp", "mylist.txt.tmp.keep", "mylist.txt5.tmp",
        "old-mylist.txt.5.tmp", "x.tmp" };

    TEST(SaveLeftovers, ASaveRemovesItsOwnLeftoversFirstAndTouchesNothingElse)
    {
        TempFolder folder;
        const std::string path = folder.write("MIDI/mylist.txt", kOld);
        folder.write("MIDI/mylist.txt.123456789.tmp", "Half\r\n");
        // Spelled in another case, yet it counts as a leftover of mylist.txt: it is not among the
        // names expected after the save.
        folder.write("MIDI/MyList.TXT.7.tmp", "Half\r\n");
        // Another file's leftover is that file's save's business, and the next start's.
        folder.write("MIDI/fulllist.txt.5.tmp", "Half\r\n");
        writeLookalikes(folder, "MIDI/");

        save(path);

        // Of the files set up, only the two leftovers of mylist.txt are missing here. The new
        // save's own temporary file must be gone as well.
        Items expected = kLookalikes;
        expected.push_back("fulllist.txt.5.tmp");
        expected.push_back("mylist.txt");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(folder.entries("MIDI"), expected);
        EXPECT_EQ(readBytes(path), kNew);
    }

    TEST(SaveLeftovers, AFileThatARunningSaveHoldsIsSpared)
    {
        TempFolder folder;
        const std::string held = folder.write("MIDI/mylist.txt.42.tmp", "Being written\r\n");
        {
            const int fd = ::open(held.c_str(), O_WRONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            // Stands in for a save in progress. A flock lock belongs to the open file and not to
            // the process, so it also blocks a second open of the same file from within this test.
            ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
            removeSaveLeftovers(folder.path() + "MIDI/mylist.txt");
            EXPECT_EQ(folder.entries("MIDI"), Items { "mylist.txt.42.tmp" });
            ::close(fd);
        }
        // Closing the descriptor released the lock. The same file now has no owner, and the same
        // call removes it.
        removeSaveLeftovers(folder.path() + "MIDI/mylist.txt");
        EXPECT_TRUE(folder.entries("MIDI").empty());
    }

    // Leftovers can lie beside the link or beside the file it leads to, so both folders are
    // cleaned, each by the name used there. The leftover of other.txt stays although its number is
    // the same, and the link and the list itself are not touched.
    TEST(SaveLeftovers, BesideALinksTargetToo)
    {
        TempFolder folder;
        folder.write("lists/mine.txt", kOld);
        folder.write("lists/mine.txt.31.tmp", "Half\r\n");
        folder.write("lists/other.txt.31.tmp", "not ours");
        folder.write("MIDI/mylist.txt.8.tmp", "Half\r\n");
        fs::create_symlink("../lists/mine.txt", folder.path() + "MIDI/mylist.txt");

        removeSaveLeftovers(folder.path() + "MIDI/mylist.txt");

        EXPECT_EQ(folder.entries("MIDI"), Items { "mylist.txt" });
        EXPECT_EQ(folder.entries("lists"), (Items { "mine.txt", "other.txt.31.tmp" }));
        EXPECT_EQ(readBytes(folder.path() + "lists/mine.txt"), kOld);
    }

    // Before the MIDI folder exists there is nothing to clean up, so a caller need not check for
    // the folder first.
    TEST(SaveLeftovers, AMissingFolderIsNoError)
    {
        TempFolder folder;
        EXPECT_NO_THROW(removeSaveLeftovers(folder.path() + "MIDI/mylist.txt"));
    }

} // namespace
} // namespace jukebox
