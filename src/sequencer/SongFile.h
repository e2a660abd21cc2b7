#pragma once
// Reading a song for the device: read whole for playing, or only measured for a list. Either way a
// file that cannot be read raises the device's error, whose text names the file and the reason.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

/// A file read once, and what an open() of it would report: for a caller that goes on with the
/// very bytes measured (a copy), whatever happens to the file meanwhile.
struct ReadSong {
    std::vector<std::uint8_t> bytes;
    std::unique_ptr<const smf::MidiFile> file;
    std::int64_t lengthMillis = 0;
};
/// The file at path read from one descriptor with the reader's limits; open()'s errors.
ReadSong readSongOnce(const std::string& path);

} // namespace seq
