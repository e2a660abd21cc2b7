#pragma once
// The program's notices: what the sound has to say while the user goes on (the SoundFont that
// plays, the sound output lost or back, an outside MIDI port gone). Unlike the message boxes they
// never wait for an answer: each is a small window of its own over the window the user is in, which
// takes no keyboard focus and blocks no window, and a newer notice about the same thing takes the
// place of the older one.

#include "sequencer/Engine.h"

#include <QString>

#include <functional>

class QWidget;

namespace jukebox {

/// A notice as it was shown, for the tests.
struct ShownNotice {
    seq::NoticeTopic topic;
    seq::NoticeLevel level;
    QString text;
    /// The notice's window.
    QWidget* window = nullptr;
    /// True when it took the place of an older notice about the same thing that still showed.
    bool replacedOlder = false;
};

/// Told of each notice right after its window shows; the window shows all the same, as it blocks
/// nothing.
using NoticeHook = std::function<void(const ShownNotice& notice)>;

/// Shows a notice over the window the user is in (over when nothing is more in front, see
/// windowInFront): a warning, or an information that a fault is over. It does not take the keyboard
/// from that window, and while it is the active window (a click on it, a desktop that gives new
/// windows the focus) the keys of the window it stands over still work. Enter, Escape and its OK
/// button close it; a screen reader reads it out as an alert. A lone CR in text is a line break.
void showNotice(QWidget* over, seq::NoticeTopic topic, seq::NoticeLevel level, const QString& text);

/// The window of the notice about topic that shows now; null when none does.
QWidget* shownNotice(seq::NoticeTopic topic);

/// Closes every notice (the program's windows are going).
void closeNotices();

/// True for a notice's window.
bool isNotice(const QWidget* window);

/// Installs a hook told of every notice shown; an empty hook installs none.
void setNoticeHook(NoticeHook hook);

} // namespace jukebox
