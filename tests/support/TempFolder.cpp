/*
 * Creates a uniquely named folder, writes files and folders into it by relative path, and removes
 * the tree on destruction. Paths are handed back as strings that stay valid on disk only while the
 * TempFolder lives.
 */
#include "support/TempFolder.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace jukebox::test {

namespace fs = std::filesystem;

TempFolder::TempFolder()
{
    std::string pattern = (fs::temp_directory_path() / "jukebox-lists-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("Cannot create a temporary folder " + pattern);
    // Kept without a trailing slash; path() adds it.
    path_ = pattern;
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::string TempFolder::write(const std::string& relative, std::string_view bytes) const
{
    // The name must be relative: joining an absolute path would replace path_ altogether.
    const fs::path file = path_ / relative;
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush())
        throw std::runtime_error("Cannot write " + file.string());
    return file.string();
}

std::string TempFolder::makeFolder(const std::string& relative) const
{
    fs::create_directories(path_ / relative);
    return (path_ / relative).string() + "/";
}

std::vector<std::string> TempFolder::entries(const std::string& relative) const
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_ / relative))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order, so sorting lets tests compare against a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("Cannot read " + path);
    // Stream buffer iterators skip no whitespace, so line ends and zero bytes come through
    // unchanged.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace jukebox::test
