/*
 * Holds the built-in tracks as one constant table, handed out as a view or copied into a caller's
 * pair of lists.
 */
#include "core/DefaultList.h"

#include <array>
#include <string>
#include <vector>

namespace jukebox {

namespace {

    constexpr std::array<DefaultTrack, 10> kDefaultTracks { {
        { "Ode to Joy", "odetojoy.mid" },
        { "Greensleeves", "greensle.mid" },
        { "Fur Elise", "furelise.mid" },
        { "Canon in D", "canon.mid" },
        { "Turkish March", "turkish.mid" },
        { "In the Hall of the Mountain King", "mountain.mid" },
        { "Minuet in G", "minuet.mid" },
        { "Scarborough Fair", "scarboro.mid" },
        { "The Entertainer", "entertai.mid" },
        { "When the Saints Go Marching In", "saints.mid" },
    } };

} // namespace

std::span<const DefaultTrack> defaultTracks()
{
    // The table has static storage, so the span stays valid for the whole run.
    return kDefaultTracks;
}

void fillDefaultList(StringList& titles, StringList& fileNames)
{
    // Filled in one loop, so that a title and its file name share the same index in both lists.
    std::vector<std::string> t;
    std::vector<std::string> f;
    for (const auto& track : kDefaultTracks) {
        t.emplace_back(track.title);
        f.emplace_back(track.fileName);
    }
    titles.assign(t);
    fileNames.assign(f);
}

} // namespace jukebox
