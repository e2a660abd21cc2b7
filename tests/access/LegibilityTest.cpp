// The windows under a dark desktop theme and on any screen: every text whose colour the windows
// do not choose is dark on the silver faces, the coloured ones keep their colours, each label
// holds its longest text without reaching into a neighbour, and the repeat toggles' down state
// shows plainly.

#include "WindowsFixture.h"

#include "services/Practice.h"
#include "ui_Uabout3.h"
#include "ui_Uconstr.h"
#include "ui_Umain.h"
#include "widgets/ChannelStrip.h"
#include "widgets/FittingLabel.h"
#include "windows/Globals.h"
#include "windows/MixerWindow.h"
#include "windows/SoundWindow.h"
#include "windows/Uabout3.h"
#include "windows/Uconstr.h"
#include "windows/Umain.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

using access_test::WindowsFixture;

namespace {

// A palette as a dark desktop theme sets it: light text on dark faces.
QPalette darkPalette()
{
    QPalette p;
    const QColor face(0x35, 0x35, 0x35), base(0x1E, 0x1E, 0x1E), text(0xEE, 0xEE, 0xEE);
    for (const auto group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
        p.setColor(group, QPalette::Window, face);
        p.setColor(group, QPalette::Button, face);
        p.setColor(group, QPalette::Base, base);
        p.setColor(group, QPalette::AlternateBase, face);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::BrightText, Qt::white);
        p.setColor(group, QPalette::Light, QColor(0x50, 0x50, 0x50));
        p.setColor(group, QPalette::Midlight, QColor(0x45, 0x45, 0x45));
        p.setColor(group, QPalette::Mid, QColor(0x2A, 0x2A, 0x2A));
        p.setColor(group, QPalette::Dark, QColor(0x20, 0x20, 0x20));
        p.setColor(group, QPalette::Shadow, Qt::black);
        p.setColor(group, QPalette::Highlight, QColor(0x2A, 0x82, 0xDA));
        p.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    for (const auto role : { QPalette::WindowText, QPalette::ButtonText, QPalette::Text })
        p.setColor(QPalette::Disabled, role, QColor(0x7F, 0x7F, 0x7F));
    return p;
}

// The desktop's theme for the length of a test: a style and the dark palette, set before the
// windows are built, as a desktop sets them before the program starts.
class DarkDesktop {
public:
    explicit DarkDesktop(const std::string& style)
        : oldStyle_(QApplication::style()->name())
        , oldPalette_(QApplication::palette())
    {
        QApplication::setStyle(QStyleFactory::create(QString::fromStdString(style)));
        QApplication::setPalette(darkPalette());
    }
    ~DarkDesktop()
    {
        QApplication::setStyle(QStyleFactory::create(oldStyle_));
        QApplication::setPalette(oldPalette_);
    }

private:
    QString oldStyle_;
    QPalette oldPalette_;
};

// The styles to try: Qt's own, and the dark desktop's when it is installed.
std::vector<std::string> styles()
{
    std::vector<std::string> found;
    const QStringList keys = QStyleFactory::keys();
    for (const char* name : { "Fusion", "Adwaita", "Adwaita-Dark" })
        if (keys.contains(QLatin1String(name), Qt::CaseInsensitive))
            found.emplace_back(name);
    return found;
}

double luminance(const QColor& c)
{
    auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What an area of a picture shows: its most common colour is the background, the pixel that
// stands out most from it is the ink.
struct Ink {
    QColor background;
    QColor ink;
    double ratio = 1.0;
};

Ink inkIn(const QImage& image, const QRect& logical)
{
    const qreal dpr = image.devicePixelRatio();
    const QRect area = QRect(QPoint(int(logical.left() * dpr), int(logical.top() * dpr)),
        QSize(int(logical.width() * dpr), int(logical.height() * dpr)))
                           .intersected(image.rect());
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y) | 0xFF000000u];
    Ink result;
    if (counts.empty())
        return result;
    QRgb most = counts.begin()->first;
    for (const auto& [rgb, n] : counts)
        if (n > counts[most])
            most = rgb;
    result.background = QColor::fromRgb(most);
    result.ink = result.background;
    for (const auto& [rgb, n] : counts) {
        const double r = contrast(QColor::fromRgb(rgb), result.background);
        if (r > result.ratio) {
            result.ratio = r;
            result.ink = QColor::fromRgb(rgb);
        }
    }
    return result;
}

QRect rectIn(QWidget* window, QWidget* control, const QRect& local)
{
    return QRect(control->mapTo(window, local.topLeft()), local.size());
}

