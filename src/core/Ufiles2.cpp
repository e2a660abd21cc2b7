#include "core/Ufiles2.h"

#include "core/FileDescriptor.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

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

    // The title and file-name lines of each track, as views into bytes.
    std::vector<std::pair<std::string_view, std::string_view>> trackLines(std::string_view bytes)
    {
        LineReader lines(bytes);
        std::vector<std::pair<std::string_view, std::string_view>> tracks;
        while (!lines.atEnd()) {
            const std::string_view title = lines.next();
            if (title.empty())
                continue;
            tracks.emplace_back(title, lines.next());
        }
        return tracks;
    }

    // Room kept in front of a list file's bytes as they are read: enough for the length part of an
    // entry text ("m:ss ", the minutes of a 64-bit count of milliseconds), which can then be written
    // in front of a huge title in place of a copy of it.
    constexpr std::size_t kEntryRoom = 32;

    // A list file's tracks, and the one line among them that keeps the file's buffer.
    struct OwnedTracks {
        ListFileTracks tracks;
        // The kept line is the title or the file name of track keptIndex (-1 for none); its bytes are
        // those of buffer after room, and its place in tracks is an empty string.
        int keptIndex = -1;
        bool keptIsTitle = false;
        std::string buffer;
        std::size_t room = 0;
    };

    // parseListFile on bytes it may take, the file's bytes after their first room: a line that fills
    // most of them (one huge title) keeps their buffer instead of being copied out of it, so that
    // reading it costs the file's size once, not twice.
    OwnedTracks parseOwned(std::string bytes, std::size_t room)
    {
        const std::string_view data = std::string_view(bytes).substr(room);
        const auto lines = trackLines(data);
        const std::string_view* longest = nullptr;
        for (const auto& [title, fileName] : lines)
            for (const std::string_view* line : { &title, &fileName })
                if (!longest || line->size() > longest->size())
                    longest = line;
        OwnedTracks owned;
        if (!longest || longest->size() < data.size() / 2) {
            owned.tracks = parseListFile(data);
            return owned;
        }

        ListFileTracks& tracks = owned.tracks;
        tracks.titles.reserve(lines.size());
        tracks.fileNames.reserve(lines.size());
        for (const auto& [title, fileName] : lines) {
            const bool keptTitle = &title == longest;
            const bool keptFileName = &fileName == longest;
            if (keptTitle || keptFileName) {
                owned.keptIndex = int(tracks.titles.size());
                owned.keptIsTitle = keptTitle;
            }
            tracks.titles.emplace_back(keptTitle ? std::string_view() : title);
            tracks.fileNames.emplace_back(keptFileName ? std::string_view() : fileName);
        }
        // The bytes before the line, copied out already, are its room.
        owned.room = std::size_t(longest->data() - bytes.data());
        bytes.resize(owned.room + longest->size());
        owned.buffer = std::move(bytes);
        return owned;
    }

    // The file's bytes after room bytes of nothing in particular.
    std::string readAll(int fd, const std::string& path, std::size_t room = 0)
    {
        struct stat info { };
        if (fstat(fd, &info) != 0)
            fail("read", path, errno);
        if (S_ISDIR(info.st_mode))
            fail("read", path, EISDIR);
        // Anything but a plain file (a pipe, a device) could block the program or never end.
        if (!S_ISREG(info.st_mode))
            throw FileError("read", path, "Not a regular file");
        // Reserved once from the file, so a huge file is neither copied on growth nor held twice (a file
        // that grows meanwhile, or one that reports no size, is read on through a small probe). Each
        // block is cleared just before it is read into, while it is still in the processor's cache:
        // clearing the whole buffer first sends a huge file's bytes through memory one time more.
        constexpr std::size_t kBlock = std::size_t(256) << 10;
        std::string bytes;
        bytes.reserve(room + static_cast<std::size_t>(info.st_size));
        bytes.resize(room);
        char probe[4096];
        for (;;) {
            const std::size_t filled = bytes.size();
            const std::size_t want = std::min(bytes.capacity() - filled, kBlock);
            ssize_t got;
            if (want > 0) {
                bytes.resize(filled + want);
                got = ::read(fd, bytes.data() + filled, want);
                bytes.resize(filled + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
            } else {
                got = ::read(fd, probe, sizeof probe);
                if (got > 0)
                    bytes.append(probe, static_cast<std::size_t>(got));
            }
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                fail("read", path, errno);
            if (got == 0)
                break;
        }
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
        OwnedTracks owned = parseOwned(readAll(file.get(), path, kEntryRoom), kEntryRoom);
        if (file.close() != 0)
            fail("read", path, errno);
        const bool empty = owned.tracks.titles.empty();
        titles.assign(std::move(owned.tracks.titles));
        fileNames.assign(std::move(owned.tracks.fileNames));
        // Moved, not copied: a title may be as long as the file.
        if (owned.keptIndex >= 0)
            (owned.keptIsTitle ? titles : fileNames)
                .setItemWithRoom(owned.keptIndex, std::move(owned.buffer), owned.room);
        titles.setItemIndex(empty ? -1 : 0);
    }

    // A file list shorter than the title list is the same index fault the lists themselves report.
    void requireFileNames(const StringList& titles, const StringList& fileNames)
    {
        if (fileNames.count() < titles.count())
            throw ListIndexError(fileNames.count());
    }

    // Hands the bytes of a list file to out, piece by piece: title, file name and an empty line per
    // track, each ending in CR LF.
    void writeListFile(const StringList& titles, const StringList& fileNames,
        const std::function<void(std::string_view)>& out)
    {
        requireFileNames(titles, fileNames);
        const int n = titles.count();
        for (int i = 0; i < n; ++i) {
            titles.readItem(i, out);
            out("\r\n");
            fileNames.readItem(i, out);
            out("\r\n\r\n");
        }
    }

} // namespace

ListFileTracks parseListFile(std::string_view bytes)
{
    ListFileTracks tracks;
    for (const auto& [title, fileName] : trackLines(bytes)) {
        tracks.titles.emplace_back(title);
        tracks.fileNames.emplace_back(fileName);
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
