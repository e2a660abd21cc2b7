#pragma once
// Replacing a file so that a failure or a crash at any moment leaves either the old content or the new
// one, never a mix: the new content goes into a temporary file beside the file, is flushed to disk and
// renamed over it. A symbolic link in place of the file is kept, and the file it leads to is replaced.
// Temporary files that an interrupted save left behind are recognised by their name and removed.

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

/// The system calls a save goes through; tests swap them to fail part-way. An empty one is the system's.
struct WriteCalls {
    std::function<long(int fd, const void* data, std::size_t size)> write;
    std::function<int(int fd)> fsync;
};

/// The file a save of path replaces: path itself, or, when path is a symbolic link, the file at the end of
/// its chain of links (relative links taken from the folder of the link that holds them). That file need
/// not exist: a dangling link's target is created by the save. Only links the user made lead anywhere,
/// so one leading out of the MIDI folder is followed like any other. FileError for a loop of links.
std::string saveTarget(const std::string& path);

class SaveSink;

/// What replaceFile does with a symbolic link in place of the file.
enum class AtLink {
    Follow, ///< the file the link leads to is replaced (saveTarget): a link the user made stays
    Replace, ///< the link itself is replaced (a file in a folder others may write, such as a cache)
};

/// Replaces the file saveTarget(path) by what fill writes: a temporary file beside it, named
/// "<name>.<digits>.tmp", gets the content, is flushed to disk, takes the old file's permissions and is
/// renamed over it. Leftovers of interrupted saves of that file are removed first. A failure (FileError,
/// naming the file written, or whatever fill throws) leaves the old file, the link and the folder as
/// they were. With AtLink::Replace, path itself is replaced, and a link there lends no permissions.
void replaceFile(const std::string& path, const std::function<void(SaveSink&)>& fill,
    const WriteCalls& calls = {}, AtLink atLink = AtLink::Follow);

/// Where a save writes the new content (buffered writes into the temporary file).
class SaveSink {
public:
    /// Appends bytes to the new content. FileError when the system refuses them.
    virtual void write(std::string_view bytes) = 0;

protected:
    ~SaveSink() = default;
};

/// Writes bytes as a new file at path, never replacing one: they go to a temporary file beside it, are
/// flushed, and the file is then moved into place only if path is still free. False, with nothing left
/// behind, when path exists; FileError on failure, nothing left behind either. The folder is not flushed:
/// the new name is made durable by the next save of a file in it (replaceFile flushes its folder).
bool writeNewFile(const std::string& path, std::string_view bytes, const WriteCalls& calls = {});

/// Removes the temporary files that interrupted writeNewFile calls left in folder (ending in '/'): regular
/// files "<name>.<digits>.tmp" whose name isOwnName accepts and that no running write holds. Nothing else
/// is touched; a folder that cannot be read is left alone without an error.
void removeNewFileLeftovers(
    const std::string& folder, const std::function<bool(const std::string& name)>& isOwnName);

/// Removes the temporary files that interrupted saves of path left beside it, and beside the file its link
/// leads to: regular files named "<name>.<digits>.tmp" (the name in any ASCII case) that no running save
/// holds. Nothing else is touched; a folder that cannot be read is left alone without an error.
void removeSaveLeftovers(const std::string& path);

/// What removeSaveLeftovers does for each of savedPaths and removeNewFileLeftovers for newFileFolder, each
/// folder read once: a start clears them all together, and the MIDI folder may hold many files.
void removeLeftovers(const std::vector<std::string>& savedPaths, const std::string& newFileFolder,
    const std::function<bool(const std::string& name)>& isOwnName);

} // namespace jukebox