double distance(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// Checks every text of one window: black-ish on silver unless the window gives its colour.
void checkTexts(QWidget* window, const std::map<QString, QColor>& given)
{
    // Icons beside captions would count as ink; only the captions are measured here.
    for (QPushButton* button : window->findChildren<QPushButton*>())
        button->setIcon(QIcon());
    const QImage image = window->grab().toImage();
    int checked = 0;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (label->text().isEmpty() || label->isHidden())
            continue;
        const Ink ink = inkIn(image, rectIn(window, label, label->contentsRect()));
        const std::string what
            = label->objectName().toStdString() + " \"" + label->text().toStdString() + "\"";
        const auto colour = given.find(label->objectName());
        if (colour != given.end()) {
            EXPECT_LT(distance(ink.ink, colour->second), 60)
                << what << " lost its colour: " << ink.ink.name().toStdString();
        } else {
            EXPECT_GE(ink.ratio, 4.5) << what << ": " << ink.ink.name().toStdString() << " on "
                                      << ink.background.name().toStdString();
            EXPECT_LT(luminance(ink.ink), luminance(ink.background)) << what << " is light on its face";
        }
        ++checked;
    }
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        const Ink ink = inkIn(image, rectIn(window, button, button->rect().adjusted(4, 4, -4, -4)));
        EXPECT_GE(ink.ratio, 4.5) << button->objectName().toStdString() << ": "
                                  << ink.ink.name().toStdString() << " on "
                                  << ink.background.name().toStdString();
        ++checked;
    }
    for (QGroupBox* group : window->findChildren<QGroupBox*>()) {
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = group->title();
        option.subControls = QStyle::SC_GroupBoxLabel;
        const QRect title
            = group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
        const Ink ink = inkIn(image, rectIn(window, group, title));
        EXPECT_GE(ink.ratio, 4.5) << group->objectName().toStdString()
                                  << " title: " << ink.ink.name().toStdString() << " on "
                                  << ink.background.name().toStdString();
        ++checked;
    }
    for (QListWidget* list : window->findChildren<QListWidget*>()) {
        for (int row = 0; row < std::min(2, list->count()); ++row) {
            const QRect item = list->visualItemRect(list->item(row));
            const Ink ink = inkIn(image, rectIn(window, list->viewport(), item));
            EXPECT_GE(ink.ratio, 4.5) << list->objectName().toStdString() << " row " << row;
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
}

// The values the windows show in light colours of their own: each reads against what surrounds
// its glyphs at 4.5:1 or better (the usual least for text), and keeps its colour.
void checkColouredValues(QWidget* window, const std::map<QString, QColor>& values)
{
    const QImage image = window->grab().toImage();
    for (const auto& [name, colour] : values) {
        auto* label = window->findChild<QLabel*>(name);
        ASSERT_NE(label, nullptr) << name.toStdString();
        ASSERT_FALSE(label->text().isEmpty()) << name.toStdString();
        const Ink ink = inkIn(image, rectIn(window, label, label->contentsRect()));
        const std::string what = name.toStdString() + " \"" + label->text().toStdString() + "\"";
        EXPECT_GE(ink.ratio, 4.5) << what << ": " << ink.ink.name().toStdString() << " on "
                                  << ink.background.name().toStdString();
        EXPECT_LT(distance(ink.ink, colour), 60)
            << what << " lost its colour: " << ink.ink.name().toStdString();
    }
}

class LegibilityTest : public ::testing::TestWithParam<std::string> { };

// Every text of the three windows, with a track playing: the indicator's group is enabled and the
// track's labels are filled.
void checkEveryWindow()
{
    Form1->playList().setItemIndex(0);
    Form1->PlayTrack();
    // The line that says a tempo and key not the song's own is read too.
    Form1->practice().setTempoPercent(50);
    Form1->practice().setTranspose(2);
    const QColor yellow(0xFF, 0xFF, 0x00), lime(0x00, 0xFF, 0x00);
    checkTexts(Form1,
        { { "Label3", QColor(0x80, 0x00, 0x00) }, { "LabTrk", yellow }, { "LabMin", lime },
            { "BlinkLab", lime }, { "LabSec", lime } });
    checkTexts(Form2, { { "Label1", yellow }, { "Label2", yellow } });
    checkTexts(
        AboutForm, { { "ProductName", QColor(0xFF, 0x00, 0x00) }, { "Licence", QColor(0xFF, 0xFF, 0xFF) } });
    // A running time of minutes and seconds, as the poll shows it.
    ShowTime(52'000, WindowsFixture::main().LabMin, WindowsFixture::main().LabSec);
    checkColouredValues(
        Form1, { { "LabTrk", yellow }, { "LabMin", lime }, { "BlinkLab", lime }, { "LabSec", lime } });
    checkColouredValues(AboutForm, { { "Licence", QColor(0xFF, 0xFF, 0xFF) } });
    checkColouredValues(Form2, { { "Label1", yellow }, { "Label2", yellow } });
}

TEST_P(LegibilityTest, TextsStandOutFromTheSilverFacesUnderADarkTheme)
{
    const DarkDesktop desktop(GetParam());
    WindowsFixture program;
    checkEveryWindow();
}

// A desktop that changes its theme while the program runs hands the new palette and style to every
// window already shown.
TEST_P(LegibilityTest, TextsStandOutWhenTheDesktopTurnsDarkWhileTheProgramRuns)
{
    WindowsFixture program;
    const DarkDesktop desktop(GetParam());
    QApplication::processEvents();
    checkEveryWindow();
}

double meanBrightness(const QImage& image)
{
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += qGray(image.pixel(x, y));
    return sum / (image.width() * image.height());
}

double rowBrightness(const QImage& image, int y)
{
    double sum = 0;
    for (int x = 0; x < image.width(); ++x)
        sum += qGray(image.pixel(x, y));
    return sum / image.width();
}

TEST_P(LegibilityTest, RepeatTogglesAreSunkenAndMuchDarkerWhenDown)
{
    const DarkDesktop desktop(GetParam());
    WindowsFixture program;
    for (QToolButton* toggle : { WindowsFixture::main().SpeedButton5, WindowsFixture::main().SpeedButton6 }) {
        const QImage up = toggle->grab().toImage();
        toggle->setChecked(true);
        const QImage down = toggle->grab().toImage();
        const std::string name = toggle->objectName().toStdString();
        EXPECT_GE(meanBrightness(up) - meanBrightness(down), 60.0)
            << name << ": up " << meanBrightness(up) << ", down " << meanBrightness(down);
        // Sunken: light falls on the lower edge, the upper one is in shadow.
        EXPECT_LT(rowBrightness(down, 0), rowBrightness(down, down.height() - 1)) << name;
        toggle->setChecked(false);
    }
}

double meanColourDistance(const QImage& a, const QImage& b)
{
    double sum = 0;
    const int w = std::min(a.width(), b.width()), h = std::min(a.height(), b.height());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            sum += distance(QColor::fromRgb(a.pixel(x, y)), QColor::fromRgb(b.pixel(x, y)));
    return sum / (w * h);
}

// The program's own windows follow the desktop's style; a mixer strip's Mute and Solo must still
// show at a glance that they are down, and their captions read.
TEST_P(LegibilityTest, MuteAndSoloChangeColourPlainlyWhenDown)
{
    const DarkDesktop desktop(GetParam());
    WindowsFixture program;
    Form1->playList().setItemIndex(0);
    Form1->PlayTrack();
    Form1->showMixer();
    ASSERT_FALSE(Form1->mixer()->strips().empty());
    jukebox::ChannelStrip* strip = Form1->mixer()->strips().front();
    for (QToolButton* toggle : { strip->muteButton(), strip->soloButton() }) {
        const QImage up = toggle->grab().toImage();
        toggle->setChecked(true);
        const QImage down = toggle->grab().toImage();
        const std::string name = toggle->text().toStdString();
        EXPECT_GE(meanColourDistance(up, down), 100.0) << name;
        const Ink ink = inkIn(down, down.rect().adjusted(3, 3, -3, -3));
        EXPECT_GE(ink.ratio, 4.5) << name << " down: " << ink.ink.name().toStdString() << " on "
                                  << ink.background.name().toStdString();
        toggle->setChecked(false);
    }
}

// Whatever the style's fonts and spacing, the Sound settings window shows each of its texts whole
// and no row covers another: the notes of a machine with neither an ALSA sequencer nor a JACK
// server, and the SoundFont's note above the loudness.
TEST_P(LegibilityTest, SoundSettingsShowEveryTextWholeAndNoRowCoversAnother)
{
    const DarkDesktop desktop(GetParam());
    WindowsFixture program;
    Form1->showSoundSettings();
    QWidget* window = Form1->soundSettings();
    auto* notes = window->findChild<QLabel*>(QStringLiteral("PortNotes"));
    ASSERT_NE(notes, nullptr);
    notes->setText(QStringLiteral("No ALSA sequencer on this machine (/dev/snd/seq is missing).\n"
                                  "No JACK server is running."));
    notes->show();
    QApplication::processEvents();
    window->layout()->activate();
    QApplication::processEvents();

    std::vector<QWidget*> controls;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w)
            || qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QSlider*>(w);
        if (control && w->isVisibleTo(window) && !w->objectName().startsWith(QLatin1String("qt_"))
            && !qobject_cast<QAbstractSpinBox*>(w->parentWidget()))
            controls.push_back(w);
    }
    ASSERT_GE(controls.size(), 15u);
    for (QWidget* w : controls) {
        auto* label = qobject_cast<QLabel*>(w);
        if (!label)
            continue;
        const std::string what = label->objectName().toStdString();
        if (label->wordWrap()) {
            EXPECT_GE(
                label->contentsRect().height(), label->heightForWidth(label->width()) - 2 * label->margin())
                << what << " is cut";
        } else {
            const QSize needed = QFontMetrics(label->font()).size(Qt::TextShowMnemonic, label->text());
            EXPECT_GE(label->contentsRect().width(), needed.width()) << what << " is cut";
            EXPECT_GE(label->contentsRect().height(), needed.height()) << what << " is cut";
        }
    }
    const auto inWindow = [window](QWidget* w) { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); };
    for (std::size_t i = 0; i < controls.size(); ++i)
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            if (controls[i]->isAncestorOf(controls[j]) || controls[j]->isAncestorOf(controls[i]))
                continue;
            EXPECT_FALSE(inWindow(controls[i]).intersects(inWindow(controls[j])))
                << controls[i]->objectName().toStdString() << " covers "
                << controls[j]->objectName().toStdString();
        }
}

