#pragma once
// The small words of melody text: pitches and durations. Each routine throws
// std::invalid_argument with a short reason; the parser adds the file and line.

#include <cstdint>
#include <string_view>

namespace melody {

/// A pitch word as a MIDI key: a note name ("c4" = 60, "f#3", "bb2"), a key number ("42")
/// or a drum name of the GM kit ("kick", "snare", "hat", ...).
int parsePitch(std::string_view word);

/// A duration word in ticks: letters w h q e s t (whole to 32nd), each with optional dots and
/// an optional 3 for a triplet, joined by ~ to tie ("h~e", "q.", "e3").
std::uint32_t parseDuration(std::string_view word, int ticksPerQuarter);

/// A whole decimal number in [low, high]; `what` names the value in the reason.
int parseNumber(std::string_view word, int low, int high, std::string_view what);

} // namespace melody
