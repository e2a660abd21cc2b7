#include "FormLook.h"

#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QWidget>

namespace jukebox {

void applyFormLook(QWidget* window)
{
    QFont font = window->font();
    // Condensed, so captions fit the fixed places the windows were laid out with.
    font.setFamilies({ QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif") });
    font.setStretch(QFont::SemiCondensed);
    font.setPixelSize(13);
    font.setBold(true);
    window->setFont(font);

    QPalette palette = window->palette();
    const QColor grey(0x80, 0x80, 0x80);
    for (const QPalette::ColorRole role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        palette.setColor(QPalette::Disabled, role, grey);
    window->setPalette(palette);
}

void useButtonFace(QWidget* window)
{
    QPalette face = window->palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    window->setPalette(face);
    window->setAutoFillBackground(true);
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
