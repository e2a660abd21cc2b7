#pragma once
// Looks the windows share: the designer's fixed-pixel font, the fixed colours and the place on the screen.

#include <QPalette>

class QWidget;

namespace jukebox {

/// The windows' own colours, every role of every group set: silver faces with black text, white
/// list boxes, dark grey disabled text. No desktop theme (dark, high contrast) shows through it.
QPalette formPalette();

/// The windows' look: a bold font 13 pixels high whatever the screen's resolution, the window's
/// whole palette set to formPalette(), and the form style for it and every control it holds now
/// (the desktop's style may draw faces in colours of its own). Children inherit font and palette;
/// colours a control sets for itself stay.
void applyFormLook(QWidget* window);

/// Gives a window the button-face colour as its background.
void useButtonFace(QWidget* window);

/// Sets a value in a light colour of its own (yellow, lime, white) on a dark field the size of
/// its label, as on a display: on the silver or button face around it the colour alone would be
/// too faint to read. The text keeps its colour.
void showOnDarkField(QWidget* label);

/// The field behind those values.
QColor darkField();

/// Moves a window so that its frame stands in the middle of the screen it is on.
void centreOnScreen(QWidget* window);

} // namespace jukebox
