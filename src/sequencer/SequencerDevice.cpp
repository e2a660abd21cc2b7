#include "sequencer/SequencerDevice.h"

#include "sequencer/ChannelMixer.h"
#include "sequencer/ChannelState.h"
#include "sequencer/Engine.h"
#include "sequencer/LoopPlan.h"
#include "sequencer/Scheduler.h"
#include "sequencer/Song.h"
#include "sequencer/SongFile.h"
#include "sequencer/SongPresets.h"
#include "smf/MidiFile.h"

#include <algorithm>
#include <limits>
#include <new>

namespace seq {

namespace {

    const char* const kNotOpen = "No MCI device open";
    // A fade's volumes move on at least this often (10 ms) on a clock that sleeps between events.
    constexpr std::int64_t kFadeStepFrames = kSampleRate / 100;
    // Released notes may ring for seconds (long release envelopes); after a stop they get this long to
    // fade, then every sound of the port is cut, so none is left to resume when the audio starts again.
    constexpr std::int64_t kFadeFrames = kSampleRate / 5;
    // Event frames are reckoned from microseconds times the sample rate.
    static_assert(smf::kMaxSongMicros <= std::numeric_limits<std::int64_t>::max() / kSampleRate);

    using Wide = __int128;

    Wide floorDiv(Wide a, Wide b)
    {
        return a >= 0 ? a / b : -((-a + b - 1) / b);
    }

    Wide ceilDiv(Wide a, Wide b)
    {
        return -floorDiv(-a, b);
    }

    // Song time is kept in units of a microsecond / (100 * kSampleRate): one frame at any whole tempo
    // percentage is a whole number of them, so a change of tempo leaves the position exact.
    constexpr Wide kUnitsPerMicro = Wide(100) * kSampleRate;
    // The units one frame of the clock moves the song on at tempo 1 %.
    constexpr Wide kUnitsPerFramePercent = 1'000'000;

