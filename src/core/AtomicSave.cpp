#include "core/AtomicSave.h"

#include "core/FileDescriptor.h"
#include "core/ProgramPaths.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <random>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace jukebox {

namespace {

    // As many links as the system itself follows in one lookup before it gives up.
    constexpr int kMaxLinks = 40;
    // Writes smaller than this are gathered, so a list of many short lines costs few system calls.
    constexpr std::size_t kBufferSize = 64 * 1024;

    [[noreturn]] void failWrite(const std::string& path, int error)
    {
        throw FileError("write", path, std::strerror(error));
    }

    // The folder part of a path, ending in '/'; "" for a bare name (the working folder).
    std::string folderOf(const std::string& path)
    {
        const auto slash = path.rfind('/');
        return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    }

    std::string nameOf(const std::string& path)
    {
        return path.substr(folderOf(path).size());
    }

    std::string readLink(const std::string& link)
    {
        std::string target(256, '\0');
        for (;;) {
            const ssize_t got = ::readlink(link.c_str(), target.data(), target.size());
            if (got < 0)
                failWrite(link, errno);
            if (std::size_t(got) < target.size()) {
                target.resize(std::size_t(got));
                return target;
            }
            target.resize(target.size() * 2);
        }
    }

    // Removes the temporary file unless the save got as far as renaming it.
    class TemporaryFile {
    public:
        explicit TemporaryFile(std::string path)
            : path_(std::move(path))
        {
        }
        TemporaryFile(TemporaryFile&& other) noexcept
            : path_(std::exchange(other.path_, {}))
        {
        }
        TemporaryFile(const TemporaryFile&) = delete;
        TemporaryFile& operator=(const TemporaryFile&) = delete;
        TemporaryFile& operator=(TemporaryFile&&) = delete;
        ~TemporaryFile()
        {
            if (!path_.empty())
                ::unlink(path_.c_str());
        }
        const std::string& path() const { return path_; }
        void keep() { path_.clear(); }

    private:
        std::string path_;
    };

    // The name a temporary file beside target starts with: target's own, or, when the suffix would
    // take it past the longest name the system allows, the name shortened, its extension kept so
    // that the clean-up still knows whose it is.
    std::string temporaryBase(const std::string& target)
    {
        constexpr std::size_t kSuffix = 1 + 9 + 4; // ".<at most nine digits>.tmp"
        const std::string name = nameOf(target);
        if (name.size() + kSuffix <= NAME_MAX)
            return target;
        const auto dot = name.rfind('.');
        std::string extension = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
        if (extension.size() > NAME_MAX / 2)
            extension.clear();
        return folderOf(target) + name.substr(0, NAME_MAX - kSuffix - extension.size()) + extension;
    }

