#include "services/MessageBox.h"

#include "services/MessageText.h"
#include "services/Notices.h"

#include <QApplication>
#include <QMessageBox>

#include <utility>

namespace jukebox {

namespace {

    MessageHook& hook()
    {
        static MessageHook installed;
        return installed;
    }

    void show(MessageKind kind, QWidget* parent, const QString& text)
    {
        if (hook()) {
            // Copy first: a hook may replace itself while it runs.
            MessageHook current = hook();
            current(kind, text);
            return;
        }
        const QString title
            = kind == MessageKind::Warning ? QStringLiteral("Warning") : QStringLiteral("Error");
        QMessageBox box(kind == MessageKind::Warning ? QMessageBox::Warning : QMessageBox::Critical, title,
            messageDisplayText(text), QMessageBox::Ok, windowInFront(parent));
        // Names from outside (a file's, a title) are text, never markup the box would render.
        box.setTextFormat(Qt::PlainText);
        // A box cut to fit the screen still has the whole text to read and copy.
        if (messageIsCut(text))
            box.setDetailedText(text);
        box.exec();
    }

} // namespace

QWidget* windowInFront(QWidget* parent)
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (parent && parent->window()->isVisible())
        return parent->window();
    QWidget* active = QApplication::activeWindow();
    // A notice goes when a newer one comes, and would take with it what stands over it; the window
    // it stands over may have closed since.
    while (active && (isNotice(active) || !active->isVisible()))
        active = active->parentWidget() ? active->parentWidget()->window() : nullptr;
    return active ? active : parent;
}

void showWarning(QWidget* parent, const QString& text)
{
    show(MessageKind::Warning, parent, text);
}

void showError(QWidget* parent, const QString& text)
{
    show(MessageKind::Error, parent, text);
}

void setMessageHook(MessageHook newHook)
{
    hook() = std::move(newHook);
}

} // namespace jukebox
