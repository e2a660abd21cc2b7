#pragma once
// The list files: bare titles and file names, one per line. Written with CR LF line ends; read with
// CR LF, a lone CR or a lone LF, so that a list from any editor reads.
// ReadMyList / ReadFullList fill a track list pair from a file; WriteMyList replaces the personal list file.

#include "jukebox/core/StringList.h"

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace jukebox {

/// An input/output failure on a named file; the text reads "Cannot read|write <path>: <reason>".
class FileError : public std::runtime_error {
public:
    FileError(const std::string& action, const std::string& path, const std::string& reason);
    /// The file the failure concerns.
    const std::string& path() const { return path_; }
    /// The system's reason.
    const std::string& reason() const { return reason_; }

private:
    std::string path_;
    std::string reason_;
};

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

/// Replaces the personal list file by the play list pair. The new file is written beside the old one and
/// renamed over it, so a failure leaves the old file as it was. FileError on failure.
void WriteMyList(const StringList& titles, const StringList& fileNames, const std::string& path);

/// The system calls WriteMyList goes through; tests swap them to fail part-way.
struct WriteCalls {
    std::function<long(int fd, const void* data, std::size_t size)> write;
    std::function<int(int fd)> fsync;
};

/// WriteMyList through the given system calls.
void WriteMyList(
    const StringList& titles, const StringList& fileNames, const std::string& path, const WriteCalls& calls);

/// Replaces the full-list file by the full list pair, the way WriteMyList replaces the personal list
/// file. FileError on failure, the old file then as it was.
void WriteFullList(const StringList& titles, const StringList& fileNames, const std::string& path,
    const WriteCalls& calls = {});

/// The whole content of a regular file. FileError when it cannot be read.
std::string readFileBytes(const std::string& path);

/// Writes bytes as a new file at path, never replacing one: they go to a temporary file beside it, are
/// flushed, and the file is then moved into place only if path is still free. False, with nothing left
/// behind, when path exists; FileError on failure, nothing left behind either.
bool writeNewFile(const std::string& path, std::string_view bytes, const WriteCalls& calls = {});

} // namespace jukebox
