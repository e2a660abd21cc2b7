// The lengths remembered between starts: a second scan reads no file it knows, a changed file is
// read again, a corrupt or half-written cache is ignored and rewritten, two starts at once leave a
// whole cache; and the scan on many threads still warns in list order and finds the files of names
// in another case.

#include "support/ProgramFolder.h"

#include "core/DurationScan.h"
#include "core/LengthCache.h"
#include "sequencer/Engine.h"
#include "sequencer/SequencerDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using jukebox::LengthCache;
using jukebox::MemoryStringList;
using startup_test::ProgramFolder;

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), {} };
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Overwrites a file's bytes keeping its size and modification time: to the cache it is the file it
// was, so a scan that still gives the old length has not read it.
void scrambleKeepingStamp(const std::string& path)
{
    struct stat before { };
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    writeFile(path, std::string(std::size_t(before.st_size), 'x'));
    const timespec times[2] = { before.st_atim, before.st_mtim };
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

void touchLater(const std::string& path)
{
    struct stat before { };
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    timespec times[2] = { before.st_atim, before.st_mtim };
    times[1].tv_sec += 10;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class LengthCacheScan : public ::testing::Test {
protected:
    ProgramFolder folder;
    std::string cacheFile = folder.dir() + "cache/jukebox/lengths";
    std::unique_ptr<seq::Engine> engine = seq::Engine::createManual();
    seq::SequencerDevice device { *engine };
    std::vector<std::string> warnings;
    std::vector<std::string> fullFilesAfter; ///< the full list's file names after the last scan

    // A fresh start: the cache read from its file, the play list as given, the scan.
    std::vector<std::string> scan(const std::vector<startup_test::Track>& tracks)
    {
        LengthCache cache(cacheFile);
        cache.load();
        return scanWith(cache, tracks);
    }

    std::vector<std::string> scanWith(LengthCache& cache, const std::vector<startup_test::Track>& tracks)
    {
        std::vector<std::string> titles, files;
        for (const auto& [title, file] : tracks) {
            titles.push_back(title);
            files.push_back(file);
        }
        MemoryStringList fullTitles(titles), fullFiles(files), playTitles(titles), playFiles(files);
        jukebox::TrackLists lists { fullTitles, fullFiles, playTitles, playFiles };
        jukebox::ScanCallbacks callbacks;
        callbacks.warn = [this](const std::string& text) { warnings.push_back(text); };
        jukebox::MeasurePlayList(lists, folder.dir(), device, callbacks, &cache);
        fullFilesAfter = fullFiles.items();
        return playTitles.items();
    }
};

TEST_F(LengthCacheScan, SecondStartReadsNothingItKnowsAndChangedFilesAreReadAgain)
{
    folder.writeMelody("a.mid", 61'000);
    folder.writeMelody("b.mid", 125'000);
    const std::vector<startup_test::Track> list { { "A", "a.mid" }, { "B", "b.mid" } };
    EXPECT_EQ(scan(list), (std::vector<std::string> { "1:01 A", "2:05 B" }));

    scrambleKeepingStamp(folder.midi() + "a.mid");
    scrambleKeepingStamp(folder.midi() + "b.mid");
    EXPECT_EQ(scan(list), (std::vector<std::string> { "1:01 A", "2:05 B" }));
    EXPECT_TRUE(warnings.empty());

    // The same size with a new time, and a new size: both are read, and both are now broken.
    touchLater(folder.midi() + "a.mid");
    writeFile(folder.midi() + "b.mid", "not a MIDI file");
    EXPECT_TRUE(scan(list).empty());
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("a.mid"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[1].find("b.mid"), std::string::npos) << warnings[1];

    // A file replaced by another of the same size and time is another file to the cache.
    folder.writeMelody("c.mid", 61'000);
    std::filesystem::rename(folder.midi() + "c.mid", folder.midi() + "a.mid");
    warnings.clear();
    EXPECT_EQ(scan({ { "A", "a.mid" } }), (std::vector<std::string> { "1:01 A" }));
    EXPECT_TRUE(warnings.empty());
}

TEST_F(LengthCacheScan, AFileChangedAgainAndAgainKeepsOneLineAndOtherFilesKeepTheirs)
{
    folder.writeMelody("a.mid", 3'000);
    folder.writeMelody("b.mid", 4'000);
    scan({ { "A", "a.mid" }, { "B", "b.mid" } });
    const auto statOf = [&](const std::string& name) {
        struct stat info { };
        EXPECT_EQ(::stat((folder.midi() + name).c_str(), &info), 0);
        return info;
    };
    const auto identityOf = [&](const std::string& name) {
        const struct stat info = statOf(name);
        return std::to_string(info.st_dev) + " " + std::to_string(info.st_ino) + " ";
    };
    const auto linesOf = [&](const std::string& name) {
        std::istringstream in(readFile(cacheFile));
        int lines = 0;
        for (std::string line; std::getline(in, line);)
            lines += line.starts_with(identityOf(name));
        return lines;
    };
    // A cache that kept a changed file at each of its times, as another version's may.
    const std::int64_t nanos = std::int64_t(statOf("a.mid").st_mtim.tv_sec) * 1'000'000'000;
    std::ofstream(cacheFile, std::ios::app) << identityOf("a.mid") << "99 " << nanos - 1 << " 5\n";
    ASSERT_EQ(linesOf("a.mid"), 2);

    // Only a.mid is listed from here on, as by a start in another program folder sharing the cache.
    struct Change {
        std::int64_t millis; ///< the melody written again at this length; 0: only its time moves on
        const char* title;
    };
    const Change changes[] = { { 6'000, "0:06 A" }, { 0, "0:06 A" }, { 20'000, "0:20 A" } };
    for (const Change& change : changes) {
        if (change.millis > 0)
            folder.writeMelody("a.mid", change.millis);
        touchLater(folder.midi() + "a.mid");
        EXPECT_EQ(scan({ { "A", "a.mid" } }), std::vector<std::string> { change.title });
        EXPECT_EQ(linesOf("a.mid"), 1) << change.title;
        EXPECT_EQ(linesOf("b.mid"), 1) << "a file this start did not look at lost its entry";
    }
    EXPECT_EQ(
        scan({ { "A", "a.mid" }, { "B", "b.mid" } }), (std::vector<std::string> { "0:20 A", "0:04 B" }));
    EXPECT_TRUE(warnings.empty());
}

TEST_F(LengthCacheScan, CorruptCacheIsIgnoredAndRewritten)
{
    folder.writeMelody("a.mid", 3'000);
    const std::vector<startup_test::Track> list { { "A", "a.mid" } };
    scan(list);
    const std::string good = readFile(cacheFile);
    ASSERT_FALSE(good.empty());

    const std::string header = good.substr(0, good.find('\n') + 1);
    for (const std::string& corrupt : {
             std::string("\x00\xff garbage", 10),
             header + "1 2 3", // a last line cut short
             header + "1 2 x 4 5\n",
             header + "1 2 3 4 -5\n",
             "jukebox length cache 999\n" + good.substr(header.size()),
             std::string(),
         }) {
        writeFile(cacheFile, corrupt);
        // Stamp-true but wrong bytes: only a trusted corrupt cache could still give the length.
        LengthCache cache(cacheFile);
        cache.load();
        EXPECT_EQ(cache.size(), 0u) << corrupt;
        EXPECT_EQ(scanWith(cache, list), (std::vector<std::string> { "0:03 A" }));
        EXPECT_EQ(readFile(cacheFile), good);
    }
}

TEST_F(LengthCacheScan, TwoStartsAtOnceLeaveAWholeCache)
{
    for (int i = 0; i < 200; ++i)
        folder.writeMelody("t" + std::to_string(i) + ".mid", 1'000 + i);
    std::vector<startup_test::Track> list;
    for (int i = 0; i < 200; ++i)
        list.emplace_back("T", "t" + std::to_string(i) + ".mid");

    std::vector<pid_t> children;
    for (int child = 0; child < 2; ++child) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Each start saves three times, to give the two every chance to meet.
            for (int round = 0; round < 3; ++round) {
                LengthCache cache(cacheFile);
                scanWith(cache, list);
            }
            std::_Exit(warnings.empty() ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    LengthCache cache(cacheFile);
    cache.load();
    EXPECT_EQ(cache.size(), 200u);
    for (const auto& entry : std::filesystem::directory_iterator(folder.dir() + "cache/jukebox"))
        EXPECT_EQ(entry.path().filename(), "lengths") << "left behind: " << entry.path();
}

TEST_F(LengthCacheScan, ManyTracksOnManyThreadsWarnInListOrder)
{
    std::vector<startup_test::Track> list;
    std::vector<std::string> expectedWarnings, expectedTitles, expectedFullFiles;
    for (int i = 0; i < 300; ++i) {
        const std::string name = "t" + std::to_string(i) + ".mid";
        if (i % 7 == 3) {
            folder.writeBroken(name);
            expectedWarnings.push_back(name);
            expectedFullFiles.push_back(name);
        } else if (i % 11 == 5) {
            expectedWarnings.push_back(name); // missing
        } else {
            // Now and then the file is there in another case only, as a list from elsewhere names it.
            folder.writeMelody(i % 13 == 6 ? "T" + std::to_string(i) + ".MID" : name, 1'000 * (i % 60));
            expectedTitles.push_back(
                "0:" + std::string(i % 60 < 10 ? "0" : "") + std::to_string(i % 60) + " T");
            expectedFullFiles.push_back(name);
        }
        list.emplace_back("T", name);
    }
    // The same file listed again is measured once and listed twice.
    list.emplace_back("T", "t0.mid");
    expectedTitles.push_back("0:00 T");
    expectedFullFiles.push_back("t0.mid");

    LengthCache cache({}); // in memory only
    EXPECT_EQ(scanWith(cache, list), expectedTitles);
    ASSERT_EQ(warnings.size(), expectedWarnings.size());
    for (std::size_t i = 0; i < warnings.size(); ++i)
        EXPECT_NE(warnings[i].find("/" + expectedWarnings[i]), std::string::npos) << i << ": " << warnings[i];
    // The full list lets go of the missing files only, as its names were written.
    EXPECT_EQ(fullFilesAfter, expectedFullFiles);
    EXPECT_FALSE(device.isOpen());
}

TEST(LengthCachePlace, FollowsTheBaseDirectoryRules)
{
    const std::string savedCache = getenv("XDG_CACHE_HOME") ? getenv("XDG_CACHE_HOME") : "";
    const std::string savedHome = getenv("HOME") ? getenv("HOME") : "";
    setenv("XDG_CACHE_HOME", "/x/cache", 1);
    setenv("HOME", "/home/u", 1);
    EXPECT_EQ(LengthCache::defaultPath(), "/x/cache/jukebox/lengths");
    setenv("XDG_CACHE_HOME", "relative", 1);
    EXPECT_EQ(LengthCache::defaultPath(), "/home/u/.cache/jukebox/lengths");
    unsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(LengthCache::defaultPath(), "/home/u/.cache/jukebox/lengths");
    unsetenv("HOME");
    EXPECT_EQ(LengthCache::defaultPath(), "");
    setenv("HOME", savedHome.c_str(), 1);
    if (savedCache.empty())
        unsetenv("XDG_CACHE_HOME");
    else
        setenv("XDG_CACHE_HOME", savedCache.c_str(), 1);
}

// What others may leave in a cache folder they can write: a link at the name a save once used for
// its temporary file, a link in the cache's own place, a save's leftover, a FIFO for the cache. The
// save is made beside them without writing through a link, and a link's target stays as it was.
struct CacheFolderCase {
    const char* name;
    std::function<void(const std::string& cache, const std::string& elsewhere)> plant;
    std::vector<std::string> left; ///< the cache folder's names after the save, the cache's own too
};

class CacheFolderTest : public ::testing::TestWithParam<CacheFolderCase> { };

TEST_P(CacheFolderTest, TheSaveWritesNoFileButItsOwnAndRemovesItsLeftovers)
{
    const CacheFolderCase& c = GetParam();
    ProgramFolder folder;
    const std::string cacheFolder = folder.dir() + "cache/";
    const std::string cache = cacheFolder + "lengths";
    const std::string elsewhere = folder.dir() + "precious";
    std::filesystem::create_directories(cacheFolder);
    writeFile(elsewhere, "not the cache's");
    c.plant(cache, elsewhere);

    LengthCache lengths(cache);
    lengths.load();
    lengths.store({ 1, 2, 3, 4 }, 5000);
    ASSERT_TRUE(lengths.save());

    EXPECT_EQ(readFile(elsewhere), "not the cache's");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(cacheFolder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.left);
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(cache)));
    LengthCache again(cache);
    again.load();
    EXPECT_EQ(again.find({ 1, 2, 3, 4 }), 5000);
}

// No song is longer than the reader allows (1000 days): a longer length is a forged cache, which
// would otherwise overflow the play list's total time.
TEST(LengthCacheFile, ALengthNoSongCanHaveMakesTheCacheEmpty)
{
    ProgramFolder folder;
    const std::string cache = folder.dir() + "lengths";
    const std::string longest = std::to_string(1000LL * 24 * 3600 * 1000);
    for (const auto& [length, kept] : { std::pair { longest, true }, { "9223372036854775807", false } }) {
        writeFile(cache, "jukebox length cache 1\n1 2 3 4 " + length + "\n");
        LengthCache lengths(cache);
        lengths.load();
        EXPECT_EQ(lengths.find({ 1, 2, 3, 4 }).has_value(), kept) << length;
    }
}

// A cache at its bound keeps what this start looked at: the lengths it found and the ones it
// measured go into the file before any other entry, which gives way.
TEST(LengthCacheFile, AtItsBoundTheEntriesThisStartUsedStay)
{
    ProgramFolder folder;
    const std::string cache = folder.dir() + "lengths";
    std::string text = "jukebox length cache 1\n";
    for (int inode = 1; inode <= 6; ++inode)
        text += "1 " + std::to_string(inode) + " 100 200 " + std::to_string(1000 * inode) + "\n";
    writeFile(cache, text);

    LengthCache lengths(cache, 3);
    lengths.load();
    ASSERT_EQ(lengths.size(), 6u);
    EXPECT_EQ(lengths.find({ 1, 5, 100, 200 }), 5000);
    lengths.store({ 1, 7, 100, 200 }, 7000);
    ASSERT_TRUE(lengths.save());

    LengthCache reread(cache);
    reread.load();
    EXPECT_EQ(reread.size(), 3u);
    EXPECT_EQ(reread.find({ 1, 5, 100, 200 }), 5000) << "found this start";
    EXPECT_EQ(reread.find({ 1, 7, 100, 200 }), 7000) << "measured this start";
}

const std::string pidTmp = "lengths." + std::to_string(::getpid()) + ".tmp";

const CacheFolderCase cacheFolderCases[] = {
    { "ALinkAtTheOldTemporaryName",
        [](const std::string& cache, const std::string& elsewhere) {
            std::filesystem::create_symlink(elsewhere, cache + "." + std::to_string(::getpid()) + ".tmp");
        },
        { "lengths", pidTmp } },
    { "ALinkInTheCachesPlace",
        [](const std::string& cache, const std::string& elsewhere) {
            std::filesystem::create_symlink(elsewhere, cache);
        },
        { "lengths" } },
    { "ALeftoverOfASaveCutShort",
        [](const std::string& cache, const std::string&) { writeFile(cache + ".4242.tmp", "half a cache"); },
        { "lengths" } },
    { "AFifoInTheCachesPlace",
        [](const std::string& cache, const std::string&) { ASSERT_EQ(::mkfifo(cache.c_str(), 0600), 0); },
        { "lengths" } },
};

INSTANTIATE_TEST_SUITE_P(Plants, CacheFolderTest, ::testing::ValuesIn(cacheFolderCases),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
