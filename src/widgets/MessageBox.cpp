/*
 * Sends warnings and errors through one function, which passes them to the installed hook or,
 * without one, to a modal QMessageBox. Line breaks are normalised only for the real box.
 */
#include "widgets/MessageBox.h"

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
            // The hook receives the text unchanged, with its carriage returns.
            current(kind, text);
            return;
        }
        const QString title
            = kind == MessageKind::Warning ? QStringLiteral("Warning") : QStringLiteral("Error");
        const QString shown = messageDisplayText(text);
        if (kind == MessageKind::Warning)
            QMessageBox::warning(parent, title, shown, QMessageBox::Ok);
        else
            QMessageBox::critical(parent, title, shown, QMessageBox::Ok);
    }

} // namespace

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
