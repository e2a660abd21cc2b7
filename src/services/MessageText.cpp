/*
 * Prepares a text for display in four passes: line ends are unified, an overlong text loses its
 * middle, words with bidirectional controls are enclosed in isolates, and long unbroken runs get
 * places to break. messageIsCut applies the same first pass and the same limit, so its answer
 * agrees with what messageDisplayText did.
 */
#include "services/MessageText.h"

namespace jukebox {

namespace {

    constexpr char16_t kFirstStrongIsolate = 0x2068;
    constexpr char16_t kPopIsolate = 0x2069;
    constexpr char16_t kPopFormatting = 0x202C;
    constexpr char16_t kZeroWidthSpace = 0x200B;
    constexpr QChar kEllipsis { 0x2026 };

    bool opensEmbedding(char16_t c)
    {
        return c == 0x202A || c == 0x202B || c == 0x202D || c == 0x202E;
    }

    bool opensIsolate(char16_t c)
    {
        return c >= 0x2066 && c <= 0x2068;
    }

    bool isBidiControl(char16_t c)
    {
        return opensEmbedding(c) || opensIsolate(c) || c == kPopFormatting || c == kPopIsolate;
    }

    bool isBreak(QChar c)
    {
        return c.isSpace();
    }

    // A word with explicit controls goes inside an isolate of its own, with every embedding and
    // isolate it opens closed before the isolate ends (a stray closer in it may end the isolate
    // early: what it opens after that is closed too).
    QString isolateControls(const QString& text)
    {
        QString out;
        out.reserve(text.size());
        qsizetype i = 0;
        while (i < text.size()) {
            if (isBreak(text[i])) {
                out += text[i++];
                continue;
            }
            qsizetype end = i;
            int embeddings = 0, isolates = 0;
            bool controls = false;
            for (; end < text.size() && !isBreak(text[end]); ++end) {
                const char16_t c = text[end].unicode();
                // One control of any kind is enough, even a lone closer that leaves both counters
                // at zero.
                controls = controls || isBidiControl(c);
                embeddings += opensEmbedding(c);
                isolates += opensIsolate(c);
            }
            const QStringView word = QStringView(text).mid(i, end - i);
            if (!controls) {
                out += word;
            } else {
                out += QChar(kFirstStrongIsolate);
                out += word;
                // Embeddings are closed while still inside the isolate; a closer placed after it
                // could end an embedding of the surrounding text. A word with one U+202E gets one
                // U+202C, then one U+2069.
                out += QString(embeddings, QChar(kPopFormatting));
                // One more than the word opened, for the isolate put around it here.
                out += QString(isolates + 1, QChar(kPopIsolate));
            }
            i = end;
        }
        return out;
    }

    // Where a cut at `at` would split a surrogate pair, one character further.
    qsizetype whole(const QString& text, qsizetype at)
    {
        return at > 0 && at < text.size() && text[at].isLowSurrogate() ? at + 1 : at;
    }

    QString cutMiddle(const QString& text)
    {
        if (text.size() <= kShownMessageChars)
            return text;
        // With the limit at 2000, a text of 3000 characters keeps its first 1333 and its last 500,
        // from index 2500.
        const qsizetype head = whole(text, kShownMessageChars * 2 / 3);
        const qsizetype tail = whole(text, text.size() - kShownMessageChars / 4);
        return text.left(head) + QStringLiteral(" ") + kEllipsis + QStringLiteral(" ") + text.mid(tail);
    }

    QString breakLongRuns(const QString& text)
    {
        QString out;
        out.reserve(text.size());
        qsizetype run = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            run = isBreak(text[i]) ? 0 : run + 1;
            // The 81st character in a row gets a break before it and counts as the first of a new
            // run. If it is the second half of a surrogate pair, the break waits for the next
            // character, so the pair stays whole.
            if (run > kUnbrokenChars && !text[i].isLowSurrogate()) {
                out += QChar(kZeroWidthSpace);
                run = 1;
            }
            out += text[i];
        }
        return out;
    }

    QString withLineBreaks(const QString& text)
    {
        QString shown = text;
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        return shown;
    }

} // namespace

QString messageDisplayText(const QString& text)
{
    // The order matters: CR LF counts as one character towards the limit, and cutting before
    // isolating means no added closer can be cut away.
    return breakLongRuns(isolateControls(cutMiddle(withLineBreaks(text))));
}

bool messageIsCut(const QString& text)
{
    return withLineBreaks(text).size() > kShownMessageChars;
}

} // namespace jukebox
