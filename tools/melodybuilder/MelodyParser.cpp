/*
 * Turns melody text into a Melody in two passes. The first goes line by line: the first word picks
 * a handler, which stores a header value, opens a part or phrase, sets a part's value, or collects
 * note words with their line numbers. The second, in finish(), works out the meter, expands the
 * collected words part by part and merges the tempo changes. Expansion has to wait, because it
 * needs the complete header and phrase book. Errors in the text leave as ParseError, with helper
 * exceptions converted on the way.
 */
#include "Melody.h"

#include "NoteSyntax.h"
#include "PartExpander.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace melody {

ParseError::ParseError(const std::string& file, int line, const std::string& reason)
    : std::runtime_error(file + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + reason)
    , file_(file)
    , line_(line)
    , reason_(reason)
{
}

// A melody without parts ends at tick 0.
std::uint32_t Melody::endTick() const
{
    std::uint32_t end = 0;
    for (const Part& part : parts)
        end = std::max(end, part.endTick);
    return end;
}

namespace {

    bool isSpace(char c)
    {
        // '\r' counts as space so that lines ending in "\r\n" read the same as those ending in
        // "\n". A newline never gets here from parse(), which splits on it first.
        return c == ' ' || c == '\t' || c == '\r';
    }

    // '#' opens a comment only at the start of a word, so that "f#4" stays a pitch.
    std::string_view withoutComment(std::string_view line)
    {
        // Titles and part names pass through here too: "title Song #2" keeps only "Song", while
        // "Song#2" stays whole.
        for (std::size_t i = 0; i < line.size(); ++i)
            if (line[i] == '#' && (i == 0 || isSpace(line[i - 1])))
                return line.substr(0, i);
        return line;
    }

