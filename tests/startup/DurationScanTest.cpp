// The duration scan on real MIDI files and a real sequencer device: what is measured, what is
// dropped and with which warning, what the total counts, and the cursor on every path.

#include "../smf/SmfBytes.h"
#include "support/ProgramFolder.h"

#include "core/DurationScan.h"
#include "core/Ufiles2.h"
#include "sequencer/Engine.h"
#include "sequencer/SequencerDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

using jukebox::MemoryStringList;
using startup_test::ProgramFolder;

namespace {

// Records the scan's calls to the world in order; checks the cursor rule as they come.
struct Recorder {
    std::vector<std::string> warnings;
    // Goes up when the scan turns the hourglass on and down when it turns it off, so 0 means the
    // normal cursor.
    int busyDepth = 0;
    bool boxUnderHourglass = false;
    bool unbalanced = false;

    // The callbacks hold a pointer to this recorder, so it must stay in place and outlive the scan
    // that uses them.
    jukebox::ScanCallbacks callbacks()
    {
        jukebox::ScanCallbacks c;
        c.warn = [this](const std::string& text) {
            // The flag stays set once a warning has arrived under the hourglass, so one check at
            // the end of a test covers the whole scan.
            boxUnderHourglass = boxUnderHourglass || busyDepth != 0;
            warnings.push_back(text);
        };
        c.setBusy = [this](bool busy) {
            busyDepth += busy ? 1 : -1;
            // The depth may only be 0 or 1. An off before its on would still end at 0, which is
            // why leaving the range is remembered separately from the final depth.
            unbalanced = unbalanced || busyDepth < 0 || busyDepth > 1;
        };
        return c;
    }
};

class DurationScan : public ::testing::Test {
protected:
    ProgramFolder folder;
    // Declared before the device, which is built on it, so the engine is also destroyed after the
    // device.
    std::unique_ptr<seq::Engine> engine = seq::Engine::createManual();
    seq::SequencerDevice device { *engine };
    MemoryStringList fullTitles, fullFiles, playTitles, playFiles;
    // Refers to the four lists above, so the tests read the scan's changes straight from them.
    jukebox::TrackLists lists { fullTitles, fullFiles, playTitles, playFiles };
    Recorder recorder;

