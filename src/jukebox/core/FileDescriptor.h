#pragma once
// An open file descriptor owned by one object: close() reports the result where it matters, and the
// destructor closes quietly on the paths that end in an error anyway.

#include <unistd.h>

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

} // namespace jukebox
