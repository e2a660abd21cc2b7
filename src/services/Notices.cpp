#include "services/Notices.h"

#include "services/KeyCommands.h"
#include "services/MessageBox.h"
#include "services/MessageText.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>

#include <map>
#include <utility>

namespace jukebox {

namespace {

    const char* const noticeProperty = "jukeboxNotice";

    NoticeHook& hook()
    {
        static NoticeHook installed;
        return installed;
    }

    // One window a topic, the newest notice about it.
    std::map<seq::NoticeTopic, QPointer<QMessageBox>>& shown()
    {
        static std::map<seq::NoticeTopic, QPointer<QMessageBox>> windows;
        return windows;
    }

    QMessageBox* makeNotice(QWidget* over, seq::NoticeLevel level, const QString& text)
    {
        const bool information = level == seq::NoticeLevel::Information;
        auto* box = new QMessageBox(information ? QMessageBox::Information : QMessageBox::Warning,
            information ? QStringLiteral("Information") : QStringLiteral("Warning"), messageDisplayText(text),
            QMessageBox::Ok, over);
        box->setTextFormat(Qt::PlainText);
        // A message box is application modal from its start; a notice blocks no window.
        box->setModal(false);
        box->setWindowModality(Qt::NonModal);
        // The keyboard stays with the window the user is in: the desktop is asked not to focus it.
        box->setAttribute(Qt::WA_ShowWithoutActivating);
        box->setProperty(noticeProperty, true);
        // Closed by its button, Enter, Escape or the title bar alike: each ends in finished.
        QObject::connect(box, &QDialog::finished, box, &QObject::deleteLater);
        if (over)
            lendKeyCommands(over->window(), box);
        return box;
    }

    // The window a notice stands over: the one in front, past the windows that are there for one
    // answer (a box, the progress of an adding, a file dialog), which go with it and would take the
    // notice with them.
    QWidget* lastingWindow(QWidget* window, QWidget* over)
    {
        while (window && !isNotice(window)
            && (qobject_cast<QMessageBox*>(window) || qobject_cast<QProgressDialog*>(window)
                || qobject_cast<QFileDialog*>(window)))
            window = window->parentWidget() ? window->parentWidget()->window() : nullptr;
        return window ? window : over;
    }

} // namespace

void showNotice(QWidget* over, seq::NoticeTopic topic, seq::NoticeLevel level, const QString& text)
{
    QWidget* window = lastingWindow(windowInFront(over), over);
    QPointer<QMessageBox>& slot = shown()[topic];
    const QPointer<QMessageBox> older = std::exchange(slot, makeNotice(window, level, text));
    const bool replacing = older && older->isVisible();
    if (replacing) {
        // Where the user left the older one, the newer one stands.
        slot->move(older->pos());
    }
    if (older) {
        older->hide();
        older->deleteLater();
    }
    slot->show();
    if (hook()) {
        // Copy first: a hook may replace itself while it runs.
        const NoticeHook current = hook();
        current(ShownNotice { topic, level, text, slot, replacing });
    }
}

QWidget* shownNotice(seq::NoticeTopic topic)
{
    const auto found = shown().find(topic);
    if (found == shown().end() || !found->second || !found->second->isVisible())
        return nullptr;
    return found->second;
}

void closeNotices()
{
    for (auto& [topic, box] : shown())
        delete box.data();
    shown().clear();
}

bool isNotice(const QWidget* window)
{
    return window && window->property(noticeProperty).toBool();
}

void setNoticeHook(NoticeHook newHook)
{
    hook() = std::move(newHook);
}

} // namespace jukebox
