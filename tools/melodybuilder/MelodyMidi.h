#pragma once
// Lays a melody out as a format 1 MIDI file: a conductor track with the title, time signature
// and tempo changes, then one track per part.

#include "Melody.h"

#include "smf/MidiWriter.h"

namespace melody {

/// The MIDI file of a melody, ready to save.
smf::MidiWriter toMidi(const Melody& melody);

} // namespace melody
