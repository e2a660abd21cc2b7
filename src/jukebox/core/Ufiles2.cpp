#include "jukebox/core/Ufiles2.h"

#include "jukebox/core/FileDescriptor.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
        FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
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

    // A file list shorter than the title list is the same index fault the lists themselves report.
    void requireFileNames(const StringList& titles, const StringList& fileNames)
    {
        if (fileNames.count() < titles.count())
            throw ListIndexError(fileNames.count());
    }

    // Hands the bytes of a list file to out, piece by piece: title, file name and an empty line per
    // track, each ending in CR LF.
    template <typename Out> void writeListFile(const StringList& titles, const StringList& fileNames, Out out)
    {
        requireFileNames(titles, fileNames);
        const int n = titles.count();
        for (int i = 0; i < n; ++i) {
            out(titles.item(i));
            out("\r\n");
            out(fileNames.item(i));
            out("\r\n\r\n");
        }
    }

} // namespace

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
    std::string bytes;
    writeListFile(titles, fileNames, [&](std::string_view line) { bytes += line; });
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
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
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
    requireFileNames(titles, fileNames);
    replaceFile(
        path,
        [&](SaveSink& sink) {
            writeListFile(titles, fileNames, [&](std::string_view bytes) { sink.write(bytes); });
        },
        calls);
}

void WriteFullList(
    const StringList& titles, const StringList& fileNames, const std::string& path, const WriteCalls& calls)
{
    WriteMyList(titles, fileNames, path, calls);
}

} // namespace jukebox
