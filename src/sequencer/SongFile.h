#pragma once
// Reading a song for the device: read whole for playing, or only measured for a list. Either way a
// file that cannot be read raises the device's error, whose text names the file and the reason.

#include <cstdint>
#include <memory>
#include <string>

namespace smf {
struct MidiFile;
}

namespace seq {

class Song;

class DeviceError;

/// "not enough memory to read <file> (<size>)", for an open of the file at path.
DeviceError noMemory(const std::string& path);

/// The whole file at path, read. DeviceError naming the file and the reason otherwise.
std::unique_ptr<const smf::MidiFile> readSong(const std::string& path);

/// The whole file at path, read and prepared to play. DeviceError naming the file and the reason
/// otherwise, memory running out included.
std::unique_ptr<const Song> openSong(const std::string& path);

/// The length in whole milliseconds that an open() of the same file would report, with the same
/// error when open() would fail. Safe to call from several threads at once.
std::int64_t measureSong(const std::string& path);

} // namespace seq
