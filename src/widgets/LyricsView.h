#pragma once
// The words of the playing song as a karaoke screen shows them: the line being sung with the sung
// part and the syllable being sung marked, and the next line below it. Long lines wrap at spaces to
// the view's width; a syllable never splits. What it lays out is bounded by the shown words' own
// limits (jukebox/core/ShownLyrics.h): two lines and the title line, whatever the file holds.

#include "core/ShownLyrics.h"

#include <QWidget>

#include <cstdint>

class QLabel;

namespace jukebox {

class LyricsView : public QWidget {
    Q_OBJECT

public:
    explicit LyricsView(QWidget* parent = nullptr);

    /// The song's words; shown from their start.
    void setLyrics(ShownLyrics lyrics);
    /// Shows the words as they stand at a position of the song (the file's milliseconds).
    void showAt(std::int64_t millis);

    /// What the view shows, as plain text: the song's title lines, the current line, the syllable
    /// being sung (empty before the first) and the next line.
    QString title() const;
    QString currentLine() const;
    QString sungSyllable() const;
    QString nextLine() const;
    /// Where the view stands.
    LyricsPlace place() const { return place_; }

private:
    void render();
    QString plainLine(int line) const;

    ShownLyrics lyrics_;
    LyricsPlace place_;
    QLabel* title_ = nullptr;
    QLabel* current_ = nullptr;
    QLabel* next_ = nullptr;
};

} // namespace jukebox
