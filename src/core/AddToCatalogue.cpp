#include "core/AddToCatalogue.h"

#include "core/DisplayText.h"
#include "core/DurationScan.h"
#include "core/FileDescriptor.h"
#include "core/ProgramPaths.h"
#include "sequencer/SequencerDevice.h"
#include "sequencer/SongFile.h"
#include "smf/Lyrics.h"
#include "smf/MidiFile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace jukebox {

namespace fs = std::filesystem;

namespace {

    constexpr std::uint8_t kSequenceName = 0x03;
    // Past this many "stem (n)" names something is wrong with the folder, not with the names.
    constexpr int kMostNumberedNames = 10'000;

    std::string asciiLower(std::string_view text)
    {
        std::string lower(text);
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        return lower;
    }

    bool isBlank(char c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == '\0';
    }

    std::string trimmed(std::string_view text)
    {
        while (!text.empty() && isBlank(text.front()))
            text.remove_prefix(1);
        while (!text.empty() && isBlank(text.back()))
            text.remove_suffix(1);
        return std::string(text);
    }

    bool isPrintable(char16_t c)
    {
        return c >= 0x20 && !(c >= 0x7F && c <= 0x9F) && c != 0xFFFD && c != 0x2028 && c != 0x2029;
    }

    // Names sequencers and editors give a track nobody named; a number may follow them.
    bool isGenericName(const std::string& name)
    {
        static constexpr std::array<std::string_view, 12> kGeneric = { "", "untitled", "unnamed", "noname",
            "no name", "track", "new track", "tempo track", "sequence", "midi", "midi track", "song" };
        std::string word = asciiLower(name);
        while (!word.empty()
            && ((word.back() >= '0' && word.back() <= '9') || word.back() == '#' || word.back() == '-'
                || word.back() == '_' || word.back() == '.' || isBlank(word.back())))
            word.pop_back();
        return std::find(kGeneric.begin(), kGeneric.end(), word) != kGeneric.end();
    }

