#pragma once
// How the bytes of a title, a file name or an error text become the characters a window shows:
// UTF-8 when all of them are well-formed UTF-8, else Latin-1, every byte one character. The core
// keeps its text as bytes, so that no byte is lost on a read, edit, save, read round trip; this rule
// is the one place where they are turned into characters.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace jukebox {

/// Length of the well-formed UTF-8 sequence at the start of text (no overlong forms, no surrogates,
/// nothing above U+10FFFF), or 0 when its first byte does not start one. text must not be empty.
std::size_t utf8SequenceLength(std::string_view text);

/// True when all the bytes are well-formed UTF-8 sequences (an empty text is).
bool isWellFormedUtf8(std::string_view bytes);

/// The characters shown for bytes, as UTF-16: the UTF-8 they hold, else Latin-1. A byte order mark
/// at the very start is not shown (editors on other systems put one before the first line).
std::u16string displayUtf16(std::string_view bytes);

/// The same rule over a text that comes in pieces (the syllables of a song's words): judged once
/// for all the pieces together, so that every piece is read the same way, and split back into them.
/// A character whose bytes run over into the next piece belongs to the piece where it starts.
std::vector<std::u16string> displayUtf16(std::span<const std::string_view> pieces);

} // namespace jukebox