    std::uint16_t silencedBy(std::uint16_t muted, std::uint16_t solo)
    {
        return std::uint16_t(muted | (solo ? ~solo : 0));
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

    // The audio thread's own (the destructor's, once the device is gone from the scheduler).
    SoundingNotes notes;
    ChannelMixer mixer; ///< its activity is read under the lock
    LoopFade fade;

    bool playing() const override { return mode == Mode::Playing; }

    Wide unitsAt(std::int64_t frame) const
    {
        return anchorUnits + Wide(frame - anchorFrame) * kUnitsPerFramePercent * tempo;
    }

    /// The first frame at which dispatch() sends an event of song time `micros` (the inverse of
    /// dueMicros: due once bound - 1 reaches it).
    std::int64_t eventFrame(std::int64_t micros) const
    {
        const Wide rest = Wide(micros) * kUnitsPerMicro - anchorUnits;
        return rest <= 0
            ? anchorFrame
            : anchorFrame + static_cast<std::int64_t>(ceilDiv(rest, kUnitsPerFramePercent * tempo));
    }

    std::int64_t nextFrame() const override
    {
        if (silencePending || startPending || endPending)
            return scheduler.frame();
        std::int64_t due = soundOffAt >= 0 ? soundOffAt : kNever;
        if (mode == Mode::Playing) {
            due = std::min(due, endFrame);
            if (next < song->events().size())
                due = std::min(due, eventFrame(song->events()[next].micros));
            if (loop.armed())
                due = std::min(due, eventFrame(loop.endMicros()));
            // A fade moves the volumes on in steps a listener does not hear apart.
            if (loop.fades() && fade.gain() < 1.0)
                due = std::min(due, scheduler.frame() + kFadeStepFrames);
        }
        return due;
    }

    std::int64_t positionAt(std::int64_t frame) const
    {
        if (mode != Mode::Playing)
            return heldAt;
        // Rounded to the nearest millisecond, so a clock advanced in whole milliseconds reads them back.
        const Wide units = unitsAt(frame) + 500 * kUnitsPerMicro;
        // A loop that ends where the file does jumps back before the end: the position never
        // reads as the end, which would start the next track.
        const std::int64_t last = loop.armed() ? std::max<std::int64_t>(0, length - 1) : length;
        return std::min(last, static_cast<std::int64_t>(units / (1000 * kUnitsPerMicro)));
    }

    /// Song time in units as though the loop were written out.
    Wide unrolledAt(std::int64_t frame) const
    {
        return unitsAt(frame) + Wide(loop.jumps()) * loop.bodyMicros() * kUnitsPerMicro;
    }

    /// The latest song time (microseconds) whose events are due before frame `bound`.
    std::int64_t dueMicros(std::int64_t bound) const
    {
        return static_cast<std::int64_t>(floorDiv(unitsAt(bound - 1), kUnitsPerMicro));
    }

    /// The first frame whose rounded position reaches the length; with a loop, the frame the fade
    /// ends at, or never.
    std::int64_t endFrameFrom(std::int64_t frame) const
    {
        if (loop.armed() && !loop.fades())
            return kNever;
        const Wide rest = loop.armed()
            ? Wide(loop.fadeEndMicros()) * kUnitsPerMicro - unrolledAt(frame)
            : Wide(length) * 1000 * kUnitsPerMicro - 500 * kUnitsPerMicro - unitsAt(frame);
        return rest <= 0 ? frame
                         : frame + static_cast<std::int64_t>(ceilDiv(rest, kUnitsPerFramePercent * tempo));
    }

    /// New loop settings, counted from where the play stands.
    void replan(const LoopSettings& settings)
    {
        const std::int64_t frame = scheduler.frame();
        const std::int64_t micros = mode == Mode::Playing
            ? static_cast<std::int64_t>(floorDiv(unitsAt(frame), kUnitsPerMicro))
            : heldAt * 1000;
        loop.setSettings(settings, micros);
        if (mode == Mode::Playing) {
            endFrame = endFrameFrom(frame);
            scheduler.wake();
        }
    }

    /// Goes on at another tempo from where the clock stands: the position does not move.
    void retime(int percent)
    {
        if (mode == Mode::Playing) {
            const std::int64_t frame = scheduler.frame();
            anchorUnits = unitsAt(frame);
            anchorFrame = frame;
            tempo = percent;
            endFrame = endFrameFrom(frame);
            scheduler.wake();
        }
        tempo = percent;
    }

    /// Takes new mutes, solos or transposition; the next block ends the notes they change.
    void remix(int semitones, std::uint16_t nowMuted, std::uint16_t nowSolo)
    {
        const std::uint16_t before = mixing.silenced;
        mixing.silenced = silencedBy(nowMuted, nowSolo);
        endPending |= std::uint16_t(mixing.silenced & ~before);
        if (semitones != transpose)
            endPending |= std::uint16_t(0xFFFF & ~(1u << kDrumChannel));
        transpose = mixing.transpose = semitones;
        muted = nowMuted;
        solo = nowSolo;
        if (endPending)
            scheduler.wake();
    }

    void send(std::int64_t frame, Message m, Output& out)
    {
        notes.apply(m);
        out.send(frame, port, m);
    }

    /// One of the song's own messages: transposed, faded, or dropped for a channel not heard.
    void sendSong(std::int64_t frame, Message m, Output& out)
    {
        fade.shape(m);
        if (mixer.shape(m, mixing))
            send(frame, m, out);
    }

    void endNotes(std::int64_t frame, std::uint16_t channels, Output& out)
    {
        mixer.end(channels, [&](Message m) { send(frame, m, out); });
        notes.repedal(channels, [&](Message m) { send(frame, m, out); });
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
            sendSong(frame, { e.status, e.data1, e.data2 }, out);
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
                sendSong(frame, item.message, out);
        }
    }

