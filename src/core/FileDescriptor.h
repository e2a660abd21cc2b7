#pragma once
// An open file descriptor owned by one object: close() reports the result where it matters, and the
// destructor closes quietly on the paths that end in an error anyway. And the one way a file the
// program only reads is opened.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

namespace jukebox {

/// Owns a file descriptor (-1 for none).
class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : fd_(fd)
    {
    }
    FileDescriptor(FileDescriptor&& other) noexcept
        : fd_(std::exchange(other.fd_, -1))
    {
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor& operator=(FileDescriptor&&) = delete;
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

    /// The descriptor, -1 for none.
    int get() const { return fd_; }
    /// Closes it and returns close()'s result; the object owns none afterwards.
    int close() { return ::close(std::exchange(fd_, -1)); }

private:
    int fd_;
};

/// A file opened for reading, or why not.
struct ReadFile {
    FileDescriptor fd { -1 };
    int error = 0; ///< errno of the open or fstat; 0 when it opened
    bool notRegular = false; ///< it opened, but is a FIFO, a device or a folder (and was closed)
    explicit operator bool() const { return fd.get() >= 0; }
};

/// Opens a file for reading without waiting (a FIFO in its place does not block the open) and keeps
/// it only when it is a regular file, judged on the file as opened.
inline ReadFile openRegularFile(const std::string& path)
{
    ReadFile file { FileDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) };
    if (file.fd.get() < 0) {
        file.error = errno;
        return file;
    }
    struct stat info { };
    if (::fstat(file.fd.get(), &info) != 0)
        file.error = errno;
    else if (!S_ISREG(info.st_mode))
        file.notRegular = true;
    if (file.error != 0 || file.notRegular)
        file.fd.close();
    return file;
}

} // namespace jukebox
