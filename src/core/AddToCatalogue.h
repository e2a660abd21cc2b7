#pragma once
// Adding the user's own MIDI files to the catalogue (the full list): each file read once, measured,
// named and copied in from the same bytes, and the full-list file saved with them. Every way in (a
// drop, the composer's menu, the command line, the desktop's media controls) goes through here. Its
// parts, which the callers use as well: the walk (CatalogueWalk), the titles (TrackTitles), the
// copy-in transaction (CopyIn) and the full-list file's merge (FullListMerge).

#include "core/AtomicSave.h"
#include "core/CatalogueWalk.h"
#include "core/CopyIn.h"
#include "core/StringList.h"
#include "core/TrackTitles.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace jukebox {

/// One readable MIDI file among those given.
struct CatalogueTrack {
    std::string title; ///< as the catalogue lists it
    std::string fileName; ///< its name in the MIDI folder
    std::int64_t lengthMillis = 0; ///< as the device reports it once it opens the file
    bool added = false; ///< false: the catalogue already listed it
};

/// What one adding did.
struct AddReport {
    /// Every readable MIDI file given, in the order given (folders in name order), listed before or not.
    std::vector<CatalogueTrack> tracks;
    int added = 0; ///< new catalogue entries
    int alreadyListed = 0; ///< readable files the catalogue already had
    int skipped = 0; ///< files that are no MIDI files by their name
    int unreadable = 0; ///< MIDI files the device could not read (one warning each)
    bool cancelled = false; ///< the progress callback asked to stop
};

/// What adding needs from the windows around it.
struct AddCallbacks {
    /// Shows a warning (a file the device cannot read, naming it and the reason); returns when closed.
    std::function<void(const std::string& text)> warn;
    /// Told before each file how many of how many are done, and once more at the end; false stops the
    /// adding there, keeping what was added.
    std::function<bool(int done, int total)> progress;
};

/// The writes adding goes through; tests make them fail.
struct AddCalls {
    WriteCalls copy; ///< copying a file into the MIDI folder
    WriteCalls save; ///< saving the full-list file
};

/// Adds files and folders (searched recursively) to the full list pair. Other files are skipped and
/// counted. Each MIDI file is read once, from one descriptor with the reader's limits, and measured
/// from those bytes as the device measures (its length, its error texts); the copy is those very
/// bytes, whatever becomes of the file meanwhile. One outside the own MIDI folder of exeDir (the
/// user's beside a read-only program folder) is copied in: under its own name when that is free, onto
/// a file of that name with the same bytes, else under "stem (2).ext", "stem (3).ext"... A file the
/// catalogue already lists is not listed again.
/// The new entries are appended and the full-list file saved: the file's own tracks with them when it
/// exists, else the whole full list. A failed copy or save undoes the whole adding (copies, entries)
/// and ends it by its FileError.
AddReport addToCatalogue(StringList& fullTitles, StringList& fullFiles, const std::vector<std::string>& paths,
    const std::string& exeDir, const AddCallbacks& callbacks, const AddCalls& calls = {});

} // namespace jukebox
