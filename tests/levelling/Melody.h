#pragma once
// The melody the levelling tests play: one file per loudness, the same notes at another velocity.

#include <string>

namespace leveltest {

/// A waltz of `bars` bars at 120 bpm (1.5 s a bar): a flute over a piano's chords, every note at
/// velocity, so that files differing only in it differ only in loudness.
void writeMelody(const std::string& path, int velocity, int bars = 6);

} // namespace leveltest