    void dispatch(std::int64_t block, std::int64_t bound, std::int64_t dueBefore, Output& out) override
    {
        if (silencePending) {
            silencePending = false;
            silence(block, out);
        }
        if (endPending) {
            endNotes(block, endPending, out);
            endPending = 0;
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
            fade.reset();
            for (const Message& m : *prelude)
                sendSong(block, m, out);
            soundOffAt = -1; // what still rings from before fades on its own; the new notes must not be cut
        }
        for (;;) {
            const bool ends = endFrame < bound;
            const std::int64_t due = dueMicros(dueBefore);
            if (loop.fades())
                fade.setGain(
                    loop.gainAt(static_cast<std::int64_t>(floorDiv(unrolledAt(block), kUnitsPerMicro))),
                    song->channelsWithNotes(), [&](Message m) { send(block, m, out); });
            // At the fade's end nothing more is played; at the loop's end the play goes back to its
            // start, unless the fade ends first.
            const bool fadedOut = ends && loop.armed()
                && !(due >= loop.endMicros()
                    && loop.fadeEndMicros() - loop.jumps() * loop.bodyMicros() > loop.endMicros());
            const bool jumps = !fadedOut && loop.armed() && due >= loop.endMicros();
            if (!fadedOut)
                sendUpTo(block, ends && !loop.armed() ? kNever : jumps ? loop.endMicros() - 1 : due, out);
            if (jumps) {
                jump(block, out);
                continue;
            }
            if (ends) {
                silence(block, out);
                mode = Mode::Stopped;
                heldAt = length;
                scheduler.markActive();
            }
            return;
        }
    }

    /// Sends the song's events of song time up to `micros`.
    void sendUpTo(std::int64_t block, std::int64_t micros, Output& out)
    {
        const auto& events = song->events();
        const auto& clusters = song->clusters();
        while (next < events.size() && nextEvent->micros <= micros) {
            if (nextCluster < clusters.size() && clusters[nextCluster].begin == next) {
                sendCluster(block, clusters[nextCluster], out);
                next = clusters[nextCluster++].end;
                nextEvent = events.begin() + std::ptrdiff_t(next);
            } else {
                sendEvent(block, *nextEvent, out);
                ++next;
                ++nextEvent;
            }
        }
    }

    /// Goes back from the loop's end to its start on this frame: what sounds ends, every channel
    /// is brought to its state at the start, and the song time steps back by the loop's body.
    void jump(std::int64_t block, Output& out)
    {
        notes.silence([&](Message m) { out.send(block, port, m); });
        mixer.forget();
        anchorUnits -= Wide(loop.bodyMicros()) * kUnitsPerMicro;
        loop.jumped();
        next = loopNext;
        nextEvent = loopEvent;
        nextCluster = loopCluster;
        for (const Message& m : *loopPrelude)
            sendSong(block, m, out);
        endFrame = endFrameFrom(block);
    }

    void silence(std::int64_t frame, Output& out)
    {
        if (notes.any())
            soundOffAt = frame + kFadeFrames;
        notes.silence([&](Message m) { out.send(frame, port, m); });
        out.silencePort(frame, port);
        mixer.forget();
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
        smf::EventList::Iterator nextEvent;
        std::size_t cluster = 0;
        std::unique_ptr<const Prelude> prelude;
        // The loop's start, when the song has a loop.
        std::size_t loopNext = 0;
        smf::EventList::Iterator loopEvent;
        std::size_t loopCluster = 0;
        std::unique_ptr<const Prelude> loopPrelude;
    };
    Prepared prepare(const Song& from, std::int64_t at, const std::optional<smf::LoopPoints>& loopPoints)
    {
        Song::Chase chase = from.chase(at * 1000);
        auto prelude = std::make_unique<Prelude>();
        chase.state.restore(touched, *prelude);
        // Whatever playing on may send: a later start must put it back.
        touched.learn(from.everything());
        Prepared p;
        p.at = at;
        p.next = chase.next;
        p.nextEvent = from.events().begin() + std::ptrdiff_t(chase.next);
        p.cluster = chase.cluster;
        p.prelude = std::move(prelude);
        if (loopPoints) {
            // A fade may leave any channel with notes at any volume.
            for (int c = 0; c < 16; ++c)
                if (from.channelsWithNotes() & (1u << c))
                    touched.apply({ std::uint8_t(0xB0 | c), 7, 0 });
            Song::Chase start = from.chase(loopPoints->startMicros);
            auto loopPrelude = std::make_unique<Prelude>();
            start.state.restore(touched, *loopPrelude);
            p.loopNext = start.next;
            p.loopEvent = from.events().begin() + std::ptrdiff_t(start.next);
            p.loopCluster = start.cluster;
            p.loopPrelude = std::move(loopPrelude);
        }
        return p;
    }

