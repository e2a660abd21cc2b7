/*
 * Shows one MIDI channel as a column: its number, instrument name, a small light and two buttons
 * that stay down. A click on a button leaves as a signal carrying the zero-based channel, while
 * texts and accessible names count from one. State pushed in through setMuted and setSolo changes
 * the buttons silently, so it is not reported back as a user's choice.
 */
#include "widgets/ChannelStrip.h"

#include "services/ErrorHandler.h"

#include <QLabel>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace jukebox {

namespace {

    // The down argument holds style sheet declarations for the checked state. The button is made
    // without a parent; adding it to the strip's layout gives it one, which then deletes it.
    QToolButton* addButton(QVBoxLayout* layout, const QString& text, const QString& hint, const QString& down)
    {
        auto* button = new QToolButton;
        button->setText(text);
        button->setCheckable(true);
        // Down, a button is filled with a strong colour of its own: under most styles a checked tool
        // button is only a shade darker than one that is up.
        button->setStyleSheet(QStringLiteral("QToolButton:checked { %1 }").arg(down));
        button->setToolTip(hint);
        // Each strip's caption is the same word, so the hint with the channel number serves as the
        // accessible name.
        button->setAccessibleName(hint);
        layout->addWidget(button, 0, Qt::AlignHCenter);
        return button;
    }

} // namespace

ChannelStrip::ChannelStrip(int channel, QWidget* parent)
    : QFrame(parent)
    , channel_(channel)
{
    setFrameShape(QFrame::StyledPanel);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    const int shown = channel + 1;
    setAccessibleName(QStringLiteral("Channel %1").arg(shown));
    auto* layout = new QVBoxLayout(this);
    auto* number = new QLabel(QString::number(shown));
    number->setAlignment(Qt::AlignCenter);
    QFont bold = number->font();
    bold.setBold(true);
    number->setFont(bold);
    number->setAccessibleName(QStringLiteral("Channel %1").arg(shown));
    layout->addWidget(number);

    instrument_ = new QLabel;
    instrument_->setAlignment(Qt::AlignCenter);
    instrument_->setWordWrap(true);
    // The longest names ("Acoustic Guitar (nylon)") take three lines side by side with seven
    // others; every strip keeps room for three, so that the strips of a row stand even.
    instrument_->setFixedWidth(84);
    instrument_->setFixedHeight(3 * instrument_->fontMetrics().lineSpacing());
    layout->addWidget(instrument_);

    light_ = new QFrame;
    light_->setFixedSize(12, 12);
    // The light is a plain frame coloured by its palette's Window role, which setLit changes;
    // without the fill that colour would not be painted.
    light_->setAutoFillBackground(true);
    light_->setAccessibleName(QStringLiteral("Channel %1 playing").arg(shown));
    layout->addWidget(light_, 0, Qt::AlignHCenter);
    setLit(false);

    mute_ = addButton(layout, QStringLiteral("Mute"), QStringLiteral("Mute channel %1").arg(shown),
        QStringLiteral("background: #B71C1C; color: white; border: 1px solid #5F0000; border-radius: 3px;"));
    solo_ = addButton(layout, QStringLiteral("Solo"), QStringLiteral("Solo channel %1").arg(shown),
        QStringLiteral("background: #FFC107; color: black; border: 1px solid #7F6000; border-radius: 3px;"));
    // The toggled signal fires on setChecked as well as on a click, which is why the setters below
    // block it.
    guardedConnect(mute_, &QToolButton::toggled, this, [this](bool on) { emit muteToggled(channel_, on); });
    guardedConnect(solo_, &QToolButton::toggled, this, [this](bool on) { emit soloToggled(channel_, on); });
}

void ChannelStrip::setInstrument(const QString& name)
{
    if (instrument_->text() != name) {
        instrument_->setText(name);
        // The name is filled in last, so a percent sign in it is not taken for a placeholder.
        // Channel 0 with "Violin" reads "Channel 1 instrument: Violin".
        instrument_->setAccessibleName(
            QStringLiteral("Channel %1 instrument: %2").arg(channel_ + 1).arg(name));
        setAccessibleName(QStringLiteral("Channel %1: %2").arg(channel_ + 1).arg(name));
    }
}

QString ChannelStrip::instrument() const
{
    return instrument_->text();
}

void ChannelStrip::setLit(bool lit)
{
    // Repeated calls with the same state leave the palette alone and cause no repaint.
    if (lit == lit_)
        return;
    lit_ = lit;
    QPalette colours = light_->palette();
    colours.setColor(QPalette::Window, lit ? QColor(0x20, 0xC0, 0x40) : QColor(0x40, 0x40, 0x40));
    light_->setPalette(colours);
}

void ChannelStrip::setMuted(bool muted)
{
    // The blocker must be a named local: it lasts until the function returns, covering setChecked,
    // then restores the button's earlier signal state.
    const QSignalBlocker quiet(mute_);
    mute_->setChecked(muted);
}

void ChannelStrip::setSolo(bool solo)
{
    // Only this button changes, so Mute and Solo can both be down.
    const QSignalBlocker quiet(solo_);
    solo_->setChecked(solo);
}

} // namespace jukebox