    // Fills the play list and the full list with the same rows, so a test can see how differently
    // the scan treats the two.
    void setPlayList(const std::vector<startup_test::Track>& tracks)
    {
        std::vector<std::string> titles, files;
        for (const auto& [title, file] : tracks) {
            titles.push_back(title);
            files.push_back(file);
        }
        playTitles.assign(titles);
        playFiles.assign(files);
        fullTitles.assign(titles);
        fullFiles.assign(files);
    }
};

TEST_F(DurationScan, MeasuresKeepsLongTracksAndDropsWhatCannotBePlayed)
{
    folder.writeMelody("short.mid", 185'900);
    folder.writeMelody("long.mid", 720'000);
    folder.writeMelody("clock.mid", 61'000);
    folder.writeBroken("broken.mid");
    // A real file just outside the MIDI folder: a list must not reach it.
    folder.writeMelody("../outside.mid", 5'000);
    // Four of these seven rows get dropped: a missing file, an unreadable one, one outside the
    // folder and one with an empty name. The title that already starts with a time must be taken
    // as plain text.
    setPlayList({ { "Short", "short.mid" }, { "Gone", "gone.mid" }, { "Long", "long.mid" },
        { "Broken", "broken.mid" }, { "Escape", "../outside.mid" }, { "1:00 Looks measured", "clock.mid" },
        { "No name", "" } });

    const jukebox::ScanResult result
        = jukebox::MeasurePlayList(lists, folder.dir(), device, recorder.callbacks());

    // Times are cut to whole seconds, not rounded: 185,900 ms is 3 minutes 5.9 seconds and shows
    // as 3:05. The title beginning with 1:00 keeps it and gets its measured 1:01 in front.
    EXPECT_EQ(playTitles.items(),
        (std::vector<std::string> { "3:05 Short", "12:00 Long", "1:01 1:00 Looks measured" }));
    EXPECT_EQ(playFiles.items(), (std::vector<std::string> { "short.mid", "long.mid", "clock.mid" }));
    // 185.9 s + 720 s + 61 s = 966.9 s: the long track counts, the dropped ones do not.
    EXPECT_EQ(result.totalTime, "0:16:06");
    EXPECT_EQ(result.trackCount, 3);

    ASSERT_EQ(recorder.warnings.size(), 4u);
    EXPECT_EQ(recorder.warnings[0], "File " + folder.midi() + "gone.mid not found!\rWill be ignored.");
    // The broken file exists, so its warning must name it without claiming that it was not found.
    EXPECT_NE(recorder.warnings[1].find("broken.mid"), std::string::npos) << recorder.warnings[1];
    EXPECT_EQ(recorder.warnings[1].find("not found!"), std::string::npos) << recorder.warnings[1];
    EXPECT_EQ(recorder.warnings[2], "File " + folder.midi() + "../outside.mid not found!\rWill be ignored.");
    // An empty name leaves just the path of the MIDI folder. That path exists, but a folder does
    // not count as a file.
    EXPECT_EQ(recorder.warnings[3], "File " + folder.midi() + " not found!\rWill be ignored.");

    // The full list loses only the files that are not there, and says nothing about it.
    EXPECT_EQ(
        fullFiles.items(), (std::vector<std::string> { "short.mid", "long.mid", "broken.mid", "clock.mid" }));
    EXPECT_EQ(
        fullTitles.items(), (std::vector<std::string> { "Short", "Long", "Broken", "1:00 Looks measured" }));

    EXPECT_FALSE(recorder.boxUnderHourglass);
    EXPECT_FALSE(recorder.unbalanced);
    EXPECT_EQ(recorder.busyDepth, 0);
    // The scan must not leave the sequencer device open behind it.
    EXPECT_FALSE(device.isOpen());
}

TEST_F(DurationScan, TracksPastTwoToThe31MillisecondsKeepTheirMinutesAndTheirPartOfTheTotal)
{
    // Deltas that add up past 2^32 ticks: 23,767,722,578 ms, about 275 days.
    const smftest::Bytes longSong = smftest::longDeltas(96, 500000, 17);
    folder.writeFile("days.mid", std::string(longSong.begin(), longSong.end()));
    folder.writeMelody("short.mid", 185'900);
    setPlayList({ { "Days", "days.mid" }, { "Short", "short.mid" } });

    const jukebox::ScanResult result
        = jukebox::MeasurePlayList(lists, folder.dir(), device, recorder.callbacks());

    // Minutes in a title do not roll over into hours: 23,767,722 seconds are 396,128 minutes and
    // 42 seconds.
    EXPECT_EQ(playTitles.items(), (std::vector<std::string> { "396128:42 Days", "3:05 Short" }));
    EXPECT_EQ(result.totalMillis, 23'767'722'578 + 185'900);
    // The sum is 23,767,908 whole seconds, which is 6602 hours, 11 minutes and 48 seconds. Hours
    // do not roll over into days.
    EXPECT_EQ(result.totalTime, "6602:11:48");
    EXPECT_TRUE(recorder.warnings.empty());
}

TEST_F(DurationScan, EmptyPlayListGivesZeroTotalAndNoBox)
{
    const jukebox::ScanResult result
        = jukebox::MeasurePlayList(lists, folder.dir(), device, recorder.callbacks());
    EXPECT_EQ(result.totalTime, "0:00:00");
    EXPECT_EQ(result.trackCount, 0);
    EXPECT_TRUE(recorder.warnings.empty());
    // Whether or not the scan shows the hourglass for an empty list, it must end with the normal
    // cursor.
    EXPECT_EQ(recorder.busyDepth, 0);
}

TEST_F(DurationScan, CursorComesBackWhenTheWarningBoxFails)
{
    setPlayList({ { "Gone", "gone.mid" } });
    jukebox::ScanCallbacks callbacks = recorder.callbacks();
    // Only warn is replaced; setBusy still reports to the recorder, so the cursor is followed
    // while the exception passes through.
    callbacks.warn = [](const std::string&) { throw std::runtime_error("box failed"); };

    EXPECT_THROW(jukebox::MeasurePlayList(lists, folder.dir(), device, callbacks), std::runtime_error);
    // Warnings come with the hourglass off, so cleaning up after the exception must not turn it
    // off a second time: that would take the depth to -1.
    EXPECT_FALSE(recorder.unbalanced);
    EXPECT_EQ(recorder.busyDepth, 0);
}

TEST_F(DurationScan, FindsTheMidiFolderAndFilesInAnotherCase)
{
    folder.writeMelody("tune.mid", 2'000);
    // The file is renamed before its folder, because midi() keeps giving the old spelling of the
    // path. The list still says tune.mid, which a case-sensitive file system would not match to
    // Tune.MID.
    std::filesystem::rename(folder.midi() + "tune.mid", folder.midi() + "Tune.MID");
    std::filesystem::rename(folder.dir() + "MIDI", folder.dir() + "midi");
    setPlayList({ { "Tune", "tune.mid" } });

    const jukebox::ScanResult result
        = jukebox::MeasurePlayList(lists, folder.dir(), device, recorder.callbacks());
    EXPECT_EQ(playTitles.items(), (std::vector<std::string> { "0:02 Tune" }));
    EXPECT_EQ(result.trackCount, 1);
    EXPECT_TRUE(recorder.warnings.empty());
}

// Killed after the new list is written and flushed, before the rename: the old list is the one the
// next start reads, and that start leaves no temporary file behind, nor touches anything else.
TEST_F(DurationScan, StartAfterAKilledSaveReadsTheOldListAndRemovesTheTemporaryFile)
{
    folder.writeMelody("a.mid", 1'000);
    folder.writeList("mylist.txt", { { "Old", "a.mid" } });
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must never return into the test framework. If the save does not die as planned,
    // _exit ends the child at once without running destructors, and the signal check in the parent
    // fails.
    if (child == 0) {
        const MemoryStringList titles(std::vector<std::string> { "New" }),
            files(std::vector<std::string> { "a.mid" });
        jukebox::WriteCalls calls;
        // Stands in for the flush to disk. SIGKILL cannot be caught, so the save gets no chance to
        // clean up or to go on to the rename.
        calls.fsync = [](int) { return ::raise(SIGKILL); };
        jukebox::WriteMyList(titles, files, folder.midi() + "mylist.txt", calls);
        ::_exit(0);
    }
    int status = 0;
    // Waiting first makes sure the child is dead before its leftovers are looked at.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

    std::vector<std::string> leftovers;
    for (const auto& entry : std::filesystem::directory_iterator(folder.midi()))
        if (entry.path().extension() == ".tmp")
            leftovers.push_back(entry.path().string());
    ASSERT_EQ(leftovers.size(), 1u);
    std::ifstream leftover(leftovers[0], std::ios::binary);
    // The temporary file is already complete: a title line, a file line and an empty line, each
    // ended by CR LF. It is left aside because it was not renamed, not because it is damaged.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(leftover), {}), "New\r\na.mid\r\n\r\n");
    folder.writeFile("fulllist.txt.4711.tmp", "Half\r\n");
    // A copy into the folder cut short by the same kill.
    folder.writeFile("tune.mid.815.tmp", "MThd");
    // Names that come close to a temporary one but must survive: x.tmp has no number before its
    // ending, and the other two do not end in .tmp.
    for (const char* keep : { "mylist.txt.bak", "x.tmp", "mylist.txt.tmp.keep" })
        folder.writeFile(keep, "keep");

    MemoryStringList playList;
    jukebox::InitLists(lists, playList, folder.dir(), device, recorder.callbacks());

    // The title is the old one, with the 1,000 ms of a.mid measured in front of it.
    EXPECT_EQ(playList.items(), (std::vector<std::string> { "0:01 Old" }));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.midi()))
        names.push_back(entry.path().filename().string());
    // A directory iterator gives no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
        (std::vector<std::string> {
            "a.mid", "mylist.txt", "mylist.txt.bak", "mylist.txt.tmp.keep", "x.tmp" }));
}

} // namespace
