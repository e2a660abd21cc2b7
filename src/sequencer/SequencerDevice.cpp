#include "sequencer/SequencerDevice.h"

#include "sequencer/ChannelState.h"
#include "sequencer/Engine.h"
#include "sequencer/Scheduler.h"
#include "sequencer/Song.h"
#include "sequencer/SongFile.h"
#include "sequencer/SongPresets.h"
#include "smf/MidiFile.h"

#include <algorithm>
#include <limits>

namespace seq {

namespace {

    const char* const kNotOpen = "No MCI device open";
    // Released notes may ring for seconds (long release envelopes); after a stop they get this long to
    // fade, then every sound of the port is cut, so none is left to resume when the audio starts again.
    constexpr std::int64_t kFadeFrames = kSampleRate / 5;
    // Event frames are reckoned from microseconds times the sample rate.
    static_assert(smf::kMaxSongMicros <= std::numeric_limits<std::int64_t>::max() / kSampleRate);

    std::int64_t ceilDiv(std::int64_t a, std::int64_t b)
    {
        return a >= 0 ? (a + b - 1) / b : -(-a / b);
    }

} // namespace

// The device's state, split by who may touch it. The thread that drives the device does the heavy
// work (reading and preparing a file, the chase) without the scheduler's lock, and takes it only to
// swap prepared state in or out; the audio thread, which takes the lock for every block, sends what
// it is handed and never allocates or frees.
struct SequencerDevice::State final : Player {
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

    // Shared: under the scheduler's lock.
    std::string fileName;
    std::unique_ptr<const Song> song;
    std::vector<PresetUse> presets; ///< what the song's notes play, loaded before it plays
    Mode mode = Mode::NotReady;
    bool autoRewind = true;
    std::int64_t length = 0;
    std::int64_t heldAt = 0; ///< the position while not playing
    // While playing: the position is anchorMillis at anchorFrame and runs with the clock.
    std::int64_t anchorFrame = 0;
    std::int64_t anchorMillis = 0;
    std::int64_t endFrame = 0;
    std::size_t next = 0;
    std::size_t nextCluster = 0;
    std::unique_ptr<const Prelude> prelude; ///< sent by the next block when startPending
    bool startPending = false;
    bool silencePending = false; ///< the next block silences what sounds
    std::int64_t soundOffAt = -1; ///< frame at which released notes are cut, or -1

    // The audio thread's own (the destructor's, once the device is gone from the scheduler).
    SoundingNotes notes;

    bool playing() const override { return mode == Mode::Playing; }

    std::int64_t positionAt(std::int64_t frame) const
    {
        if (mode != Mode::Playing)
            return heldAt;
        // Rounded to the nearest millisecond, so a clock advanced in whole milliseconds reads them back.
        const std::int64_t elapsed = ((frame - anchorFrame) * 1000 + kSampleRate / 2) / kSampleRate;
        return std::min(length, anchorMillis + elapsed);
    }

    std::int64_t eventFrame(const smf::Event& e) const
    {
        return anchorFrame + ceilDiv((e.micros - anchorMillis * 1000) * kSampleRate, 1'000'000);
    }

    void send(std::int64_t frame, Message m, Output& out)
    {
        notes.apply(m);
        out.send(frame, port, m);
    }

    void sendSysex(std::int64_t frame, const smf::Event& e, Output& out)
    {
        auto data = song->file().payloadOf(e);
        if (!data.empty() && data.back() == 0xF7)
            data = data.first(data.size() - 1);
        out.sysex(frame, port, data);
    }

    void sendEvent(std::int64_t frame, const smf::Event& e, Output& out)
    {
        if (e.isChannel())
            send(frame, { e.status, e.data1, e.data2 }, out);
        else if (e.status == 0xF0)
            sendSysex(frame, e, out);
        // Meta events carry nothing for the synthesizer: tempo is already in every event's time.
    }

    void sendCluster(std::int64_t frame, const Song::Cluster& cluster, Output& out)
    {
        for (const Song::Item& item : song->items(cluster)) {
            if (item.message.status == 0xF0)
                sendSysex(frame, song->events()[item.event], out);
            else
                send(frame, item.message, out);
        }
    }