    // A name a list file can hold: its lines end at CR and LF, byte 1A ends the whole file, and a
    // listed name holding a backslash reads as a missing file.
    std::string listableName(std::string name)
    {
        for (char& c : name)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '\\')
                c = '_';
        return name;
    }

    std::string_view asText(const std::vector<std::uint8_t>& bytes)
    {
        return { reinterpret_cast<const char*>(bytes.data()), bytes.size() };
    }

    bool entryExists(const std::string& path)
    {
        struct stat info { };
        return ::lstat(path.c_str(), &info) == 0;
    }

    std::string fileNameOf(const std::string& path)
    {
        return fs::path(path).filename().string();
    }

    // The files to try, in order: a folder's files in name order, searched to any depth; the others
    // as given.
    struct Candidates {
        std::vector<std::string> midiFiles;
        int skipped = 0;
    };

    void addFolder(const std::string& folder, Candidates& out, const AddCallbacks& callbacks)
    {
        std::vector<std::string> files;
        std::error_code error;
        const auto options = fs::directory_options::skip_permission_denied;
        fs::recursive_directory_iterator it(folder, options, error), end;
        for (; !error && it != end; it.increment(error)) {
            std::error_code ignored;
            if (it->is_regular_file(ignored))
                files.push_back(it->path().string());
        }
        if (error && callbacks.warn)
            callbacks.warn("Cannot read the folder " + folder + ": " + error.message());
        std::sort(files.begin(), files.end());
        for (std::string& file : files) {
            if (isMidiFileName(fileNameOf(file)))
                out.midiFiles.push_back(std::move(file));
            else
                ++out.skipped;
        }
    }

    Candidates candidatesOf(const std::vector<std::string>& paths, const AddCallbacks& callbacks)
    {
        Candidates out;
        for (const std::string& path : paths) {
            std::error_code error;
            if (fs::is_directory(path, error))
                addFolder(path, out, callbacks);
            else if (isMidiFileName(fileNameOf(path)))
                out.midiFiles.push_back(path);
            else
                ++out.skipped;
        }
        return out;
    }

    std::string canonicalFolder(const std::string& folder)
    {
        std::error_code error;
        const fs::path canonical = fs::canonical(folder, error);
        return error ? std::string() : canonical.string();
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

    // One adding's changes, undone unless it is committed: no copy and no entry outlives a failure.
    class Changes {
    public:
        Changes(StringList& titles, StringList& files)
            : titles_(titles)
            , files_(files)
            , count_(titles.count())
        {
        }
        Changes(const Changes&) = delete;
        Changes& operator=(const Changes&) = delete;
        ~Changes()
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
        void copied(const std::string& path)
        {
            copies_.push_back(path);
            note(path);
        }
        void madeFolder(const std::string& path) { madeFolder_ = path; }
        bool copiedAny() const { return !copies_.empty(); }
        void commit() { committed_ = true; }

    private:
        // The copy's name goes into the journal as it lands: a kill before the list is saved leaves
        // the next start a record of it. Not flushed: a crash of the whole machine may lose it, and
        // the copies are still in the folder for the composer to list.
        void note(const std::string& path)
        {
            const fs::path copy(path);
            if (journal_ < 0) {
                journalPath_ = (copy.parent_path() / kAddingJournal).string();
                journal_ = ::open(
                    journalPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
                if (journal_ < 0)
                    return;
            }
            const std::string line = copy.filename().string() + '\n';
            [[maybe_unused]] const ssize_t written = ::write(journal_, line.data(), line.size());
        }

        StringList& titles_;
        StringList& files_;
        int count_;
        std::vector<std::string> copies_;
        std::string madeFolder_;
        bool committed_ = false;
        int journal_ = -1;
        std::string journalPath_;
    };

    // The catalogue as adding sees it: which file each entry stands for, and under which title.
    class Listed {
    public:
        Listed(const StringList& titles, const StringList& files, TrackFolder& folder)
            : folder_(folder)
        {
            const std::vector<std::string> names = files.items();
            const std::vector<std::string> shown = titles.items();
            for (std::size_t i = 0; i < names.size() && i < shown.size(); ++i)
                add(names[i], shown[i]);
        }
        /// The title of the entry that stands for the folder's file of that name; null when none does.
        const std::string* titleOf(const std::string& fileName)
        {
            const auto it = byPath_.find(folder_.find(fileName).path);
            return it == byPath_.end() ? nullptr : &it->second;
        }
        void add(const std::string& fileName, const std::string& title)
        {
            const TrackFile file = folder_.find(fileName);
            if (file.exists)
                byPath_.emplace(file.path, title);
        }

    private:
        TrackFolder& folder_;
        std::map<std::string, std::string> byPath_;
    };

    // The name in the MIDI folder for a file from outside: its own when free, or the first numbered
    // one that is free or holds the same bytes, copied there when free.
    std::string placeInFolder(const std::string& name, std::string_view bytes, TrackFolder& folder,
        Changes& changes, const WriteCalls& calls)
    {
        // A program folder whose MIDI folder is gone gets a new one for the copies.
        if (::mkdir(folder.path().c_str(), 0777) == 0)
            changes.madeFolder(folder.path());
        else if (errno != EEXIST)
            throw FileError("write", folder.path(), std::strerror(errno));
        for (int n = 1; n <= kMostNumberedNames; ++n) {
            const std::string wanted = numberedName(name, n);
            const TrackFile existing = folder.find(wanted);
            if (existing.exists) {
                if (sameBytes(existing.path, bytes))
                    return fileNameOf(existing.path);
                continue;
            }
            if (entryExists(folder.path() + wanted))
                continue;
            if (writeNewFile(folder.path() + wanted, bytes, calls)) {
                changes.copied(folder.path() + wanted);
                folder.added(wanted);
                return wanted;
            }
            // Someone took the name meanwhile: look at what is there now.
            --n;
        }
        throw FileError("write", folder.path() + name, "no free name for a copy");
    }

    void flushFileSystemOf(const std::string& folder)
    {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            throw FileError("write", folder, std::strerror(errno));
        const int flushed = ::syncfs(fd);
        const int error = errno;
        ::close(fd);
        if (flushed != 0)
            throw FileError("write", folder, std::strerror(error));
    }

    void saveFullList(const StringList& titles, const StringList& files,
        const std::vector<CatalogueTrack>& added, const MidiFolders& folders, const WriteCalls& calls)
    {
        const std::string path = fullListPath(folders.own);
        // Beside a read-only program folder the user's file starts as a copy of the program's.
        const std::string read = fullListToRead(folders);
        if (!fileExists(read)) {
            // The catalogue as it stands, the built-in tracks with it, becomes the file.
            WriteFullList(titles, files, path, calls);
            return;
        }
        // The file may list more than this run's catalogue shows (a personal list file hides it, and
        // entries whose files are gone for now): it keeps all of that.
        MemoryStringList fileTitles, fileNames;
        ReadFullList(fileTitles, fileNames, read);
        TrackFolder lookup(folders);
        Listed inFile(fileTitles, fileNames, lookup);
        for (const CatalogueTrack& track : added) {
            if (!track.added || inFile.titleOf(track.fileName))
                continue;
            fileTitles.add(track.title);
            fileNames.add(track.fileName);
        }
        WriteFullList(fileTitles, fileNames, path, calls);
    }

    // Read once, from one descriptor with the reader's limits: what is measured, named and copied
    // is the very same bytes, whatever becomes of the file meanwhile. The texts of its errors are
    // the device's.
    bool readForAdding(const std::string& path, seq::ReadSong& read, std::string& error)
    {
        try {
            read = seq::readSongOnce(path);
            return true;
        } catch (const std::exception& e) {
            error = e.what();
            return false;
        }
    }

} // namespace

bool isMidiFileName(const std::string& name)
{
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return false;
    const std::string extension = asciiLower(std::string_view(name).substr(dot + 1));
    return extension == "mid" || extension == "midi" || extension == "kar" || extension == "smf"
        || extension == "rmi";
}

namespace {

    // A name as a title: trimmed, when it is printable as the windows decode it and not a default.
    std::string titleOf(std::string_view text)
    {
        const std::string name = trimmed(text);
        const std::u16string shown = displayUtf16(name);
        if (!std::all_of(shown.begin(), shown.end(), isPrintable) || isGenericName(name))
            return {};
        return name;
    }

} // namespace

std::string ownTrackName(const smf::MidiFile& file)
{
    const auto named = std::find_if(file.events.begin(), file.events.end(),
        [](const smf::Event& e) { return e.track == 0 && e.status == 0xFF && e.metaType == kSequenceName; });
    if (named == file.events.end())
        return {};
    const auto payload = file.payloadOf(*named);
    return titleOf(std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()));
}

