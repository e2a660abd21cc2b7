#pragma once
// The keys that change the pace and the key of the main player, in every window that has them.

class QWidget;

namespace jukebox {

class Practice;

/// Ctrl+Minus slower and Ctrl+Plus (or Ctrl+=, the same key unshifted) faster by one tempo step;
/// Ctrl+[ a semitone down and Ctrl+] one up. The controls given, when any, name the keys in their
/// hints.
void addPracticeKeys(QWidget* window, Practice& practice, QWidget* tempoControl = nullptr,
    QWidget* transposeControl = nullptr);

} // namespace jukebox
