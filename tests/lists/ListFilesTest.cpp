// Reading and writing list files on real files in a temporary folder.

#include "core/StringList.h"
#include "core/Ufiles2.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace jukebox {
namespace {

    using test::readBytes;
    using test::TempFolder;
    using Items = std::vector<std::string>;

    // The text of the FileError the action throws; "" when it throws none.
    template <typename Action> std::string fileErrorText(Action action)
    {
        try {
            action();
        } catch (const FileError& error) {
            // Only a FileError is turned into text; an exception of another type passes through
            // and fails the calling test.
            return error.what();
        }
        return "";
    }

    // The two lists run in parallel: item i of one belongs to item i of the other. A track without
    // a file name has an empty string in its place, so the counts stay equal.
    struct ReadCase {
        const char* name;
        std::string bytes;
        Items titles;
        Items fileNames;
    };

    class ReadListFile : public testing::TestWithParam<ReadCase> { };

    // Sends the same bytes through ReadMyList, ReadFullList and parseListFile, which must agree on
    // the tracks.
    TEST_P(ReadListFile, BothReadersFillThePairAndSelectTheFirstTitle)
    {
        const auto& c = GetParam();
        TempFolder folder;
        const std::string path = folder.write("list.txt", c.bytes);
        for (auto* reader : { &ReadMyList, &ReadFullList }) {
            // The lists start with old items, unequal in number, and a selection. A reader that
            // appended to them or kept leftovers would not match the expected items.
            MemoryStringList titles(Items { "old title" });
            MemoryStringList files(Items { "old.mid", "stale.mid" });
            titles.setItemIndex(0);
            reader(titles, files, path);
            EXPECT_EQ(titles.items(), c.titles);
            EXPECT_EQ(files.items(), c.fileNames);
            // With no titles there is nothing to select, which the index shows as -1.
            EXPECT_EQ(titles.itemIndex(), c.titles.empty() ? -1 : 0);
        }
        // The parser gets the bytes without a file or list objects, so a failure here points to
        // the parsing and not to the file reading.
        const ListFileTracks parsed = parseListFile(c.bytes);
        EXPECT_EQ(parsed.titles, c.titles);
        EXPECT_EQ(parsed.fileNames, c.fileNames);
    }

