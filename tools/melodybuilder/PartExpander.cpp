#include "PartExpander.h"

#include "NoteSyntax.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>

namespace melody {
namespace {

    // Nested repeats multiply; these bounds keep a typo like ":|x99" inside ":|x99" from
    // building a file of millions of notes or running the tick count past 32 bits.
    constexpr std::size_t maxNotes = 200000;
    constexpr std::uint64_t maxTicks = 0x7FFFFFFF;
    constexpr int maxPhraseDepth = 16;

    class Expander {
    public:
        Expander(const PhraseBook& phrases, int ticksPerQuarter, const std::string& file, Part& part,
            std::vector<TempoChange>& tempos)
            : phrases_(phrases)
            , ticksPerQuarter_(ticksPerQuarter)
            , file_(file)
            , part_(part)
            , tempos_(tempos)
            , duration_(static_cast<std::uint32_t>(ticksPerQuarter))
        {
        }

        void run(std::span<const Word> words, int depth)
        {
            for (std::size_t i = 0; i < words.size(); ++i) {
                const Word& word = words[i];
                if (word.text == "|:") {
                    std::size_t close = matchingClose(words, i);
                    int count = repeatCount(words[close]);
                    for (int n = 0; n < count; ++n)
                        run(words.subspan(i + 1, close - i - 1), depth);
                    i = close;
                } else if (word.text.starts_with(":|")) {
                    throw ParseError(file_, word.line, "':|' without a '|:' before it");
                } else {
                    atom(word, depth);
                }
            }
        }

        std::uint32_t cursor() const { return static_cast<std::uint32_t>(cursor_); }

    private:
        // Routines of NoteSyntax throw invalid_argument with a bare reason; add where it happened.
        template <class F> auto guarded(const Word& word, F&& f) const
        {
            try {
                return f();
            } catch (const std::invalid_argument& e) {
                throw ParseError(file_, word.line, e.what());
            }
        }

        std::size_t matchingClose(std::span<const Word> words, std::size_t open) const
        {
            int level = 0;
            for (std::size_t j = open; j < words.size(); ++j) {
                if (words[j].text == "|:")
                    ++level;
                else if (words[j].text.starts_with(":|") && --level == 0)
                    return j;
            }
            throw ParseError(file_, words[open].line, "'|:' is never closed with ':|'");
        }

        int repeatCount(const Word& close) const
        {
            std::string_view text = close.text;
            if (text == ":|")
                return 2;
            if (!text.starts_with(":|x"))
                throw ParseError(file_, close.line, "bad repeat end '" + close.text + "' (use :| or :|x3)");
            return guarded(close, [&] { return parseNumber(text.substr(3), 1, 99, "repeat count"); });
        }

        void atom(const Word& word, int depth)
        {
            const std::string& text = word.text;
            if (text.starts_with("=")) {
                insertPhrase(word, depth);
            } else if (std::size_t eq = text.find('='); eq != std::string::npos) {
                setting(word, std::string_view(text).substr(0, eq), std::string_view(text).substr(eq + 1));
            } else {
                guarded(word, [&] {
                    noteOrRest(word);
                    return 0;
                });
            }
        }

        void insertPhrase(const Word& word, int depth)
        {
            std::string_view name = std::string_view(word.text).substr(1);
            auto found = phrases_.find(name);
            if (found == phrases_.end())
                throw ParseError(file_, word.line, "no phrase named '" + std::string(name) + "'");
            if (depth >= maxPhraseDepth)
                throw ParseError(file_, word.line,
                    "phrases nested too deeply (does '" + std::string(name) + "' use itself?)");
            run(found->second, depth + 1);
        }

        void setting(const Word& word, std::string_view key, std::string_view value)
        {
            guarded(word, [&] {
                if (key == "vel")
                    velocity_ = parseNumber(value, 1, 127, "velocity");
                else if (key == "gate")
                    gate_ = parseNumber(value, 1, 100, "gate");
                else if (key == "transpose")
                    transpose_ = parseNumber(value, -48, 48, "transpose");
                else if (key == "tempo")
                    tempos_.push_back({ cursor(), static_cast<double>(parseNumber(value, 10, 400, "tempo")) });
                else
                    throw std::invalid_argument("unknown setting '" + std::string(key) + "' (use vel, gate, transpose or tempo)");
                return 0;
            });
        }

        void noteOrRest(const Word& word)
        {
            std::string_view text = word.text;
            std::size_t colon = text.find(':');
            if (colon != std::string_view::npos)
                duration_ = parseDuration(text.substr(colon + 1), ticksPerQuarter_);
            std::string_view pitches = text.substr(0, colon);
            if (duration_ == 0)
                throw std::invalid_argument("a duration of zero ticks");
            if (pitches != "r")
                addChord(pitches);
            cursor_ += duration_;
            if (cursor_ > maxTicks)
                throw std::invalid_argument("the part runs past the longest time a MIDI file can hold");
        }

        void addChord(std::string_view pitches)
        {
            std::uint32_t sounding = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(
                static_cast<std::uint64_t>(duration_) * static_cast<std::uint64_t>(gate_) / 100));
            while (true) {
                std::size_t plus = pitches.find('+');
                int key = parsePitch(pitches.substr(0, plus)) + transpose_;
                if (key < 0 || key > 127)
                    throw std::invalid_argument("transposed pitch leaves the MIDI keys 0-127");
                if (part_.notes.size() >= maxNotes)
                    throw std::invalid_argument("more than 200000 notes in one part");
                part_.notes.push_back({ cursor(), sounding, key, velocity_ });
                if (plus == std::string_view::npos)
                    break;
                pitches.remove_prefix(plus + 1);
            }
        }

        const PhraseBook& phrases_;
        int ticksPerQuarter_;
        const std::string& file_;
        Part& part_;
        std::vector<TempoChange>& tempos_;
        std::uint64_t cursor_ = 0;
        std::uint32_t duration_;
        int velocity_ = 90;
        int gate_ = 90;
        int transpose_ = 0;
    };

} // namespace

void expandPart(const std::vector<Word>& words, const PhraseBook& phrases, int ticksPerQuarter,
    const std::string& file, Part& part, std::vector<TempoChange>& tempos)
{
    Expander expander(phrases, ticksPerQuarter, file, part, tempos);
    expander.run(words, 0);
    part.endTick = expander.cursor();
}

} // namespace melody
