/*
 * Makes a uniquely named folder under the system's temporary folder and fills its MIDI/ subfolder
 * with sound, broken, plain or unreadable files for a test to start on. The constructor creates
 * both folders, the write methods put their files under midi(), and the destructor removes the
 * whole tree.
 */
#include "support/ProgramFolder.h"

#include "core/DefaultList.h"
#include "smf/MidiWriter.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace startup_test {

std::int64_t builtInLength(int index)
{
    // Lengths differ per index, so a length read back tells which track it came from: index 3
    // gives 13,000 ms.
    return 10'000 + 1'000 * std::int64_t(index);
}

ProgramFolder::ProgramFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "jukebox-startup-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real folder name
    // afterwards.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    dir_ = pattern + "/";
    std::filesystem::create_directory(midi());
}

ProgramFolder::~ProgramFolder()
{
    // The overload taking an error_code reports a failure instead of throwing, as an exception
    // must not leave a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

void ProgramFolder::writeBuiltIns() const
{
    int i = 0;
    for (const jukebox::DefaultTrack& track : jukebox::defaultTracks())
        writeMelody(std::string(track.fileName), builtInLength(i++));
}

void ProgramFolder::writeMelody(const std::string& name, std::int64_t millis) const
{
    // 500 ticks per quarter at 500,000 microseconds per quarter: one tick is one millisecond.
    smf::MidiWriter writer(500, 1);
    const int track = writer.addTrack();
    writer.tempo(track, 0, 500'000);
    writer.program(track, 0, 0, 0);
    writer.note(track, 0, 0, 60, 100, 400);
    // This tick sets the length, not the note, which is over at tick 400.
    writer.endOfTrack(track, std::uint32_t(millis));
    writer.save(midi() + name);
}

void ProgramFolder::writeBroken(const std::string& name) const
{
    std::ofstream out(midi() + name, std::ios::binary);
    out << "MThd this is no MIDI file";
}

void ProgramFolder::writeList(const std::string& name, const std::vector<Track>& tracks) const
{
    std::ofstream out(midi() + name, std::ios::binary);
    for (const Track& track : tracks)
        out << track.first << "\r\n" << track.second << "\r\n\r\n";
}

void ProgramFolder::writeFile(const std::string& name, const std::string& bytes) const
{
    std::ofstream out(midi() + name, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // Flushing here brings a failed open or write to light; the stream's destructor would swallow
    // it.
    if (!out.flush())
        throw std::runtime_error("cannot write " + midi() + name);
}

void ProgramFolder::writeUnreadableList(const std::string& name) const
{
    // A regular file whose every read fails with an I/O error: reading address 0 of a process's
    // own memory. Permissions would not do, as the tests may run as root.
    std::filesystem::create_symlink("/proc/self/mem", midi() + name);
}

} // namespace startup_test
