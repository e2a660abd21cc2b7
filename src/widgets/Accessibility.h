#pragma once
// The program's own widgets as a screen reader finds them, and names for the controls that show
// a picture instead of a caption.

class QString;
class QWidget;

namespace jukebox {

/// Installs the accessibility interfaces of the program's widgets: every button with a press
/// action (and a toggle action when it stays down), whatever its enabled state, named by its
/// caption without the mnemonic's '&'; a segment of the position indicator is a button whose lit
/// state shows as checked and whose press jumps there; a player row groups its shown buttons and a
/// channel strip its controls. The windows that name their controls (nameControls) and their
/// groups list only the controls that are shown: a hidden one (a player's unused buttons, a state
/// icon not in use) is not in the tree at all. Presses run after the accessibility call has returned, so that
/// a dialog or an error box they raise never holds the caller. Installing twice does nothing more.
void installAccessibleInterfaces();

/// Gives each control of window that a user can press, choose from or step into, and that has no
/// caption of its own, its hint (or a group's title) as accessible name, without surrounding
/// spaces. Names already set stay. From then on window and its groups list to a screen reader only
/// the controls that are shown (see installAccessibleInterfaces).
void nameControls(QWidget* window);

/// Leaves control out of the tree a screen reader sees: another control reads its text as part
/// of its own (the running time's colon and seconds, read with its minutes).
void leaveOutOfTree(QWidget* control);

/// A caption as a screen reader says it: without the '&' that marks its mnemonic ("C&hoose..."
/// is "Choose..."), "&&" as one '&'.
QString withoutMnemonic(const QString& caption);

} // namespace jukebox
