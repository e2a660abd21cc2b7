/*
 * Gathers the loop marks of a song in one pass over its events, one record for each kind of mark,
 * then picks a loop from those records. The pass relies on the events being in time order, since
 * the first mark seen is kept as the earliest. The choice waits until the pass is over, because a
 * kind that is preferred may turn up late in the song or give too short a loop.
 */
#include "smf/LoopPoints.h"

#include <array>
#include <span>
#include <string_view>

namespace smf {

namespace {

    constexpr std::uint8_t kMarker = 0x06;

    /// A marker's text is `word`, in any case, spaces and NULs around it aside (some writers end
    /// their texts with a NUL).
    bool markerSays(std::span<const std::uint8_t> text, std::string_view word)
    {
        auto blank = [](std::uint8_t c) { return c == ' ' || c == '\0' || c == '\t'; };
        while (!text.empty() && blank(text.front()))
            text = text.subspan(1);
        while (!text.empty() && blank(text.back()))
            text = text.first(text.size() - 1);
        // Equal lengths keep text[i] in range below and refuse longer texts such as "loopstart2".
        if (text.size() != word.size())
            return false;
        for (std::size_t i = 0; i < word.size(); ++i) {
            std::uint8_t c = text[i];
            // Only the text is folded to lower case, so word must be given in lower case.
            if (c >= 'A' && c <= 'Z')
                c = std::uint8_t(c - 'A' + 'a');
            if (c != word[i])
                return false;
        }
        return true;
    }

    /// What one kind of mark says along the song.
    struct Found {
        std::optional<std::int64_t> start;
        int count = 0;
        std::optional<std::int64_t> firstEnd; ///< the first end of all
        std::optional<std::int64_t> endAfterStart; ///< the first end after the first start

        void sawStart(std::int64_t micros, int passes)
        {
            if (start)
                return;
            start = micros;
            count = passes;
        }
        void sawEnd(std::int64_t micros)
        {
            if (!firstEnd)
                firstEnd = micros;
            // An end at the very time of the start does not count, but a later one still can: with
            // an end at 2 s, a start at 5 s and ends at 5 s and 9 s, this keeps 9 s.
            if (start && !endAfterStart && micros > *start)
                endAfterStart = micros;
        }
        bool any() const { return start || firstEnd; }
    };

} // namespace

std::optional<LoopPoints> findLoop(const MidiFile& file)
{
    using Mark = LoopPoints::Mark;
    // In the order they are taken.
    constexpr std::array kinds { Mark::Markers, Mark::Controllers116And117, Mark::Controller111 };
    // Slot k belongs to kinds[k]; the three names below must follow the same order, or a loop
    // would be reported under the wrong mark.
    std::array<Found, 3> found;
    Found& markers = found[0];
    Found& pair = found[1];
    Found& single = found[2];
    for (const Event& e : file.events) {
        if (e.status == 0xFF && e.metaType == kMarker) {
            const auto text = file.payloadOf(e);
            if (markerSays(text, "loopstart"))
                markers.sawStart(e.micros, 0);
            else if (markerSays(text, "loopend"))
                markers.sawEnd(e.micros);
        } else if (e.type() == 0xB0) {
            if (e.data1 == 111)
                single.sawStart(e.micros, 0);
            else if (e.data1 == 116)
                pair.sawStart(e.micros, e.data2);
            else if (e.data1 == 117)
                pair.sawEnd(e.micros);
        }
    }
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        const Found& f = found[k];
        if (!f.any())
            continue;
        LoopPoints loop;
        loop.mark = kinds[k];
        if (f.start) {
            loop.startMicros = *f.start;
            // Ends seen only before the start are ignored here, so the loop runs to the song's
            // end.
            loop.endMicros = f.endAfterStart.value_or(file.endMicros);
            loop.count = f.count;
        } else {
            loop.endMicros = *f.firstEnd;
        }
        // Markers at 5.00 s and 5.05 s span 50,000 microseconds, under the 100,000 needed, so the
        // next kind gets its turn.
        if (loop.endMicros - loop.startMicros >= kMinLoopMicros)
            return loop;
    }
    return std::nullopt;
}

} // namespace smf
