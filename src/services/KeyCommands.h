#pragma once
// Keys that need no focus: each starts a command of its window whatever control has the focus,
// and is named where the user looks for it, in its control's hint as it shows and as the
// control's key binding to a screen reader.

#include <QKeySequence>
#include <QString>

#include <functional>

class QKeyEvent;
class QShortcut;
class QWidget;

namespace jukebox {

/// Adds a key command to window (active while window is the active window): keys run action under
/// the error guard. When control is given, the hint it shows names the key after the hint's own
/// text ("Volume (Ctrl+M)"); the hint itself (its tool tip) stays as it is.
QShortcut* addKeyCommand(
    QWidget* window, const QKeySequence& keys, QWidget* control, std::function<void()> action);

/// The key commands of window also work while helper is the active window (a notice over it): a
/// window of ours that shows over another does not take that window's keys away.
void lendKeyCommands(QWidget* window, QWidget* helper);

/// The keys of control's commands, in their native text ("Ctrl+M"); empty when it has none.
QStringList commandKeys(const QWidget* control);

/// The hint control shows: its tool tip, followed by its command keys in brackets.
QString shownHint(const QWidget* control);

/// Enter or Return on a focused push button of window presses it, as Space does (the windows have
/// no default button, so Qt would otherwise give the key to none). True when the key was used.
bool pressFocusedButton(QWidget* window, QKeyEvent* event);

} // namespace jukebox
