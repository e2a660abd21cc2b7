#pragma once
// What keeps the user's own files listed from one start to the next, whichever list file the start
// reads: every file added to the catalogue is also listed in "added.txt", which a start that takes
// its lists from the personal list file adds to the catalogue; files added to the play list are
// appended to the personal list file too, when there is one.

#include "core/AddToCatalogue.h"
#include "core/StringList.h"

#include <string>
#include <vector>

namespace jukebox {

/// Appends the newly listed tracks (those with added set) to the added list of the MIDI folder,
/// creating it, atomically as the list files are saved; a file it lists already is not listed
/// again. FileError when it cannot be read or saved, the old file then as it was.
void rememberAddedTracks(const std::vector<CatalogueTrack>& tracks, const std::string& midiFolder);

/// Appends the tracks, in order, to the personal list file of the MIDI folder when there is one,
/// atomically; nothing without one (the next start then takes the full-list file, which lists them).
/// True when the file was there and got them. FileError as rememberAddedTracks.
bool appendToPersonalList(const std::vector<CatalogueTrack>& tracks, const std::string& midiFolder);

/// Appends to the full list pair the entries of the added list whose file names it does not hold
/// yet, in the added list's order. Nothing when there is no added list. FileError when it cannot be
/// read, the pair then as it was.
void addRememberedTracks(StringList& fullTitles, StringList& fullFiles, const std::string& midiFolder);

} // namespace jukebox
