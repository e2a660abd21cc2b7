#pragma once
// A label for values whose room is fixed by the window's layout: a text wider than the label is
// drawn narrowed to fit (numbers, which stay legible when squeezed a little) or cut with an
// ellipsis (titles). The label's text itself stays whole.

#include <QLabel>

namespace jukebox {

class FittingLabel : public QLabel {
    Q_OBJECT

public:
    /// How a text that is too wide is made to fit.
    enum class Fit { Squeeze, Elide };

    /// An empty label that squeezes.
    explicit FittingLabel(QWidget* parent = nullptr);

    /// How a text that is too wide is made to fit.
    void setFit(Fit fit);
    /// How a text that is too wide is made to fit.
    Fit fit() const { return fit_; }

    /// The horizontal scale the text is drawn at: 1 when it fits as it is, else below 1 (for Squeeze).
    qreal squeeze() const;
    /// The width of the text as drawn, in pixels.
    qreal drawnWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal naturalWidth() const;

    Fit fit_ = Fit::Squeeze;
};

} // namespace jukebox

// The windows' forms name the class without its namespace.
using jukebox::FittingLabel;