INSTANTIATE_TEST_SUITE_P(Styles, LegibilityTest, ::testing::ValuesIn(styles()),
    [](const ::testing::TestParamInfo<std::string>& info) {
        std::string name = info.param;
        std::erase(name, '-');
        return name;
    });

// One label and the longest text it must hold.
struct Fit {
    const char* window;
    const char* label;
    const char* text;
    // Values may be drawn narrowed to fit, down to this scale; captions and fixed texts never.
    double leastSqueeze;
};

void PrintTo(const Fit& fit, std::ostream* out)
{
    *out << fit.window << " " << fit.label << " \"" << (fit.text ? fit.text : "(its own)") << "\"";
}

QWidget* windowNamed(const char* name)
{
    const QString n = QLatin1String(name);
    return n == QLatin1String("main")    ? static_cast<QWidget*>(Form1)
        : n == QLatin1String("composer") ? static_cast<QWidget*>(Form2)
                                         : static_cast<QWidget*>(AboutForm);
}

class FitTest : public ::testing::TestWithParam<Fit> {
protected:
    WindowsFixture program;
};

TEST_P(FitTest, LabelHoldsItsLongestText)
{
    const Fit& fit = GetParam();
    auto* label = windowNamed(fit.window)->findChild<QLabel*>(QLatin1String(fit.label));
    ASSERT_NE(label, nullptr) << fit.label;
    if (fit.text)
        label->setText(QString::fromUtf8(fit.text));
    const qreal room = label->contentsRect().width();
    const qreal natural = QFontMetricsF(label->font(), label).horizontalAdvance(label->text());
    auto* fitting = qobject_cast<jukebox::FittingLabel*>(label);
    if (fit.leastSqueeze < 1.0 && fitting) {
        EXPECT_LE(fitting->drawnWidth(), room + 0.01) << fit.label;
        EXPECT_GE(fitting->squeeze(), fit.leastSqueeze)
            << fit.label << " needs " << natural << " of " << room;
    } else {
        EXPECT_LE(natural, room) << fit.label << " \"" << label->text().toStdString() << "\"";
    }

    // The label stays clear of every other control of its window.
    for (QWidget* other : label->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // A frame the label stands on, as the composer's captions stand on its bevel, is no neighbour.
        if (other == label || other->isWindow() || other->geometry().contains(label->geometry()))
            continue;
        EXPECT_FALSE(label->geometry().intersects(other->geometry()))
            << fit.label << " reaches into " << other->objectName().toStdString();
    }
}

