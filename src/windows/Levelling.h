#pragma once
// The players' side of evening out the songs' loudness: a song about to start takes its gain (the
// main window's and the composer's preview alike, as both play through the one synthesizer), and
// the play list's songs about to play first are measured first, in the background.

#include "core/StringList.h"

#include <string>

namespace jukebox {

/// The song at path is about to play: it takes the gain measured for it, or plays at its own level.
void levelSongStart(const std::string& path);

/// Has the play list's songs (file names in `files`, played from the MIDI folders) measured in the
/// order they are about to play: after entry `current` if it plays, else from it.
void measurePlayListAhead(const StringList& files, int current, bool playing);

} // namespace jukebox
