/*
 * Turns a song's syllables into bounded UTF-16 lines and finds the place reached at a given time.
 * shownLyrics decodes the syllables in one batch, then walks the source lines again to cut each
 * text and break long lines. placeAt searches that result by time, so it needs ascending times and
 * at least one syllable in each line.
 */
#include "core/ShownLyrics.h"

#include "core/DisplayText.h"

#include <algorithm>
#include <string_view>

namespace jukebox {

std::u16string cutShown(std::u16string text, std::size_t max)
{
    if (text.size() <= max)
        return text;
    // One unit is left for the ellipsis: max 48 keeps 47. A max of 0 would wrap around here.
    std::size_t keep = max - 1;
    if (keep > 0 && text[keep - 1] >= 0xD800 && text[keep - 1] < 0xDC00)
        --keep;
    text.resize(keep);
    text += u'\u2026';
    return text;
}

ShownLyrics shownLyrics(const smf::Lyrics& lyrics)
{
    std::vector<std::string_view> pieces;
    for (const smf::LyricLine& line : lyrics.lines)
        for (const smf::Syllable& syllable : line.syllables)
            pieces.push_back(syllable.text);
    std::vector<std::u16string> texts = displayUtf16(pieces);

    ShownLyrics shown;
    // Runs on across lines without a reset, since texts is one flat list in the order pieces was
    // filled.
    std::size_t next = 0;
    for (const smf::LyricLine& line : lyrics.lines) {
        ShownLyrics::Line* out = &shown.lines.emplace_back();
        out->paragraph = line.paragraph;
        std::size_t chars = 0;
        for (const smf::Syllable& syllable : line.syllables) {
            std::u16string text = cutShown(std::move(texts[next++]), kMaxSyllableChars);
            // A line at 150 units given a syllable of 20 would reach 170, so the syllable opens a
            // new line. The empty test prevents a break that would leave a line without syllables.
            if (chars + text.size() > kMaxLineChars && !out->syllables.empty()) {
                out = &shown.lines.emplace_back();
                chars = 0;
            }
            chars += text.size();
            out->syllables.push_back({ syllable.micros, std::move(text) });
        }
    }
    for (const smf::InfoLine& info : lyrics.info)
        shown.info.push_back({ info.kind, cutShown(displayUtf16(info.text), kMaxLineChars) });
    return shown;
}

LyricsPlace placeAt(const ShownLyrics& lyrics, std::int64_t micros)
{
    if (lyrics.empty())
        return {};
    // Lines and their syllables are in time order: the last line begun, then its last syllable begun.
    const auto& lines = lyrics.lines;
    const auto line = std::upper_bound(lines.begin(), lines.end(), micros,
        [](std::int64_t t, const ShownLyrics::Line& l) { return t < l.syllables.front().micros; });
    if (line == lines.begin())
        return { 0, -1 };
    const auto& syllables = std::prev(line)->syllables;
    const auto syllable = std::upper_bound(syllables.begin(), syllables.end(), micros,
        [](std::int64_t t, const ShownLyrics::Syllable& s) { return t < s.micros; });
    // upper_bound lands one past the last syllable begun: with times 0, 500 and 900, micros 500
    // gives 2, hence index 1.
    return { int(std::prev(line) - lines.begin()), int(syllable - syllables.begin()) - 1 };
}

} // namespace jukebox
