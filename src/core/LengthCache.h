#pragma once
// Lengths of MIDI files remembered between starts, so that a start reads no file it has measured
// before. Only a cache: an entry counts for a file only while the file's identity, size and
// modification time are what they were, and a missing, corrupt or foreign cache file is ignored.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

namespace jukebox {

/// What identifies a file's contents well enough to trust a remembered length.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNanos = 0;

    bool operator==(const FileStamp&) const = default;
};

/// The stamp of the file at path (links followed), or nothing when it cannot be had.
std::optional<FileStamp> stampOf(const std::string& path);

class LengthCache {
public:
    /// The most entries a save writes: past it, the entries this run found or stored stay, and as
    /// many of the others as there is room for.
    static constexpr std::size_t kMaxEntries = 2'000'000;

    /// A cache kept in the file at path; an empty path keeps it in memory only. maxEntries: a
    /// smaller bound, for tests.
    explicit LengthCache(std::string path, std::size_t maxEntries = kMaxEntries);

    /// The cache file of this user: $XDG_CACHE_HOME/jukebox/lengths, else ~/.cache/jukebox/lengths;
    /// empty when neither place is known.
    static std::string defaultPath();

    /// Reads the cache file; a missing, unreadable or malformed one, or one that is not a regular
    /// file, leaves the cache empty.
    void load();
    /// Writes the cache file when something was stored since the load, through a temporary file
    /// renamed over it, so that a reader, even another jukebox starting at the same time, sees a whole
    /// file. The temporary file is made new, never through a link; a link in the cache file's place
    /// is replaced, not followed; what saves cut short left is removed first. Returns false when it
    /// could not be written (the next start measures again).
    bool save();

    /// The length remembered for a file with this stamp. Safe from several threads while nothing
    /// is stored.
    std::optional<std::int64_t> find(const FileStamp& stamp) const;
    /// Remembers a length; it replaces what was remembered for the same file (device and inode)
    /// at another size or time, so a song edited again and again keeps one entry.
    void store(const FileStamp& stamp, std::int64_t millis);

    std::size_t size() const { return lengths_.size(); }
    const std::string& path() const { return path_; }

private:
    // One entry a file: a file has one size and time at once, and an inode that comes back for
    // another file after a delete makes the old entry stale anyway.
    struct Identity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        bool operator==(const Identity&) const = default;
    };
    struct IdentityHash {
        std::size_t operator()(const Identity& id) const;
    };
    struct Entry {
        std::int64_t size = 0;
        std::int64_t modifiedNanos = 0;
        std::int64_t millis = 0;
        /// Found or stored in this run: kept first when the save has no room for all. Set by
        /// find(), which several threads may call at once.
        mutable std::atomic<bool> used { false };

        Entry(std::int64_t size_, std::int64_t modifiedNanos_, std::int64_t millis_, bool used_ = false)
            : size(size_)
            , modifiedNanos(modifiedNanos_)
            , millis(millis_)
            , used(used_)
        {
        }
        Entry(const Entry& other)
            : Entry(other.size, other.modifiedNanos, other.millis, other.used.load())
        {
        }
        Entry& operator=(const Entry& other)
        {
            size = other.size;
            modifiedNanos = other.modifiedNanos;
            millis = other.millis;
            used = other.used.load();
            return *this;
        }
    };

    std::string path_;
    std::size_t maxEntries_;
    std::unordered_map<Identity, Entry, IdentityHash> lengths_;
    bool changed_ = false;
};

} // namespace jukebox
