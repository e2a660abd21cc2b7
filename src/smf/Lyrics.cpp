#include "smf/Lyrics.h"

#include <algorithm>
#include <map>

namespace smf {

namespace {

    constexpr std::uint8_t kText = 0x01, kLyric = 0x05;
    // A file that marks no lines gets one where the singing stops this long: a breath between lines.
    constexpr std::int64_t kPauseMicros = 1'000'000;

    // The result is a view that owns no bytes, which is why the functions that keep text copy it
    // into a std::string.
    std::string_view textOf(const MidiFile& file, const Event& e)
    {
        const auto bytes = file.payloadOf(e);
        return { reinterpret_cast<const char*>(bytes.data()), bytes.size() };
    }

    bool isMeta(const Event& e, std::uint8_t type)
    {
        return e.status == 0xFF && e.metaType == type;
    }

    // Builds lines from syllables and the breaks between them: breaks in a row make one, a paragraph
    // when any of them is; no line is ever empty.
    class LineBuilder {
    public:
        enum class Break { None, Line, Paragraph };

        void breakHere(Break b)
        {
            pending_ = std::max(pending_, b);
            marked_ = true;
        }

        void add(std::int64_t micros, std::string_view text)
        {
            // Returning before the pending break is used lets it carry over to the next syllable
            // that has text.
            if (text.empty())
                return;
            if (lyrics_.lines.empty() || pending_ != Break::None) {
                // The first line counts as a paragraph start even with no break before it.
                lyrics_.lines.push_back({ {}, lyrics_.lines.empty() || pending_ == Break::Paragraph });
                pending_ = Break::None;
            }
            lyrics_.lines.back().syllables.push_back({ micros, std::string(text) });
        }

        /// A syllable's text with carriage returns ending lines and line feeds paragraphs in it.
        void addWithBreaks(std::int64_t micros, std::string_view text)
        {
            // For "a\r\nb", "a" is added, the carriage return asks for a line, the empty piece
            // between is ignored, and the line feed raises the break to a paragraph before "b".
            // The pieces share one time.
            std::size_t from = 0;
            for (std::size_t i = 0; i < text.size(); ++i) {
                if (text[i] != '\r' && text[i] != '\n')
                    continue;
                add(micros, text.substr(from, i - from));
                breakHere(text[i] == '\n' ? Break::Paragraph : Break::Line);
                from = i + 1;
            }
            add(micros, text.substr(from));
        }

        /// The words, with lines where the song pauses when the file marked none: sung as one
        /// paragraph they would run on for the whole song.
        Lyrics take()
        {
            if (!marked_ && lyrics_.lines.size() == 1)
                breakAtPauses();
            return std::move(lyrics_);
        }
        Lyrics& lyrics() { return lyrics_; }

    private:
        void breakAtPauses()
        {
            std::vector<Syllable> sung = std::move(lyrics_.lines.front().syllables);
            lyrics_.lines.clear();
            for (Syllable& syllable : sung) {
                if (lyrics_.lines.empty()
                    || syllable.micros - lyrics_.lines.back().syllables.back().micros >= kPauseMicros)
                    lyrics_.lines.push_back({ {}, lyrics_.lines.empty() });
                lyrics_.lines.back().syllables.push_back(std::move(syllable));
            }
        }

        Lyrics lyrics_;
        Break pending_ = Break::None;
        bool marked_ = false;
    };

    // The text and lyric events of a file, in one pass over its events: a song of millions of events
    // holds a few hundred of these, and the passes below go over them alone.
    std::vector<Event> wordEvents(const MidiFile& file)
    {
        std::vector<Event> words;
        for (const Event& e : file.events)
            if (isMeta(e, kText) || isMeta(e, kLyric))
                words.push_back(e);
        return words;
    }

    // The track whose karaoke text events hold most syllables (not "@" lines); -1 when none has any.
    int karaokeTrack(const MidiFile& file, const std::vector<Event>& words)
    {
        std::map<int, std::size_t> counts;
        for (const Event& e : words)
            if (isMeta(e, kText) && e.payloadSize > 0 && !textOf(file, e).starts_with('@'))
                ++counts[e.track];
        // The map runs in ascending track order and the comparison is strict, so the lowest track
        // wins a tie: with 40 syllables on both 2 and 5, the result is 2.
        int best = -1;
        std::size_t most = 0;
        for (const auto& [track, count] : counts) {
            if (count > most) {
                best = track;
                most = count;
            }
        }
        return best;
    }

    Lyrics karaokeLyrics(const MidiFile& file, const std::vector<Event>& words, int track)
    {
        LineBuilder lines;
        for (const Event& e : words) {
            if (!isMeta(e, kText))
                continue;
            std::string_view text = textOf(file, e);
            // Handled before the track check, so info lines are taken from every track. "@TSong"
            // gives kind 'T' and text "Song"; a lone "@" gives kind 0 and empty text.
            if (text.starts_with('@')) {
                text.remove_prefix(1);
                const char kind = text.empty() ? 0 : text.front();
                if (!text.empty())
                    text.remove_prefix(1);
                lines.lyrics().info.push_back({ kind, std::string(text) });
                continue;
            }
            if (e.track != track)
                continue;
            // A backslash or slash is a break only as the first character; further on it stays in
            // the text. An event holding just the mark adds no syllable but leaves its break
            // pending.
            if (text.starts_with('\\')) {
                lines.breakHere(LineBuilder::Break::Paragraph);
                text.remove_prefix(1);
            } else if (text.starts_with('/')) {
                lines.breakHere(LineBuilder::Break::Line);
                text.remove_prefix(1);
            }
            lines.addWithBreaks(e.micros, text);
        }
        return lines.take();
    }

    Lyrics lyricEvents(const MidiFile& file, const std::vector<Event>& words)
    {
        LineBuilder lines;
        for (const Event& e : words)
            if (isMeta(e, kLyric))
                lines.addWithBreaks(e.micros, textOf(file, e));
        return lines.take();
    }

} // namespace

// Compares the last four characters, folding ASCII capitals only, so "SONG.KAR" matches; the
// length check keeps substr() from starting before the path.
bool isKaraokeName(std::string_view path)
{
    if (path.size() < 4)
        return false;
    const std::string_view tail = path.substr(path.size() - 4);
    return std::equal(tail.begin(), tail.end(), ".kar",
        [](char a, char b) { return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b; });
}

Lyrics readLyrics(const MidiFile& file, bool karaoke)
{
    const std::vector<Event> words = wordEvents(file);
    // A caller's true skips the search; otherwise one text event starting with "@K", on any track,
    // is enough.
    karaoke = karaoke || std::any_of(words.begin(), words.end(), [&](const Event& e) {
        return isMeta(e, kText) && textOf(file, e).starts_with("@K");
    });
    if (karaoke) {
        Lyrics texts = karaokeLyrics(file, words, karaokeTrack(file, words));
        if (!texts.empty())
            return texts;
        Lyrics sung = lyricEvents(file, words);
        // lyricEvents() never fills info, so the "@" lines found among the texts are carried over
        // to the fallback.
        sung.info = std::move(texts.info);
        return sung;
    }
    return lyricEvents(file, words);
}

} // namespace smf
