// Arbitrary bytes to the MIDI reader: it must read them or throw SmfError, and what it reads must
// hold together (events in time order, payloads inside the event store, each event the same read in
// order and by index, length from the end tick).
#include "smf/MidiFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const smf::MidiFile song = smf::readMidi({ data, size }, "fuzz.mid");
        std::int64_t last = 0;
        std::size_t index = 0;
        for (const smf::Event& e : song.events) {
            const smf::Event byIndex = song.events[index++];
            if (e.micros < last || e.tick > song.endTick
                || std::size_t(e.payloadOffset) + e.payloadSize > song.events.storageBytes()
                || byIndex.tick != e.tick || byIndex.micros != e.micros || byIndex.status != e.status
                || byIndex.track != e.track || byIndex.payloadOffset != e.payloadOffset)
                std::abort();
            last = e.micros;
        }
        if (index != song.events.size())
            std::abort();
        if (song.endMicros != song.tempoMap.tickToMicros(song.endTick) || song.lengthMillis() < 0)
            std::abort();
        if (song.tempoMap.tickToMicros(song.tempoMap.microsToTick(song.endMicros)) > song.endMicros)
            std::abort();
    } catch (const smf::SmfError&) {
    }
    return 0;
}
