#pragma once
// The words of a song as the lyrics view shows them: the syllables' bytes turned into characters by
// the one rule for texts, each syllable with its time, and where the singing stands at a time.
// What a file holds is bounded here, so that the view lays out a few lines of text whatever size a
// text event has: a syllable is cut, a line broken into several, an information line cut.

#include "smf/Lyrics.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace jukebox {

/// The most characters (UTF-16 code units) a shown syllable has, its ellipsis included.
inline constexpr std::size_t kMaxSyllableChars = 48;
/// The most characters a shown line or information line has; a longer line goes on in the next,
/// broken between syllables.
inline constexpr std::size_t kMaxLineChars = 160;

struct ShownLyrics {
    struct Syllable {
        std::int64_t micros = 0; ///< when it is sung, in the file's own time
        std::u16string text;
    };
    struct Line {
        std::vector<Syllable> syllables; ///< never empty
        bool paragraph = false; ///< a new paragraph starts with it
    };
    struct Info {
        char kind = 0; ///< the letter after '@' ('T' title, 'I' information, ...)
        std::u16string text;
    };
    std::vector<Line> lines;
    std::vector<Info> info;
    bool empty() const { return lines.empty(); }
};

/// Where the singing stands: the line of the last syllable begun and that syllable's index in it.
/// Before the first syllable it is the first line with none begun (syllable -1); without words both
/// are -1.
struct LyricsPlace {
    int line = -1;
    int syllable = -1;
    bool operator==(const LyricsPlace&) const = default;
};

/// The words as shown. All the syllables are judged as one text (UTF-8 when all of it is, else
/// Latin-1), so that one song never mixes the two; a character split over two syllables shows in
/// the first. Each information line is judged alone. A syllable over kMaxSyllableChars and an
/// information line over kMaxLineChars end in "\u2026" at that length; a line whose syllables come
/// to more than kMaxLineChars goes on in a line of its own (not a paragraph).
ShownLyrics shownLyrics(const smf::Lyrics& lyrics);

/// The text cut to at most max characters (max > 0), ending in an ellipsis when it was longer; a
/// surrogate pair is never split.
std::u16string cutShown(std::u16string text, std::size_t max);

/// The place at a time of the song (microseconds of the file's own time).
LyricsPlace placeAt(const ShownLyrics& lyrics, std::int64_t micros);

} // namespace jukebox
