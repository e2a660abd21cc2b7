/*
 * Walks the top-level chunks of an RMID file by their headers to find its DLS sound set, and
 * copies that chunk into a file in memory. The range found by rmidSoundSet is what
 * copyRmidSoundSet takes. All reads give their own offset, so the descriptor's file position is
 * neither used nor moved.
 */
#include "sequencer/RmidSoundSet.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace seq {

namespace {

    std::uint32_t le32(const std::uint8_t* p)
    {
        return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16
            | std::uint32_t(p[3]) << 24;
    }

    // A short read goes on where it stopped; the end of the file before size bytes fails just as
    // an error does.
    bool readAt(int fd, std::uint64_t offset, std::uint8_t* into, std::size_t size)
    {
        for (std::size_t done = 0; done < size;) {
            const ssize_t n = ::pread(fd, into + done, size - done, off_t(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += std::size_t(n);
        }
        return true;
    }

} // namespace

std::optional<ByteRange> rmidSoundSet(int fd)
{
    std::array<std::uint8_t, 12> head {};
    if (!readAt(fd, 0, head.data(), head.size()) || std::memcmp(head.data(), "RIFF", 4) != 0
        || std::memcmp(head.data() + 8, "RMID", 4) != 0)
        return std::nullopt;
    // The RIFF size leaves out the first 8 bytes. The sums are 64-bit, so a size near 4 GiB cannot
    // wrap.
    const std::uint64_t end = 8 + std::uint64_t(le32(head.data() + 4));
    for (std::uint64_t at = 12; at + 12 <= end;) {
        std::array<std::uint8_t, 12> chunk {};
        if (!readAt(fd, at, chunk.data(), chunk.size()))
            return std::nullopt;
        const std::uint64_t size = le32(chunk.data() + 4);
        const bool form
            = std::memcmp(chunk.data(), "RIFF", 4) == 0 || std::memcmp(chunk.data(), "LIST", 4) == 0;
        if (form && std::memcmp(chunk.data() + 8, "DLS ", 4) == 0 && size >= 4 && at + 8 + size <= end)
            return ByteRange { at, 8 + size };
        // Chunks start on even offsets: one at 12 with size 5 is followed by a pad byte, and the
        // next starts at 12 + 8 + 5 + 1 = 26.
        at += 8 + size + (size & 1);
    }
    return std::nullopt;
}

bool hasRmidSoundSet(const std::string& path)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; the S_ISREG test then
    // turns it down.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info { };
    const bool found = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && rmidSoundSet(fd);
    ::close(fd);
    return found;
}

int copyRmidSoundSet(int fd, const ByteRange& range)
{
    const int out = ::memfd_create("rmid-dls", MFD_CLOEXEC);
    if (out < 0)
        return -1;
    std::vector<std::uint8_t> buffer(1 << 16);
    for (std::uint64_t done = 0; done < range.size;) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(buffer.size(), range.size - done));
        if (!readAt(fd, range.offset + done, buffer.data(), n)) {
            ::close(out);
            // readAt leaves errno unset at the end of the file, and the caller is promised one.
            errno = EIO;
            return -1;
        }
        // A LIST form holding the set becomes the RIFF form a DLS file is.
        if (done == 0)
            std::memcpy(buffer.data(), "RIFF", 4);
        for (std::size_t written = 0; written < n;) {
            const ssize_t w = ::write(out, buffer.data() + written, n - written);
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0) {
                // close may overwrite the errno of the failed write.
                const int error = errno;
                ::close(out);
                errno = error;
                return -1;
            }
            written += std::size_t(w);
        }
        done += n;
    }
    // The file position stands at the end of the copy, not at its start.
    return out;
}

} // namespace seq