    // Creates a new file beside target under a name no other file has, honouring the umask. The file
    // stays locked while the save runs, so that the clean-up of another start or save spares it; the
    // lock goes with the process, so a save that was killed leaves a file the next clean-up removes.
    FileDescriptor createBeside(const std::string& target, std::string& createdName)
    {
        std::random_device seed;
        std::mt19937_64 random(seed());
        for (int attempt = 0; attempt < 100; ++attempt) {
            createdName = temporaryBase(target) + "." + std::to_string(random() % 1000000000ULL) + ".tmp";
            // Never through a link someone put at the name: a new file, or another name.
            FileDescriptor file(
                ::open(createdName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
            if (file.get() >= 0) {
                // A file system without locks still saves; only the clean-up's courtesy is lost.
                (void)::flock(file.get(), LOCK_EX | LOCK_NB);
                return file;
            }
            if (errno != EEXIST)
                failWrite(target, errno);
        }
        failWrite(target, EEXIST);
    }

    // Makes the rename itself survive a crash; the new file is complete either way, so a failure here is
    // not worth an error.
    void syncFolderOf(const std::string& path)
    {
        const std::string folder = folderOf(path);
        FileDescriptor dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.get() >= 0)
            ::fsync(dir.get());
    }

    // The name a file "<name>.<digits>.tmp" was made beside (what createBeside makes); empty for any
    // other file.
    std::string_view leftoverOf(std::string_view entry)
    {
        const std::string_view suffix = ".tmp";
        if (!entry.ends_with(suffix))
            return {};
        const std::string_view stem = entry.substr(0, entry.size() - suffix.size());
        const auto dot = stem.rfind('.');
        if (dot == std::string_view::npos || dot == 0 || dot + 1 == stem.size())
            return {};
        const std::string_view digits = stem.substr(dot + 1);
        if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return {};
        return stem.substr(0, dot);
    }

    // Removes the leftovers in folder (ending in '/', or "" for the working folder) made beside a name
    // that ours accepts, sparing those a running save or copy still holds.
    void removeLeftoversIn(const std::string& folder, const std::function<bool(std::string_view name)>& ours)
    {
        FileDescriptor dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.get() < 0)
            return;
        for (const std::string& entry : folderEntries(folder)) {
            const std::string_view name = leftoverOf(entry);
            if (name.empty() || !ours(name))
                continue;
            FileDescriptor file(
                ::openat(dir.get(), entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            struct stat info { };
            if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
                continue;
            // Held by a save that is still running: its file, not a leftover.
            if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0)
                continue;
            ::unlinkat(dir.get(), entry.c_str(), 0);
        }
    }

    // The leftovers of saves of path, its name in any ASCII case.
    void removeLeftoversBeside(const std::string& path)
    {
        const std::string lowerName = asciiLower(nameOf(path));
        removeLeftoversIn(folderOf(path),
            [&](std::string_view name) { return asciiLower(std::string(name)) == lowerName; });
    }

    WriteCalls withSystemCalls(WriteCalls calls)
    {
        if (!calls.write)
            calls.write
                = [](int fd, const void* data, std::size_t size) -> long { return ::write(fd, data, size); };
        if (!calls.fsync)
            calls.fsync = [](int fd) { return ::fsync(fd); };
        return calls;
    }

    // Gathers small writes into one buffer and hands big ones straight to the system.
    class BufferedSink final : public SaveSink {
    public:
        BufferedSink(int fd, const std::string& target, const WriteCalls& calls)
            : fd_(fd)
            , target_(target)
            , calls_(calls)
        {
            buffer_.reserve(kBufferSize);
        }

        void write(std::string_view bytes) override
        {
            if (buffer_.size() + bytes.size() <= kBufferSize) {
                buffer_ += bytes;
                return;
            }
            flush();
            if (bytes.size() < kBufferSize)
                buffer_ += bytes;
            else
                writeThrough(bytes);
        }

        void flush()
        {
            writeThrough(buffer_);
            buffer_.clear();
        }

    private:
        void writeThrough(std::string_view bytes)
        {
            while (!bytes.empty()) {
                const long wrote = calls_.write(fd_, bytes.data(), bytes.size());
                if (wrote < 0 && errno == EINTR)
                    continue;
                if (wrote < 0)
                    failWrite(target_, errno);
                if (wrote == 0)
                    failWrite(target_, EIO);
                bytes.remove_prefix(std::size_t(wrote));
            }
        }

        int fd_;
        const std::string& target_;
        const WriteCalls& calls_;
        std::string buffer_;
    };

    // What fill writes, in a complete, flushed temporary file beside target with target's permissions;
    // removed again unless kept.
    TemporaryFile writeBeside(const std::string& target, const std::function<void(SaveSink&)>& fill,
        const WriteCalls& given, AtLink atLink = AtLink::Follow)
    {
        const WriteCalls calls = withSystemCalls(given);
        std::string createdName;
        FileDescriptor file = createBeside(target, createdName);
        TemporaryFile temporary(createdName);
        // Whoever set the old file's permissions meant them for the file, whatever writes it.
        struct stat old { };
        const int found
            = atLink == AtLink::Follow ? ::stat(target.c_str(), &old) : ::lstat(target.c_str(), &old);
        if (found == 0 && S_ISREG(old.st_mode) && ::fchmod(file.get(), old.st_mode & 07777) != 0)
            failWrite(target, errno);
        BufferedSink sink(file.get(), target, calls);
        fill(sink);
        sink.flush();
        if (calls.fsync(file.get()) != 0)
            failWrite(target, errno);
        if (file.close() != 0)
            failWrite(target, errno);
        return temporary;
    }

} // namespace

FileError::FileError(const std::string& action, const std::string& path, const std::string& reason)
    : std::runtime_error("Cannot " + action + " " + path + ": " + reason)
    , path_(path)
    , reason_(reason)
{
}

std::string saveTarget(const std::string& path)
{
    std::string target = path;
    for (int followed = 0;; ++followed) {
        struct stat info { };
        if (::lstat(target.c_str(), &info) != 0) {
            // Nothing there yet: the save creates it (the folder it would be in is checked by the save).
            if (errno == ENOENT)
                return target;
            failWrite(target, errno);
        }
        if (!S_ISLNK(info.st_mode))
            return target;
        if (followed == kMaxLinks)
            failWrite(path, ELOOP);
        const std::string next = readLink(target);
        target = next.front() == '/' ? next : folderOf(target) + next;
    }
}

void replaceFile(const std::string& path, const std::function<void(SaveSink&)>& fill, const WriteCalls& calls,
    AtLink atLink)
{
    const std::string target = atLink == AtLink::Follow ? saveTarget(path) : path;
    removeLeftoversBeside(target);
    TemporaryFile temporary = writeBeside(target, fill, calls, atLink);
    if (::rename(temporary.path().c_str(), target.c_str()) != 0)
        failWrite(target, errno);
    temporary.keep();
    syncFolderOf(target);
}

bool writeNewFile(const std::string& path, std::string_view bytes, const WriteCalls& calls)
{
    TemporaryFile temporary = writeBeside(
        path, [bytes](SaveSink& sink) { sink.write(bytes); }, calls);
    // Whoever made a file of that name meanwhile keeps it.
    if (::renameat2(AT_FDCWD, temporary.path().c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST)
            return false;
        // File systems without the no-replace rename still refuse a link over an existing name.
        if (errno != EINVAL && errno != ENOSYS)
            failWrite(path, errno);
        if (::link(temporary.path().c_str(), path.c_str()) != 0) {
            if (errno == EEXIST)
                return false;
            failWrite(path, errno);
        }
    } else {
        temporary.keep();
    }
    // The folder itself is not flushed here: adding a thousand files would wait for a thousand
    // flushes. The new name reaches the disk with the next save in the folder (adding ends with one).
    return true;
}

void removeNewFileLeftovers(
    const std::string& folder, const std::function<bool(const std::string& name)>& isOwnName)
{
    removeLeftoversIn(folder, [&](std::string_view name) { return isOwnName(std::string(name)); });
}

void removeLeftovers(const std::vector<std::string>& savedPaths, const std::string& newFileFolder,
    const std::function<bool(const std::string& name)>& isOwnName)
{
    // By folder: the lowered names of the saves made there, and whether new files are made there too.
    std::map<std::string, std::pair<std::set<std::string>, bool>> byFolder;
    const auto addSave
        = [&](const std::string& path) { byFolder[folderOf(path)].first.insert(asciiLower(nameOf(path))); };
    for (const std::string& path : savedPaths) {
        addSave(path);
        try {
            if (const std::string target = saveTarget(path); target != path)
                addSave(target);
        } catch (const FileError&) {
            // A loop of links leads nowhere a save could have written.
        }
    }
    byFolder[newFileFolder].second = true;
    for (const auto& [folder, own] : byFolder) {
        // Plain names, not bindings: clang 14 cannot capture a structured binding in a lambda.
        const std::set<std::string>& saveNames = own.first;
        const bool newFiles = own.second;
        removeLeftoversIn(folder, [&](std::string_view name) {
            const std::string text(name);
            return saveNames.count(asciiLower(text)) > 0 || (newFiles && isOwnName(text));
        });
    }
}

void removeSaveLeftovers(const std::string& path)
{
    removeLeftoversBeside(path);
    try {
        const std::string target = saveTarget(path);
        if (target != path)
            removeLeftoversBeside(target);
    } catch (const FileError&) {
        // A loop of links leads nowhere a save could have written.
    }
}

} // namespace jukebox
