#pragma once
// The style the program's own windows are drawn in, whatever the desktop's: Qt's Fusion, which
// draws with the windows' fixed palette, and a down state for toggles that no palette can hide.

#include <QProxyStyle>

class QWidget;

namespace jukebox {

class FormStyle : public QProxyStyle {
    Q_OBJECT

public:
    /// Fusion with the toggles' own down state.
    FormStyle();

    /// A tool button that is down (checked) is sunken into a dark grey face: its mean brightness
    /// falls well below the raised face's, so that "on" reads at a glance.
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;

    /// The face of a tool button that is down.
    static QColor downFace() { return QColor(0x68, 0x68, 0x68); }
};

/// The one FormStyle of the application (owned by it).
QStyle* formStyle();

/// Draws window and every control in it with formStyle(). Children added later keep the
/// application's style.
void applyFormStyle(QWidget* window);

} // namespace jukebox
