/*
 * Shows song words in three labels: the title lines, the line being sung and the line after it.
 * Setting the lyrics stores them, finds the place at time zero and draws; each later position is
 * turned into a place, and the labels are rebuilt only when that place differs. The plain-text
 * getters read the same lyrics and place as the drawing, so the two agree. The place must always
 * be worked out from the lyrics now stored, because it is used as an index into their lines.
 */
#include "widgets/LyricsView.h"

#include <QLabel>
#include <QVBoxLayout>

namespace jukebox {

namespace {

    QString textOf(const std::u16string& text)
    {
        return QString::fromUtf16(text.data(), qsizetype(text.size()));
    }

    QLabel* addLine(QVBoxLayout* layout, const QString& name, int pointsMore)
    {
        auto* label = new QLabel;
        label->setAccessibleName(name);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        label->setTextFormat(Qt::RichText);
        QFont font = label->font();
        font.setPointSize(font.pointSize() + pointsMore);
        label->setFont(font);
        layout->addWidget(label);
        return label;
    }

} // namespace

LyricsView::LyricsView(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    title_ = addLine(layout, QStringLiteral("Song information"), 0);
    // The titles are the file's own words, so they are shown as plain text and any markup in them
    // appears as typed.
    title_->setTextFormat(Qt::PlainText);
    current_ = addLine(layout, QStringLiteral("Line being sung"), 4);
    next_ = addLine(layout, QStringLiteral("Next line"), 2);
    next_->setTextFormat(Qt::PlainText);
    next_->setForegroundRole(QPalette::PlaceholderText);
    render();
}

void LyricsView::setLyrics(ShownLyrics lyrics)
{
    lyrics_ = std::move(lyrics);
    // Worked out anew after the move: the old place could index a line the new lyrics do not have.
    place_ = placeAt(lyrics_, 0);
    // The title lines as one line, no longer than any other line of the view: a file can hold any
    // number of them.
    QString titles;
    for (const ShownLyrics::Info& info : lyrics_.info) {
        if (info.kind != 'T')
            continue;
        if (!titles.isEmpty())
            titles += QStringLiteral(" \u2013 ");
        titles += textOf(info.text).trimmed();
        // Tested after each addition, so the text outgrows the limit by one entry at most before
        // it is cut and the loop ends.
        if (std::size_t(titles.size()) > kMaxLineChars) {
            titles = textOf(cutShown(titles.toStdU16String(), kMaxLineChars));
            break;
        }
    }
    title_->setText(titles);
    title_->setVisible(!titles.isEmpty());
    render();
}

void LyricsView::showAt(std::int64_t millis)
{
    // placeAt() counts in microseconds: 1500 ms is asked for as 1500000.
    const LyricsPlace place = placeAt(lyrics_, millis * 1000);
    if (place == place_)
        return;
    place_ = place;
    render();
}

QString LyricsView::title() const
{
    return title_->text();
}

QString LyricsView::currentLine() const
{
    return plainLine(place_.line);
}

QString LyricsView::sungSyllable() const
{
    // Below zero means that no syllable of the line has begun.
    if (place_.syllable < 0)
        return {};
    return textOf(lyrics_.lines[std::size_t(place_.line)].syllables[std::size_t(place_.syllable)].text);
}

QString LyricsView::nextLine() const
{
    return plainLine(place_.line + 1);
}

QString LyricsView::plainLine(int line) const
{
    // Out-of-range lines give an empty text, so nextLine() needs no test of its own on the last
    // line.
    if (line < 0 || line >= int(lyrics_.lines.size()))
        return {};
    QString text;
    for (const ShownLyrics::Syllable& s : lyrics_.lines[std::size_t(line)].syllables)
        text += textOf(s.text);
    return text;
}

void LyricsView::render()
{
    // Must come first: the code below indexes the current line, which empty lyrics do not have.
    if (lyrics_.empty()) {
        current_->setText(QStringLiteral("This song has no lyrics."));
        current_->setAccessibleDescription(current_->text());
        next_->clear();
        next_->setAccessibleDescription({});
        return;
    }
    // Sung syllables in the highlight colour, the one being sung underlined as well; the words are
    // the file's, so each is escaped before it goes into the label's markup.
    const QString sung = palette().color(QPalette::Highlight).name();
    QString before, being, after;
    const auto& syllables = lyrics_.lines[std::size_t(place_.line)].syllables;
    // With syllable 2 of five being sung, 0 and 1 go to before, 2 to being, 3 and 4 to after; with
    // -1 the whole line goes to after.
    for (int i = 0; i < int(syllables.size()); ++i) {
        const QString text = textOf(syllables[std::size_t(i)].text).toHtmlEscaped();
        (i < place_.syllable ? before : i == place_.syllable ? being : after) += text;
    }
    QString html;
    if (!before.isEmpty())
        html += QStringLiteral("<span style=\"color:%1\">%2</span>").arg(sung, before);
    if (!being.isEmpty())
        html += QStringLiteral("<span style=\"color:%1; text-decoration:underline\">%2</span>")
                    .arg(sung, being);
    html += after;
    current_->setText(html);
    // A screen reader reads the words themselves, without the marks.
    current_->setAccessibleDescription(currentLine());
    next_->setText(nextLine());
    next_->setAccessibleDescription(nextLine());
}

} // namespace jukebox