const Fit fits[] = {
    { "main", "Label3", nullptr, 1.0 },
    { "main", "Label2", nullptr, 1.0 },
    { "main", "Label4", nullptr, 1.0 },
    { "main", "Label6", nullptr, 1.0 },
    { "main", "Label1", nullptr, 1.0 },
    { "main", "Label7", nullptr, 1.0 },
    { "main", "LabTrkTim", "999:59", 1.0 },
    { "main", "LabMin", "999", 1.0 },
    { "main", "BlinkLab", nullptr, 1.0 },
    { "main", "LabSec", "59", 1.0 },
    { "main", "LabNumTrk", "10000", 1.0 },
    { "main", "LabTotTim", "9:59:59", 1.0 },
    // The place the window gives the total ends at the Volume button: longer totals are narrowed.
    { "main", "LabTotTim", "99:59:59", 0.85 },
    { "main", "LabTotTim", "999:59:59", 0.75 },
    { "main", "PaceLine", "Tempo 200 %, key -12", 1.0 },
    { "composer", "Label1", nullptr, 1.0 },
    { "composer", "Label2", nullptr, 1.0 },
    { "about", "ProductName", nullptr, 1.0 },
    { "about", "Version", nullptr, 1.0 },
    { "about", "Copyright", nullptr, 1.0 },
    { "about", "Comments1", nullptr, 1.0 },
    { "about", "Comments2", nullptr, 1.0 },
    { "about", "Comments3", nullptr, 1.0 },
    { "about", "Licence", nullptr, 1.0 },
};

