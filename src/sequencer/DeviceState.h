#pragma once
// A sequencer device's state, split by who may touch it. The thread that drives the device (the
// window's) does the heavy work (reading and preparing a file, the chase) without the scheduler's
// lock, and takes it only to swap prepared state in or out (SequencerDevice.cpp). The thread that
// moves the clock (the audio driver's, the dispatch thread of an outside port, the steady clock's
// caller) dispatches under the lock, sends what it is handed and never allocates or frees
// (DeviceDispatch.cpp).

#include "sequencer/ChannelMixer.h"
#include "sequencer/ChannelState.h"
#include "sequencer/LoopPlan.h"
#include "sequencer/Scheduler.h"
#include "sequencer/SequencerDevice.h"
#include "sequencer/Song.h"
#include "sequencer/SongPresets.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace seq {

struct SequencerDevice::State final : Player {
    using Wide = __int128;
    // Song time is kept in units of a microsecond / (100 * kSampleRate): one frame at any whole tempo
    // percentage is a whole number of them, so a change of tempo leaves the position exact.
    static constexpr Wide kUnitsPerMicro = Wide(100) * kSampleRate;
    // The units one frame of the clock moves the song on at tempo 1 %.
    static constexpr Wide kUnitsPerFramePercent = 1'000'000;

