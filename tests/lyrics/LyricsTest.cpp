// The words of songs as read and shown: karaoke files' text events, lyric events, files with both,
// bytes that are not UTF-8, and where the singing stands at a time.

#include "support/TempFolder.h"

#include "core/ShownLyrics.h"
#include "sequencer/Engine.h"
#include "sequencer/RecordingOutput.h"
#include "sequencer/SequencerDevice.h"
#include "smf/Lyrics.h"
#include "smf/MidiFile.h"
#include "smf/MidiWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int kText = 0x01, kLyric = 0x05;

struct TextEvent {
    int track;
    std::uint32_t millis; // the files run at a millisecond a tick
    int type;
    std::string bytes;
};

struct ShownSyllable {
    std::int64_t millis;
    std::u16string text;
    bool operator==(const ShownSyllable&) const = default;
};

struct ShownLine {
    bool paragraph;
    std::vector<ShownSyllable> syllables;
    bool operator==(const ShownLine&) const = default;
};

void PrintTo(const ShownLine& line, std::ostream* os)
{
    *os << (line.paragraph ? "\\" : "/");
    for (const ShownSyllable& s : line.syllables) {
        *os << "[" << s.millis << " ";
        for (const char16_t c : s.text)
            *os << (c < 0x80 ? std::string(1, char(c)) : "\\u" + std::to_string(int(c)));
        *os << "]";
    }
}

struct LyricsCase {
    const char* name;
    const char* fileName;
    std::vector<TextEvent> events;
    std::vector<ShownLine> lines;
    std::string info; // kind letter and text of each "@" line, separated by '|'
};