    /// Swaps a prepared start in (under the lock) and plays from there; the old preludes come back
    /// in p for the caller to free after the lock.
    void start(Prepared& p)
    {
        const std::int64_t frame = scheduler.frame();
        std::swap(prelude, p.prelude);
        std::swap(loopPrelude, p.loopPrelude);
        startPending = true;
        next = p.next;
        nextEvent = p.nextEvent;
        nextCluster = p.cluster;
        loopNext = p.loopNext;
        loopEvent = p.loopEvent;
        loopCluster = p.loopCluster;
        loop.begin(p.at * 1000, loopAfresh);
        loopAfresh = false;
        heldAt = p.at;
        anchorFrame = frame;
        anchorUnits = Wide(p.at) * 1000 * kUnitsPerMicro;
        endFrame = endFrameFrom(frame);
        mode = Mode::Playing;
        scheduler.markActive();
    }

    /// What a closed device no longer needs, freed by the caller after the lock.
    struct Closed {
        std::unique_ptr<const Song> song;
        std::unique_ptr<const Prelude> prelude;
        std::unique_ptr<const Prelude> loopPrelude;
    };
    Closed closeFile()
    {
        halt(Mode::NotReady);
        startPending = false;
        length = heldAt = 0;
        nextEvent = loopEvent = {};
        loop.setLoop(std::nullopt);
        loopAfresh = true;
        return { std::move(song), std::move(prelude), std::move(loopPrelude) };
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
    auto song = openSong(path);
    std::vector<PresetUse> presets;
    try {
        presets = presetsOf(song->file());
        lyrics_ = smf::readLyrics(song->file(), smf::isKaraokeName(path));
    } catch (const std::bad_alloc&) {
        throw noMemory(path);
    }
    const auto loop = smf::findLoop(song->file());
    auto guard = engine_.scheduler().lock();
    State& s = *state_;
    s.length = song->lengthMillis();
    s.song = std::move(song);
    s.presets = std::move(presets);
    s.heldAt = 0;
    s.mode = Mode::Stopped;
    s.loop.setLoop(loop);
    s.loopAfresh = true;
    s.remix(s.transpose, 0, 0);
}

void SequencerDevice::close()
{
    engine_.sync();
    State::Closed closed;
    auto guard = engine_.scheduler().lock();
    closed = state_->closeFile();
    guard.unlock();
    lyrics_ = {};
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
    s.loopAfresh = true;
}

void SequencerDevice::startFrom(Mode from)
{
    engine_.sync();
    State& s = *state_;
    const Song* song = nullptr;
    std::int64_t at = 0;
    std::optional<smf::LoopPoints> loop;
    {
        auto guard = engine_.scheduler().lock();
        s.requireOpen();
        if (from == Mode::Paused ? s.mode != Mode::Paused : s.mode == Mode::Playing)
            return;
        if (from != Mode::Paused && s.autoRewind && s.heldAt >= s.length) {
            s.heldAt = 0;
            s.loopAfresh = true;
        }
        song = s.song.get();
        at = s.heldAt;
        loop = s.loop.loop();
    }
    // Only this thread sets the presets too. Their samples load off it; the start waits a little
    // for them, so that its first notes do not load them on the audio thread.
    engine_.preload(s.port, s.presets);
    // Only this thread changes the song or a held position, so both stay as read while it prepares.
    State::Prepared prepared = s.prepare(*song, at, loop);
    {
        auto guard = engine_.scheduler().lock();
        s.start(prepared);
    }
    // The old preludes are freed here, after the lock.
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

void SequencerDevice::setTempoPercent(int percent)
{
    engine_.sync();
    auto guard = engine_.scheduler().lock();
    state_->retime(std::clamp(percent, kMinTempoPercent, kMaxTempoPercent));
}

int SequencerDevice::tempoPercent() const
{
    auto guard = engine_.scheduler().lock();
    return state_->tempo;
}

void SequencerDevice::setTranspose(int semitones)
{
    auto guard = engine_.scheduler().lock();
    State& s = *state_;
    s.remix(std::clamp(semitones, -kMaxTranspose, kMaxTranspose), s.muted, s.solo);
}

int SequencerDevice::transpose() const
{
    auto guard = engine_.scheduler().lock();
    return state_->transpose;
}

namespace {

    std::uint16_t withBit(std::uint16_t bits, int channel, bool on)
    {
        if (channel < 0 || channel > 15)
            throw std::out_of_range("MIDI channel index " + std::to_string(channel) + " is not 0 to 15");
        const auto bit = std::uint16_t(1u << channel);
        return on ? std::uint16_t(bits | bit) : std::uint16_t(bits & ~bit);
    }

} // namespace

void SequencerDevice::setChannelMuted(int channel, bool muted)
{
    auto guard = engine_.scheduler().lock();
    State& s = *state_;
    s.remix(s.transpose, withBit(s.muted, channel, muted), s.solo);
}

void SequencerDevice::setChannelSolo(int channel, bool solo)
{
    auto guard = engine_.scheduler().lock();
    State& s = *state_;
    s.remix(s.transpose, s.muted, withBit(s.solo, channel, solo));
}

PlaySettings SequencerDevice::playSettings() const
{
    auto guard = engine_.scheduler().lock();
    const State& s = *state_;
    return { s.tempo, s.transpose, s.muted, s.solo };
}

void SequencerDevice::setPlaySettings(const PlaySettings& settings)
{
    engine_.sync();
    auto guard = engine_.scheduler().lock();
    State& s = *state_;
    s.retime(std::clamp(settings.tempoPercent, kMinTempoPercent, kMaxTempoPercent));
    s.remix(std::clamp(settings.transpose, -kMaxTranspose, kMaxTranspose), settings.muted, settings.solo);
}

void SequencerDevice::setLoopSettings(const LoopSettings& settings)
{
    engine_.sync();
    auto guard = engine_.scheduler().lock();
    state_->replan(settings);
}

LoopSettings SequencerDevice::loopSettings() const
{
    auto guard = engine_.scheduler().lock();
    return state_->loop.settings();
}

std::optional<LoopSpan> SequencerDevice::loop() const
{
    auto guard = engine_.scheduler().lock();
    const auto& points = state_->loop.loop();
    if (!points)
        return std::nullopt;
    return LoopSpan { points->startMicros / 1000, points->endMicros / 1000 };
}

std::int64_t SequencerDevice::playMillis() const
{
    auto guard = engine_.scheduler().lock();
    state_->requireOpen();
    return state_->loop.playMillis(state_->length);
}

std::uint32_t SequencerDevice::loopJumps() const
{
    engine_.sync();
    auto guard = engine_.scheduler().lock();
    return state_->loop.jumpsEver();
}

std::array<ChannelView, 16> SequencerDevice::channels() const
{
    engine_.sync();
    std::array<ChannelView, 16> views {};
    const Song* song = nullptr;
    std::int64_t at = 0;
    {
        auto guard = engine_.scheduler().lock();
        const State& s = *state_;
        if (!s.song)
            return views;
        song = s.song.get();
        at = s.positionAt(engine_.scheduler().frame());
        const ChannelMixer::Activity& activity = s.mixer.activity();
        for (int c = 0; c < 16; ++c) {
            views[c].used = song->channelsWithNotes() & (1u << c);
            views[c].struck = activity.struck[c];
            views[c].holding = s.mode == Mode::Playing && activity.held[c] > 0;
        }
    }
    // Only the driving thread changes the song, so it stays as read while the chase runs unlocked.
    // The state after every event of the position's millisecond: what a start there sends first.
    const ChannelState state = song->chase((at + 1) * 1000).state;
    for (int c = 0; c < 16; ++c) {
        views[c].program = std::max(0, state.program(c));
        views[c].bank = std::max(0, state.controller(c, 0));
    }
    return views;
}

} // namespace seq
