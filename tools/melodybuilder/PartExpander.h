#pragma once
// Turns the note words of one part into timed notes: plays repeats and phrases out in full and
// keeps the running state (cursor, current duration, velocity, gate, transposition).

#include "Melody.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace melody {

/// A word of melody text with the line it came from.
struct Word {
    std::string text;
    int line = 0;
};

/// Named word lists that parts insert with "=name".
using PhraseBook = std::map<std::string, std::vector<Word>, std::less<>>;

/// The grid a part's bar lines ("|") are checked against.
struct Meter {
    int ticksPerQuarter = 480;
    std::uint32_t barTicks = 1920;
    std::uint32_t pickupTicks = 0; ///< length of the opening part bar; the first bar line follows it
};

/// Expands the words of one part into part.notes and part.endTick; tempo words add to tempos.
/// Throws ParseError naming `file` and the word's line.
void expandPart(const std::vector<Word>& words, const PhraseBook& phrases, const Meter& meter,
    const std::string& file, Part& part, std::vector<TempoChange>& tempos);

} // namespace melody
