#pragma once
// A SoundFont and a DLS sound set written by a test: one preset of one looped sine tone, small
// enough to read in full.

#include <cstdint>
#include <string>
#include <vector>

namespace seqtest {

/// Writes an SF2 file holding one preset, `presetName` at bank `bank` and program `program`: a sine
/// tone of 441 Hz at middle C's key, looped, for every key and velocity.
void writeTinySoundFont(const std::string& path, const std::string& presetName, int bank, int program);

/// The bytes of a DLS file of one instrument, `name` at bank 0 program 0: the same looped sine.
std::vector<std::uint8_t> tinyDls(const std::string& name);

} // namespace seqtest
