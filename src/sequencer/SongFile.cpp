#include "sequencer/SongFile.h"

#include "sequencer/SequencerDevice.h"
#include "sequencer/Song.h"
#include "smf/MidiFile.h"

#include <filesystem>
#include <new>

namespace seq {

namespace {

    DeviceError noMemory(const std::string& path)
    {
        std::error_code ignored;
        const auto size = std::filesystem::file_size(path, ignored);
        return DeviceError(smf::notEnoughMemory(path, size == std::uintmax_t(-1) ? 0 : size).what());
    }

} // namespace

std::unique_ptr<const smf::MidiFile> readSong(const std::string& path)
{
    try {
        return std::make_unique<const smf::MidiFile>(smf::readMidiFile(path));
    } catch (const smf::SmfError& e) {
        throw DeviceError(e.what());
    } catch (const std::bad_alloc&) {
        throw noMemory(path);
    } catch (const std::exception& e) {
        throw DeviceError(path + ": " + e.what());
    }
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
    return readSong(path)->lengthMillis();
}

} // namespace seq
