#pragma once
// The start-up choice of lists and the duration scan: where the full list and the play list come
// from, and measuring, checking and totalling the play list on a sequencer device.

#include "core/StringList.h"

#include <cstdint>
#include <functional>
#include <string>

namespace seq {
class SequencerDevice;
}

namespace jukebox {

class LengthCache;

/// The composer's four lists: the full list pair and the play list pair, each kept in step.
struct TrackLists {
    StringList& fullTitles; ///< ListBox1
    StringList& fullFiles; ///< FullMIDIFiles
    StringList& playTitles; ///< ListBox2
    StringList& playFiles; ///< MIDIfiles
};

/// What the scan needs from the windows around it.
struct ScanCallbacks {
    /// Shows a warning box and returns once the user has closed it.
    std::function<void(const std::string& text)> warn;
    /// True: show the hourglass; false: give back the last hourglass. The scan pairs its calls on
    /// every path, errors included, and never shows a box under the hourglass.
    std::function<void(bool busy)> setBusy;
};

/// What a scan leaves for the main window's labels.
struct ScanResult {
    std::string totalTime; ///< LabTotTim: "h:mm:ss" of the tracks that stayed
    int trackCount = 0; ///< LabNumTrk: play-list tracks that stayed
    std::int64_t totalMillis = 0; ///< the sum totalTime shows, for adding tracks to it later
};

/// A file as the device measured it.
struct Measurement {
    bool ok = false; ///< the device read the file
    std::int64_t millis = 0; ///< its length
    std::string error; ///< why the device could not read it, naming the file
};

/// Opens the device's file, reads its length in milliseconds and closes the device again.
Measurement measureDeviceFile(seq::SequencerDevice& device);

/// The warning for a play-list file that is not there.
std::string missingFileWarning(const std::string& path);

/// Measures every play-list track as the device reads it (each file once, on every core): each title
/// becomes its entry text; a track whose file is missing or that the device cannot read costs one
/// warning and is dropped from both play lists; full-list entries whose file is missing are dropped
/// silently. Files are looked up in the MIDI folders of exeDir (ending in '/'), the user's first.
/// With a cache, a file whose stamp it knows is not read, and new lengths are stored and saved.
ScanResult MeasurePlayList(TrackLists& lists, const std::string& exeDir, seq::SequencerDevice& device,
    const ScanCallbacks& callbacks, LengthCache* cache = nullptr);

/// The start-up choice, after the leftovers of interrupted saves of either list file and of interrupted
/// copies into the MIDI folder are removed (removeLeftovers, the MIDI folder read once): the personal list
/// file when it exists, else the full-list file when it exists, else the play list as it stands (the built-in
/// default); the other pair becomes a copy. With the personal list file, the catalogue also gets the tracks
/// of the added list its copy does not hold (addRememberedTracks). Beside a read-only program folder the
/// user's folder is made, and each list file is read from it when it is there, else from the program's MIDI
/// folder (the added list only from the user's). Then MeasurePlayList, and the play list's entry texts go
/// into playList with its first entry selected. A list file that fails to read ends it by its FileError,
/// before any list is chosen.
ScanResult InitLists(TrackLists& lists, StringList& playList, const std::string& exeDir,
    seq::SequencerDevice& device, const ScanCallbacks& callbacks, LengthCache* cache = nullptr);

} // namespace jukebox
