/*
 * Finds the tracks the program starts with and measures how long they play. InitLists fills the
 * play and full list pairs from a list file or the defaults, then MeasurePlayList opens each
 * play-list file on the sequencer device, writes its length into the entry and adds up the total.
 * Tracks that cannot be measured are warned about and dropped. Titles and file names are parallel
 * lists, so each removal must hit both at the same index.
 */
#include "jukebox/core/DurationScan.h"

#include "jukebox/core/EntryText.h"
#include "jukebox/core/ProgramPaths.h"
#include "jukebox/core/Ufiles2.h"
#include "sequencer/SequencerDevice.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace jukebox {

namespace {

    // Keeps the hourglass calls paired whatever leaves the scan: a box never shows under the
    // hourglass, and a box that throws does not leave one behind.
    class BusyCursor {
    public:
        explicit BusyCursor(const ScanCallbacks& callbacks)
            : callbacks_(callbacks)
        {
            set(true);
        }
        // If a warning box threw, busy_ is already false and this makes no second call.
        ~BusyCursor() { set(false); }
        BusyCursor(const BusyCursor&) = delete;
        BusyCursor& operator=(const BusyCursor&) = delete;

        // When the callback throws, the hourglass is not put back, as the scan is being left
        // anyway.
        void warn(const std::string& text)
        {
            set(false);
            if (callbacks_.warn)
                callbacks_.warn(text);
            set(true);
        }

    private:
        void set(bool busy)
        {
            // Passes on changes only, so the calls with true and false strictly alternate.
            if (busy == busy_)
                return;
            if (callbacks_.setBusy)
                callbacks_.setBusy(busy);
            busy_ = busy;
        }

        // A reference, not a copy: the callbacks must outlive the cursor.
        const ScanCallbacks& callbacks_;
        bool busy_ = false;
    };

    std::int32_t clampToInt32(std::int64_t millis)
    {
        // Bounds the length shown in an entry: -5 becomes 0, and anything above 2147483647 ms
        // (nearly 25 days) becomes that. The total is summed from the unclamped values.
        return std::int32_t(std::clamp<std::int64_t>(millis, 0, std::numeric_limits<std::int32_t>::max()));
    }

    void removeUnmeasured(StringList& titles, StringList& files, const std::vector<bool>& measured)
    {
        // original counts places in the list as it was measured, at those in the shrinking list.
        // With marks {true, false, true}, the second track is removed at 1, the third slides to 1
        // and is checked against mark 2, and both outer tracks stay.
        int original = 0;
        for (int at = 0; at < titles.count(); ++original) {
            if (original < int(measured.size()) && measured[std::size_t(original)]) {
                ++at;
                continue;
            }
            titles.remove(at);
            files.remove(at);
        }
    }

    // Checks presence only: a file that exists but cannot be measured leaves the play list yet
    // stays in the full list.
    void pruneMissing(StringList& titles, StringList& files, TrackFolder& folder)
    {
        for (int at = 0; at < files.count();) {
            if (folder.find(files.item(at)).exists) {
                ++at;
                continue;
            }
            titles.remove(at);
            files.remove(at);
        }
    }

    void copyPair(
        const StringList& titles, const StringList& files, StringList& toTitles, StringList& toFiles)
    {
        toTitles.assign(titles);
        toFiles.assign(files);
    }

} // namespace

// The caller names the file on the device first. A DeviceError becomes the text in error with ok
// left unset; other exceptions pass through.
Measurement measureDeviceFile(seq::SequencerDevice& device)
{
    Measurement m;
    try {
        device.open();
        // Must come before length(), whose result is taken as milliseconds.
        device.setTimeFormatMilliseconds();
        m.millis = device.length();
        m.ok = true;
    } catch (const seq::DeviceError& error) {
        m.error = error.what();
    }
    // Reached after success and DeviceError alike, so the device is closed before the next file is
    // named.
    device.close();
    return m;
}

std::string missingFileWarning(const std::string& path)
{
    return "File " + path + " not found!" + "\r" + "Will be ignored.";
}

ScanResult MeasurePlayList(TrackLists& lists, const std::string& exeDir, seq::SequencerDevice& device,
    const ScanCallbacks& callbacks)
{
    BusyCursor cursor(callbacks);
    TrackFolder folder(midiFolder(exeDir));
    std::int64_t sum = 0;

    // Marks kept by the scan itself: the text of an entry says nothing reliable about whether it
    // was measured (a title may well start with "1:").
    const int n = lists.playFiles.count();
    std::vector<bool> measured(std::size_t(n), false);
    for (int i = 0; i < n; ++i) {
        const TrackFile file = folder.find(lists.playFiles.item(i));
        // Set for missing files too, so after the scan the device holds the path of the last
        // play-list entry.
        device.setFileName(file.path);
        if (!file.exists) {
            cursor.warn(missingFileWarning(file.path));
            continue;
        }
        const Measurement m = measureDeviceFile(device);
        if (!m.ok) {
            cursor.warn(m.error);
            continue;
        }
        sum += m.millis;
        // Entries are rewritten in place and none is removed inside the loop, which keeps i and n
        // valid for titles, files and marks.
        lists.playTitles.setItem(i, entryText(clampToInt32(m.millis), lists.playTitles.item(i)));
        measured[std::size_t(i)] = true;
    }

    removeUnmeasured(lists.playTitles, lists.playFiles, measured);
    pruneMissing(lists.fullTitles, lists.fullFiles, folder);
    return ScanResult { totalTimeText(sum), lists.playTitles.count(), sum };
}

ScanResult InitLists(TrackLists& lists, StringList& playList, const std::string& exeDir,
    seq::SequencerDevice& device, const ScanCallbacks& callbacks)
{
    const std::string folder = midiFolder(exeDir);
    const std::string myList = myListPath(folder);
    const std::string fullList = fullListPath(folder);
    if (fileExists(myList)) {
        ReadMyList(lists.playTitles, lists.playFiles, myList);
        // Copied before measuring, so the full list keeps its titles as read, without the times
        // that the play list's entries get.
        copyPair(lists.playTitles, lists.playFiles, lists.fullTitles, lists.fullFiles);
    } else if (fileExists(fullList)) {
        ReadFullList(lists.fullTitles, lists.fullFiles, fullList);
        copyPair(lists.fullTitles, lists.fullFiles, lists.playTitles, lists.playFiles);
    } else {
        // No list file: the play list keeps its built-in default and the full list follows it.
        copyPair(lists.playTitles, lists.playFiles, lists.fullTitles, lists.fullFiles);
    }

    const ScanResult result = MeasurePlayList(lists, exeDir, device, callbacks);
    // Taken after the scan, so the main window shows the entries with their times and without the
    // dropped tracks.
    playList.assign(lists.playTitles);
    playList.setItemIndex(0);
    return result;
}

} // namespace jukebox
