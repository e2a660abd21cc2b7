// What a box shows of a text holding outside names: ordinary messages as they stand, a name's
// bidirectional controls kept inside it, and a size a screen can hold.

#include "services/MessageText.h"

#include <gtest/gtest.h>

namespace {

using jukebox::messageDisplayText;

constexpr char16_t kIsolate = 0x2068, kPopIsolate = 0x2069, kPopFormatting = 0x202C;

QString u(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

TEST(MessageTextTest, OrdinaryMessagesAreShownAsTheyStand)
{
    for (const QString& text : { QStringLiteral("File odetojoy.mid not found!\nWill be ignored."),
             QStringLiteral("Not a MIDI file: /home/ana/Музыка/песня.mid: the header says \"RIFF\""),
             u(u"עברית.mid: the file ends in the middle of a track"), QString() })
        EXPECT_EQ(messageDisplayText(text), text);
}

TEST(MessageTextTest, ABidiControlInANameCannotTurnTheRestOfTheMessageRound)
{
    // A file named "txt.\u202Edim" shows as "mid.txt" unless isolated; the reason after it must
    // read left to right as written.
    const QString name = u(u"evil\u202Edim.txt");
    const QString shown = messageDisplayText(u(u"Not a MIDI file: ") + name + u(u": the header is damaged"));
    EXPECT_EQ(shown,
        u(u"Not a MIDI file: ") + QChar(kIsolate) + name + u(u":") + QChar(kPopFormatting)
            + QChar(kPopIsolate) + u(u" the header is damaged"));

    // Whatever a name opens, and a stray closer that would end the isolate early, is closed in it.
    const QString tricky = u(u"a\u2069\u202B\u2067b");
    const QString closed = messageDisplayText(tricky + u(u" rest"));
    EXPECT_EQ(closed,
        QChar(kIsolate) + tricky + QChar(kPopFormatting) + QChar(kPopIsolate) + QChar(kPopIsolate)
            + u(u" rest"));
}

TEST(MessageTextTest, AHugeTextKeepsItsStartAndEndAndMayBreak)
{
    const QString path = QStringLiteral("/") + QString(100'000, QLatin1Char('a')) + QStringLiteral(".mid");
    const QString text = QStringLiteral("Not a MIDI file: ") + path + QStringLiteral(": the file is empty");
    const QString shown = messageDisplayText(text);
    EXPECT_TRUE(jukebox::messageIsCut(text));
    EXPECT_FALSE(jukebox::messageIsCut(QStringLiteral("short")));
    EXPECT_LT(shown.size(),
        jukebox::kShownMessageChars + jukebox::kShownMessageChars / jukebox::kUnbrokenChars + 8);
    // The breaks are zero-width spaces: what is read is the text's own start and end.
    const QString read = QString(shown).remove(QChar(0x200B));
    EXPECT_TRUE(read.startsWith(QStringLiteral("Not a MIDI file: /aaa")));
    EXPECT_TRUE(read.endsWith(QStringLiteral("aaa.mid: the file is empty")));
    EXPECT_TRUE(read.contains(QChar(0x2026)));
    // No run of more than kUnbrokenChars characters without a place to break.
    qsizetype run = 0, longest = 0;
    for (const QChar c : shown) {
        run = c.isSpace() || c == QChar(0x200B) ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    EXPECT_LE(longest, jukebox::kUnbrokenChars);
}

TEST(MessageTextTest, ACutNeverSplitsACharacter)
{
    // Characters outside the BMP are two UTF-16 units each: every cut falls between them.
    QString text;
    for (int i = 0; i < 3000; ++i)
        text += u(u"\U0001F3B5");
    const QString shown = messageDisplayText(text);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (shown[i].isHighSurrogate()) {
            EXPECT_TRUE(i + 1 < shown.size() && shown[i + 1].isLowSurrogate()) << i;
        } else if (shown[i].isLowSurrogate()) {
            EXPECT_TRUE(i > 0 && shown[i - 1].isHighSurrogate()) << i;
        }
    }
}

} // namespace
