/*
 * Binds five Ctrl shortcuts on a window to single steps up or down of the tempo and transposition
 * held by one Practice object.
 */
#include "services/PracticeKeys.h"

#include "services/KeyCommands.h"
#include "services/Practice.h"

namespace jukebox {

void addPracticeKeys(QWidget* window, Practice& practice, QWidget* tempoControl, QWidget* transposeControl)
{
    // The handlers keep this pointer, so practice must live as long as the keys can fire.
    Practice* p = &practice;
    addKeyCommand(window, QKeySequence(Qt::CTRL | Qt::Key_Minus), tempoControl, [p] { p->stepTempo(-1); });
    addKeyCommand(window, QKeySequence(Qt::CTRL | Qt::Key_Plus), tempoControl, [p] { p->stepTempo(1); });
    // No control goes with this key, so the tempo hint names Ctrl+Plus alone.
    addKeyCommand(window, QKeySequence(Qt::CTRL | Qt::Key_Equal), nullptr, [p] { p->stepTempo(1); });
    addKeyCommand(window, QKeySequence(Qt::CTRL | Qt::Key_BracketLeft), transposeControl,
        [p] { p->stepTranspose(-1); });
    addKeyCommand(window, QKeySequence(Qt::CTRL | Qt::Key_BracketRight), transposeControl,
        [p] { p->stepTranspose(1); });
}

} // namespace jukebox
