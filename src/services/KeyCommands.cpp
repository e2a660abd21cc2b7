/*
 * Binds key sequences to commands of a window and names those keys in the hint of the control they
 * belong to. addKeyCommand makes each shortcut a direct child of the window and adds its text to a
 * list in a dynamic property of the control; commandKeys reads that list back, and the event
 * filter builds the hint from it when a tool tip is due. lendKeyCommands copies the shortcuts a
 * window has at that moment, so commands added later are not lent.
 */
#include "services/KeyCommands.h"

#include "services/ErrorHandler.h"

#include <QEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QToolTip>
#include <QVariant>
#include <QWidget>

namespace jukebox {

namespace {

    const char* const keysProperty = "jukeboxCommandKeys";

    // Shows a control's hint with its keys in place of the bare tool tip.
    class HintWithKeys : public QObject {
    public:
        using QObject::QObject;

        bool eventFilter(QObject* watched, QEvent* event) override
        {
            auto* control = qobject_cast<QWidget*>(watched);
            // A control without a tool tip keeps the default handling, so its keys alone never
            // make a hint.
            if (event->type() != QEvent::ToolTip || !control || control->toolTip().isEmpty())
                return QObject::eventFilter(watched, event);
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), shownHint(control), control);
            return true;
        }
    };

    HintWithKeys* hintFilter()
    {
        // Built on first use and owned by qApp, so the application object must exist before a
        // command with a control is added.
        static HintWithKeys* filter = new HintWithKeys(qApp);
        return filter;
    }

} // namespace

QShortcut* addKeyCommand(
    QWidget* window, const QKeySequence& keys, QWidget* control, std::function<void()> action)
{
    auto* shortcut = new QShortcut(keys, window);
    shortcut->setContext(Qt::WindowShortcut);
    shortcut->setAutoRepeat(false);
    guardedConnect(shortcut, &QShortcut::activated, window, std::move(action));
    if (control) {
        // Appended, not replaced: a control with a second command lists both, as in "Volume
        // (Ctrl+M, F5)".
        QStringList known = commandKeys(control);
        known << keys.toString(QKeySequence::NativeText);
        control->setProperty(keysProperty, known);
        control->installEventFilter(hintFilter());
    }
    return shortcut;
}

void lendKeyCommands(QWidget* window, QWidget* helper)
{
    // Direct children only: a helper may itself be a child of window, and a deeper search would
    // find the shortcuts already lent to it and lend them again.
    for (QShortcut* command : window->findChildren<QShortcut*>(Qt::FindDirectChildrenOnly)) {
        auto* lent = new QShortcut(helper);
        lent->setKeys(command->keys());
        lent->setContext(Qt::WindowShortcut);
        lent->setAutoRepeat(command->autoRepeat());
        // The window's own command runs, under its own guard; one it has turned off stays off.
        guardedConnect(lent, &QShortcut::activated, helper, [command = QPointer<QShortcut>(command)] {
            if (command && command->isEnabled())
                emit command->activated();
        });
    }
}

QStringList commandKeys(const QWidget* control)
{
    return control->property(keysProperty).toStringList();
}

QString shownHint(const QWidget* control)
{
    const QStringList keys = commandKeys(control);
    if (keys.isEmpty())
        return control->toolTip();
    return QStringLiteral("%1 (%2)").arg(control->toolTip(), keys.join(QStringLiteral(", ")));
}

bool pressFocusedButton(QWidget* window, QKeyEvent* event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    auto* button = qobject_cast<QPushButton*>(window->focusWidget());
    if (!button || !button->isEnabled() || button->window() != window)
        return false;
    event->accept();
    button->click();
    return true;
}

} // namespace jukebox
