#pragma once
// What a message box or a notice shows of a text that may carry outside names (a file's, a title):
// line ends as the box breaks them, bidirectional controls kept inside the word that carries them,
// and a size that fits on a screen however long a name is.

#include <QString>

namespace jukebox {

/// The most characters a box shows; a longer text is cut in the middle, its start and end kept.
inline constexpr qsizetype kShownMessageChars = 2000;
/// The longest run without a space a box is left to lay out: past it the run may break anywhere.
inline constexpr qsizetype kUnbrokenChars = 80;

/// The text as a box shows it: CR LF and lone CR become line breaks; a word holding explicit
/// bidirectional controls (a file named with U+202E) is isolated and closed, so that it cannot turn
/// the rest of the message round; a text over kShownMessageChars keeps its first and last parts
/// around an ellipsis; a run of kUnbrokenChars without a space may break. A text needing none of this
/// (every ordinary message) is shown as it stands.
QString messageDisplayText(const QString& text);

/// True when messageDisplayText had to cut the text (the box then offers the whole of it).
bool messageIsCut(const QString& text);

} // namespace jukebox