    void dispatch(std::int64_t block, std::int64_t bound, Output& out) override
    {
        if (silencePending) {
            silencePending = false;
            silence(block, out);
        }
        if (soundOffAt >= 0 && soundOffAt < bound) {
            soundOffAt = -1;
            for (std::uint8_t c = 0; c < 16; ++c)
                out.send(block, port, { std::uint8_t(0xB0 | c), 120, 0 });
        }
        if (mode != Mode::Playing)
            return;
        if (startPending) {
            startPending = false;
            for (const Message& m : *prelude)
                send(block, m, out);
            soundOffAt = -1; // what still rings from before fades on its own; the new notes must not be cut
        }
        const auto& events = song->events();
        const auto& clusters = song->clusters();
        const bool ends = endFrame < bound;
        while (next < events.size() && (ends || eventFrame(events[next]) < bound)) {
            if (nextCluster < clusters.size() && clusters[nextCluster].begin == next) {
                sendCluster(block, clusters[nextCluster], out);
                next = clusters[nextCluster++].end;
            } else {
                sendEvent(block, events[next++], out);
            }
        }
        if (ends) {
            silence(block, out);
            mode = Mode::Stopped;
            heldAt = length;
            scheduler.markActive();
        }
    }

    void silence(std::int64_t frame, Output& out)
    {
        if (notes.any())
            soundOffAt = frame + kFadeFrames;
        notes.silence([&](Message m) { out.send(frame, port, m); });
    }

    /// Stops sound where the clock stands (the next block silences it), keeping the position.
    void halt(Mode to)
    {
        if (mode == Mode::Playing) {
            heldAt = positionAt(scheduler.frame());
            silencePending = true;
            startPending = false;
            scheduler.markActive();
        }
        mode = to;
    }

    /// Prepares a start at `at` without the lock: the chase from the checkpoint before it and the
    /// messages that bring every channel there.
    struct Prepared {
        std::int64_t at = 0;
        std::size_t next = 0;
        std::size_t cluster = 0;
        std::unique_ptr<const Prelude> prelude;
    };
    Prepared prepare(const Song& from, std::int64_t at)
    {
        Song::Chase chase = from.chase(at * 1000);
        auto prelude = std::make_unique<Prelude>();
        chase.state.restore(touched, *prelude);
        // Whatever playing on may send: a later start must put it back.
        touched.learn(from.everything());
        return { at, chase.next, chase.cluster, std::move(prelude) };
    }

    /// Swaps a prepared start in (under the lock) and plays from there; the old prelude comes back
    /// for the caller to free after the lock.
    std::unique_ptr<const Prelude> start(Prepared p)
    {
        const std::int64_t frame = scheduler.frame();
        std::swap(prelude, p.prelude);
        startPending = true;
        next = p.next;
        nextCluster = p.cluster;
        heldAt = p.at;
        anchorFrame = frame;
        anchorMillis = p.at;
        // The first frame whose rounded position reaches the length.
        const std::int64_t rest = length - anchorMillis;
        endFrame = rest <= 0 ? frame : frame + ceilDiv(rest * kSampleRate - kSampleRate / 2, 1000);
        mode = Mode::Playing;
        scheduler.markActive();
        return std::move(p.prelude);
    }

    /// What a closed device no longer needs, freed by the caller after the lock.
    struct Closed {
        std::unique_ptr<const Song> song;
        std::unique_ptr<const Prelude> prelude;
    };
    Closed closeFile()
    {
        halt(Mode::NotReady);
        startPending = false;
        length = heldAt = 0;
        return { std::move(song), std::move(prelude) };
    }

