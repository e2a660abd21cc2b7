#pragma once
// Loads the samples of the presets each port's song selects before its first note, so FluidSynth
// never reads them on the audio thread.
//
// Threads: ask() and waitFor() on the thread that drives the devices (the window's); run() on the
// engine's worker, which reads the SoundFont meanwhile (FluidSynth holds its own lock while it pins a
// preset). The preloader's mutex is the last of the engine's locks: nothing is taken under it.

#include "sequencer/Mutex.h"
#include "sequencer/SongPresets.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace seq {

class FluidSynthOutput;

class SamplePreloader {
public:
    explicit SamplePreloader(FluidSynthOutput& synth);

    /// The port's song selects these presets: asks for them unless they were its last ask. Returns
    /// the ticket that waitFor() waits on.
    std::uint64_t ask(int port, const std::vector<PresetUse>& presets);
    /// True while something asked for is not yet being loaded.
    bool pending() const;
    /// Loads what is asked for until nothing more is.
    void run();
    /// Waits until the ask of the ticket is loaded, or the time is up.
    void waitFor(std::uint64_t ticket, std::chrono::milliseconds bound);

private:
    struct Asked {
        std::vector<PresetUse> presets;
        std::uint64_t ticket = 0; ///< done once done_ reaches it
    };

    FluidSynthOutput& synth_;
    mutable Mutex mutex_;
    std::condition_variable_any loaded_;
    std::map<int, std::vector<PresetUse>> wanted_ GUARDED_BY(mutex_); ///< asks not yet taken up, by port
    std::map<int, Asked> last_ GUARDED_BY(mutex_); ///< what each port asked for last
    std::uint64_t asked_ GUARDED_BY(mutex_) = 0;
    std::uint64_t done_ GUARDED_BY(mutex_) = 0;
};

} // namespace seq
