#pragma once
// The argv and envp arrays that exec and posix_spawn take, over strings that outlive the call.

#include <span>
#include <string>
#include <vector>

namespace jukebox::test {

/// Pointers into the strings, ending in the null pointer exec expects; the strings must stay alive
/// and unchanged until the exec.
inline std::vector<char*> execArray(std::span<const std::string> strings)
{
    std::vector<char*> array;
    array.reserve(strings.size() + 1);
    for (const std::string& s : strings)
        array.push_back(const_cast<char*>(s.c_str()));
    array.push_back(nullptr);
    return array;
}

} // namespace jukebox::test
