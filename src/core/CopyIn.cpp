#include "core/CopyIn.h"

#include "core/CatalogueWalk.h"
#include "core/FileDescriptor.h"
#include "core/FullListMerge.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace jukebox {

namespace fs = std::filesystem;

namespace {

    // Past this many "stem (n)" names something is wrong with the folder, not with the names.
    constexpr int kMostNumberedNames = 10'000;

    bool entryExists(const std::string& path)
    {
        struct stat info { };
        return ::lstat(path.c_str(), &info) == 0;
    }

    // "stem (n).ext" for n >= 2; the name itself for n = 1. A leading dot starts a name, not an extension.
    std::string numberedName(const std::string& name, int n)
    {
        if (n == 1)
            return name;
        const auto dot = name.rfind('.');
        const std::size_t cut = dot == std::string::npos || dot == 0 ? name.size() : dot;
        const std::string number = " (" + std::to_string(n) + ")";
        // Within the longest name the system allows: the stem gives way to the number.
        const std::size_t over
            = name.size() + number.size() > NAME_MAX ? name.size() + number.size() - NAME_MAX : 0;
        return name.substr(0, cut - std::min(over, cut)) + number + name.substr(cut);
    }

    // Read only as far as the bytes go: a file swapped for a huge one meanwhile is not read whole.
    bool sameBytes(const std::string& path, std::string_view bytes)
    {
        const ReadFile file = openRegularFile(path);
        struct stat info { };
        if (!file || ::fstat(file.fd.get(), &info) != 0 || std::uint64_t(info.st_size) != bytes.size())
            return false;
        std::array<char, 64 * 1024> block;
        while (!bytes.empty()) {
            const ssize_t got = ::read(file.fd.get(), block.data(), std::min(block.size(), bytes.size()));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0
                || bytes.substr(0, std::size_t(got)) != std::string_view(block.data(), std::size_t(got)))
                return false;
            bytes.remove_prefix(std::size_t(got));
        }
        return true;
    }

} // namespace

std::string listableName(std::string name)
{
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '\\')
            c = '_';
    return name;
}

CopyIn::CopyIn(StringList& titles, StringList& files, TrackFolder& folder, WriteCalls calls)
    : titles_(titles)
    , files_(files)
    , count_(titles.count())
    , folder_(folder)
    , calls_(std::move(calls))
{
    if (!calls_.fsync)
        calls_.fsync = [](int) { return 0; };
}

CopyIn::~CopyIn()
{
    // Listed or undone, the copies need no journal any more.
    if (journal_ >= 0) {
        ::close(journal_);
        ::unlink(journalPath_.c_str());
    }
    if (committed_)
        return;
    for (const std::string& copy : copies_)
        ::unlink(copy.c_str());
    if (!madeFolder_.empty())
        ::rmdir(madeFolder_.c_str());
    while (titles_.count() > count_) {
        titles_.remove(titles_.count() - 1);
        files_.remove(files_.count() - 1);
    }
}

std::string CopyIn::place(const std::string& name, std::string_view bytes)
{
    // A program folder whose MIDI folder is gone gets a new one for the copies.
    if (::mkdir(folder_.path().c_str(), 0777) == 0)
        madeFolder_ = folder_.path();
    else if (errno != EEXIST)
        throw FileError("write", folder_.path(), std::strerror(errno));
    for (int n = 1; n <= kMostNumberedNames; ++n) {
        const std::string wanted = numberedName(name, n);
        const TrackFile existing = folder_.find(wanted);
        if (existing.exists) {
            if (sameBytes(existing.path, bytes))
                return fs::path(existing.path).filename().string();
            continue;
        }
        if (entryExists(folder_.path() + wanted))
            continue;
        if (writeNewFile(folder_.path() + wanted, bytes, calls_)) {
            copied(folder_.path() + wanted);
            folder_.added(wanted);
            return wanted;
        }
        // Someone took the name meanwhile: look at what is there now.
        --n;
    }
    throw FileError("write", folder_.path() + name, "no free name for a copy");
}

// The copy's name goes into the journal as it lands: a kill before the list is saved leaves the
// next start a record of it. Not flushed: a crash of the whole machine may lose it, and the copies
// are still in the folder for the composer to list.
void CopyIn::copied(const std::string& path)
{
    copies_.push_back(path);
    const fs::path copy(path);
    if (journal_ < 0) {
        journalPath_ = (copy.parent_path() / kAddingJournal).string();
        journal_ = ::open(journalPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (journal_ < 0)
            return;
    }
    const std::string line = copy.filename().string() + '\n';
    [[maybe_unused]] const ssize_t written = ::write(journal_, line.data(), line.size());
}

void CopyIn::flush()
{
    if (copies_.empty())
        return;
    const std::string& folder = folder_.path();
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw FileError("write", folder, std::strerror(errno));
    const int flushed = ::syncfs(fd);
    const int error = errno;
    ::close(fd);
    if (flushed != 0)
        throw FileError("write", folder, std::strerror(error));
}

void removeCopyLeftovers(const std::string& exeDir)
{
    removeNewFileLeftovers(midiFolders(exeDir).own, isMidiFileName);
}

std::vector<std::string> copiesCutShort(const StringList& fullFiles, const std::string& exeDir)
{
    const MidiFolders folders = midiFolders(exeDir);
    const std::string journal = folders.own + kAddingJournal;
    std::vector<std::string> names;
    {
        struct stat info { };
        // Only the journal an adding writes: a regular file, read without following a link.
        const int fd = ::open(journal.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return names;
        std::string text;
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
            char buffer[65536];
            for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
                text.append(buffer, std::size_t(n));
        }
        ::close(fd);
        std::string_view rest(text);
        TrackFolder folder(folders);
        const MemoryStringList noTitles(std::vector<std::string>(std::size_t(fullFiles.count())));
        ListedTracks listed(noTitles, fullFiles, folder);
        while (!rest.empty()) {
            const auto end = rest.find('\n');
            // A line cut short by the kill names no copy that landed whole.
            if (end == std::string_view::npos)
                break;
            const std::string name(rest.substr(0, end));
            rest.remove_prefix(end + 1);
            std::error_code error;
            if (!name.empty() && name.find('/') == std::string::npos && !listed.titleOf(name)
                && fs::is_regular_file(fs::path(folders.own) / name, error)
                && std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);
        }
    }
    ::unlink(journal.c_str());
    return names;
}

std::string copiesCutShortNotice(const std::vector<std::string>& names)
{
    std::string named;
    for (std::size_t i = 0; i < names.size() && i < 10; ++i)
        named += (i ? ", " : "") + names[i];
    const std::string count = names.size() == 1 ? "1 file" : std::to_string(names.size()) + " files";
    return "An adding of files was cut short: " + count + " copied into the MIDI folder "
        + (names.size() == 1 ? "is" : "are") + " in no list (" + (names.size() > 10 ? "the first ten: " : "")
        + named + "). The composer's \"Add the MIDI folder's unlisted files\" lists them.";
}

} // namespace jukebox
