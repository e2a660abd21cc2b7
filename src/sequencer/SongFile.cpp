#include "sequencer/SongFile.h"

#include "sequencer/SequencerDevice.h"
#include "smf/MidiFile.h"

namespace seq {

std::unique_ptr<const smf::MidiFile> readSong(const std::string& path)
{
    try {
        return std::make_unique<const smf::MidiFile>(smf::readMidiFile(path));
    } catch (const smf::SmfError& e) {
        throw DeviceError(e.what());
    } catch (const std::exception& e) {
        throw DeviceError(path + ": " + e.what());
    }
}

std::int64_t measureSong(const std::string& path)
{
    return readSong(path)->lengthMillis();
}

} // namespace seq
