#pragma once
// The words of a song as a karaoke view shows them: lines of syllables, each with the time it is
// sung. From the lyric events (FF 05), or, in karaoke files, from the text events (FF 01) of the
// karaoke convention: "@" lines carry the song's information, a "/" before a syllable starts a new
// line, a "\" a new paragraph. Bytes stay bytes: decoding is the display's.

#include "smf/MidiFile.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace smf {

/// One syllable: its bytes (the line marks taken out, spaces kept) and when it is sung.
struct Syllable {
    std::int64_t micros = 0;
    std::string text;
};

/// One line of the words.
struct LyricLine {
    std::vector<Syllable> syllables; ///< never empty
    bool paragraph = false; ///< a new paragraph starts with this line (the first line starts one)
};

/// A karaoke header line: "@T" for the title lines, "@I" for information, "@L" the language, "@K" the
/// file's kind, "@V" its version.
struct InfoLine {
    char kind = 0; ///< the letter after '@' (0 for a bare "@")
    std::string text; ///< what follows it
};

struct Lyrics {
    std::vector<InfoLine> info; ///< in file order
    std::vector<LyricLine> lines;
    bool empty() const { return lines.empty(); }
};

/// True for a file name ending in ".kar" in any case.
bool isKaraokeName(std::string_view path);

/// The song's words. With karaoke set, or when a text event starts with "@K" (the convention's
/// mark), the karaoke text events are the words when they hold any syllable; otherwise the lyric
/// events are. In lyric events a carriage return ends a line and a line feed a paragraph (a CR LF is
/// one paragraph break); karaoke texts take both as well. Words that mark no line at all get a new
/// line wherever a syllable comes a second or more after the one before. Karaoke syllables come from the one
/// track that holds most of them, so that a remark in another track does not sing along.
Lyrics readLyrics(const MidiFile& file, bool karaoke);

} // namespace smf
