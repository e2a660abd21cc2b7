#pragma once
// Adding the user's own MIDI files to the catalogue (the full list): which files count, copying them
// into the MIDI folder, the titles they get, and the full-list file saved with them. Every way in (a
// drop, the composer's menu, the command line, the desktop's media controls) goes through here.

#include "core/StringList.h"
#include "core/Ufiles2.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace seq {
class SequencerDevice;
}
namespace smf {
struct MidiFile;
}

namespace jukebox {

/// True for the names Standard MIDI Files go by: .mid, .midi, .kar, .smf and .rmi, in any case.
bool isMidiFileName(const std::string& name);

/// The file's own title: the first track's first sequence or track name, trimmed, when it is
/// printable (as the windows decode it) and not a word programs put there by default ("Untitled",
/// "Track 1", "Sequence"...); empty otherwise.
std::string ownTrackName(const smf::MidiFile& file);

/// A karaoke file's title: its first "@T" line, trimmed, under the same rule as ownTrackName; empty
/// when it has none or the file is no karaoke file (karaokeName: named ".kar"; else it must carry
/// the karaoke mark "@K").
std::string karaokeTitle(const smf::MidiFile& file, bool karaokeName);

/// The title a file name stands for: the name without its extension, '_' shown as a space, trimmed.
std::string titleFromFileName(const std::string& fileName);

/// One readable MIDI file among those given.
struct CatalogueTrack {
    std::string title; ///< as the catalogue lists it
    std::string fileName; ///< its name in the MIDI folder
    std::int64_t lengthMillis = 0; ///< as the device measured it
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

/// Removes what copies cut short (the program killed while adding) left in the own MIDI folder of exeDir:
/// "<MIDI file name>.<digits>.tmp" files that no running copy holds; nothing else.
void removeCopyLeftovers(const std::string& exeDir);

/// While an adding runs, the names of the copies it has made are kept, one a line as each lands, in
/// this file of the own MIDI folder, which it removes when it ends (listed or undone); an adding
/// cut short (the program killed) leaves it behind.
inline constexpr const char* kAddingJournal = ".adding";

/// The copies an adding cut short left: the names of its journal that the own MIDI folder of exeDir
/// holds and the full list does not list, in the journal's order; the journal is removed. Empty when
/// there is none.
std::vector<std::string> copiesCutShort(const StringList& fullFiles, const std::string& exeDir);

/// What a start says of them: how many, the first ten by name, and how to list them.
std::string copiesCutShortNotice(const std::vector<std::string>& names);

/// The MIDI files directly in the MIDI folders of exeDir that the full list does not list, in name order.
std::vector<std::string> unlistedMidiFiles(const StringList& fullFiles, const std::string& exeDir);

} // namespace jukebox
