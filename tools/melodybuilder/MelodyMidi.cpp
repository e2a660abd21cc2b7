/*
 * Converts a finished Melody into a MidiWriter that the caller can save. toMidi creates the
 * writer, lets conductorTrack add the song-wide events first, then calls partTrack for each part
 * in order. The helpers share only that writer, and each adds its own track. Values counted from 1
 * in the melody are moved to MIDI's count from 0 here.
 */
#include "MelodyMidi.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace melody {
namespace {

    constexpr int volumeController = 7;
    constexpr int panController = 10;
    constexpr int reverbController = 91;
    constexpr int chorusController = 93;

    void conductorTrack(smf::MidiWriter& writer, const Melody& melody)
    {
        int track = writer.addTrack();
        writer.trackName(track, melody.title);
        // MIDI stores the denominator as a power of two: 4 gives 2 and 8 gives 3. Other values
        // would come out wrong, as 6 would give 1.
        const auto denominatorPower
            = static_cast<std::uint8_t>(std::countr_zero(static_cast<unsigned>(melody.beatUnit)));
        // 24 clocks per metronome click and 8 thirty-seconds per quarter: the usual values.
        const std::uint8_t signature[]
            = { static_cast<std::uint8_t>(melody.beatsPerBar), denominatorPower, 24, 8 };
        writer.meta(track, 0, 0x58, signature);
        // MIDI tempo is microseconds per quarter: 120 bpm gives 500000, and 140 gives 428571 after
        // rounding.
        for (const TempoChange& change : melody.tempos)
            writer.tempo(
                track, change.tick, static_cast<std::uint32_t>(std::lround(60'000'000.0 / change.bpm)));
        // The song ends where its longest part ends, so a closing rest counts in its length.
        writer.endOfTrack(track, melody.endTick());
    }

    void partTrack(smf::MidiWriter& writer, const Part& part)
    {
        int track = writer.addTrack();
        const int channel = part.channel - 1;
        writer.trackName(track, part.name);
        // Program and controllers are set at tick 0 ahead of the notes, so the first note already
        // sounds with them.
        writer.program(track, 0, channel, part.program - 1);
        writer.controller(track, 0, channel, volumeController, part.volume);
        writer.controller(track, 0, channel, panController, part.pan);
        writer.controller(track, 0, channel, reverbController, part.reverb);
        writer.controller(track, 0, channel, chorusController, part.chorus);
        for (const Note& note : part.notes)
            writer.note(track, note.tick, channel, note.key, note.velocity, note.duration);
    }

} // namespace

smf::MidiWriter toMidi(const Melody& melody)
{
    smf::MidiWriter writer(melody.ticksPerQuarter, 1);
    conductorTrack(writer, melody);
    for (const Part& part : melody.parts)
        partTrack(writer, part);
    return writer;
}

} // namespace melody