    /// Divisions of song time that round down (up) for negative numbers too.
    static Wide floorDiv(Wide a, Wide b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
    static Wide ceilDiv(Wide a, Wide b) { return -floorDiv(-a, b); }

    explicit State(Scheduler& s)
        : scheduler(s)
    {
    }

    /// The messages a start sends before the song's events: every channel brought to its state there.
    using Prelude = std::vector<Message>;

    Scheduler& scheduler;
    int port = 0;

    // The driving thread's own.
    ChannelState touched; ///< everything this port may have been told, so a new start can undo it
    std::string fileName; ///< no other thread reads it

    // Shared: under the scheduler's lock.
    std::unique_ptr<const Song> song;
    std::vector<PresetUse> presets; ///< what the song's notes play, loaded before it plays
    Mode mode = Mode::NotReady;
    bool autoRewind = true;
    std::int64_t length = 0;
    std::int64_t heldAt = 0; ///< the position while not playing
    // While playing: the song stands at anchorUnits at anchorFrame and runs with the clock at tempo.
    std::int64_t anchorFrame = 0;
    Wide anchorUnits = 0;
    std::int64_t endFrame = 0;
    int tempo = 100;
    int transpose = 0;
    std::uint16_t muted = 0, solo = 0;
    ChannelMixer::Settings mixing;
    std::uint16_t endPending = 0; ///< the next block ends what sounds on these channels
    std::size_t next = 0;
    smf::EventList::Iterator nextEvent; ///< at `next`: reading the events in order costs O(1) each
    std::size_t nextCluster = 0;
    std::unique_ptr<const Prelude> prelude; ///< sent by the next block when startPending
    LoopPlan loop;
    bool loopAfresh = true; ///< the next start counts the loop's passes from 0
    // Where a jump to the loop's start goes on, and what brings every channel there.
    std::size_t loopNext = 0;
    smf::EventList::Iterator loopEvent;
    std::size_t loopCluster = 0;
    std::unique_ptr<const Prelude> loopPrelude;
    bool startPending = false;
    bool silencePending = false; ///< the next block silences what sounds
    std::int64_t soundOffAt = -1; ///< frame at which released notes are cut, or -1

    // The clock's thread's own (the destructor's, once the device is gone from the scheduler).
    SoundingNotes notes;
    ChannelMixer mixer; ///< its activity is read under the lock
    LoopFade fade;

    // Under the lock, on either thread.
    Wide unitsAt(std::int64_t frame) const
    {
        return anchorUnits + Wide(frame - anchorFrame) * kUnitsPerFramePercent * tempo;
    }
    std::int64_t positionAt(std::int64_t frame) const;
    /// The first frame whose rounded position reaches the length; with a loop, the frame the fade
    /// ends at, or never.
    std::int64_t endFrameFrom(std::int64_t frame) const;
    /// Song time in units as though the loop were written out.
    Wide unrolledAt(std::int64_t frame) const
    {
        return unitsAt(frame) + Wide(loop.jumps()) * loop.bodyMicros() * kUnitsPerMicro;
    }
    /// Sends what sounds its end, and cuts what rings after a fade (the driving thread calls it
    /// only once the device is gone from the scheduler).
    void silence(std::int64_t frame, Output& out);

    // The clock's thread (DeviceDispatch.cpp), as the scheduler's player.
    bool playing() const override { return mode == Mode::Playing; }
    std::int64_t nextFrame() const override REQUIRES(scheduler.mutex());
    void dispatch(std::int64_t block, std::int64_t bound, std::int64_t dueBefore, Output& out) override
        REQUIRES(scheduler.mutex());

    // The driving thread (SequencerDevice.cpp), under the lock unless said.
    /// Goes on at another tempo from where the clock stands: the position does not move.
    void retime(int percent) REQUIRES(scheduler.mutex());
    /// Takes new mutes, solos or transposition; the next block ends the notes they change.
    void remix(int semitones, std::uint16_t nowMuted, std::uint16_t nowSolo) REQUIRES(scheduler.mutex());
    /// Stops sound where the clock stands (the next block silences it), keeping the position.
    void halt(Mode to) REQUIRES(scheduler.mutex());
    /// New loop settings, counted from where the play stands.
    void replan(const LoopSettings& settings) REQUIRES(scheduler.mutex());

    /// A start at `at`, prepared without the lock: the chase from the checkpoint before it and the
    /// messages that bring every channel there.
    struct Prepared {
        std::int64_t at = 0;
        std::size_t next = 0;
        smf::EventList::Iterator nextEvent;
        std::size_t cluster = 0;
        std::unique_ptr<const Prelude> prelude;
        // The loop's start, when the song has a loop.
        std::size_t loopNext = 0;
        smf::EventList::Iterator loopEvent;
        std::size_t loopCluster = 0;
        std::unique_ptr<const Prelude> loopPrelude;
    };
    /// Without the lock.
    Prepared prepare(const Song& from, std::int64_t at, const std::optional<smf::LoopPoints>& loopPoints);
    /// Swaps a prepared start in and plays from there; the old preludes come back in p for the
    /// caller to free after the lock.
    void start(Prepared& p) REQUIRES(scheduler.mutex());

    /// What a closed device no longer needs, freed by the caller after the lock.
    struct Closed {
        std::unique_ptr<const Song> song;
        std::unique_ptr<const Prelude> prelude;
        std::unique_ptr<const Prelude> loopPrelude;
    };
    Closed closeFile() REQUIRES(scheduler.mutex());
    void requireOpen() const;

private:
    /// The first frame at which dispatch() sends an event of song time `micros` (the inverse of
    /// dueMicros: due once bound - 1 reaches it).
    std::int64_t eventFrame(std::int64_t micros) const;
    /// The latest song time (microseconds) whose events are due before frame `bound`.
    std::int64_t dueMicros(std::int64_t bound) const;
    void send(std::int64_t frame, Message m, Output& out);
    /// One of the song's own messages: transposed, or dropped for a channel not heard.
    void sendSong(std::int64_t frame, Message m, Output& out);
    void endNotes(std::int64_t frame, std::uint16_t channels, Output& out);
    void sendSysex(std::int64_t frame, const smf::Event& e, Output& out);
    void sendEvent(std::int64_t frame, const smf::Event& e, Output& out);
    void sendCluster(std::int64_t frame, const Song::Cluster& cluster, Output& out);
    /// Sends the song's events of song time up to `micros`.
    void sendUpTo(std::int64_t block, std::int64_t micros, Output& out);
    /// Goes back from the loop's end to its start on this frame: what sounds ends, every channel is
    /// brought to its state at the start, and the song time steps back by the loop's body.
    void jump(std::int64_t block, Output& out);
};

} // namespace seq
