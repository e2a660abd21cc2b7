/*
 * Converts a song's lyrics to UTF-16 for display and finds the syllable reached at a given time.
 * Conversion flattens the syllables into one list, decodes them together and deals the results
 * back into lines. The lookup then relies on each line having a syllable and on times that ascend.
 */
#include "jukebox/core/ShownLyrics.h"

#include "jukebox/core/DisplayText.h"

#include <algorithm>
#include <string_view>

namespace jukebox {

ShownLyrics shownLyrics(const smf::Lyrics& lyrics)
{
    std::vector<std::string_view> pieces;
    for (const smf::LyricLine& line : lyrics.lines)
        for (const smf::Syllable& syllable : line.syllables)
            pieces.push_back(syllable.text);
    std::vector<std::u16string> texts = displayUtf16(pieces);

    ShownLyrics shown;
    // Runs across all lines without restarting; both loops must visit syllables in the same order,
    // or texts would land on the wrong times.
    std::size_t next = 0;
    for (const smf::LyricLine& line : lyrics.lines) {
        ShownLyrics::Line& out = shown.lines.emplace_back();
        out.paragraph = line.paragraph;
        for (const smf::Syllable& syllable : line.syllables)
            out.syllables.push_back({ syllable.micros, std::move(texts[next++]) });
    }
    for (const smf::InfoLine& info : lyrics.info)
        shown.info.push_back({ info.kind, displayUtf16(info.text) });
    return shown;
}

LyricsPlace placeAt(const ShownLyrics& lyrics, std::int64_t micros)
{
    if (lyrics.empty())
        return {};
    // Lines and their syllables are in time order: the last line begun, then its last syllable begun.
    const auto& lines = lyrics.lines;
    // Finds the first line starting after micros, so a line starting exactly then counts as begun.
    const auto line = std::upper_bound(lines.begin(), lines.end(), micros,
        [](std::int64_t t, const ShownLyrics::Line& l) { return t < l.syllables.front().micros; });
    if (line == lines.begin())
        return { 0, -1 };
    const auto& syllables = std::prev(line)->syllables;
    const auto syllable = std::upper_bound(syllables.begin(), syllables.end(), micros,
        [](std::int64_t t, const ShownLyrics::Syllable& s) { return t < s.micros; });
    // With syllables at 100, 200 and 300 and micros 250, the search stops at index 2, giving
    // syllable 1. The chosen line has begun, so the index is at least 0.
    return { int(std::prev(line) - lines.begin()), int(syllable - syllables.begin()) - 1 };
}

} // namespace jukebox
