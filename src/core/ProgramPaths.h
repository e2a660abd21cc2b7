#pragma once
// Where the program finds its files: the program's folder, its help file, the MIDI folder,
// the list files inside it and the file of each track.

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace jukebox {

/// Full path of the running program file (the target of /proc/self/exe); std::runtime_error when unknown.
std::string programPath();

/// Folder part of a program file path, ending in '/' ("./" for a bare name).
std::string exeDirOf(const std::string& programPath);

/// Folder of the running program file, ending in '/'.
std::string ExeDir();

/// Help file of a program file path: the last extension of its name replaced by ".HLP", or ".HLP"
/// appended when the name has none (jukebox -> jukebox.HLP, Q.EXE -> Q.HLP).
std::string helpFileName(const std::string& programPath);

/// The MIDI folder inside exeDir, ending in '/': "MIDI" if it exists, else the first other spelling of
/// it ignoring ASCII case, else exeDir + "MIDI/".
std::string midiFolder(const std::string& exeDir);

/// The folders a program folder's tracks and list files are in. A program folder its user can write
/// has one, its MIDI folder. One that cannot be written (a system install) keeps its MIDI folder as it
/// stands, and the user's own folder takes what the program writes and what the user brings, and is
/// looked in first.
struct MidiFolders {
    /// Where Save and adding write, and the first place a file is looked for; ends in '/'.
    std::string own;
    /// The program's MIDI folder, with the built-in melodies; ends in '/'.
    std::string program;

    /// True when own is the user's folder beside a read-only program folder.
    bool separate() const { return own != program; }
};

/// The user's own MIDI folder: $XDG_DATA_HOME/jukebox/MIDI/, else ~/.local/share/jukebox/MIDI/; empty
/// when neither is known.
std::string userMidiFolder();

/// True when this process may write into folder: the system lets it (not on a read-only mount, and
/// its permissions and access lists allow it) and, for root, whom the permission bits do not stop,
/// the bits that apply to it grant writing too, so that a folder made read-only counts as one for
/// every user.
bool folderWritable(const std::string& folder);

/// The folders of exeDir: the MIDI folder alone when it can be written (when it does not exist yet,
/// when exeDir can), or when no user folder is known; else the user's folder before it.
MidiFolders midiFolders(const std::string& exeDir);

/// The MIDI folder whose SoundFont rule the player follows: the user's own when it holds a SoundFont of
/// its own, else the program's.
std::string soundFontFolder(const MidiFolders& folders);

/// Makes the user's folder, with the folders above it, when folders has one; false when that fails.
bool makeOwnFolder(const MidiFolders& folders);

/// The personal list file in a MIDI folder: "mylist.txt" in any ASCII case if present, else that exact name.
std::string myListPath(const std::string& midiFolder);

/// The full-list file in a MIDI folder: "fulllist.txt" in any ASCII case if present, else that exact name.
std::string fullListPath(const std::string& midiFolder);

/// The list of the tracks the user added to the catalogue, "added.txt" in the MIDI folder (found ignoring
/// case, as the list files are).
std::string addedListPath(const std::string& midiFolder);

/// The personal list file to read: the user's when it is there, else the program's.
std::string myListToRead(const MidiFolders& folders);

/// The full-list file to read: the user's when it is there, else the program's.
std::string fullListToRead(const MidiFolders& folders);

/// text with ASCII capitals made small; other bytes stay.
std::string asciiLower(std::string text);

/// Every entry name of a folder (ending in '/', or "" for the working folder) but "." and "..", in byte
/// order; none when the folder cannot be read.
std::vector<std::string> folderEntries(const std::string& folder);

/// True when path names a regular file (or a link to one); a folder of that name does not count.
bool fileExists(const std::string& path);

/// True for a name that can only mean an entry of the MIDI folder: not empty, not "." or "..",
/// no '/', no '\\' and no NUL byte.
bool isPlainFileName(const std::string& name);

/// The file a track's file name stands for.
struct TrackFile {
    /// Path to open, and to show when the file is missing.
    std::string path;
    /// True when path is a regular file inside the folder.
    bool exists = false;
};

/// The tracks' folder: resolves file names to files, the exact name first, else the entry that matches
/// ignoring ASCII case. Keeps an index of the folder for the case-insensitive lookups, read again when
/// the folder changes, so that resolving thousands of names stays cheap.
class TrackFolder {
public:
    /// folder ends in '/'.
    explicit TrackFolder(std::string folder);
    /// The own folder, then the program's when they are separate.
    explicit TrackFolder(const MidiFolders& folders);

    /// The folder, ending in '/'.
    const std::string& path() const { return folder_; }

    /// The file of a track's file name, in the folder and then in the one after it. A name that is not
    /// plain, or not found, is missing, its path the (first) folder plus the name.
    TrackFile find(const std::string& fileName);

    /// Tells the index of an entry this program has just made in the folder, so that making many
    /// (adding thousands of files) does not read the whole folder again after each.
    void added(const std::string& name);

private:
    const std::vector<std::string>* candidates(const std::string& lowerName);
    TrackFile findHere(const std::string& fileName);

    std::string folder_;
    bool indexed_ = false;
    long long indexStamp_ = 0;
    std::map<std::string, std::vector<std::string>> byLowerName_;
    std::unique_ptr<TrackFolder> then_;
};

/// One-off lookup of a track's file in a folder ending in '/'.
TrackFile findTrackFile(const std::string& folder, const std::string& fileName);

/// One-off lookup of a track's file in the own folder, then the program's.
TrackFile findTrackFile(const MidiFolders& folders, const std::string& fileName);

} // namespace jukebox
