#pragma once
// Text forms of play-list entries and of times: "m:ss title" entries, the "h:mm:ss" total,
// the running minutes/seconds labels and the track count.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace jukebox {

/// Longest title part an entry text yields, in characters.
inline constexpr std::size_t kMaxTitleCharacters = 250;

/// Entry text of a track: minutes (as many digits as needed), ":", two seconds digits, " ", title.
/// A negative length counts as 0.
std::string entryText(std::int64_t lengthMs, std::string_view title);

/// Title part of an entry text: what follows the first space, cut to kMaxTitleCharacters characters.
std::string entryTitle(std::string_view entry);

/// Length part of an entry text: what precedes the first space (the whole text when it has none).
std::string entryLength(std::string_view entry);

/// True when the entry text starts with digits, ":", two digits and a space, as entryText writes it.
bool isMeasuredEntry(std::string_view entry);

/// Total time "h:mm:ss" of a sum of milliseconds; hours take as many digits as needed. A negative sum counts
/// as 0. The sum is 64-bit so that a long play list cannot wrap it.
std::string totalTimeText(std::int64_t sumMs);

/// Minutes label of the running time: whole minutes, no leading zeros. A negative position counts as 0.
std::string runningMinutesText(std::int64_t positionMs);

/// Seconds label of the running time: seconds within the minute, two digits. A negative position counts as 0.
std::string runningSecondsText(std::int64_t positionMs);

/// Track count label: the count in decimal.
std::string trackCountText(int count);

/// How many bytes at the start of a list item a list shows: the whole item, unless its title is longer
/// than kMaxTitleCharacters characters; then the title's first kMaxTitleCharacters characters (after the
/// length part and its space in an entry text), and the list shows an ellipsis after them. Bounds what
/// a window lays out for a line of any length; the item's bytes stay whole.
std::size_t shownItemBytes(std::string_view item);

/// The first maxCharacters characters of text. A character is one well-formed UTF-8 sequence, or one byte
/// (Latin-1) where the bytes are not UTF-8, so a cut never splits a UTF-8 character.
std::string cutToCharacters(std::string_view text, std::size_t maxCharacters);

} // namespace jukebox
