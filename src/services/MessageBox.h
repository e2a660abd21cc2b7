#pragma once
// The one way the program shows a message box. Tests install a hook that records each box (and may
// look at the program's state while it is "open") instead of a modal QMessageBox. A box stands over
// the window the user is in, so that the window manager stacks it on top of that window.

#include "services/MessageText.h"

#include <QString>

#include <functional>

class QWidget;

namespace jukebox {

/// What a box is for: the program's own warnings, or the text of an error a handler raised.
enum class MessageKind { Warning, Error };

/// Receives each box in place of the real one; returning ends the box, as pressing OK does.
using MessageHook = std::function<void(MessageKind kind, const QString& text)>;

/// The window the user is in: the modal window that takes every answer while one is open (the
/// composer, a progress dialog, another box), else parent's window when it shows, else the active
/// window (the one a notice stands over when a notice is active); parent when none of them is there.
QWidget* windowInFront(QWidget* parent);

/// Shows a warning box with one OK button over windowInFront(parent) and waits for it; a lone CR in
/// text is a line break.
void showWarning(QWidget* parent, const QString& text);
/// Shows an error box (the error's text) with one OK button over windowInFront(parent) and waits for it.
void showError(QWidget* parent, const QString& text);

/// Installs a hook that takes every box; an empty hook brings the real boxes back.
void setMessageHook(MessageHook hook);

} // namespace jukebox
