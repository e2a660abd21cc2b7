/*
 * Writes a short three-beat tune to a MIDI file: one track, with the melody on channel 0 over a
 * held chord on channel 1.
 */
#include "Melody.h"

#include "smf/MidiWriter.h"

#include <array>
#include <cstdint>

namespace leveltest {

void writeMelody(const std::string& path, int velocity, int bars)
{
    constexpr std::uint32_t kBeat = 480, kBar = 3 * kBeat;
    smf::MidiWriter w(kBeat, 0);
    const int t = w.addTrack();
    w.trackName(t, "Waltz at " + std::to_string(velocity));
    w.program(t, 0, 0, 73);
    w.program(t, 0, 1, 0);
    const std::array<int, 6> tune { 67, 72, 76, 74, 71, 69 };
    for (std::uint32_t bar = 0; bar < std::uint32_t(bars); ++bar) {
        const int root = bar % 2 ? 53 : 48;
        // Root 48 gives 48, 55 and 64; ending 20 ticks early releases the keys before the next bar
        // strikes them again.
        for (const int key : { root, root + 7, root + 16 })
            w.note(t, bar * kBar, 1, key, velocity, kBar - 20);
        // The starting note moves on by one each bar: bar 1 plays 72, 76, 74.
        for (std::uint32_t beat = 0; beat < 3; ++beat)
            w.note(t, bar * kBar + beat * kBeat, 0, tune[(bar + beat) % tune.size()], velocity, kBeat - 30);
    }
    w.endOfTrack(t, std::uint32_t(bars) * kBar);
    w.save(path);
}

} // namespace leveltest
