#include "core/ProgramPaths.h"

#include "sequencer/SoundFont.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace jukebox {

namespace {

    struct DirCloser {
        void operator()(DIR* dir) const { closedir(dir); }
    };
    using DirHandle = std::unique_ptr<DIR, DirCloser>;

    bool isDirectory(const std::string& path)
    {
        struct stat info { };
        return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }

    bool entryExists(const std::string& path)
    {
        struct stat info { };
        return lstat(path.c_str(), &info) == 0;
    }

    // The folder's entry named like `name` ignoring ASCII case, the exact spelling first, then the others
    // in byte order, taking the first that `accept` likes; "" when none.
    template <typename Accept>
    std::string findIgnoringCase(const std::string& folder, const std::string& name, Accept accept)
    {
        if (accept(folder + name))
            return name;
        const std::string lower = asciiLower(name);
        for (const auto& entry : folderEntries(folder))
            if (entry != name && asciiLower(entry) == lower && accept(folder + entry))
                return entry;
        return {};
    }

    std::string listFilePath(const std::string& midiFolder, const std::string& name)
    {
        const std::string found = findIgnoringCase(midiFolder, name, entryExists);
        return midiFolder + (found.empty() ? name : found);
    }

    long long changeStamp(const std::string& folder)
    {
        struct stat info { };
        if (stat(folder.c_str(), &info) != 0)
            return -1;
        return static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
    }

} // namespace