    // Blank lines are skipped while a title is looked for; the line after a title is its file name
    // even when it is empty, and a title at the very end gets an empty one. Byte 1A ends the input
    // wherever it stands. In the literals, a hex escape swallows every hex digit behind it, so
    // \x1A before "Canon" must end its own literal or the C and a would become part of it.
    INSTANTIATE_TEST_SUITE_P(Bytes, ReadListFile,
        testing::Values(ReadCase { "CrLf", "Ode\r\node.mid\r\n\r\nCanon\r\ncanon.mid\r\n\r\n",
                            { "Ode", "Canon" }, { "ode.mid", "canon.mid" } },
            ReadCase { "WithoutEmptyThirdLines", "Ode\r\node.mid\r\nCanon\r\ncanon.mid", { "Ode", "Canon" },
                { "ode.mid", "canon.mid" } },
            ReadCase { "LoneCr", "Ode\rode.mid\r\rCanon\rcanon.mid\r", { "Ode", "Canon" },
                { "ode.mid", "canon.mid" } },
            // CR CR LF: a line ended by the lone CR, then an empty one: that is the track's file name.
            ReadCase { "CrThenCrLf", "Ode\r\r\nCanon\r\n", { "Ode", "Canon" }, { "", "" } },
            // A lone LF ends a line as CR LF does: a title cannot hold one.
            ReadCase {
                "LoneLfEndsALine", "Ode\nto Joy\r\node.mid\n\r\n", { "Ode", "ode.mid" }, { "to Joy", "" } },
            ReadCase { "LfOnly", "Ode\node.mid\n\nCanon\ncanon.mid\n\n", { "Ode", "Canon" },
                { "ode.mid", "canon.mid" } },
            ReadCase { "LfOnlyWithoutEmptyThirdLines", "Ode\node.mid\nCanon\ncanon.mid", { "Ode", "Canon" },
                { "ode.mid", "canon.mid" } },
            ReadCase { "MixedLineEnds", "Ode\r\node.mid\n\rCanon\rcanon.mid\r\n\nSaints\nsaints.mid\r",
                { "Ode", "Canon", "Saints" }, { "ode.mid", "canon.mid", "saints.mid" } },
            // LF CR is two line ends, not one: the empty line between is the track's file name.
            ReadCase { "LfThenCrIsTwoLineEnds", "Ode\n\rode.mid\r\n", { "Ode", "ode.mid" }, { "", "" } },
            ReadCase { "EndOfFileByteBetweenTracks",
                std::string("Ode\r\node.mid\r\n\x1A", 15) + "Canon\r\ncanon.mid\r\n", { "Ode" },
                { "ode.mid" } },
            ReadCase { "EndOfFileByteInsideALine", "Ode\r\node\x1A.mid\r\nCanon\r\ncanon.mid\r\n", { "Ode" },
                { "ode" } },
            ReadCase { "BlankLinesEverywhere",
                "\r\n\r\nOde\r\node.mid\r\n\r\n\r\n\r\nCanon\r\ncanon.mid\r\n\r\n\r\n", { "Ode", "Canon" },
                { "ode.mid", "canon.mid" } },
            ReadCase { "EmptyLineAfterATitleIsItsFileName", "Ode\r\n\r\nCanon\r\ncanon.mid\r\n",
                { "Ode", "Canon" }, { "", "canon.mid" } },
            ReadCase { "LastTitleWithoutFileName", "Ode\r\node.mid\r\n\r\nCanon\r\n", { "Ode", "Canon" },
                { "ode.mid", "" } },
            ReadCase { "LastTitleWithoutLineEnd", "Ode\r\node.mid\r\n\r\nCanon", { "Ode", "Canon" },
                { "ode.mid", "" } },
            ReadCase {
                "BlanksAreATitleAndNothingIsTrimmed", "  \r\n odd .mid \r\n", { "  " }, { " odd .mid " } },
            ReadCase { "NonUtf8Bytes", "Caf\xE9\r\n\xFF\xFE.mid\r\n", { "Caf\xE9" }, { "\xFF\xFE.mid" } },
            ReadCase { "LongLine", std::string(100000, 'x') + "\r\nx.mid\r\n", { std::string(100000, 'x') },
                { "x.mid" } },
            ReadCase { "Empty", "", {}, {} }, ReadCase { "OnlyBlankLines", "\r\n\r\r\n", {}, {} },
            ReadCase { "OnlyEndOfFileByte",
                "\x1A"
                "Ode\r\node.mid\r\n",
                {}, {} }),
        [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

    // A line that fills most of the file keeps the file's buffer: wherever it stands, the lists get
    // the same items as from a file of short lines, and the room in front of it is no part of them.
    TEST(ReadMyList, AHugeLineReadsAsAnyOther)
    {
        // One mebibyte in a single line, far more than all the other lines of a case together.
        const std::string huge(1 << 20, 'h');
        // The huge line stands in turn as the first title, as a later title with a track before it
        // and ignored bytes after 1A, and as a file name ended by a lone LF.
        const std::vector<std::pair<std::string, std::pair<Items, Items>>> cases = {
            { huge + "\r\nh.mid", { { huge }, { "h.mid" } } },
            { "Ode\r\node.mid\r\n\r\n" + huge + "\r\nh.mid\r\n\x1A" + "x\r\n",
                { { "Ode", huge }, { "ode.mid", "h.mid" } } },
            { "Ode\r\n" + huge + "\nCanon", { { "Ode", "Canon" }, { huge, "" } } },
        };
        TempFolder folder;
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const std::string path = folder.write("list" + std::to_string(i) + ".txt", cases[i].first);
            MemoryStringList titles, files;
            ReadMyList(titles, files, path);
            // EXPECT_EQ would print both lists on a failure, the huge line included; this form
            // reports just the index of the case.
            EXPECT_TRUE(titles.items() == cases[i].second.first) << i;
            EXPECT_TRUE(files.items() == cases[i].second.second) << i;
        }
    }

    // The size a file reports only sizes the buffer: a file that says it is empty (as the kernel's
    // own files do) or that has grown since is read to its end.
    TEST(ReadFileBytes, ReadsToTheEndWhateverSizeTheFileReports)
    {
        // The kernel gives this file a size of 0 although it holds the command line of the running
        // process.
        const std::string path = "/proc/self/cmdline";
        std::ifstream file(path, std::ios::binary);
        const std::string expected { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
        // Guards against comparing two nearly empty texts. It also means that the program's path
        // and arguments must come to more than 16 bytes however the test is started.
        ASSERT_GT(expected.size(), 16u);
        EXPECT_EQ(readFileBytes(path), expected);
    }

    TEST(WriteMyList, RoundTripKeepsEveryByte)
    {
        TempFolder folder;
        const std::string path = folder.path() + "mylist.txt";
        // Every byte but the line ends and 1A, which no title or file name read from a list file holds.
        const Items titles = { "Ode to Joy", "Caf\xE9 \xFF\x80 (Latin-1 and stray bytes)",
            "Tab\tand\x01control", "  spaced  ", "\xC3\x89t\xC3\xA9", std::string(5000, 'L') };
        const Items files = { "odetojoy.mid", "caf\xE9.mid", "", " x.mid", "\xC3\xA9.MID", "long.mid" };
        MemoryStringList t(titles), f(files);
        WriteMyList(t, f, path);

        // The 30 bytes are 12 for the title line, 14 for the file name line, 2 for the empty line
        // that closes the track, and the first 2 of the next title.
        EXPECT_EQ(readBytes(path).substr(0, 30), "Ode to Joy\r\nodetojoy.mid\r\n\r\nCa");
        MemoryStringList t2, f2;
        ReadMyList(t2, f2, path);
        EXPECT_EQ(t2.items(), titles);
        EXPECT_EQ(f2.items(), files);
        EXPECT_EQ(t2.itemIndex(), 0);
        // A save goes through a temporary file in the same folder, so the listing also shows that
        // none stayed behind.
        EXPECT_EQ(folder.entries(), Items { "mylist.txt" });
    }

    // Two empty lists are a valid play list: the save writes zero bytes and does not keep the old
    // content.
    TEST(WriteMyList, EmptyPlayListWritesAnEmptyFileOverTheOldOne)
    {
        TempFolder folder;
        const std::string path = folder.write("mylist.txt", "Old\r\nold.mid\r\n\r\n");
        MemoryStringList none;
        WriteMyList(none, none, path);
        EXPECT_EQ(readBytes(path), "");
        // Filled lists show that reading an empty file really clears them; empty ones would pass
        // even if the reader did nothing.
        MemoryStringList t(Items { "x" }), f(Items { "y" });
        ReadMyList(t, f, path);
        EXPECT_EQ(t.count(), 0);
        EXPECT_EQ(f.count(), 0);
        EXPECT_EQ(t.itemIndex(), -1);
    }

    TEST(WriteMyList, KeepsThePermissionsOfTheFileItReplaces)
    {
        TempFolder folder;
        const std::string path = folder.write("mylist.txt", "Old\r\nold.mid\r\n");
        // A new file commonly gets 0644, so 0640 makes it visible if the replacement came with
        // default permissions and not with those of the old file.
        ASSERT_EQ(chmod(path.c_str(), 0640), 0);
        MemoryStringList t(Items { "New" }), f(Items { "new.mid" });
        WriteMyList(t, f, path);
        struct stat info { };
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        // The mask removes the file type bits from st_mode and leaves the permission, set-id and
        // sticky bits.
        EXPECT_EQ(info.st_mode & 07777, 0640u);
    }

    // The file is opened before the lists are cleared, so when the open fails the caller keeps
    // both the items and the selection. Clearing first would empty the user's list whenever the
    // file is missing.
    TEST(ReadMyList, MissingFileLeavesTheListsUntouched)
    {
        TempFolder folder;
        const std::string path = folder.path() + "mylist.txt";
        MemoryStringList titles(Items { "Keep" }), files(Items { "keep.mid" });
        titles.setItemIndex(0);
        EXPECT_EQ(fileErrorText([&] { ReadMyList(titles, files, path); }),
            "Cannot read " + path + ": No such file or directory");
        EXPECT_EQ(titles.items(), Items { "Keep" });
        EXPECT_EQ(files.items(), Items { "keep.mid" });
        EXPECT_EQ(titles.itemIndex(), 0);
    }

    TEST(ReadMyList, FolderInPlaceOfTheFileFailsWithAClearReason)
    {
        TempFolder folder;
        // makeFolder returns the path with a slash at its end, and the error message repeats the
        // path as it was given.
        const std::string path = folder.makeFolder("mylist.txt");
        MemoryStringList titles(Items { "Keep" }), files(Items { "keep.mid" });
        EXPECT_EQ(fileErrorText([&] { ReadFullList(titles, files, path); }),
            "Cannot read " + path + ": Is a directory");
        // The open succeeded, so the lists were already cleared.
        EXPECT_EQ(titles.count(), 0);
        EXPECT_EQ(files.count(), 0);
    }

    // A plain open of a pipe for reading blocks until some process opens it for writing. None does
    // here, so a reader that waited would hang the test run instead of failing a check.
    TEST(ReadMyList, PipeInPlaceOfTheFileFailsInsteadOfWaiting)
    {
        TempFolder folder;
        const std::string path = folder.path() + "mylist.txt";
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        MemoryStringList titles, files;
        EXPECT_THROW(ReadMyList(titles, files, path), FileError);
    }

    // A save that fails at some step: the old file stays byte for byte and no other file is left behind.
    struct SaveFault {
        const char* name;
        // The write and the flush for the save to use, in that order; nullptr marks the step that
        // the case does not replace.
        WriteCalls calls;
        // The system's text for the error, expected at the end of the FileError's message.
        const char* reason;
    };

    long writeThenFail(int fd, const void* data, std::size_t size)
    {
        // The count lives on between saves and tests on the same thread: even calls write, odd
        // ones fail. A failing save stops at its second call, so the next save starts at an even
        // count again. Data of seven bytes or fewer would be done after one call, which would both
        // let that save through and shift the order for the next one.
        static thread_local int calls = 0;
        // The first call gets part of the data through, the next one fails: a disk that fills up.
        if (calls++ % 2 == 0)
            return ::write(fd, data, size < 7 ? size : 7);
        // The return value only says that the write failed; the reason travels in errno and must
        // be set before the return.
        errno = ENOSPC;
        return -1;
    }

    class FailedSave : public testing::TestWithParam<SaveFault> { };

    // Each fault strikes before the new file takes the old one's place, so the old bytes must
    // still be there, and the listing shows that the half-written file was removed.
    TEST_P(FailedSave, OldFileSurvivesWhole)
    {
        TempFolder folder;
        const std::string old = "Old title\r\nold.mid\r\n\r\nSecond \xE9\r\nsecond.mid\r\n\r\n";
        const std::string path = folder.write("mylist.txt", old);
        MemoryStringList t(Items { "New title that is long enough to need several writes" }),
            f(Items { "new.mid" });
        EXPECT_EQ(fileErrorText([&] { WriteMyList(t, f, path, GetParam().calls); }),
            "Cannot write " + path + ": " + GetParam().reason);
        EXPECT_EQ(readBytes(path), old);
        EXPECT_EQ(folder.entries(), Items { "mylist.txt" });
    }

    // The same faults, with the list file a link into another folder. The temporary file could be
    // left in either folder, so both are listed afterwards.
    TEST_P(FailedSave, ThroughALinkLeavesTheLinkAndItsTargetAsTheyWere)
    {
        TempFolder folder;
        const std::string old = "Old title\r\nold.mid\r\n\r\n";
        folder.write("lists/mine.txt", old);
        const std::string link = folder.makeFolder("MIDI") + "mylist.txt";
        ASSERT_EQ(symlink("../lists/mine.txt", link.c_str()), 0);
        MemoryStringList t(Items { "New title that is long enough to need several writes" }),
            f(Items { "new.mid" });
        // The message names the file the link leads to, not the link: the link's folder followed
        // by the link's own text, with the ".." left in.
        EXPECT_EQ(fileErrorText([&] { WriteMyList(t, f, link, GetParam().calls); }),
            "Cannot write " + folder.path() + "MIDI/../lists/mine.txt: " + GetParam().reason);
        EXPECT_EQ(std::filesystem::read_symlink(link), "../lists/mine.txt");
        EXPECT_EQ(readBytes(link), old);
        EXPECT_EQ(folder.entries("MIDI"), Items { "mylist.txt" });
        EXPECT_EQ(folder.entries("lists"), Items { "mine.txt" });
    }

    // A write that returns 0 sets no errno, so the save has to end the attempt itself and report
    // an input/output error; repeating the call would go on for ever. The flush case lets the data
    // be written and fails afterwards, which must still count as a failed save.
    INSTANTIATE_TEST_SUITE_P(Steps, FailedSave,
        testing::Values(SaveFault { "WriteFailsPartWay", WriteCalls { &writeThenFail, nullptr },
                            "No space left on device" },
            SaveFault { "WriteMakesNoProgress",
                WriteCalls { [](int, const void*, std::size_t) -> long { return 0; }, nullptr },
                "Input/output error" },
            SaveFault { "FlushToDiskFails",
                WriteCalls { nullptr,
                    [](int) {
                        errno = EIO;
                        return -1;
                    } },
                "Input/output error" }),
        [](const testing::TestParamInfo<SaveFault>& info) { return std::string(info.param.name); });

    // A save does not create missing folders: the MIDI folder is still absent afterwards, and the
    // error gives the full path.
    TEST(WriteMyList, MissingFolderGivesAClearErrorAndNoFile)
    {
        TempFolder folder;
        const std::string path = folder.path() + "MIDI/mylist.txt";
        MemoryStringList t(Items { "T" }), f(Items { "t.mid" });
        EXPECT_EQ(fileErrorText([&] { WriteMyList(t, f, path); }),
            "Cannot write " + path + ": No such file or directory");
        EXPECT_TRUE(folder.entries().empty());
    }

    TEST(WriteMyList, FolderInPlaceOfTheFileFailsAtTheRenameAndLeavesNoTemporaryFile)
    {
        TempFolder folder;
        const std::string path = folder.makeFolder("mylist.txt");
        // The file inside shows that the folder's content outlives the failed save.
        folder.write("mylist.txt/inside", "x");
        MemoryStringList t(Items { "T" }), f(Items { "t.mid" });
        // The last character is the slash from makeFolder; without it the path names the folder
        // just as it would name a list file.
        EXPECT_THROW(WriteMyList(t, f, path.substr(0, path.size() - 1)), FileError);
        EXPECT_EQ(folder.entries(), Items { "mylist.txt" });
        EXPECT_EQ(folder.entries("mylist.txt"), Items { "inside" });
    }

    // Title "B" has no partner at index 1. The items are all fetched before the disk is touched,
    // so the error leaves the old list in place and no temporary file beside it.
    TEST(WriteMyList, FileListShorterThanTitlesIsAnIndexErrorBeforeAnythingIsWritten)
    {
        TempFolder folder;
        const std::string path = folder.write("mylist.txt", "Old\r\nold.mid\r\n");
        MemoryStringList t(Items { "A", "B" }), f(Items { "a.mid" });
        EXPECT_THROW(WriteMyList(t, f, path), ListIndexError);
        EXPECT_EQ(readBytes(path), "Old\r\nold.mid\r\n");
        EXPECT_EQ(folder.entries(), Items { "mylist.txt" });
    }

} // namespace
} // namespace jukebox