    // Words are never empty, and a blank line gives an empty list: "c4  d4 " becomes "c4" and
    // "d4". They are copies, so they do not depend on the line's storage.
    std::vector<std::string> wordsOf(std::string_view line)
    {
        std::vector<std::string> words;
        std::size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && isSpace(line[i]))
                ++i;
            std::size_t start = i;
            while (i < line.size() && !isSpace(line[i]))
                ++i;
            if (i > start)
                words.emplace_back(line.substr(start, i - start));
        }
        return words;
    }

    std::string_view trimmed(std::string_view text)
    {
        while (!text.empty() && isSpace(text.front()))
            text.remove_prefix(1);
        while (!text.empty() && isSpace(text.back()))
            text.remove_suffix(1);
        return text;
    }

    // A part whose notes are still plain words; its settings go straight into the Part, and
    // finish() fills in the rest before moving it into the melody.
    struct PendingPart {
        Part part;
        std::vector<Word> words;
    };

    class Parser {
    public:
        explicit Parser(const std::string& file)
            : file_(file)
        {
        }

        // Call once per Parser, since the state gathered here is moved out at the end.
        Melody parse(std::string_view text)
        {
            int number = 0;
            while (!text.empty()) {
                std::size_t end = text.find('\n');
                ++number;
                line_ = number;
                handleLine(withoutComment(text.substr(0, end)));
                // The last line may lack a newline; then all that is left is removed, which ends
                // the loop. A final newline does not count as one more line.
                text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
            }
            return finish();
        }

    private:
        // Reports the line being handled, so line_ must be set before any handler runs.
        [[noreturn]] void fail(const std::string& reason) const { throw ParseError(file_, line_, reason); }

        // Expects the keyword in words[0] and exactly one value after it. The bounds are passed on
        // to parseNumber, whose exception knows no file or line and gets them here.
        int number(const std::vector<std::string>& words, int low, int high) const
        {
            if (words.size() != 2)
                fail("'" + words[0] + "' takes one value");
            try {
                return parseNumber(words[1], low, high, words[0]);
            } catch (const std::invalid_argument& e) {
                fail(e.what());
            }
        }

        void handleLine(std::string_view line)
        {
            std::vector<std::string> words = wordsOf(line);
            if (words.empty())
                return;
            // Only the first word is compared, and anything unknown is taken as notes, so a
            // misspelled keyword inside a part is not refused here but joins that part's words.
            const std::string& key = words[0];
            if (key == "title" || key == "tpq" || key == "tempo" || key == "time" || key == "pickup")
                header(words, line);
            else if (key == "part")
                startPart(line);
            else if (key == "phrase")
                startPhrase(words);
            else if (key == "end")
                endPhrase(words);
            else if (key == "channel" || key == "program" || key == "volume" || key == "pan"
                || key == "reverb" || key == "chorus")
                partSetting(words);
            else
                noteLine(words);
        }

        void header(const std::vector<std::string>& words, std::string_view line)
        {
            if (!parts_.empty() || phrase_)
                fail("'" + words[0] + "' belongs to the header, before the first part and phrase");
            const std::string& key = words[0];
            if (key == "title") {
                // 5 is the length of "title". The line is trimmed first so that the keyword stands
                // at its start; the text is cut from the line, not rebuilt from words, to keep its
                // inner spacing.
                std::string_view title = trimmed(trimmed(line).substr(5));
                if (title.empty())
                    fail("'title' needs a text");
                melody_.title = title;
            } else if (key == "tpq") {
                melody_.ticksPerQuarter = number(words, 24, 1920);
            } else if (key == "tempo") {
                initialTempo_ = number(words, 10, 400);
            } else if (key == "pickup") {
                if (words.size() != 2)
                    fail("'pickup' takes one duration");
                // Kept as text because its length in ticks depends on tpq, which may follow on a
                // later line. The line number is kept with it so that meter() can still point at
                // the right place.
                pickup_ = words[1];
                pickupLine_ = line_;
            } else {
                timeSignature(words);
            }
        }

        void timeSignature(const std::vector<std::string>& words)
        {
            std::size_t slash = words.size() == 2 ? words[1].find('/') : std::string::npos;
            if (slash == std::string::npos)
                fail("'time' takes a signature such as 3/4");
            try {
                melody_.beatsPerBar
                    = parseNumber(std::string_view(words[1]).substr(0, slash), 1, 32, "beats per bar");
                melody_.beatUnit
                    = parseNumber(std::string_view(words[1]).substr(slash + 1), 1, 32, "beat unit");
            } catch (const std::invalid_argument& e) {
                fail(e.what());
            }
            // A power of two shares no bits with the number below it: 8 & 7 is 0, but 6 & 5 is 4
            // and is refused. Zero would pass this test, so the lower bound of 1 above matters,
            // also for the division in meter().
            if ((melody_.beatUnit & (melody_.beatUnit - 1)) != 0)
                fail("the beat unit of a time signature must be 1, 2, 4, 8, 16 or 32");
        }

        void startPart(std::string_view line)
        {
            if (phrase_)
                fail("phrase '" + phraseName_ + "' is not closed with 'end' before this part");
            PendingPart pending;
            pending.part.name = trimmed(trimmed(line).substr(4));
            if (pending.part.name.empty())
                fail("'part' needs a name");
            parts_.push_back(std::move(pending));
        }

        void startPhrase(const std::vector<std::string>& words)
        {
            if (phrase_)
                fail("phrase '" + phraseName_ + "' is not closed with 'end'");
            if (words.size() != 2)
                fail("'phrase' takes one name");
            for (char c : words[1])
                if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
                    fail("phrase name '" + words[1] + "' may hold only letters, digits and '_'");
            // Opening a phrase creates its entry, so a name is taken even if its phrase stayed
            // empty.
            if (phrases_.contains(words[1]))
                fail("a second phrase named '" + words[1] + "'");
            phraseName_ = words[1];
            // This pointer into the phrase book is used until 'end'. No other phrase can be added
            // meanwhile, because a second 'phrase' is refused while one is open.
            phrase_ = &phrases_[phraseName_];
        }

        void endPhrase(const std::vector<std::string>& words)
        {
            if (!phrase_)
                fail("'end' without a phrase to close");
            if (words.size() != 1)
                fail("'end' takes no value");
            phrase_ = nullptr;
        }

        void partSetting(const std::vector<std::string>& words)
        {
            // Settings apply to the part opened last and to the whole of it, even when written
            // after some of its notes; a repeated setting overwrites the earlier one.
            if (parts_.empty() || phrase_)
                fail("'" + words[0] + "' belongs to a part");
            Part& part = parts_.back().part;
            const std::string& key = words[0];
            if (key == "channel")
                part.channel = number(words, 1, 16);
            else if (key == "program")
                part.program = number(words, 1, 128);
            else if (key == "volume")
                part.volume = number(words, 0, 127);
            else if (key == "pan")
                part.pan = number(words, 0, 127);
            else if (key == "reverb")
                part.reverb = number(words, 0, 127);
            else
                part.chorus = number(words, 0, 127);
        }

        void noteLine(const std::vector<std::string>& words)
        {
            // An open phrase takes the words first, even in the middle of a part; after its 'end',
            // notes go to the latest part again.
            std::vector<Word>* target = phrase_ ? phrase_ : parts_.empty() ? nullptr : &parts_.back().words;
            if (!target)
                fail("notes or an unknown keyword '" + words[0] + "' before the first part");
            for (const std::string& word : words)
                target->push_back({ word, line_ });
        }

        Melody finish()
        {
            // line_ still holds the last line read, so an unclosed phrase is reported at the end
            // of the text.
            if (phrase_)
                fail("phrase '" + phraseName_ + "' is not closed with 'end'");
            line_ = 0;
            if (melody_.title.empty())
                throw ParseError(file_, 1, "no 'title' line");
            if (parts_.empty())
                throw ParseError(file_, 1, "no part");
            const Meter meter = this->meter();
            // The header's tempo goes in first, so a change that a part makes at tick 0 comes
            // after it and replaces it.
            std::vector<TempoChange> tempos { { 0, static_cast<double>(initialTempo_) } };
            for (PendingPart& pending : parts_) {
                expandPart(pending.words, phrases_, meter, file_, pending.part, tempos);
                melody_.parts.push_back(std::move(pending.part));
            }
            // Several changes at one tick: the last one written wins.
            std::stable_sort(tempos.begin(), tempos.end(),
                [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
            for (const TempoChange& change : tempos) {
                if (!melody_.tempos.empty() && melody_.tempos.back().tick == change.tick)
                    melody_.tempos.back() = change;
                else
                    melody_.tempos.push_back(change);
            }
            // A member is not moved by a plain return, so without std::move the whole melody would
            // be copied.
            return std::move(melody_);
        }

        // Checked once the whole header is known, since tpq, time and pickup may come in any order.
        Meter meter() const
        {
            Meter meter;
            meter.ticksPerQuarter = melody_.ticksPerQuarter;
            // With 480 ticks per quarter a whole note is 1920, so 3/4 gives 1920 * 3 / 4 = 1440
            // ticks a bar. With 25 ticks, 3/32 would need 300 / 32 and is refused. Multiplying
            // before dividing keeps the check exact, and the largest product, 7680 * 32, fits an
            // int.
            const int wholeNote = 4 * melody_.ticksPerQuarter;
            if (wholeNote * melody_.beatsPerBar % melody_.beatUnit != 0)
                throw ParseError(file_, 1, "a bar of the time signature is not a whole number of ticks");
            meter.barTicks = static_cast<std::uint32_t>(wholeNote * melody_.beatsPerBar / melody_.beatUnit);
            if (!pickup_.empty()) {
                try {
                    meter.pickupTicks = parseDuration(pickup_, melody_.ticksPerQuarter);
                } catch (const std::invalid_argument& e) {
                    throw ParseError(file_, pickupLine_, std::string("pickup: ") + e.what());
                }
                // A pickup of zero ticks is refused along with one that fills a bar or more;
                // leaving the line out is how a melody has none.
                if (meter.pickupTicks == 0 || meter.pickupTicks >= meter.barTicks)
                    throw ParseError(file_, pickupLine_, "the pickup must be shorter than a bar");
            }
            return meter;
        }

        // A reference, not a copy: the string given to the constructor must outlive the parser, as
        // it does in parseMelody().
        const std::string& file_;
        int line_ = 0;
        std::string pickup_;
        int pickupLine_ = 0;
        int initialTempo_ = 120;
        Melody melody_;
        std::vector<PendingPart> parts_;
        PhraseBook phrases_;
        std::vector<Word>* phrase_ = nullptr;
        std::string phraseName_;
    };

} // namespace

Melody parseMelody(std::string_view text, const std::string& name)
{
    return Parser(name).parse(text);
}

Melody readMelodyFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw ParseError(path, 0, std::string("cannot open the file: ") + std::strerror(errno));
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        throw ParseError(path, 0, "cannot read the file");
    return parseMelody(text.str(), path);
}

} // namespace melody
