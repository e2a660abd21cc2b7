#pragma once
// Looks the windows share: the designer's fixed-pixel font and the place on the screen.

class QWidget;

namespace jukebox {

/// The windows' look: a bold font 13 pixels high whatever the screen's resolution, and disabled
/// text in dark grey so that it stays readable on a silver face. Children inherit both.
void applyFormLook(QWidget* window);

/// Gives a window the system's button-face colour as its background.
void useButtonFace(QWidget* window);

/// Moves a window so that its frame stands in the middle of the screen it is on.
void centreOnScreen(QWidget* window);

} // namespace jukebox
