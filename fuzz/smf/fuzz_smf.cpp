// Arbitrary bytes to the MIDI reader: it must read them or throw SmfError, and what it reads must
// hold together (events in time order, payloads inside the event store's blocks, each event the same read in
// order and by index, length from the end tick), and so must the words read from it (lines never
// empty, syllables in time order and free of breaks). The lengths-only read must agree with it: the
// same end and time, or the same error word for word.
#include "smf/Lyrics.h"
#include "smf/MidiFile.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

namespace {

unsigned sumOf(std::span<const std::uint8_t> bytes)
{
    unsigned sum = 0;
    for (const std::uint8_t b : bytes)
        sum += b;
    return sum;
}

std::string lengthsOnly(const std::uint8_t* data, std::size_t size)
{
    try {
        const smf::MidiLength length = smf::measureMidi({ data, size }, "fuzz.mid");
        return std::to_string(length.endTick) + " " + std::to_string(length.endMicros);
    } catch (const smf::SmfError& e) {
        return e.what();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string outcome;
    try {
        const smf::MidiFile song = smf::readMidi({ data, size }, "fuzz.mid");
        std::int64_t last = 0;
        std::size_t index = 0;
        for (const smf::Event& e : song.events) {
            const smf::Event byIndex = song.events[index++];
            // Every payload byte is read, so that one outside the store's blocks shows.
            if (e.micros < last || e.tick > song.endTick || song.payloadOf(e).size() != e.payloadSize
                || sumOf(song.payloadOf(e)) != sumOf(song.payloadOf(byIndex)) || byIndex.tick != e.tick
                || byIndex.micros != e.micros || byIndex.status != e.status || byIndex.track != e.track
                || byIndex.payloadOffset != e.payloadOffset)
                std::abort();
            last = e.micros;
        }
        if (index != song.events.size())
            std::abort();
        if (song.endMicros != song.tempoMap.tickToMicros(song.endTick) || song.lengthMillis() < 0)
            std::abort();
        if (song.tempoMap.tickToMicros(song.tempoMap.microsToTick(song.endMicros)) > song.endMicros)
            std::abort();
        for (const bool karaoke : { false, true }) {
            const smf::Lyrics words = smf::readLyrics(song, karaoke);
            std::int64_t sung = 0;
            for (std::size_t i = 0; i < words.lines.size(); ++i) {
                const smf::LyricLine& line = words.lines[i];
                if (line.syllables.empty() || (i == 0 && !line.paragraph))
                    std::abort();
                for (const smf::Syllable& s : line.syllables) {
                    if (s.micros < sung || s.text.empty()
                        || s.text.find_first_of("\r\n") != std::string::npos)
                        std::abort();
                    sung = s.micros;
                }
            }
        }
        outcome = std::to_string(song.endTick) + " " + std::to_string(song.endMicros);
    } catch (const smf::SmfError& e) {
        outcome = e.what();
    }
    if (lengthsOnly(data, size) != outcome)
        std::abort();
    return 0;
}
