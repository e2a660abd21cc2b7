#include "jukebox/core/Ufiles2.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace jukebox {

namespace {

    constexpr char kEndOfFile = '\x1A';

    std::string systemReason(int error)
    {
        return std::strerror(error);
    }

    [[noreturn]] void fail(const char* action, const std::string& path, int error)
    {
        throw FileError(action, path, systemReason(error));
    }

    // Owns a file descriptor; close() reports the result, the destructor closes quietly on error paths.
    class Descriptor {
    public:
        explicit Descriptor(int fd)
            : fd_(fd)
        {
        }
        Descriptor(const Descriptor&) = delete;
        Descriptor& operator=(const Descriptor&) = delete;
        ~Descriptor()
        {
            if (fd_ >= 0)
                ::close(fd_);
        }
        int get() const { return fd_; }
        int close() { return ::close(std::exchange(fd_, -1)); }

    private:
        int fd_;
    };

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

    // Splits list-file bytes into lines: a line ends at CR LF, a lone CR or a lone LF, so that lists from
    // any editor read alike; the byte 1A ends the data. Each line end is searched for once, whatever the
    // length of the lines, so a file of one huge line costs no more than one of many short ones.
    class LineReader {
    public:
        explicit LineReader(std::string_view bytes)
            : bytes_(bytes.substr(0, bytes.find(kEndOfFile)))
            , nextCr_(find('\r', 0))
            , nextLf_(find('\n', 0))
        {
        }

        bool atEnd() const { return pos_ >= bytes_.size(); }

        // The next line without its line end; an empty view at the end of the data.
        std::string_view next()
        {
            const std::size_t end = std::min(nextCr_, nextLf_);
            const std::string_view line = bytes_.substr(pos_, end - pos_);
            pos_ = end;
            if (pos_ < bytes_.size()) {
                const bool crLf
                    = bytes_[pos_] == '\r' && pos_ + 1 < bytes_.size() && bytes_[pos_ + 1] == '\n';
                pos_ += crLf ? 2 : 1;
            }
            if (nextCr_ < pos_)
                nextCr_ = find('\r', pos_);
            if (nextLf_ < pos_)
                nextLf_ = find('\n', pos_);
            return line;
        }

    private:
        // Where c next occurs at or after from; the end of the data when it does not.
        std::size_t find(char c, std::size_t from) const
        {
            const std::size_t at = bytes_.find(c, from);
            return at == std::string_view::npos ? bytes_.size() : at;
        }

        std::string_view bytes_;
        std::size_t pos_ = 0;
        std::size_t nextCr_;
        std::size_t nextLf_;
    };

    std::string readAll(int fd, const std::string& path)
    {
        struct stat info { };
        if (fstat(fd, &info) != 0)
            fail("read", path, errno);
        if (S_ISDIR(info.st_mode))
            fail("read", path, EISDIR);
        // Anything but a plain file (a pipe, a device) could block the program or never end.
        if (!S_ISREG(info.st_mode))
            throw FileError("read", path, "Not a regular file");
        std::string bytes;
        bytes.resize(static_cast<std::size_t>(info.st_size));
        std::size_t filled = 0;
        for (;;) {
            if (filled == bytes.size())
                bytes.resize(bytes.size() + 4096);
            const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                fail("read", path, errno);
            if (got == 0)
                break;
            filled += static_cast<std::size_t>(got);
        }
        bytes.resize(filled);
        return bytes;
    }

    void readList(StringList& titles, StringList& fileNames, const std::string& path)
    {
        // Non-blocking, so that a pipe put in place of the file cannot stall the open.
        Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        if (file.get() < 0)
            fail("read", path, errno);
        titles.clear();
        fileNames.clear();
        ListFileTracks tracks = parseListFile(readAll(file.get(), path));
        if (file.close() != 0)
            fail("read", path, errno);
        titles.assign(tracks.titles);
        fileNames.assign(tracks.fileNames);
        titles.setItemIndex(tracks.titles.empty() ? -1 : 0);
    }

    // Creates a new file beside path under a name no other file has, honouring the umask.
    Descriptor createBeside(const std::string& path, std::string& createdName)
    {
        std::random_device seed;
        std::mt19937_64 random(seed());
        for (int attempt = 0; attempt < 100; ++attempt) {
            createdName = path + "." + std::to_string(random() % 1000000000ULL) + ".tmp";
            const int fd = ::open(createdName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0)
                return Descriptor(fd);
            if (errno != EEXIST)
                fail("write", path, errno);
        }
        fail("write", path, EEXIST);
    }