// Three tracks: the tempo and the notes, then the words' track, then another track with a remark.
std::string writeSong(const std::string& folder, const LyricsCase& c)
{
    smf::MidiWriter w(480, 1);
    const int conductor = w.addTrack();
    w.tempo(conductor, 0, 480'000);
    w.note(conductor, 0, 0, 60, 90, 9000);
    w.addTrack();
    w.addTrack();
    for (const TextEvent& e : c.events) {
        const std::vector<std::uint8_t> bytes(e.bytes.begin(), e.bytes.end());
        w.meta(e.track, e.millis, e.type, bytes);
    }
    const std::string path = folder + c.fileName;
    w.save(path);
    return path;
}

std::vector<ShownLine> linesOf(const jukebox::ShownLyrics& lyrics)
{
    std::vector<ShownLine> lines;
    for (const auto& line : lyrics.lines) {
        ShownLine& out = lines.emplace_back(ShownLine { line.paragraph, {} });
        for (const auto& s : line.syllables)
            out.syllables.push_back({ s.micros / 1000, s.text });
    }
    return lines;
}

std::string infoOf(const smf::Lyrics& lyrics)
{
    std::string info;
    for (const smf::InfoLine& line : lyrics.info)
        info += (info.empty() ? "" : "|") + (line.kind ? std::string(1, line.kind) : "") + line.text;
    return info;
}

// The words of "Twinkle, twinkle" as a karaoke file has them.
const std::vector<TextEvent> karaokeWords = {
    { 0, 0, kText, "@KMIDI KARAOKE FILE" },
    { 1, 0, kText, "@LENGL" },
    { 1, 0, kText, "@TTwinkle" },
    { 1, 0, kText, "@TTraditional" },
    { 1, 1000, kText, "\\Twin" },
    { 1, 1500, kText, "kle " },
    { 1, 2000, kText, "star" },
    { 1, 3000, kText, "/How " },
    { 1, 3500, kText, "I " },
    { 1, 4000, kText, "won" },
    { 1, 4500, kText, "der" },
    { 1, 6000, kText, "\\Up " },
    { 1, 6500, kText, "a" },
    { 1, 7000, kText, "bove" },
    { 2, 100, kText, "made by hand" },
};
const std::vector<ShownLine> karaokeLines = {
    { true, { { 1000, u"Twin" }, { 1500, u"kle " }, { 2000, u"star" } } },
    { false, { { 3000, u"How " }, { 3500, u"I " }, { 4000, u"won" }, { 4500, u"der" } } },
    { true, { { 6000, u"Up " }, { 6500, u"a" }, { 7000, u"bove" } } },
};
const char* karaokeInfo = "KMIDI KARAOKE FILE|LENGL|TTwinkle|TTraditional";

// The same words as lyric events: a carriage return ends a line, a line feed a paragraph.
const std::vector<TextEvent> lyricWords = {
    { 1, 1000, kLyric, "Twin" },
    { 1, 1500, kLyric, "kle " },
    { 1, 2000, kLyric, "star\r" },
    { 1, 3000, kLyric, "How " },
    { 1, 3500, kLyric, "I " },
    { 1, 4000, kLyric, "won" },
    { 1, 4500, kLyric, "der" },
    { 1, 5000, kLyric, "\r\n" },
    { 1, 6000, kLyric, "Up " },
    { 1, 6500, kLyric, "a" },
    { 1, 7000, kLyric, "bove" },
};

std::vector<TextEvent> joined(std::vector<TextEvent> a, const std::vector<TextEvent>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class LyricsTest : public ::testing::TestWithParam<LyricsCase> { };

TEST_P(LyricsTest, ReadsTheLinesAndTheTimesOfTheSyllables)
{
    jukebox::test::TempFolder dir;
    const LyricsCase& c = GetParam();
    const std::string path = writeSong(dir.path(), c);
    const smf::Lyrics read = smf::readLyrics(smf::readMidiFile(path), smf::isKaraokeName(path));
    EXPECT_EQ(linesOf(jukebox::shownLyrics(read)), c.lines);
    EXPECT_EQ(infoOf(read), c.info);

    // The device reads them the same way when it opens the file, and forgets them when it closes.
    auto engine = seq::Engine::createManual(std::make_shared<seq::RecordingOutput>());
    seq::SequencerDevice device(*engine);
    device.setFileName(path);
    device.open();
    EXPECT_EQ(linesOf(jukebox::shownLyrics(device.lyrics())), c.lines);
    device.close();
    EXPECT_TRUE(device.lyrics().empty());
}

const LyricsCase lyricsCases[] = {
    { "KaraokeTextEvents", "twinkle.kar", karaokeWords, karaokeLines, karaokeInfo },
    { "KaraokeNameInCapitals", "TWINKLE.KAR", karaokeWords, karaokeLines, karaokeInfo },
    // The "@K" mark makes a file karaoke whatever its name.
    { "KaraokeMarkInAMidiFile", "twinkle.mid", karaokeWords, karaokeLines, karaokeInfo },
    { "LyricEvents", "twinkle.mid", lyricWords, karaokeLines, "" },
    // Without the name or the mark, text events are remarks, not words.
    { "TextEventsOfAPlainFileAreNoWords", "plain.mid",
        { { 1, 1000, kText, "/Twin" }, { 1, 1500, kText, "kle" } }, {}, "" },
    // Both: a karaoke file sings its text events, any other file its lyric events.
    { "BothInAKaraokeFile", "both.kar",
        joined({ { 1, 10, kLyric, "not " }, { 1, 20, kLyric, "these" } }, karaokeWords), karaokeLines,
        karaokeInfo },
    { "BothInAMidiFile", "both.mid",
        joined({ { 1, 10, kText, "/not " }, { 1, 20, kText, "these" } }, lyricWords), karaokeLines, "" },
    // A karaoke file whose text events hold only its information sings its lyric events.
    { "KaraokeInformationWithLyricEvents", "info.kar",
        joined({ { 0, 0, kText, "@KMIDI KARAOKE FILE" }, { 1, 0, kText, "@TTwinkle" } }, lyricWords),
        karaokeLines, "KMIDI KARAOKE FILE|TTwinkle" },
    // Breaks in a row make one; a line never starts empty, and a bare "@" is information too.
    { "BreaksInARowMakeOne", "breaks.kar",
        { { 1, 0, kText, "@" }, { 1, 100, kText, "/" }, { 1, 200, kText, "\\" }, { 1, 300, kText, "/a" },
            { 1, 400, kText, "b\r" }, { 1, 500, kText, "\\" }, { 1, 600, kText, "c" } },
        { { true, { { 300, u"a" }, { 400, u"b" } } }, { true, { { 600, u"c" } } } }, "" },
    // Words that mark no line break where the singing pauses a second or more, not a moment before.
    { "UnmarkedWordsBreakWhereTheSongPauses", "unmarked.mid",
        { { 1, 1000, kLyric, "Twin" }, { 1, 1500, kLyric, "kle " }, { 1, 2000, kLyric, "star" },
            { 1, 3000, kLyric, "How " }, { 1, 3999, kLyric, "I " }, { 1, 6000, kLyric, "Up" } },
        { { true, { { 1000, u"Twin" }, { 1500, u"kle " }, { 2000, u"star" } } },
            { false, { { 3000, u"How " }, { 3999, u"I " } } }, { false, { { 6000, u"Up" } } } },
        "" },
    // One mark anywhere and the file's own lines stand, pauses or not.
    { "OneMarkKeepsTheFilesLines", "marked.mid",
        { { 1, 1000, kLyric, "Twin" }, { 1, 3000, kLyric, "kle\r" }, { 1, 6000, kLyric, "star" } },
        { { true, { { 1000, u"Twin" }, { 3000, u"kle" } } }, { false, { { 6000, u"star" } } } }, "" },
    { "Latin1Bytes", "latin1.mid",
        { { 1, 100, kLyric, "Caf" }, { 1, 200, kLyric, "\xE9 " }, { 1, 300, kLyric, "ol\xE9" } },
        { { true, { { 100, u"Caf" }, { 200, u"\u00E9 " }, { 300, u"ol\u00E9" } } } }, "" },
    // A UTF-8 character cut over two syllables shows whole in the first.
    { "Utf8CutOverTwoSyllables", "utf8.mid",
        { { 1, 100, kLyric, "Caf\xC3" }, { 1, 200, kLyric, "\xA9 ol\xC3\xA9" } },
        { { true, { { 100, u"Caf\u00E9" }, { 200, u" ol\u00E9" } } } }, "" },
    // One syllable that is not UTF-8 makes the whole song Latin-1: no song mixes the two.
    { "OneBadSyllableMakesTheSongLatin1", "mixed.mid",
        { { 1, 100, kLyric, "\xC3\xA9" }, { 1, 200, kLyric, "\xE9" } },
        { { true, { { 100, u"\u00C3\u00A9" }, { 200, u"\u00E9" } } } }, "" },
    // Whatever size a text event has, what is shown is bounded: a syllable over the bound is cut
    // with an ellipsis (a surrogate pair kept whole), a line over it goes on in the next.
    { "ASyllableOverTheBoundIsCut", "long.mid", { { 1, 100, kLyric, std::string(100'000, 'a') } },
        { { true, { { 100, std::u16string(jukebox::kMaxSyllableChars - 1, u'a') + u"\u2026" } } } }, "" },
    { "ACutKeepsASurrogatePairWhole", "pair.mid",
        { { 1, 100, kLyric,
            std::string(jukebox::kMaxSyllableChars - 2, 'a') + "\xF0\x9F\x8E\xB5" + std::string(10, 'a') } },
        { { true, { { 100, std::u16string(jukebox::kMaxSyllableChars - 2, u'a') + u"\u2026" } } } }, "" },
    // Four syllables of a quarter of the bound fill a line (static_assert below).
    { "ALineOverTheBoundGoesOnInTheNext", "line.kar",
        { { 1, 100, kText, "/" + std::string(40, 'a') }, { 1, 200, kText, std::string(40, 'b') },
            { 1, 300, kText, std::string(40, 'c') }, { 1, 400, kText, std::string(40, 'd') },
            { 1, 500, kText, std::string(40, 'e') } },
        { { true,
              { { 100, std::u16string(40, u'a') }, { 200, std::u16string(40, u'b') },
                  { 300, std::u16string(40, u'c') }, { 400, std::u16string(40, u'd') } } },
            { false, { { 500, std::u16string(40, u'e') } } } },
        "" },
};

static_assert(jukebox::kMaxLineChars == 4 * 40);

INSTANTIATE_TEST_SUITE_P(Files, LyricsTest, ::testing::ValuesIn(lyricsCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LyricsPlaceTest, TheLastSyllableBegunAndItsLine)
{
    smf::Lyrics read;
    read.lines
        = { { { { 1'000'000, "Twin" }, { 1'500'000, "kle" } }, true }, { { { 3'000'000, "How" } }, false } };
    const jukebox::ShownLyrics lyrics = jukebox::shownLyrics(read);
    const std::pair<std::int64_t, jukebox::LyricsPlace> places[] = {
        { 0, { 0, -1 } },
        { 999'999, { 0, -1 } },
        { 1'000'000, { 0, 0 } },
        { 1'499'999, { 0, 0 } },
        { 1'500'000, { 0, 1 } },
        { 2'999'999, { 0, 1 } },
        { 3'000'000, { 1, 0 } },
        { 90'000'000, { 1, 0 } },
    };
    for (const auto& [micros, place] : places) {
        EXPECT_EQ(jukebox::placeAt(lyrics, micros), place) << micros;
    }
    EXPECT_EQ(jukebox::placeAt({}, 0), jukebox::LyricsPlace {});
}

} // namespace
