#include "widgets/MessageBox.h"

#include "widgets/Notices.h"

#include <QApplication>
#include <QMessageBox>

#include <utility>

namespace jukebox {

namespace {

    // Starts out empty, so real boxes appear until a hook is set.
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
        const QString shown = messageDisplayText(text);
        parent = windowInFront(parent);
        if (kind == MessageKind::Warning)
            QMessageBox::warning(parent, title, shown, QMessageBox::Ok);
        else
            QMessageBox::critical(parent, title, shown, QMessageBox::Ok);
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

QString messageDisplayText(const QString& text)
{
    QString shown = text;
    // The pair must go first, or "a\r\nb" would end up with two line breaks.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

} // namespace jukebox
