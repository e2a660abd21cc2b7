#pragma once
// Looks the windows share: the designer's fixed-pixel font and the place on the screen.

class QWidget;

namespace jukebox {

/// The windows' font, bold and 13 pixels high whatever the screen's resolution; children inherit it.
void applyFormFont(QWidget* window, int pixelSize = 13);

/// Moves a window so that its frame stands in the middle of the screen it is on.
void centreOnScreen(QWidget* window);

} // namespace jukebox
