/*
 * Changes state that outlives an object, an environment variable or the modes of folders, in a
 * constructor and puts it back in the destructor.
 */
#include "support/ReadOnlyFolder.h"

#include <cstdlib>
#include <stdexcept>
#include <sys/stat.h>

namespace jukebox::test {

ScopedEnv::ScopedEnv(const char* name, const char* value)
    : name_(name)
{
    // had_ tells an unset variable from an empty one; the value is copied because setenv may
    // invalidate getenv's pointer.
    if (const char* old = std::getenv(name)) {
        had_ = true;
        old_ = old;
    }
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    if (had_)
        setenv(name_.c_str(), old_.c_str(), 1);
    else
        unsetenv(name_.c_str());
}

WriteProtected::WriteProtected(std::vector<std::string> folders)
{
    for (std::string& folder : folders) {
        struct stat info { };
        // The mask clears the three write bits and keeps the rest: 0755 becomes 0555.
        if (stat(folder.c_str(), &info) != 0 || chmod(folder.c_str(), info.st_mode & 07555) != 0)
            throw std::runtime_error("cannot take the write bits off " + folder);
        modes_.emplace_back(std::move(folder), unsigned(info.st_mode & 07777));
    }
}

WriteProtected::~WriteProtected()
{
    for (const auto& [folder, mode] : modes_)
        chmod(folder.c_str(), mode_t(mode));
}

} // namespace jukebox::test
