#pragma once
// The list files: bare titles and file names, one per line. Written with CR LF line ends; read with
// CR LF, a lone CR or a lone LF, so that a list from any editor reads.
// ReadMyList / ReadFullList fill a track list pair from a file; WriteMyList replaces the personal list file.

#include "core/AtomicSave.h"
#include "core/StringList.h"

#include <string>
#include <string_view>
#include <vector>

namespace jukebox {

/// The tracks of a list file, titles and file names in step.
struct ListFileTracks {
    std::vector<std::string> titles;
    std::vector<std::string> fileNames;
};

/// Parses list-file bytes: lines end at CR LF, a lone CR or a lone LF, byte 1A ends the data, empty lines are
/// skipped where a title is expected, a title with no following line gets an empty file name.
ListFileTracks parseListFile(std::string_view bytes);

/// The bytes WriteMyList writes: title, file name and an empty line per track, each ending in CR LF.
std::string formatListFile(const StringList& titles, const StringList& fileNames);

/// Fills the play list pair from the personal list file and selects its first title.
/// FileError when the file cannot be read; a failed open leaves the lists untouched.
void ReadMyList(StringList& titles, StringList& fileNames, const std::string& path);

/// Fills the full list pair from the full-list file and selects its first title. Failures as ReadMyList.
void ReadFullList(StringList& titles, StringList& fileNames, const std::string& path);

/// Replaces the personal list file by the play list pair, atomically (replaceFile): a failure leaves the
/// old file as it was, and a symbolic link in its place stays, its target getting the new list.
/// FileError on failure; ListIndexError, before anything is written, when fileNames is the shorter.
void WriteMyList(const StringList& titles, const StringList& fileNames, const std::string& path);

/// WriteMyList through the given system calls.
void WriteMyList(
    const StringList& titles, const StringList& fileNames, const std::string& path, const WriteCalls& calls);

/// Replaces the full-list file by the full list pair, the way WriteMyList replaces the personal list
/// file. FileError on failure, the old file then as it was.
void WriteFullList(const StringList& titles, const StringList& fileNames, const std::string& path,
    const WriteCalls& calls = {});

/// The whole content of a regular file. FileError when it cannot be read.
std::string readFileBytes(const std::string& path);

} // namespace jukebox
