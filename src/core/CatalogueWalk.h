#pragma once
// Which of the files and folders given an adding tries: the MIDI files among them by their names,
// folders searched to any depth; and the MIDI folder's own files that no list holds.

#include "core/StringList.h"

#include <functional>
#include <string>
#include <vector>

namespace jukebox {

/// True for the names Standard MIDI Files go by: .mid, .midi, .kar, .smf and .rmi, in any case.
bool isMidiFileName(const std::string& name);

/// The files to try, in order, and how many others there were.
struct FilesToAdd {
    std::vector<std::string> midiFiles; ///< a folder's in name order, searched to any depth; others as given
    int skipped = 0; ///< files that are no MIDI files by their name
};

/// The MIDI files among paths (files and folders). A folder that cannot be read whole is told to
/// warn, naming it and the reason; what could be read of it is taken.
FilesToAdd filesToAdd(
    const std::vector<std::string>& paths, const std::function<void(const std::string&)>& warn);

/// The MIDI files directly in the MIDI folders of exeDir that the full list does not list, in name order.
std::vector<std::string> unlistedMidiFiles(const StringList& fullFiles, const std::string& exeDir);

} // namespace jukebox
