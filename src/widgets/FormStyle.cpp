/*
 * Wraps Fusion and replaces the panel of a tool button that is on; other drawing passes through to
 * the base style. One shared instance is created on first use and handed to a window and to the
 * controls it has at that moment.
 */
#include "widgets/FormStyle.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

namespace jukebox {

FormStyle::FormStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

void FormStyle::drawPrimitive(
    PrimitiveElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    if (element != PE_PanelButtonTool || !(option->state & State_On)) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // Sunken: the upper and left edges in shadow, the lower and right ones in light.
    const QRect box = option->rect;
    painter->save();
    painter->fillRect(box, downFace());
    const QColor shadow(0x20, 0x20, 0x20), dark(0x40, 0x40, 0x40), light(0xFF, 0xFF, 0xFF),
        mid(0xA0, 0xA0, 0xA0);
    auto bevel = [&](int inset, const QColor& upper, const QColor& lower) {
        const QRect r = box.adjusted(inset, inset, -inset, -inset);
        painter->setPen(upper);
        painter->drawLine(r.topLeft(), r.topRight());
        painter->drawLine(r.topLeft(), r.bottomLeft());
        painter->setPen(lower);
        // The lower lines start one pixel in, so the bottom left and top right corners keep the
        // upper colour.
        painter->drawLine(r.bottomLeft() + QPoint(1, 0), r.bottomRight());
        painter->drawLine(r.topRight() + QPoint(0, 1), r.bottomRight());
    };
    bevel(0, shadow, light);
    bevel(1, dark, mid);
    painter->restore();
}

QStyle* formStyle()
{
    // The pointer turns null when the application deletes the style, so a later call makes a new
    // one instead of returning a dead one.
    static QPointer<FormStyle> style;
    if (!style) {
        style = new FormStyle;
        style->setParent(qApp);
    }
    return style;
}

void applyFormStyle(QWidget* window)
{
    QStyle* style = formStyle();
    window->setStyle(style);
    // Qt does not pass a widget's style on to its children, so each one is set by itself.
    for (QWidget* child : window->findChildren<QWidget*>())
        child->setStyle(style);
}

} // namespace jukebox
