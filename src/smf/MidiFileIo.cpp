#include "ByteCursor.h"
#include "smf/MidiFile.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace smf {

namespace {

    struct FdCloser {
        void operator()(const int* fd) const
        {
            ::close(*fd);
            delete fd;
        }
    };

    [[noreturn]] void ioError(const std::string& path, const std::string& reason)
    {
        throw SmfError(SmfError::Kind::Io, path, reason, 0);
    }

    std::vector<std::uint8_t> readBytes(const std::string& path)
    {
        // Non-blocking, so that a pipe in place of the file fails below instead of stalling the open.
        const int raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (raw < 0)
            ioError(path, std::string("cannot open the file: ") + std::strerror(errno));
        std::unique_ptr<int, FdCloser> fd(new int(raw));

        struct stat info { };
        if (::fstat(raw, &info) != 0)
            ioError(path, std::string("cannot read the file: ") + std::strerror(errno));
        if (!S_ISREG(info.st_mode))
            ioError(path, "not a regular file");

        const auto size = static_cast<std::uint64_t>(info.st_size);
        if (size > kMaxFileBytes)
            throw detail::tooLarge(path, size);

        // One read of the whole file (a file that grows meanwhile is read as it was at fstat); a read
        // copy, unlike a mapping, cannot fault when the file is cut short under us.
        std::vector<std::uint8_t> bytes;
        try {
            bytes.resize(static_cast<std::size_t>(size));
        } catch (const std::bad_alloc&) {
            throw notEnoughMemory(path, size);
        }
        std::size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(raw, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                ioError(path, std::string("cannot read the file: ") + std::strerror(errno));
            if (n == 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        bytes.resize(got);
        return bytes;
    }

} // namespace

std::vector<std::uint8_t> readMidiFileBytes(const std::string& path)
{
    return readBytes(path);
}

MidiFile readMidiFile(const std::string& path)
{
    return readMidi(readBytes(path), path);
}

MidiLength measureMidiFile(const std::string& path)
{
    return measureMidi(readBytes(path), path);
}

} // namespace smf
