#pragma once
// The program's own widgets as a screen reader finds them, and names for the controls that show
// a picture instead of a caption.

class QWidget;

namespace jukebox {

/// Installs the accessibility interfaces of the program's widgets: every button with a press
/// action (and a toggle action when it stays down), whatever its enabled state; a segment of the
/// position indicator is a button whose lit state shows as checked and whose press jumps there; a
/// player row groups its buttons. Presses run after the accessibility call has returned, so that a
/// dialog or an error box they raise never holds the caller. Installing twice does nothing more.
void installAccessibleInterfaces();

/// Gives each control of window that a user can press, choose from or step into, and that has no
/// caption of its own, its hint (or a group's title) as accessible name, without surrounding
/// spaces. Names already set stay.
void nameControls(QWidget* window);

} // namespace jukebox
