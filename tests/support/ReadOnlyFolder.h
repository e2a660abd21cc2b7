#pragma once
// A program folder made read-only as a system install's is, and the user's own data folder put
// somewhere the test owns: the pieces of a test of a jukebox installed for every user.

#include <string>
#include <vector>

namespace jukebox::test {

/// Sets an environment variable for the scope (unset for a null value), then puts back what was there.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    bool had_ = false;
    std::string old_;
};

/// Takes every write bit off the folders for the scope (chmod a-w), then gives each its mode back,
/// so that the folders can be removed again.
class WriteProtected {
public:
    explicit WriteProtected(std::vector<std::string> folders);
    ~WriteProtected();
    WriteProtected(const WriteProtected&) = delete;
    WriteProtected& operator=(const WriteProtected&) = delete;

private:
    std::vector<std::pair<std::string, unsigned>> modes_;
};

} // namespace jukebox::test