    void writeAll(const WriteCalls& calls, int fd, std::string_view bytes, const std::string& path)
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const long wrote = calls.write(fd, bytes.data() + done, bytes.size() - done);
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote < 0)
                fail("write", path, errno);
            if (wrote == 0)
                fail("write", path, EIO);
            done += static_cast<std::size_t>(wrote);
        }
    }

    // Makes the rename itself survive a crash; the new file is complete either way, so a failure here is
    // not worth an error.
    void syncFolderOf(const std::string& path)
    {
        const auto slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
        Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.get() >= 0)
            ::fsync(dir.get());
    }

    WriteCalls withSystemCalls(const WriteCalls& given)
    {
        WriteCalls calls = given;
        if (!calls.write)
            calls.write
                = [](int fd, const void* data, std::size_t size) -> long { return ::write(fd, data, size); };
        if (!calls.fsync)
            calls.fsync = [](int fd) { return ::fsync(fd); };
        return calls;
    }

    // The bytes in a complete, flushed temporary file beside path, removed again unless kept.
    TemporaryFile writeBeside(const std::string& path, std::string_view bytes, const WriteCalls& given)
    {
        const WriteCalls calls = withSystemCalls(given);
        std::string createdName;
        Descriptor file = createBeside(path, createdName);
        TemporaryFile temporary(createdName);

        // Whoever set the old file's permissions meant them for the file, whatever writes it.
        struct stat old { };
        if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)
            && ::fchmod(file.get(), old.st_mode & 07777) != 0)
            fail("write", path, errno);
        writeAll(calls, file.get(), bytes, path);
        if (calls.fsync(file.get()) != 0)
            fail("write", path, errno);
        if (file.close() != 0)
            fail("write", path, errno);
        return temporary;
    }

} // namespace

FileError::FileError(const std::string& action, const std::string& path, const std::string& reason)
    : std::runtime_error("Cannot " + action + " " + path + ": " + reason)
    , path_(path)
    , reason_(reason)
{
}

ListFileTracks parseListFile(std::string_view bytes)
{
    LineReader lines(bytes);
    ListFileTracks tracks;
    while (!lines.atEnd()) {
        const std::string_view title = lines.next();
        if (title.empty())
            continue;
        tracks.titles.emplace_back(title);
        tracks.fileNames.emplace_back(lines.next());
    }
    return tracks;
}

std::string formatListFile(const StringList& titles, const StringList& fileNames)
{
    const int n = titles.count();
    const std::vector<std::string> titleItems = titles.items();
    const std::vector<std::string> fileItems = fileNames.items();
    // A file list shorter than the title list is the same index fault the lists themselves report.
    if (fileNames.count() < n)
        throw ListIndexError(fileNames.count());
    std::size_t size = 0;
    for (int i = 0; i < n; ++i)
        size += titleItems[i].size() + fileItems[i].size() + 6;
    std::string bytes;
    bytes.reserve(size);
    for (int i = 0; i < n; ++i) {
        bytes += titleItems[i];
        bytes += "\r\n";
        bytes += fileItems[i];
        bytes += "\r\n\r\n";
    }
    return bytes;
}

void ReadMyList(StringList& titles, StringList& fileNames, const std::string& path)
{
    readList(titles, fileNames, path);
}

void ReadFullList(StringList& titles, StringList& fileNames, const std::string& path)
{
    readList(titles, fileNames, path);
}

std::string readFileBytes(const std::string& path)
{
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0)
        fail("read", path, errno);
    std::string bytes = readAll(file.get(), path);
    if (file.close() != 0)
        fail("read", path, errno);
    return bytes;
}

void WriteMyList(const StringList& titles, const StringList& fileNames, const std::string& path)
{
    WriteMyList(titles, fileNames, path, WriteCalls {});
}

void WriteMyList(
    const StringList& titles, const StringList& fileNames, const std::string& path, const WriteCalls& calls)
{
    const std::string bytes = formatListFile(titles, fileNames);
    TemporaryFile temporary = writeBeside(path, bytes, calls);
    if (::rename(temporary.path().c_str(), path.c_str()) != 0)
        fail("write", path, errno);
    temporary.keep();
    syncFolderOf(path);
}

void WriteFullList(
    const StringList& titles, const StringList& fileNames, const std::string& path, const WriteCalls& calls)
{
    WriteMyList(titles, fileNames, path, calls);
}

bool writeNewFile(const std::string& path, std::string_view bytes, const WriteCalls& calls)
{
    TemporaryFile temporary = writeBeside(path, bytes, calls);
    // Whoever made a file of that name meanwhile keeps it.
    if (::renameat2(AT_FDCWD, temporary.path().c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST)
            return false;
        // File systems without the no-replace rename still refuse a link over an existing name.
        if (errno != EINVAL && errno != ENOSYS)
            fail("write", path, errno);
        if (::link(temporary.path().c_str(), path.c_str()) != 0) {
            if (errno == EEXIST)
                return false;
            fail("write", path, errno);
        }
    } else {
        temporary.keep();
    }
    syncFolderOf(path);
    return true;
}

} // namespace jukebox
