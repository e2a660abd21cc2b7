#pragma once
// The DLS sound set an RMID file may carry beside its song: found by the RIFF chunks' headers, and
// copied out as a DLS file of its own for FluidSynth (through libinstpatch) to load. Any thread.

#include <cstdint>
#include <optional>
#include <string>

namespace seq {

/// Where the DLS sound set of the RMID file open at fd lies: its RIFF (or LIST) chunk whose form
/// type is "DLS ", header included; none when the file is no RMID file or carries none.
struct ByteRange {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};
std::optional<ByteRange> rmidSoundSet(int fd);
/// The same for the file at path (none when it cannot be read).
bool hasRmidSoundSet(const std::string& path);

/// A new anonymous file (closed on exec) holding the sound set of the RMID file open at fd as a DLS
/// file; its descriptor, or -1 with errno set when it cannot be made.
int copyRmidSoundSet(int fd, const ByteRange& range);

} // namespace seq
