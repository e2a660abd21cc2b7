#pragma once
// A throw-away program folder for start-up tests: a MIDI folder with real MIDI files of known
// lengths, list files written as the composer writes them, and a way to break either.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace startup_test {

/// One track of a list file: title and file name.
using Track = std::pair<std::string, std::string>;

/// Length the fixture gives built-in track i (0..9): 10 s plus i seconds.
std::int64_t builtInLength(int index);

class ProgramFolder {
public:
    /// A new empty folder with an empty MIDI/ folder inside.
    ProgramFolder();
    ~ProgramFolder();
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    /// The folder, ending in '/'.
    const std::string& dir() const { return dir_; }
    /// The MIDI folder, ending in '/'.
    std::string midi() const { return dir_ + "MIDI/"; }
    /// Where the program file would be.
    std::string programFile() const { return dir_ + "jukebox"; }

    /// Writes the ten built-in melodies with builtInLength() each.
    void writeBuiltIns() const;
    /// Writes a real MIDI file of the given length into the MIDI folder.
    void writeMelody(const std::string& name, std::int64_t millis) const;
    /// Writes bytes no MIDI reader accepts under a MIDI file's name.
    void writeBroken(const std::string& name) const;
    /// Writes a list file (title, file name, empty line per track, CR LF) into the MIDI folder.
    void writeList(const std::string& name, const std::vector<Track>& tracks) const;
    /// Writes bytes as they stand into a file of the MIDI folder (a list file from another editor).
    void writeFile(const std::string& name, const std::string& bytes) const;
    /// Puts a list file in place that exists as a regular file but fails to read, even for root.
    void writeUnreadableList(const std::string& name) const;

private:
    std::string dir_;
};

} // namespace startup_test