    void requireOpen() const
    {
        if (!song)
            throw DeviceError(kNotOpen);
    }
};

SequencerDevice::SequencerDevice(Engine& engine)
    : engine_(engine)
    , state_(std::make_shared<State>(engine.scheduler()))
{
    auto guard = engine_.scheduler().lock();
    state_->port = engine_.scheduler().attach(state_.get());
}

SequencerDevice::~SequencerDevice()
{
    State::Closed closed;
    auto guard = engine_.scheduler().lock();
    closed = state_->closeFile();
    // No block will come for this device again: silence its notes here.
    if (state_->silencePending)
        state_->silence(engine_.scheduler().frame(), engine_.scheduler().output());
    engine_.scheduler().detach(state_.get());
    guard.unlock();
}

void SequencerDevice::setFileName(const std::string& path)
{
    auto guard = engine_.scheduler().lock();
    state_->fileName = path;
}

const std::string& SequencerDevice::fileName() const
{
    return state_->fileName;
}

void SequencerDevice::open()
{
    close();
    std::string path;
    {
        auto guard = engine_.scheduler().lock();
        path = state_->fileName;
    }
    if (path.empty())
        throw DeviceError("No file name is set for the device to open");
    // Read and prepared outside the lock: the audio thread must never wait for a disk or a chase.
    auto song = std::make_unique<const Song>(readSong(path));
    std::vector<PresetUse> presets = presetsOf(song->file());
    auto guard = engine_.scheduler().lock();
    State& s = *state_;
    s.length = song->lengthMillis();
    s.song = std::move(song);
    s.presets = std::move(presets);
    s.heldAt = 0;
    s.mode = Mode::Stopped;
}

void SequencerDevice::close()
{
    engine_.sync();
    State::Closed closed;
    auto guard = engine_.scheduler().lock();
    closed = state_->closeFile();
    guard.unlock();
    // The file is freed here, after the lock.
}

bool SequencerDevice::isOpen() const
{
    auto guard = engine_.scheduler().lock();
    return state_->song != nullptr;
}

void SequencerDevice::setTimeFormatMilliseconds() { }

std::int64_t SequencerDevice::length() const
{
    auto guard = engine_.scheduler().lock();
    state_->requireOpen();
    return state_->length;
}

std::int64_t SequencerDevice::position() const
{
    engine_.sync();
    auto guard = engine_.scheduler().lock();
    return state_->positionAt(engine_.scheduler().frame());
}

void SequencerDevice::setPosition(std::int64_t millis)
{
    engine_.sync();
    auto guard = engine_.scheduler().lock();
    State& s = *state_;
    s.requireOpen();
    s.halt(Mode::Stopped);
    s.heldAt = std::clamp<std::int64_t>(millis, 0, s.length);
}

void SequencerDevice::startFrom(Mode from)
{
    engine_.sync();
    State& s = *state_;
    const Song* song = nullptr;
    std::int64_t at = 0;
    {
        auto guard = engine_.scheduler().lock();
        s.requireOpen();
        if (from == Mode::Paused ? s.mode != Mode::Paused : s.mode == Mode::Playing)
            return;
        if (from != Mode::Paused && s.autoRewind && s.heldAt >= s.length)
            s.heldAt = 0;
        song = s.song.get();
        at = s.heldAt;
    }
    // Only this thread sets the presets too. Their samples load off it, as a rule before the first
    // block plays.
    engine_.preload(s.port, s.presets);
    // Only this thread changes the song or a held position, so both stay as read while it prepares.
    State::Prepared prepared = s.prepare(*song, at);
    std::unique_ptr<const State::Prelude> old;
    {
        auto guard = engine_.scheduler().lock();
        old = s.start(std::move(prepared));
    }
    engine_.started();
}

void SequencerDevice::play()
{
    startFrom(Mode::Stopped);
}

void SequencerDevice::stop()
{
    engine_.sync();
    auto guard = engine_.scheduler().lock();
    state_->requireOpen();
    state_->halt(Mode::Stopped);
}

void SequencerDevice::pause()
{
    engine_.sync();
    auto guard = engine_.scheduler().lock();
    state_->requireOpen();
    if (state_->mode == Mode::Playing)
        state_->halt(Mode::Paused);
}

void SequencerDevice::resume()
{
    startFrom(Mode::Paused);
}

Mode SequencerDevice::mode() const
{
    engine_.sync();
    auto guard = engine_.scheduler().lock();
    return state_->mode;
}

bool SequencerDevice::autoRewind() const
{
    auto guard = engine_.scheduler().lock();
    return state_->autoRewind;
}

void SequencerDevice::setAutoRewind(bool on)
{
    auto guard = engine_.scheduler().lock();
    state_->autoRewind = on;
}

} // namespace seq
