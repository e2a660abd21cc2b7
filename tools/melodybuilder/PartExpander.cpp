/*
 * Walks the words of a part in order and writes timed notes, with a cursor in ticks that notes and
 * rests push forward. run plays a repeat by calling itself on the words between the marks and
 * passes other words to atom, which tells bar lines, phrases, settings and notes apart. A phrase
 * goes back through run on the same Expander, so a duration, velocity, gate or transpose set
 * inside it stays in force afterwards; its own shift is taken back. Notes and tempo changes go
 * straight into the caller's containers, so those added before a ParseError remain there.
 */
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
    // Stops a phrase that plays itself, directly or through another, from recursing without end.
    // The part's own words run at depth 0, so phrases can nest 16 deep.
    constexpr int maxPhraseDepth = 16;

    // Serves a single expandPart call: it keeps references to the caller's objects, and its cursor
    // starts at tick 0.
    class Expander {
    public:
        Expander(const PhraseBook& phrases, const Meter& meter, const std::string& file, Part& part,
            std::vector<TempoChange>& tempos)
            : phrases_(phrases)
            , meter_(meter)
            , file_(file)
            , part_(part)
            , tempos_(tempos)
            , duration_(static_cast<std::uint32_t>(meter.ticksPerQuarter))
        {
        }

        // Repeats recurse at the same depth, since each one works on a shorter span and so must
        // end; phrases alone add to depth. State carries over from pass to pass: in "|: c4 d4:e
        // :|" the first c4 has the length in force before the repeat, the second c4 is an eighth.
        void run(std::span<const Word> words, int depth)
        {
            for (std::size_t i = 0; i < words.size(); ++i) {
                const Word& word = words[i];
                if (word.text == "|:") {
                    std::size_t close = matchingClose(words, i);
                    int count = repeatCount(words[close]);
                    // For "|: c4 d4 :|x3" with i at 0, close is 3 and the two words from index 1
                    // are played three times. An empty body plays nothing.
                    for (int n = 0; n < count; ++n)
                        run(words.subspan(i + 1, close - i - 1), depth);
                    // The loop's own ++i then steps past the closing mark.
                    i = close;
                } else if (word.text.starts_with(":|")) {
                    // Closing marks that have a partner are jumped over above, so one met here has
                    // none in this span. A repeat therefore cannot open in a part and close inside
                    // a phrase.
                    throw ParseError(file_, word.line, "':|' without a '|:' before it");
                } else {
                    atom(word, depth);
                }
            }
        }

        // The narrowing loses nothing, because noteOrRest throws once the cursor passes maxTicks.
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

        // Counts nesting from the opening mark itself: in "|: a |: b :| c :|" the level goes 1, 2,
        // 1, 0 and the last word is the match. Comparing by prefix lets ":|x3" close a repeat too.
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

        // The count is the total number of passes, so ":|" means the same as ":|x2", and ":|x1"
        // plays the body once.
        int repeatCount(const Word& close) const
        {
            std::string_view text = close.text;
            if (text == ":|")
                return 2;
            if (!text.starts_with(":|x"))
                throw ParseError(file_, close.line, "bad repeat end '" + close.text + "' (use :| or :|x3)");
            return guarded(close, [&] { return parseNumber(text.substr(3), 1, 99, "repeat count"); });
        }

        // The order of the tests matters: "=name" also contains an equals sign and would be read
        // as a setting with an empty key if phrases were not tried first.
        void atom(const Word& word, int depth)
        {
            const std::string& text = word.text;
            if (text == "|") {
                barLine(word);
            } else if (text.starts_with("=")) {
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

        // A bar line is a check only: a note too many or too few shows up at the bar it spoils
        // instead of as parts drifting apart by the end of the song.
        void barLine(const Word& word) const
        {
            const std::uint64_t bar = meter_.barTicks;
            // A whole bar is added before the pickup is taken off, so the unsigned sum cannot drop
            // below zero. With bars of 1920 and a pickup of 480, the cursor at 480 gives 1920,
            // which is on the grid; at 500 it gives 1940, reported as 20 ticks into bar 1.
            // barTicks must not be zero.
            const std::uint64_t shifted = cursor_ + bar - meter_.pickupTicks % bar;
            if (shifted % bar != 0)
                throw ParseError(file_, word.line,
                    "bar line falls " + std::to_string(shifted % bar) + " ticks into bar "
                        + std::to_string(shifted / bar) + ": the notes before it do not fill whole bars");
        }

        // "=name" plays a phrase; "=name+7" or "=name-12" plays it moved by that many semitones.
        void insertPhrase(const Word& word, int depth)
        {
            std::string_view name = std::string_view(word.text).substr(1);
            int shift = 0;
            // The first + or - ends the name, so a phrase whose name holds either sign cannot be
            // reached from here.
            if (std::size_t sign = name.find_first_of("+-"); sign != std::string_view::npos) {
                // parseNumber refuses a plus sign but needs the minus: "=riff+7" passes on "7",
                // "=riff-12" passes on "-12".
                std::string_view amount = name.substr(sign + (name[sign] == '+' ? 1 : 0));
                shift = guarded(word, [&] { return parseNumber(amount, -48, 48, "phrase shift"); });
                name = name.substr(0, sign);
            }
            auto found = phrases_.find(name);
            if (found == phrases_.end())
                throw ParseError(file_, word.line, "no phrase named '" + std::string(name) + "'");
            if (depth >= maxPhraseDepth)
                throw ParseError(file_, word.line,
                    "phrases nested too deeply (does '" + std::string(name) + "' use itself?)");
            // Shifts add up through nested phrases: one played at +5 inside another at +7 sounds
            // 12 semitones higher. Taking off the same amount afterwards restores the outer shift.
            shift_ += shift;
            run(found->second, depth + 1);
            shift_ -= shift;
        }

        // A transpose replaces the earlier one instead of adding to it, and is kept apart from the
        // phrase shift. A tempo is stamped with the current tick, so inside a repeat it is
        // recorded once for each pass.
        void setting(const Word& word, std::string_view key, std::string_view value)
        {
            guarded(word, [&] {
                if (key == "vel")
                    velocity_ = parseNumber(value, 1, 127, "velocity");
                else if (key == "gate")
                    gate_ = parseNumber(value, 1, 400, "gate");
                else if (key == "transpose")
                    transpose_ = parseNumber(value, -48, 48, "transpose");
                else if (key == "tempo")
                    tempos_.push_back(
                        { cursor(), static_cast<double>(parseNumber(value, 10, 400, "tempo")) });
                else
                    throw std::invalid_argument(
                        "unknown setting '" + std::string(key) + "' (use vel, gate, transpose or tempo)");
                return 0;
            });
        }

        void noteOrRest(const Word& word)
        {
            std::string_view text = word.text;
            std::size_t colon = text.find(':');
            // The duration stays for later words that give none: in "c4:e d4 r" all three last an
            // eighth. A rest can set it too.
            if (colon != std::string_view::npos)
                duration_ = parseDuration(text.substr(colon + 1), meter_.ticksPerQuarter);
            std::string_view pitches = text.substr(0, colon);
            if (duration_ == 0)
                throw std::invalid_argument("a duration of zero ticks");
            if (pitches != "r")
                addChord(pitches);
            // Moves by the full duration, not the gated length, so the gate changes how long notes
            // sound but not when the next one starts.
            cursor_ += duration_;
            if (cursor_ > maxTicks)
                throw std::invalid_argument("the part runs past the longest time a MIDI file can hold");
        }

        void addChord(std::string_view pitches)
        {
            // The gate is a percentage: 480 ticks at 90 sound for 432, and above 100 a note
            // overlaps the next. The product is taken in 64 bits because a 32-bit duration times
            // 400 can overflow.
            const std::uint64_t gated
                = static_cast<std::uint64_t>(duration_) * static_cast<std::uint64_t>(gate_) / 100;
            // At least one tick: a 32nd of 60 ticks at gate 1 would otherwise round down to 0.
            const auto sounding = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(gated, 1, maxTicks));
            while (true) {
                std::size_t plus = pitches.find('+');
                // The range test applies to the final sum. Drum names are plain keys by now, so
                // they move as well: "kick" under transpose=12 becomes 48.
                int key = parsePitch(pitches.substr(0, plus)) + transpose_ + shift_;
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
        const Meter& meter_;
        const std::string& file_;
        Part& part_;
        std::vector<TempoChange>& tempos_;
        // Wider than the ticks it hands out, so that adding a 32-bit duration cannot wrap before
        // the check against maxTicks.
        std::uint64_t cursor_ = 0;
        std::uint32_t duration_;
        int velocity_ = 90;
        int gate_ = 90;
        int transpose_ = 0;
        int shift_ = 0; ///< sum of the shifts of the phrases being played
    };

} // namespace

void expandPart(const std::vector<Word>& words, const PhraseBook& phrases, const Meter& meter,
    const std::string& file, Part& part, std::vector<TempoChange>& tempos)
{
    Expander expander(phrases, meter, file, part, tempos);
    expander.run(words, 0);
    // The end is where the cursor stopped: closing rests count, while a last note with a gate
    // above 100 may sound beyond it.
    part.endTick = expander.cursor();
}

} // namespace melody
