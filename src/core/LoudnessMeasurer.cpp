#include "core/LoudnessMeasurer.h"

#include "sequencer/OfflineEngine.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <exception>
#include <memory>

namespace jukebox {

namespace {

    // The first candidate that is there: the one the player's synthesizer loads, unless it is broken.
    std::string firstPresent(const std::vector<std::string>& soundFonts)
    {
        for (const std::string& path : soundFonts)
            if (stampOf(path))
                return path;
        return {};
    }

    // Below every ordinary thread of the machine: a measurement takes only what nobody else uses, so
    // the music, the window and the user's other programs never wait for it.
    void lowestPriority()
    {
        sched_param none {};
        if (pthread_setschedparam(pthread_self(), SCHED_IDLE, &none) != 0) {
            sched_param lowest {};
            lowest.sched_priority = sched_get_priority_min(SCHED_OTHER);
            pthread_setschedparam(pthread_self(), SCHED_OTHER, &lowest);
        }
    }

} // namespace

LoudnessMeasurer::LoudnessMeasurer(LoudnessCache& cache, std::vector<std::string> soundFonts, int threads)
    : cache_(cache)
    , soundFonts_(std::move(soundFonts))
    , soundFont_(firstPresent(soundFonts_))
{
    key_ = keyLocked();
    for (int i = 0; i < std::max(1, threads); ++i)
        workers_.emplace_back([this] { work(); });
}

LoudnessMeasurer::~LoudnessMeasurer()
{
    {
        const seq::MutexLock lock(mutex_);
        stopping_ = true;
        waiting_.clear();
    }
    cancel_ = true;
    wake_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

std::string LoudnessMeasurer::keyLocked() const
{
    return LoudnessCache::keyFor(soundFont_, {}, {}, sound_);
}

void LoudnessMeasurer::measure(std::vector<std::string> songs, PathOf pathOf)
{
    {
        const seq::MutexLock lock(mutex_);
        waiting_.assign(std::make_move_iterator(songs.begin()), std::make_move_iterator(songs.end()));
        pathOf_ = std::move(pathOf);
    }
    wake_.notify_all();
}

void LoudnessMeasurer::setSound(const seq::SynthSound& sound)
{
    const seq::SynthSound measured { seq::SynthSound {}.loudness, sound.reverb, sound.chorus };
    const seq::MutexLock lock(mutex_);
    // Told at every song's start: the key (a stat of the SoundFont) is made again only on a change.
    if (measured == sound_)
        return;
    sound_ = measured;
    key_ = keyLocked();
}

std::optional<seq::Loudness> LoudnessMeasurer::loudnessOf(const std::string& path) const
{
    const auto stamp = stampOf(path);
    if (!stamp)
        return std::nullopt;
    std::string key;
    {
        const seq::MutexLock lock(mutex_);
        key = key_;
    }
    return cache_.find(*stamp, key);
}

bool LoudnessMeasurer::idle() const
{
    const seq::MutexLock lock(mutex_);
    return waiting_.empty() && running_.empty();
}

void LoudnessMeasurer::work()
{
    lowestPriority();
    std::unique_ptr<seq::OfflineEngine> engine;
    bool noSoundFont = false; // none loads: nothing is measured, every song plays at its own level
    seq::MutexLock lock(mutex_);
    for (;;) {
        if (engine && waiting_.empty() && !stopping_) {
            // Nothing more to measure: its synthesizer's memory goes back until the next song.
            lock.unlock();
            engine.reset();
            lock.lock();
            continue;
        }
        while (!stopping_ && waiting_.empty())
            wake_.wait(lock);
        if (stopping_)
            return;
        std::string path = std::move(waiting_.front());
        waiting_.pop_front();
        const PathOf pathOf = pathOf_;
        seq::SynthSound sound = sound_;
        std::string key = key_;
        lock.unlock();
        if (pathOf)
            path = pathOf(path);
        lock.lock();
        // A song another worker measures now, or in the list twice, is measured once.
        if (path.empty() || !running_.insert(path).second)
            continue;
        lock.unlock();

        std::optional<seq::Loudness> found;
        const auto before = stampOf(path);
        if (before && !noSoundFont && !cache_.find(*before, key)) {
            try {
                if (!engine) {
                    noSoundFont = true;
                    engine = std::make_unique<seq::OfflineEngine>(soundFonts_);
                    noSoundFont = false;
                    // The first SoundFont that was there did not load: the player plays the next.
                    const seq::MutexLock keying(mutex_);
                    if (engine->soundFont() != soundFont_) {
                        soundFont_ = engine->soundFont();
                        key_ = keyLocked();
                    }
                    key = key_;
                }
                if (!cache_.find(*before, key)) {
                    engine->setSynthSound(sound);
                    seq::RenderOptions options;
                    options.cancel = &cancel_;
                    found = seq::measureLoudness(path, *engine, options);
                }
            } catch (const std::exception&) {
                // No SoundFont, an unreadable song, or the program ending: nothing to keep. The player
                // tells the user of a bad song or SoundFont when it plays it.
            }
        }
        // A song edited while it was measured is measured again at its next turn.
        if (found && stampOf(path) == before) {
            cache_.store(*before, key, *found);
            cache_.save();
            ++measured_;
            if (hook_)
                hook_(path);
        }

        lock.lock();
        running_.erase(path);
    }
}

std::vector<std::size_t> songsAhead(std::size_t count, int current, bool playing)
{
    std::vector<std::size_t> order;
    if (count == 0)
        return order;
    const std::size_t at = current < 0 ? 0 : std::min(std::size_t(current), count - 1);
    const std::size_t first = playing && current >= 0 ? at + 1 : at;
    for (std::size_t i = 0; i < count; ++i)
        order.push_back((first + i) % count);
    return order;
}

} // namespace jukebox
