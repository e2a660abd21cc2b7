#pragma once
// A SoundFont written by a test: one preset of one looped sine tone, small enough to read in full.

#include <string>

namespace seqtest {

/// Writes an SF2 file holding one preset, `presetName` at bank `bank` and program `program`: a sine
/// tone of 441 Hz at middle C's key, looped, for every key and velocity.
void writeTinySoundFont(const std::string& path, const std::string& presetName, int bank, int program);

} // namespace seqtest