std::string asciiLower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::vector<std::string> folderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    DirHandle dir(opendir(folder.empty() ? "." : folder.c_str()));
    if (!dir)
        return names;
    while (const dirent* entry = readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string programPath()
{
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            throw std::runtime_error(
                std::string("Cannot find the program file /proc/self/exe: ") + std::strerror(errno));
        if (static_cast<std::size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(length));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string exeDirOf(const std::string& programPath)
{
    const auto slash = programPath.rfind('/');
    return slash == std::string::npos ? "./" : programPath.substr(0, slash + 1);
}

std::string ExeDir()
{
    return exeDirOf(programPath());
}

std::string helpFileName(const std::string& programPath)
{
    const auto slash = programPath.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const auto dot = programPath.rfind('.');
    // A dot that starts the name marks a hidden file, not an extension.
    if (dot != std::string::npos && dot > nameStart)
        return programPath.substr(0, dot) + ".HLP";
    return programPath + ".HLP";
}

std::string midiFolder(const std::string& exeDir)
{
    const std::string found = findIgnoringCase(exeDir, "MIDI", isDirectory);
    return exeDir + (found.empty() ? "MIDI" : found) + "/";
}

std::string userMidiFolder()
{
    // The base directory rules: a relative path is invalid and must be ignored. A closing '/' is
    // left off, so that the paths the messages name read plainly.
    const auto below = [](const char* base, const char* rest) {
        std::string folder = base;
        while (!folder.empty() && folder.back() == '/')
            folder.pop_back();
        return folder + rest;
    };
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/')
        return below(data, "/jukebox/MIDI/");
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return below(home, "/.local/share/jukebox/MIDI/");
    return {};
}

bool folderWritable(const std::string& folder)
{
    // The system's own answer, for the effective user: read-only mounts and access lists included.
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return false;
    if (::geteuid() != 0)
        return true;
    // Root may write anywhere the mount allows. A system install's folders are root's own and
    // writable by it, so a root-owned program folder keeps its Parts' layout, and a folder whose
    // write bits were taken away counts as read-only for root as for anyone.
    struct stat info { };
    if (::stat(folder.c_str(), &info) != 0)
        return false;
    const mode_t bit = info.st_uid == 0 ? S_IWUSR : info.st_gid == ::getegid() ? S_IWGRP : S_IWOTH;
    return (info.st_mode & bit) != 0;
}

MidiFolders midiFolders(const std::string& exeDir)
{
    const std::string program = midiFolder(exeDir);
    // A missing MIDI folder is made by the first copy into it, in exeDir.
    const bool writable = isDirectory(program) ? folderWritable(program) : folderWritable(exeDir);
    const std::string user = writable ? std::string() : userMidiFolder();
    return { user.empty() ? program : user, program };
}

std::string soundFontFolder(const MidiFolders& folders)
{
    return seq::findSoundFont(folders.own).starts_with(folders.own) ? folders.own : folders.program;
}

bool makeOwnFolder(const MidiFolders& folders)
{
    if (!folders.separate())
        return true;
    std::error_code error;
    std::filesystem::create_directories(folders.own, error);
    return !error && isDirectory(folders.own);
}

std::string myListPath(const std::string& midiFolder)
{
    return listFilePath(midiFolder, "mylist.txt");
}

std::string fullListPath(const std::string& midiFolder)
{
    return listFilePath(midiFolder, "fulllist.txt");
}

std::string addedListPath(const std::string& midiFolder)
{
    return listFilePath(midiFolder, "added.txt");
}

std::string myListToRead(const MidiFolders& folders)
{
    const std::string own = myListPath(folders.own);
    return !folders.separate() || fileExists(own) ? own : myListPath(folders.program);
}

std::string fullListToRead(const MidiFolders& folders)
{
    const std::string own = fullListPath(folders.own);
    return !folders.separate() || fileExists(own) ? own : fullListPath(folders.program);
}

bool fileExists(const std::string& path)
{
    struct stat info { };
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool isPlainFileName(const std::string& name)
{
    // A NUL would cut the path short at the system call, so it is no plain name either.
    static constexpr std::string_view kSeparators("/\\\0", 3);
    return !name.empty() && name != "." && name != ".."
        && name.find_first_of(kSeparators) == std::string::npos;
}

TrackFolder::TrackFolder(std::string folder)
    : folder_(std::move(folder))
{
}

TrackFolder::TrackFolder(const MidiFolders& folders)
    : folder_(folders.own)
{
    if (folders.separate())
        then_ = std::make_unique<TrackFolder>(folders.program);
}

const std::vector<std::string>* TrackFolder::candidates(const std::string& lowerName)
{
    // The folder's change time moves whenever an entry is added, removed or renamed.
    const long long stamp = changeStamp(folder_);
    if (!indexed_ || stamp != indexStamp_) {
        byLowerName_.clear();
        for (auto& entry : folderEntries(folder_))
            byLowerName_[asciiLower(entry)].push_back(std::move(entry));
        indexed_ = true;
        indexStamp_ = stamp;
    }
    const auto it = byLowerName_.find(lowerName);
    return it == byLowerName_.end() ? nullptr : &it->second;
}

void TrackFolder::added(const std::string& name)
{
    if (!indexed_)
        return;
    std::vector<std::string>& names = byLowerName_[asciiLower(name)];
    if (!std::binary_search(names.begin(), names.end(), name))
        names.insert(std::upper_bound(names.begin(), names.end(), name), name);
    // The folder's time has moved for this entry alone: one looked at just before it was made.
    indexStamp_ = changeStamp(folder_);
}

TrackFile TrackFolder::find(const std::string& fileName)
{
    TrackFile found = findHere(fileName);
    if (!found.exists && then_) {
        if (TrackFile there = then_->find(fileName); there.exists)
            return there;
    }
    return found;
}

TrackFile TrackFolder::findHere(const std::string& fileName)
{
    TrackFile result { folder_ + fileName, false };
    if (!isPlainFileName(fileName))
        return result;
    if (fileExists(result.path)) {
        result.exists = true;
        return result;
    }
    if (const auto* names = candidates(asciiLower(fileName))) {
        for (const auto& name : *names) {
            if (name != fileName && fileExists(folder_ + name))
                return { folder_ + name, true };
        }
    }
    return result;
}

TrackFile findTrackFile(const std::string& folder, const std::string& fileName)
{
    return TrackFolder(folder).find(fileName);
}

TrackFile findTrackFile(const MidiFolders& folders, const std::string& fileName)
{
    return TrackFolder(folders).find(fileName);
}

} // namespace jukebox
