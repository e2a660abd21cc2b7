#include "windows/FormLook.h"

#include "widgets/FormStyle.h"

#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace jukebox {

QPalette formPalette()
{
    const QColor black(0x00, 0x00, 0x00);
    const QColor white(0xFF, 0xFF, 0xFF);
    const QColor silver(0xC0, 0xC0, 0xC0);
    const QColor grey(0x80, 0x80, 0x80);
    const QColor navy(0x00, 0x00, 0x80);

    QPalette palette;
    auto all = [&palette](QPalette::ColorRole role, const QColor& colour) {
        for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled })
            palette.setColor(group, role, colour);
    };
    all(QPalette::Window, silver);
    all(QPalette::Button, silver);
    all(QPalette::WindowText, black);
    all(QPalette::ButtonText, black);
    all(QPalette::Text, black);
    all(QPalette::Base, white);
    all(QPalette::AlternateBase, QColor(0xF0, 0xF0, 0xF0));
    all(QPalette::Light, white);
    all(QPalette::Midlight, QColor(0xDF, 0xDF, 0xDF));
    all(QPalette::Mid, QColor(0xA0, 0xA0, 0xA0));
    all(QPalette::Dark, grey);
    all(QPalette::Shadow, QColor(0x40, 0x40, 0x40));
    all(QPalette::BrightText, white);
    all(QPalette::Highlight, navy);
    all(QPalette::HighlightedText, white);
    all(QPalette::Link, QColor(0x00, 0x00, 0xFF));
    all(QPalette::LinkVisited, QColor(0x80, 0x00, 0x80));
    all(QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0xE1));
    all(QPalette::ToolTipText, black);
    all(QPalette::PlaceholderText, grey);
    // Disabled text stays readable on a silver face, yet plainly not black.
    for (const QPalette::ColorRole role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        palette.setColor(QPalette::Disabled, role, grey);
    palette.setColor(QPalette::Disabled, QPalette::Base, silver);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, grey);
    return palette;
}

void applyFormLook(QWidget* window)
{
    QFont font = window->font();
    // Condensed, so captions fit the fixed places the windows were laid out with. The face is
    // the plain bold one of the DejaVu Sans the program installs, narrowed by Qt: a desktop that
    // also has DejaVu's own condensed faces would otherwise pick those, which run wider and cut
    // texts off.
    font.setFamilies({ QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif") });
    font.setStyleName(QStringLiteral("Bold"));
    font.setStretch(QFont::SemiCondensed);
    font.setPixelSize(13);
    font.setBold(true);
    window->setFont(font);
    window->setPalette(formPalette());
    applyFormStyle(window);
}

void useButtonFace(QWidget* window)
{
    QPalette face = window->palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    window->setPalette(face);
    window->setAutoFillBackground(true);
}

QColor darkField()
{
    return QColor(0x20, 0x20, 0x20);
}

void showOnDarkField(QWidget* label)
{
    QPalette field = label->palette();
    for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled })
        field.setColor(group, QPalette::Window, darkField());
    label->setPalette(field);
    label->setAutoFillBackground(true);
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
