/*
 * Keeps measured loudness in a map keyed by device, inode and a text key, and carries it between
 * runs as a text file with one line an entry. The key from keyFor goes into both store and find,
 * so a measurement is found again only under the same settings. load replaces the whole map, so it
 * belongs before the first store; save writes only after a store. One mutex guards the map and the
 * changed flag, a second keeps saves apart.
 */
#include "core/LoudnessCache.h"

#include "core/AtomicSave.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>

namespace jukebox {

namespace {

    // The number changes whenever loudness would be measured differently.
    constexpr std::string_view kHeader = "jukebox loudness cache 1\n";
    constexpr std::uintmax_t kMaxFileBytes = 64u << 20;

    // Takes one number and the single space after it off the front of line: "12 34 x" gives 12 and
    // leaves "34 x". A number that overflows, or is followed by anything but a space, fails and
    // leaves line as it was.
    template <typename Number> bool parseField(std::string_view& line, Number& value)
    {
        const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), value);
        if (error != std::errc {} || end == line.data() || end == line.data() + line.size() || *end != ' ')
            return false;
        line.remove_prefix(std::size_t(end - line.data()) + 1);
        return true;
    }

    // -infinity (a silent song) is written as "-inf", which from_chars reads back.
    std::string number(double value)
    {
        char text[64];
        // Without a precision, to_chars writes the shortest text that reads back as the same
        // double, whatever the locale.
        const auto [end, error] = std::to_chars(text, text + sizeof text, value);
        return error == std::errc {} ? std::string(text, end) : "nan";
    }

} // namespace

LoudnessCache::LoudnessCache(std::string path)
    : path_(std::move(path))
{
}

std::string LoudnessCache::defaultPath()
{
    const std::string lengths = LengthCache::defaultPath();
    return lengths.empty() ? std::string()
                           : std::filesystem::path(lengths).replace_filename("loudness").string();
}

std::string LoudnessCache::keyFor(const std::string& soundFont, const seq::PlaySettings& settings,
    const seq::LoopSettings& loops, const seq::SynthSound& sound)
{
    const auto stamp = stampOf(soundFont);
    std::string key = "soundfont";
    // A SoundFont that cannot be stamped adds no numbers, so its key differs from that of any
    // stamped one.
    if (stamp)
        key += " " + std::to_string(stamp->device) + " " + std::to_string(stamp->inode) + " "
            + std::to_string(stamp->size) + " " + std::to_string(stamp->modifiedNanos);
    key += " tempo " + std::to_string(settings.tempoPercent) + " transpose "
        + std::to_string(settings.transpose) + " muted " + std::to_string(settings.muted) + " solo "
        + std::to_string(settings.solo);
    if (loops.mode == seq::LoopMode::Times)
        key += " loops " + std::to_string(loops.times) + " fade " + std::to_string(loops.fadeMillis);
    return key + (sound.reverb ? "" : " reverb off") + (sound.chorus ? "" : " chorus off");
}

void LoudnessCache::load()
{
    const std::lock_guard lock(mutex_);
    entries_.clear();
    changed_ = false;
    std::error_code error;
    const auto bytes = path_.empty() ? 0 : std::filesystem::file_size(path_, error);
    if (path_.empty() || error || bytes > kMaxFileBytes)
        return;
    std::string text(bytes, '\0');
    // A read that comes up short fails the stream, so a file that shrank after its size was taken
    // is ignored.
    if (!std::ifstream(path_, std::ios::binary).read(text.data(), std::streamsize(bytes)))
        return;
    if (text.compare(0, kHeader.size(), kHeader) != 0)
        return;
    // Lines collect here first, so one bad line discards them all and entries_ stays empty.
    std::map<Identity, Entry> read;
    std::string_view rest = std::string_view(text).substr(kHeader.size());
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        if (end == std::string_view::npos)
            return; // a write cut short: the whole file is suspect
        std::string_view line = rest.substr(0, end);
        std::uint64_t device = 0, inode = 0;
        Entry entry;
        if (!parseField(line, device) || !parseField(line, inode) || !parseField(line, entry.size)
            || !parseField(line, entry.modifiedNanos) || !parseField(line, entry.loudness.integratedLufs)
            || !parseField(line, entry.loudness.truePeakDb) || line.empty()
            || std::isnan(entry.loudness.integratedLufs) || std::isnan(entry.loudness.truePeakDb))
            return;
        // What the six numbers leave of the line is the key, spaces included, which is why it is
        // written last. Of two lines for the same file and key, the later wins.
        read[{ device, inode, std::string(line) }] = entry;
        rest.remove_prefix(end + 1);
    }
    entries_ = std::move(read);
}

bool LoudnessCache::save()
{
    // The entries are copied out under the lock and written without it: a song's lookup on the
    // window's thread never waits for the disk.
    const std::lock_guard saving(saveMutex_);
    std::string text(kHeader);
    {
        const std::lock_guard lock(mutex_);
        if (!changed_ || path_.empty())
            return true;
        for (const auto& [id, entry] : entries_)
            text += std::to_string(std::get<0>(id)) + " " + std::to_string(std::get<1>(id)) + " "
                + std::to_string(entry.size) + " " + std::to_string(entry.modifiedNanos) + " "
                + number(entry.loudness.integratedLufs) + " " + number(entry.loudness.truePeakDb) + " "
                + std::get<2>(id) + "\n";
        // Cleared under the same lock as the copy: a store that comes during the write sets it
        // again, and the next save picks it up.
        changed_ = false;
    }
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), error);
    try {
        replaceFile(path_, [&](SaveSink& out) { out.write(text); });
    } catch (const std::exception&) {
        const std::lock_guard lock(mutex_);
        // Set back so that a later save tries again even if nothing new is stored.
        changed_ = true;
        return false; // only a cache: the next run measures again
    }
    return true;
}

std::optional<seq::Loudness> LoudnessCache::find(const FileStamp& song, const std::string& key) const
{
    const std::lock_guard lock(mutex_);
    const auto it = entries_.find({ song.device, song.inode, key });
    // An entry for another size or time stays in the map until a store under the same key replaces
    // it.
    if (it == entries_.end() || it->second.size != song.size
        || it->second.modifiedNanos != song.modifiedNanos)
        return std::nullopt;
    return it->second.loudness;
}

void LoudnessCache::store(const FileStamp& song, const std::string& key, const seq::Loudness& loudness)
{
    const std::lock_guard lock(mutex_);
    entries_[{ song.device, song.inode, key }] = { song.size, song.modifiedNanos, loudness };
    changed_ = true;
}

std::size_t LoudnessCache::size() const
{
    const std::lock_guard lock(mutex_);
    return entries_.size();
}

} // namespace jukebox
