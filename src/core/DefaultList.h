#pragma once
// The built-in play list the program starts with when no list file exists.

#include "core/StringList.h"

#include <span>
#include <string_view>

namespace jukebox {

/// One built-in track: its title and the name of its MIDI file in the MIDI folder.
struct DefaultTrack {
    std::string_view title;
    std::string_view fileName;
};

/// The ten built-in tracks, in list order.
std::span<const DefaultTrack> defaultTracks();

/// Replaces both lists of a track list pair by the built-in tracks; no selection afterwards.
void fillDefaultList(StringList& titles, StringList& fileNames);

} // namespace jukebox
