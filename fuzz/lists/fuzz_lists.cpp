// Arbitrary bytes as a list file: the pair stays in step, no title is empty, no item holds a line end or
// the end-of-file byte, and writing the tracks out and reading them again gives the same tracks.

#include "core/StringList.h"
#include "core/Ufiles2.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool clean(const std::string& item)
{
    return item.find_first_of("\r\n\x1A") == std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const jukebox::ListFileTracks tracks = jukebox::parseListFile(bytes);
    check(tracks.titles.size() == tracks.fileNames.size());
    for (const auto& title : tracks.titles)
        check(!title.empty() && clean(title));
    for (const auto& name : tracks.fileNames)
        check(clean(name));

    const jukebox::MemoryStringList titles(tracks.titles), fileNames(tracks.fileNames);
    const jukebox::ListFileTracks again = jukebox::parseListFile(jukebox::formatListFile(titles, fileNames));
    check(again.titles == tracks.titles && again.fileNames == tracks.fileNames);
    return 0;
}
