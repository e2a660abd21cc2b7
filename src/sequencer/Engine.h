#pragma once
// One synthesizer, one output and one clock, shared by every SequencerDevice of the program.

#include "sequencer/Mutex.h"
#include "sequencer/SongPresets.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace seq {

class MidiPortOutput;
class Output;
class RecordingOutput;
class Scheduler;

/// How the built-in synthesizer sounds; FluidSynth's own defaults.
struct SynthSound {
    /// FluidSynth's gain at full volume.
    double loudness = 0.2;
    bool reverb = true;
    bool chorus = true;
    bool operator==(const SynthSound&) const = default;
};

/// What a notice for the user is about: a newer notice takes the place of an older one about the
/// same thing, while notices about other things stay beside it.
enum class NoticeTopic {
    Start, ///< how the sound started: the SoundFont that plays, or why there is no sound
    Output, ///< the audio output lost while playing, or back
    MidiPort, ///< an outside MIDI port chosen for the music is missing or gone (told by the sound choices)
    Settings, ///< the settings file cannot be used (told by the program at start)
    Adding, ///< copies an adding cut short left in no list (told by the program at start)
};

/// Whether a notice tells of a fault, or that one is over.
enum class NoticeLevel { Warning, Information };

/// A sentence for the user, with what it is about.
struct Notice {
    NoticeTopic topic = NoticeTopic::Start;
    NoticeLevel level = NoticeLevel::Warning;
    std::string text;
    bool operator==(const Notice&) const = default;
};

/// Where sound goes and where time comes from.
class Engine {
public:
    struct Options {
        std::string midiFolder; ///< .sf2/.sf3 files here (by name) are tried before the system SoundFont
        std::string soundFont; ///< a SoundFont path tried before the rule above; empty: the rule alone
        bool audio = true; ///< false: never try an audio driver (silent output on a steady clock)
        /// How long the audio output stays open after the last device stopped (a shorter wait for tests).
        int idleCloseMillis = 10000;
        /// The audio output's buffer in frames; 0 for the engine's own choice.
        int bufferFrames = 0;
        /// How long a start waits for its song's samples to load before it plays on without them.
        /// A song's instruments load in tens of milliseconds from a cached SoundFont and a few times
        /// that from a disk; the window does not answer meanwhile, and a Play that holds it much
        /// longer than this feels stuck.
        int preloadWaitMillis = 300;
    };

    /// FluidSynth with a GM SoundFont through FluidSynth's audio driver (PulseAudio, then ALSA); a
    /// silent output on a steady clock when no driver or no SoundFont can be had (see notice()).
    /// The SoundFont loads in the background: opening files never waits for it.
    static std::unique_ptr<Engine> createSystem(const Options& options);
    /// The manual clock: time moves only by advanceMillis(); events go to the recording output.
    static std::unique_ptr<Engine> createManual(std::shared_ptr<RecordingOutput> recorder = nullptr);

    virtual ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    /// Empty, or one clear sentence saying why there is no sound (no SoundFont, no audio output).
    /// On the system engine it waits, the first time, for the short probe of the audio output.
    virtual std::string notice() const = 0;
    /// Calls tell once with the notice as it stands when the engine has settled (the audio output
    /// probed, a SoundFont loaded or the engine silent): at once when it has, else later on the
    /// engine's own thread. The system engine settles only after its SoundFont has loaded, which
    /// notice() does not wait for.
    virtual void whenSettled(std::function<void(const std::string& notice)> tell) { tell(notice()); }
    /// Manual clock only: moves time on and dispatches every event up to then.
    virtual void advanceMillis(std::int64_t millis) = 0;

    /// The clock and the dispatcher this engine's devices share.
    Scheduler& scheduler() { return *scheduler_; }
    /// Brings a clock that runs lazily (the steady one) up to now; devices call it before they act.
    virtual void sync() { }
    /// A device has just started to play: sound and time must flow.
    virtual void started() { }
    /// A device is about to play a song that selects these presets: their samples should be ready
    /// before its first note. The system engine loads them on its own thread and returns when they
    /// are loaded, or after Options::preloadWaitMillis; never call it under the scheduler's lock.
    virtual void preload(int /*port*/, const std::vector<PresetUse>& /*presets*/) { }

    /// Notices that arose while the program ran (the sound output lost, or back), oldest first; each
    /// is handed out once. The first one may be notice()'s.
    std::vector<Notice> takeToldNotices();
    /// The same, the texts alone.
    std::vector<std::string> takeNotices();
    /// Called, from any thread, each time a notice is queued; it must only wake the thread that
    /// takes them. Empty: nobody listens. Once this returns, the old listener is never called again.
    void setNoticeListener(std::function<void()> listener);

    /// The volume of every output, 0 (silent) to 1 (as loud as the songs ask): the built-in
    /// synthesizer's gain, an outside port's master volume.
    virtual void setVolume(double fraction) { (void)fraction; }
    /// The built-in synthesizer's loudness and effects.
    virtual void setSynthSound(const SynthSound& sound) { (void)sound; }
    /// From now on the devices' events go to an outside MIDI port, at their time (null: back to the
    /// engine's own output). The clock goes on where it stands; a device keeps its place, so a caller
    /// stops a playing device before and plays it again after, which moves its notes along. When the
    /// port disappears, lost is told once on a thread of the engine, and nothing more is sent to it.
    /// Engines without a clock of their own for it (manual, offline) throw std::logic_error for a port.
    virtual void useMidiPort(std::shared_ptr<MidiPortOutput> port, std::function<void()> lost);

protected:
    explicit Engine(std::shared_ptr<Output> output);
    void queueNotice(Notice notice);

private:
    std::unique_ptr<Scheduler> scheduler_;
    Mutex noticeMutex_; ///< the last lock: queued from any thread, under any other
    std::deque<Notice> notices_ GUARDED_BY(noticeMutex_);
    std::function<void()> noticeListener_ GUARDED_BY(noticeMutex_);
};

} // namespace seq
