#include "core/DurationScan.h"

#include "core/AddToCatalogue.h"
#include "core/AddedTracks.h"
#include "core/EntryText.h"
#include "core/LengthCache.h"
#include "core/ProgramPaths.h"
#include "core/Ufiles2.h"
#include "sequencer/SequencerDevice.h"
#include "sequencer/SongFile.h"
#include "smf/MidiFile.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>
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
        ~BusyCursor() { set(false); }
        BusyCursor(const BusyCursor&) = delete;
        BusyCursor& operator=(const BusyCursor&) = delete;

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
            if (busy == busy_)
                return;
            if (callbacks_.setBusy)
                callbacks_.setBusy(busy);
            busy_ = busy;
        }

        const ScanCallbacks& callbacks_;
        bool busy_ = false;
    };

    // A file's measurement, and its stamp when the length is new to the cache.
    struct ScanMeasurement : Measurement {
        std::optional<FileStamp> stamp;
    };

    ScanMeasurement measure(const std::string& path, const LengthCache* cache)
    {
        ScanMeasurement m;
        const std::optional<FileStamp> stamp = cache ? stampOf(path) : std::nullopt;
        if (stamp) {
            if (const auto known = cache->find(*stamp)) {
                m.ok = true;
                m.millis = *known;
                return m;
            }
        }
        try {
            m.millis = seq::measureSong(path);
            m.ok = true;
            m.stamp = stamp;
        } catch (const seq::DeviceError& error) {
            m.error = error.what();
        }
        return m;
    }

    // work(i) for every i below count, spread over every core; work must not throw.
    template <class Work> void onEveryCore(std::size_t count, const Work& work)
    {
        std::atomic<std::size_t> next { 0 };
        const auto run = [&] {
            for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;)
                work(i);
        };
        // Tens of files a thread at least, so that a short list costs no thread starts.
        constexpr std::size_t kFilesPerThread = 32;
        const std::size_t threads = std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()),
            (count + kFilesPerThread - 1) / kFilesPerThread);
        std::vector<std::jthread> helpers;
        for (std::size_t t = 1; t < threads; ++t)
            helpers.emplace_back(run);
        run();
    }

    // Each distinct file measured once, on every core: reading the files is nearly all of a start.
    // The warnings are shown afterwards, in list order, so the user sees what a one-by-one scan shows.
    std::vector<ScanMeasurement> measureAll(const std::vector<std::string>& paths, const LengthCache* cache)
    {
        std::vector<ScanMeasurement> results(paths.size());
        onEveryCore(paths.size(), [&](std::size_t i) {
            // Nothing may leave a thread; what does not fit the device's errors still names the file.
            try {
                results[i] = measure(paths[i], cache);
            } catch (const std::exception& e) {
                results[i].error
                    = smf::plainText(smf::SmfError::Kind::Io) + ": " + paths[i] + ": " + e.what();
            }
        });
        return results;
    }

    // The files of a list's names. With a warm cache, looking each one up is most of a start, so the
    // names that are there as written are looked up on every core; the rest (another case, missing)
    // go one by one through the folder's index, as a single look-up would.
    std::vector<TrackFile> findAll(TrackFolder& folder, const std::vector<std::string>& names)
    {
        std::vector<TrackFile> files(names.size());
        onEveryCore(names.size(), [&](std::size_t i) {
            try {
                if (isPlainFileName(names[i])) {
                    std::string path = folder.path() + names[i];
                    if (fileExists(path))
                        files[i] = { std::move(path), true };
                }
            } catch (const std::exception&) {
                // Left to the look-up below, where an error is the caller's.
            }
        });
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (!files[i].exists)
                files[i] = folder.find(names[i]);
        }
        return files;
    }

    std::vector<std::string> itemsOf(const StringList& list)
    {
        std::vector<std::string> items;
        items.reserve(std::size_t(list.count()));
        for (int i = 0; i < list.count(); ++i)
            items.push_back(list.item(i));
        return items;
    }

    void removeUnmeasured(StringList& titles, StringList& files, const std::vector<bool>& measured)
    {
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

    void pruneMissing(StringList& titles, StringList& files, TrackFolder& folder)
    {
        const std::vector<TrackFile> found = findAll(folder, itemsOf(files));
        int at = 0;
        for (const TrackFile& file : found) {
            if (file.exists) {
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

Measurement measureDeviceFile(seq::SequencerDevice& device)
{
    Measurement m;
    try {
        device.open();
        device.setTimeFormatMilliseconds();
        m.millis = device.length();
        m.ok = true;
    } catch (const seq::DeviceError& error) {
        m.error = error.what();
    }
    device.close();
    return m;
}

std::string missingFileWarning(const std::string& path)
{
    return "File " + path + " not found!" + "\r" + "Will be ignored.";
}

ScanResult MeasurePlayList(TrackLists& lists, const std::string& exeDir, seq::SequencerDevice& device,
    const ScanCallbacks& callbacks, LengthCache* cache)
{
    BusyCursor cursor(callbacks);
    TrackFolder folder(midiFolders(exeDir));

    const int n = lists.playFiles.count();
    const std::vector<TrackFile> files = findAll(folder, itemsOf(lists.playFiles));
    std::vector<std::string> distinct;
    std::unordered_map<std::string, std::size_t> slotOf;
    std::vector<std::size_t> slots(std::size_t(n), 0);
    for (int i = 0; i < n; ++i) {
        const TrackFile& file = files[std::size_t(i)];
        if (!file.exists)
            continue;
        const auto [it, added] = slotOf.try_emplace(file.path, distinct.size());
        if (added)
            distinct.push_back(file.path);
        slots[std::size_t(i)] = it->second;
    }
    std::vector<ScanMeasurement> measurements = measureAll(distinct, cache);
    // The device ends as a one-by-one scan leaves it: closed, named after the last track.
    if (!distinct.empty())
        device.close();

    std::int64_t sum = 0;
    // Marks kept by the scan itself: the text of an entry says nothing reliable about whether it
    // was measured (a title may well start with "1:").
    std::vector<bool> measured(std::size_t(n), false);
    for (int i = 0; i < n; ++i) {
        const TrackFile& file = files[std::size_t(i)];
        device.setFileName(file.path);
        if (!file.exists) {
            cursor.warn(missingFileWarning(file.path));
            continue;
        }
        const Measurement& m = measurements[slots[std::size_t(i)]];
        if (!m.ok) {
            cursor.warn(m.error);
            continue;
        }
        sum += m.millis;
        // The length part put in front of the title: a title as long as its list file is not copied
        // on the way, and the list may keep one copy of it for the entry and the full list.
        lists.playTitles.prefixItem(i, entryText(m.millis, {}));
        measured[std::size_t(i)] = true;
    }
    if (cache) {
        for (const ScanMeasurement& m : measurements) {
            if (m.ok && m.stamp)
                cache->store(*m.stamp, m.millis);
        }
        cache->save();
    }

    removeUnmeasured(lists.playTitles, lists.playFiles, measured);
    pruneMissing(lists.fullTitles, lists.fullFiles, folder);
    return ScanResult { totalTimeText(sum), lists.playTitles.count(), sum };
}

ScanResult InitLists(TrackLists& lists, StringList& playList, const std::string& exeDir,
    seq::SequencerDevice& device, const ScanCallbacks& callbacks, LengthCache* cache)
{
    const MidiFolders folders = midiFolders(exeDir);
    // The user of a read-only program folder gets their own folder at the first start, for Save and
    // added files; when it cannot be made, those say why.
    makeOwnFolder(folders);
    // Whatever a save that was cut short left behind; the list files themselves are whole either way.
    removeLeftovers({ myListPath(folders.own), fullListPath(folders.own), addedListPath(folders.own) },
        folders.own, isMidiFileName);
    const std::string myList = myListToRead(folders);
    const std::string fullList = fullListToRead(folders);
    if (fileExists(myList)) {
        ReadMyList(lists.playTitles, lists.playFiles, myList);
        copyPair(lists.playTitles, lists.playFiles, lists.fullTitles, lists.fullFiles);
        // The full-list file is not read here, so the files the user added, listed there, would be
        // gone from the catalogue; their own list keeps them.
        addRememberedTracks(lists.fullTitles, lists.fullFiles, folders.own);
    } else if (fileExists(fullList)) {
        ReadFullList(lists.fullTitles, lists.fullFiles, fullList);
        copyPair(lists.fullTitles, lists.fullFiles, lists.playTitles, lists.playFiles);
    } else {
        // No list file: the play list keeps its built-in default and the full list follows it.
        copyPair(lists.playTitles, lists.playFiles, lists.fullTitles, lists.fullFiles);
    }

    const ScanResult result = MeasurePlayList(lists, exeDir, device, callbacks, cache);
    playList.assign(lists.playTitles);
    playList.setItemIndex(0);
    return result;
}

} // namespace jukebox
