#pragma once
// Loudness of songs remembered between runs, so that levelling renders a song to measure it only
// once. An entry counts only for the same file (identity, size and modification time) played the
// same way (the key: the SoundFont's own stamp and the play settings); a missing, corrupt or foreign
// cache file is ignored. Safe from several threads.

#include "core/LengthCache.h"
#include "sequencer/Engine.h"
#include "sequencer/Loudness.h"
#include "sequencer/SequencerDevice.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>

namespace jukebox {

class LoudnessCache {
public:
    /// A cache kept in the file at path; an empty path keeps it in memory only.
    explicit LoudnessCache(std::string path);

    /// $XDG_CACHE_HOME/jukebox/loudness, else ~/.cache/jukebox/loudness; empty when neither is known.
    static std::string defaultPath();
    /// What a measurement depends on besides the song: the SoundFont (by its stamp), the settings,
    /// the loop's when it does not play as the file, and the synthesizer's effects when not both on
    /// (not its gain: a song is measured at the synthesizer's own). A way of sounding adds its word
    /// only when not at its default, so that what was measured before stays good.
    static std::string keyFor(const std::string& soundFont, const seq::PlaySettings& settings,
        const seq::LoopSettings& loops = {}, const seq::SynthSound& sound = {});

    /// Reads the cache file; a missing, unreadable or malformed one leaves the cache empty.
    void load();
    /// Writes it (through a temporary file renamed over it) when something was stored since the load;
    /// false when it could not be written.
    bool save();

    std::optional<seq::Loudness> find(const FileStamp& song, const std::string& key) const;
    void store(const FileStamp& song, const std::string& key, const seq::Loudness& loudness);
    std::size_t size() const;

private:
    // One entry a file and key: an edited song replaces its entry.
    using Identity = std::tuple<std::uint64_t, std::uint64_t, std::string>;
    struct Entry {
        std::int64_t size = 0;
        std::int64_t modifiedNanos = 0;
        seq::Loudness loudness;
    };
    std::string path_;
    mutable std::mutex mutex_; ///< the entries; never held over the disk
    std::mutex saveMutex_; ///< one save at a time
    std::map<Identity, Entry> entries_;
    bool changed_ = false;
};

} // namespace jukebox
