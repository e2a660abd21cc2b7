#include "sequencer/SongFile.h"

#include "sequencer/SequencerDevice.h"
#include "sequencer/Song.h"
#include "smf/MidiFile.h"

#include <filesystem>
#include <new>

namespace seq {

DeviceError noMemory(const std::string& path)
{
    std::error_code ignored;
    const auto size = std::filesystem::file_size(path, ignored);
    return DeviceError(smf::notEnoughMemory(path, size == std::uintmax_t(-1) ? 0 : size).what());
}

namespace {

    // The reader's errors as the device's, one way for the full read and the lengths-only one.
    template <typename Read> auto asDeviceErrors(const std::string& path, Read read)
    {
        try {
            return read();
        } catch (const smf::SmfError& e) {
            throw DeviceError(e.what());
        } catch (const std::bad_alloc&) {
            throw noMemory(path);
        } catch (const std::exception& e) {
            throw DeviceError(smf::plainText(smf::SmfError::Kind::Io) + ": " + path + ": " + e.what());
        }
    }

} // namespace

std::unique_ptr<const smf::MidiFile> readSong(const std::string& path)
{
    return asDeviceErrors(
        path, [&] { return std::make_unique<const smf::MidiFile>(smf::readMidiFile(path)); });
}

std::unique_ptr<const Song> openSong(const std::string& path)
{
    auto file = readSong(path);
    try {
        return std::make_unique<const Song>(std::move(file));
    } catch (const std::bad_alloc&) {
        throw noMemory(path);
    }
}

std::int64_t measureSong(const std::string& path)
{
    // Only the tempo map and the end: no events are kept, and the checks are the full read's.
    return asDeviceErrors(path, [&] { return smf::measureMidiFile(path).lengthMillis(); });
}

ReadSong readSongOnce(const std::string& path)
{
    return asDeviceErrors(path, [&] {
        ReadSong read;
        read.bytes = smf::readMidiFileBytes(path);
        auto file = std::make_unique<const smf::MidiFile>(smf::readMidi(read.bytes, path));
        read.lengthMillis = file->lengthMillis();
        read.file = std::move(file);
        return read;
    });
}

} // namespace seq
