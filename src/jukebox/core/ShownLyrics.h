#pragma once
// The words of a song as the lyrics view shows them: the syllables' bytes turned into characters by
// the one rule for texts, each syllable with its time, and where the singing stands at a time.

#include "smf/Lyrics.h"

#include <cstdint>
#include <string>
#include <vector>

namespace jukebox {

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
/// the first. Each information line is judged alone.
ShownLyrics shownLyrics(const smf::Lyrics& lyrics);

/// The place at a time of the song (microseconds of the file's own time).
LyricsPlace placeAt(const ShownLyrics& lyrics, std::int64_t micros);

} // namespace jukebox
