#pragma once
// The titles the catalogue gives the files added to it: the file's own name for itself when it has
// one worth showing, else its file name's.

#include <string>

namespace smf {
struct MidiFile;
}

namespace jukebox {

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

/// The title a file new to the catalogue gets, fileName its name in the MIDI folder: its karaoke
/// title, else its own track name, else the one its file name stands for.
std::string newTrackTitle(const smf::MidiFile& file, const std::string& fileName);

} // namespace jukebox