std::string karaokeTitle(const smf::MidiFile& file, bool karaokeName)
{
    const smf::Lyrics words = smf::readLyrics(file, karaokeName);
    for (const smf::InfoLine& line : words.info) {
        if (line.kind != 'T')
            continue;
        // The first "@T" is the song's title; the ones after it name who sang and who made the file.
        return titleOf(line.text);
    }
    return {};
}

std::string titleFromFileName(const std::string& fileName)
{
    const auto dot = fileName.rfind('.');
    std::string stem = dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
    std::replace(stem.begin(), stem.end(), '_', ' ');
    stem = trimmed(stem);
    return stem.empty() ? fileName : stem;
}

void removeCopyLeftovers(const std::string& exeDir)
{
    removeNewFileLeftovers(midiFolders(exeDir).own, isMidiFileName);
}

AddReport addToCatalogue(StringList& fullTitles, StringList& fullFiles, const std::vector<std::string>& paths,
    const std::string& exeDir, const AddCallbacks& callbacks, const AddCalls& calls)
{
    AddReport report;
    // A copy cut short earlier would otherwise lie in the folder for good.
    removeCopyLeftovers(exeDir);
    const Candidates candidates = candidatesOf(paths, callbacks);
    report.skipped = candidates.skipped;
    const int total = int(candidates.midiFiles.size());

    const MidiFolders folders = midiFolders(exeDir);
    const std::string& folderPath = folders.own;
    const std::string canonicalMidi = canonicalFolder(folderPath);
    TrackFolder folder(folders);
    Listed listed(fullTitles, fullFiles, folder);
    Changes changes(fullTitles, fullFiles);
    // One flush of the whole file system before the list names the copies, in place of one per copy
    // (a thousand files would wait for a thousand): a copy is complete on disk before it is listed.
    WriteCalls copyCalls = calls.copy;
    if (!copyCalls.fsync)
        copyCalls.fsync = [](int) { return 0; };

    for (int done = 0; done < total; ++done) {
        if (callbacks.progress && !callbacks.progress(done, total)) {
            report.cancelled = true;
            break;
        }
        const std::string& path = candidates.midiFiles[std::size_t(done)];
        seq::ReadSong read;
        std::string error;
        if (!readForAdding(path, read, error)) {
            ++report.unreadable;
            if (callbacks.warn)
                callbacks.warn(error);
            continue;
        }

        const std::string ownName = fileNameOf(path);
        const std::string name = listableName(ownName);
        const bool inside = name == ownName && !canonicalMidi.empty()
            && canonicalFolder(fs::path(path).parent_path().string()) == canonicalMidi;
        const std::string fileName
            = inside ? name : placeInFolder(name, asText(read.bytes), folder, changes, copyCalls);

        CatalogueTrack track { {}, fileName, read.lengthMillis, false };
        if (const std::string* title = listed.titleOf(fileName)) {
            track.title = *title;
            ++report.alreadyListed;
        } else {
            // A karaoke file's track name is most often the words' track ("Words", "Soft Karaoke").
            track.title = karaokeTitle(*read.file, smf::isKaraokeName(fileName));
            if (track.title.empty())
                track.title = ownTrackName(*read.file);
            if (track.title.empty())
                track.title = titleFromFileName(fileName);
            track.added = true;
            fullTitles.add(track.title);
            fullFiles.add(track.fileName);
            listed.add(track.fileName, track.title);
            ++report.added;
        }
        report.tracks.push_back(std::move(track));
    }
    if (callbacks.progress && !report.cancelled)
        callbacks.progress(total, total);

    if (report.added > 0) {
        if (changes.copiedAny())
            flushFileSystemOf(folderPath);
        saveFullList(fullTitles, fullFiles, report.tracks, folders, calls.save);
    }
    changes.commit();
    // The composer's commands expect a list with entries to have one selected.
    if (fullTitles.itemIndex() < 0 && fullTitles.count() > 0)
        fullTitles.setItemIndex(0);
    return report;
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
        Listed listed(noTitles, fullFiles, folder);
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

std::vector<std::string> unlistedMidiFiles(const StringList& fullFiles, const std::string& exeDir)
{
    const MidiFolders folders = midiFolders(exeDir);
    TrackFolder folder(folders);
    const MemoryStringList noTitles(std::vector<std::string>(std::size_t(fullFiles.count())));
    Listed listed(noTitles, fullFiles, folder);
    std::vector<std::string> unlisted;
    std::vector<std::string> folderPaths { folders.own };
    if (folders.separate())
        folderPaths.push_back(folders.program);
    for (const std::string& folderPath : folderPaths) {
        std::error_code error;
        for (fs::directory_iterator it(folderPath, error), end; !error && it != end; it.increment(error)) {
            const std::string name = it->path().filename().string();
            std::error_code ignored;
            // A name no list file can hold is listed, once added, as its copy under one it can.
            if (isMidiFileName(name) && it->is_regular_file(ignored) && !listed.titleOf(name)
                && !listed.titleOf(listableName(name)))
                unlisted.push_back(it->path().string());
        }
    }
    std::sort(unlisted.begin(), unlisted.end());
    return unlisted;
}

} // namespace jukebox
