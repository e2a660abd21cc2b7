#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it at the end of a test.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace jukebox::test {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    /// The folder, ending in '/'.
    std::string path() const { return path_.string() + "/"; }
    /// Writes bytes to a file under the folder (creating its parent folders) and returns its path.
    std::string write(const std::string& relative, std::string_view bytes) const;
    /// Creates a folder under the folder and returns its path ending in '/'.
    std::string makeFolder(const std::string& relative) const;
    /// Names of the entries of a folder under this one ("" for this one), sorted.
    std::vector<std::string> entries(const std::string& relative = "") const;

private:
    std::filesystem::path path_;
};

/// The whole content of a file, as bytes.
std::string readBytes(const std::string& path);

} // namespace jukebox::test
