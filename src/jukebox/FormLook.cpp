#include "FormLook.h"

#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace jukebox {

void applyFormFont(QWidget* window, int pixelSize)
{
    QFont font = window->font();
    font.setFamilies({ QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif") });
    font.setPixelSize(pixelSize);
    font.setBold(true);
    window->setFont(font);
}

void centreOnScreen(QWidget* window)
{
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // Before the first show the frame is not known yet; the client size is close enough then.
    const QSize frame = window->frameGeometry().size().expandedTo(window->size());
    window->move(area.center() - QPoint(frame.width() / 2, frame.height() / 2));
}

} // namespace jukebox