INSTANTIATE_TEST_SUITE_P(
    Labels, FitTest, ::testing::ValuesIn(fits), [](const ::testing::TestParamInfo<Fit>& info) {
        return std::string(info.param.window) + "_" + info.param.label + "_" + std::to_string(info.index);
    });

class LayoutTest : public ::testing::Test {
protected:
    WindowsFixture program;

    static qreal advance(QLabel* label, const QString& text)
    {
        return QFontMetricsF(label->font(), label).horizontalAdvance(text);
    }
    // Where a caption's text ends, in its window.
    static qreal captionEnd(QLabel* caption) { return caption->x() + advance(caption, caption->text()); }
};

TEST_F(LayoutTest, CaptionsLeaveAGapBeforeTheirValues)
{
    auto& ui = WindowsFixture::main();
    EXPECT_GE(ui.LabTotTim->x() - captionEnd(ui.Label7), 3.0) << "Total time:";
    EXPECT_GE(ui.LabNumTrk->x() - captionEnd(ui.Label1), 3.0) << "Tracks:";
    EXPECT_GE(ui.LabTrk->x() - captionEnd(ui.Label2), 3.0) << "Track:";
    EXPECT_GE(ui.LabTrkTim->x() - captionEnd(ui.Label4), 3.0) << "Length:";
    // The running minutes stand right-aligned against the colon; three digits still clear the caption.
    const qreal minutesStart
        = ui.LabMin->x() + ui.LabMin->width() - advance(ui.LabMin, QStringLiteral("999"));
    EXPECT_GE(minutesStart - captionEnd(ui.Label6), 0.0) << "Current time:";
    EXPECT_EQ(ui.LabMin->x() + ui.LabMin->width(), ui.BlinkLab->x());
}

TEST_F(LayoutTest, ButtonCaptionsAndTheGroupTitleFit)
{
    for (QWidget* window : { static_cast<QWidget*>(Form2), static_cast<QWidget*>(AboutForm) }) {
        for (QPushButton* button : window->findChildren<QPushButton*>()) {
            // The style's room for a caption (a style asks for wide buttons, whatever they hold).
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            option.icon = button->icon();
            option.iconSize = button->iconSize();
            const QRect room
                = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            const QFontMetricsF metrics(button->font(), button);
            const qreal needed = metrics.horizontalAdvance(button->text())
                + (button->icon().isNull() ? 0 : button->iconSize().width() + 4);
            EXPECT_LE(needed, room.width()) << button->objectName().toStdString();
            EXPECT_LE(metrics.height(), room.height()) << button->objectName().toStdString();
        }
    }
    QGroupBox* group = WindowsFixture::main().GroupBox1;
    EXPECT_LE(QFontMetricsF(group->font(), group).horizontalAdvance(group->title()) + 16, group->width());
}

TEST_F(LayoutTest, AboutTextsStayInsideTheirPanel)
{
    auto& ui = WindowsFixture::about();
    for (QLabel* line : { ui.ProductName, ui.Version, ui.Copyright }) {
        const qreal end = line->x() + advance(line, line->text());
        EXPECT_LE(end, ui.Panel1->width() - ui.Panel1->frameWidth()) << line->objectName().toStdString();
    }
    for (QLabel* line : AboutForm->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        EXPECT_LE(line->x() + advance(line, line->text()), AboutForm->width())
            << line->objectName().toStdString();
}

} // namespace
