#pragma once
// Songs' loudness measured in the background, so that the player can even it out: worker threads of
// the lowest priority (SCHED_IDLE: they run only on a core nothing else wants, never the window's or
// the audio thread), each with an offline synthesizer of its own on the SoundFont the player loads
// (made when a song is to be measured, let go when none waits), render the songs in the order they
// are wanted and keep what they find in the loudness cache. One worker is the program's choice: a
// song is measured a hundred times faster than it plays, so the next songs are ready long before
// their turn, and each worker holds a synthesizer's memory. The
// public functions are called from one thread (the window's) and never wait for a render; a lookup
// costs one stat() of the song.

#include "core/LoudnessCache.h"
#include "sequencer/Engine.h"
#include "sequencer/Loudness.h"
#include "sequencer/Mutex.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace jukebox {

class LoudnessMeasurer {
public:
    /// Measures into cache (loaded by the caller, which must outlive this object) with the first of
    /// soundFonts that loads, as the player's synthesizer picks its SoundFont, on `threads` workers.
    LoudnessMeasurer(LoudnessCache& cache, std::vector<std::string> soundFonts, int threads = 1);
    /// A render under way is cut short (its song is measured at a later run).
    ~LoudnessMeasurer();
    LoudnessMeasurer(const LoudnessMeasurer&) = delete;
    LoudnessMeasurer& operator=(const LoudnessMeasurer&) = delete;

    /// Where a song's file is (a file name looked up in folders); empty: not there.
    using PathOf = std::function<std::string(const std::string& song)>;
    /// The songs to measure, first one first; it replaces the songs still waiting. Each is turned
    /// into its file's path by pathOf (none: the songs are paths) on a worker's thread, when its
    /// turn comes; songs the cache knows for the sound now are skipped then.
    void measure(std::vector<std::string> songs, PathOf pathOf = {});
    /// The effects the player's synthesizer has (its loudness is not part of it: a song is measured
    /// at the synthesizer's own gain, and the gain found multiplies the chosen one).
    void setSound(const seq::SynthSound& sound);
    /// The song's loudness as measured for the SoundFont and sound now, if it has been.
    std::optional<seq::Loudness> loudnessOf(const std::string& path) const;

    /// Songs rendered and measured by this object (those the cache already knew are not counted).
    int measuredCount() const { return measured_.load(); }
    /// True while no song waits and none is being measured.
    bool idle() const;
    /// Called on a worker thread after each song measured and kept, with its path; set it before
    /// the first measure().
    void setMeasuredHook(std::function<void(const std::string& path)> hook) { hook_ = std::move(hook); }

private:
    void work() EXCLUDES(mutex_);
    /// The cache key for the SoundFont and sound now.
    std::string keyLocked() const REQUIRES(mutex_);

    LoudnessCache& cache_;
    const std::vector<std::string> soundFonts_;
    std::function<void(const std::string&)> hook_;

    mutable seq::Mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<std::string> waiting_ GUARDED_BY(mutex_);
    PathOf pathOf_ GUARDED_BY(mutex_);
    std::set<std::string> running_ GUARDED_BY(mutex_); ///< songs a worker is measuring now
    /// The one that loads (until a worker has loaded it: the first that is there).
    std::string soundFont_ GUARDED_BY(mutex_);
    seq::SynthSound sound_ GUARDED_BY(mutex_);
    /// keyLocked() as it stands; made again when the two above change.
    std::string key_ GUARDED_BY(mutex_);
    bool stopping_ GUARDED_BY(mutex_) = false;
    std::atomic<bool> cancel_ { false };
    std::atomic<int> measured_ { 0 };
    std::vector<std::thread> workers_;
};

/// The indexes of a play list of count entries in the order they are about to play: those after
/// entry current (from current itself when it does not play yet), round to the top, current last.
std::vector<std::size_t> songsAhead(std::size_t count, int current, bool playing);

} // namespace jukebox
