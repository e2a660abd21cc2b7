#include "core/LengthCache.h"

#include "core/AtomicSave.h"
#include "core/FileDescriptor.h"
#include "smf/MidiFile.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace jukebox {

namespace {

    // The first line of a cache file. The number changes whenever a length would be measured
    // differently, so that a cache written by another version is read as empty.
    constexpr std::string_view kHeader = "jukebox length cache 1\n";
    // A cache this large is not one of ours; reading it would only slow the start.
    constexpr std::uintmax_t kMaxFileBytes = 256u << 20;
    // Enough for every file of a very large collection; a cache file never grows past it.

    template <typename Number> bool parseField(std::string_view& line, Number& value)
    {
        const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), value);
        if (error != std::errc {} || end == line.data())
            return false;
        line.remove_prefix(std::size_t(end - line.data()));
        if (!line.empty() && line.front() == ' ')
            line.remove_prefix(1);
        return true;
    }

    bool parseEntry(std::string_view line, FileStamp& stamp, std::int64_t& millis)
    {
        return parseField(line, stamp.device) && parseField(line, stamp.inode) && parseField(line, stamp.size)
            && parseField(line, stamp.modifiedNanos) && parseField(line, millis) && line.empty()
            && stamp.size >= 0 && millis >= 0 && millis <= smf::kMaxSongMicros / 1000;
    }

    std::string readWhole(const std::string& path)
    {
        // Opened so that a FIFO in its place neither blocks the start nor is read.
        const ReadFile file = openRegularFile(path);
        struct stat info { };
        if (!file || ::fstat(file.fd.get(), &info) != 0 || std::uintmax_t(info.st_size) > kMaxFileBytes)
            return {};
        std::string text(std::size_t(info.st_size), '\0');
        std::size_t got = 0;
        while (got < text.size()) {
            const ssize_t n = ::read(file.fd.get(), text.data() + got, text.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return {};
            got += std::size_t(n);
        }
        return text;
    }

} // namespace

std::optional<FileStamp> stampOf(const std::string& path)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return FileStamp { std::uint64_t(info.st_dev), std::uint64_t(info.st_ino), std::int64_t(info.st_size),
        std::int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec };
}

std::size_t LengthCache::IdentityHash::operator()(const Identity& id) const
{
    std::uint64_t h = id.inode * 0x9E3779B97F4A7C15ull;
    h ^= id.device + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
    return std::size_t(h);
}

LengthCache::LengthCache(std::string path, std::size_t maxEntries)
    : path_(std::move(path))
    , maxEntries_(maxEntries)
{
}

std::string LengthCache::defaultPath()
{
    const char* cache = std::getenv("XDG_CACHE_HOME");
    // The base directory rules: a relative path is invalid and must be ignored.
    if (cache && cache[0] == '/')
        return std::string(cache) + "/jukebox/lengths";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.cache/jukebox/lengths";
    return {};
}

void LengthCache::load()
{
    lengths_.clear();
    changed_ = false;
    if (path_.empty())
        return;
    const std::string text = readWhole(path_);
    if (text.compare(0, kHeader.size(), kHeader) != 0)
        return;
    std::unordered_map<Identity, Entry, IdentityHash> read;
    std::string_view rest = std::string_view(text).substr(kHeader.size());
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        // A last line without its newline is a write cut short: the whole file is suspect.
        if (end == std::string_view::npos)
            return;
        FileStamp stamp;
        std::int64_t millis = 0;
        if (!parseEntry(rest.substr(0, end), stamp, millis))
            return;
        // Several lines for one file (another version of the program kept one a time it saw):
        // the latest time is the one that can still match.
        const Entry entry { stamp.size, stamp.modifiedNanos, millis };
        auto [it, added] = read.try_emplace({ stamp.device, stamp.inode }, entry);
        if (!added && it->second.modifiedNanos < entry.modifiedNanos)
            it->second = entry;
        rest.remove_prefix(end + 1);
    }
    lengths_ = std::move(read);
}

bool LengthCache::save()
{
    if (!changed_ || path_.empty())
        return true;
    const std::filesystem::path file(path_);
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    // As the lists are saved (a temporary file of a new name, never through a link, and the
    // leftovers of a save cut short removed), but a link in the cache's place is replaced, not
    // followed: the folder may be one others can write. Not flushed to disk: a cache lost in a
    // crash is measured again.
    const WriteCalls noFlush { {}, [](int) { return 0; } };
    try {
        replaceFile(
            path_,
            [this](SaveSink& out) {
                out.write(kHeader);
                std::size_t written = 0;
                std::string line;
                // Past the bound, what this run looked at stays: the songs of the lists in use.
                for (const bool used : { true, false }) {
                    for (const auto& [id, entry] : lengths_) {
                        if (entry.used != used)
                            continue;
                        if (++written > maxEntries_)
                            return;
                        line = std::to_string(id.device) + ' ' + std::to_string(id.inode) + ' '
                            + std::to_string(entry.size) + ' ' + std::to_string(entry.modifiedNanos) + ' '
                            + std::to_string(entry.millis) + '\n';
                        out.write(line);
                    }
                }
            },
            noFlush, AtLink::Replace);
    } catch (const std::exception&) {
        return false;
    }
    changed_ = false;
    return true;
}

std::optional<std::int64_t> LengthCache::find(const FileStamp& stamp) const
{
    const auto it = lengths_.find({ stamp.device, stamp.inode });
    if (it == lengths_.end() || it->second.size != stamp.size
        || it->second.modifiedNanos != stamp.modifiedNanos)
        return std::nullopt;
    it->second.used.store(true, std::memory_order_relaxed);
    return it->second.millis;
}

void LengthCache::store(const FileStamp& stamp, std::int64_t millis)
{
    const Entry entry { stamp.size, stamp.modifiedNanos, millis, true };
    auto [it, added] = lengths_.try_emplace({ stamp.device, stamp.inode }, entry);
    if (!added) {
        if (it->second.size == entry.size && it->second.modifiedNanos == entry.modifiedNanos
            && it->second.millis == entry.millis) {
            it->second.used = true;
            return;
        }
        it->second = entry;
    }
    changed_ = true;
}

} // namespace jukebox
