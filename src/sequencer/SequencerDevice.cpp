/*
 * Carries out the device's commands on a State that it shares with the scheduler, holding the
 * scheduler's lock while it touches the playback fields. A change while playing moves the anchors,
 * masks or end frame and then wakes the scheduler or marks it active. A start takes three steps:
 * read the song and held position under the lock, chase and build the preludes without it, then
 * swap the result in under it again. Songs and preludes that are replaced leave through locals
 * that outlive the lock, so freeing them holds nobody up. The file name and the lyrics are used
 * without the lock, by the driving thread alone.
 */
#include "sequencer/SequencerDevice.h"

#include "sequencer/DeviceState.h"
#include "sequencer/Engine.h"
#include "sequencer/SongFile.h"
#include "smf/LoopPoints.h"
#include "smf/MidiFile.h"

#include <algorithm>
#include <limits>
#include <new>

namespace seq {

namespace {

    const char* const kNotOpen = "No MCI device open";
    // Event frames are reckoned from microseconds times the sample rate.
    static_assert(smf::kMaxSongMicros <= std::numeric_limits<std::int64_t>::max() / kSampleRate);

    // A mute wins over a solo: muted 0x0001 with solo 0x0003 gives 0x0001 | 0xFFFC = 0xFFFD, so
    // only channel 1 sounds. Solo 0 needs its own case, because its complement would silence all
    // sixteen channels.
    std::uint16_t silencedBy(std::uint16_t muted, std::uint16_t solo)
    {
        return std::uint16_t(muted | (solo ? ~solo : 0));
    }

} // namespace

// Changes the pace without moving the position. When not playing there is no running clock to
// re-anchor, so only the number changes.
void SequencerDevice::State::retime(int percent)
{
    if (mode == Mode::Playing) {
        const std::int64_t frame = scheduler.frame();
        // Read while the old tempo still stands: the time played so far counts at the old pace,
        // and only frames after the new anchor count at the new one.
        anchorUnits = unitsAt(frame);
        anchorFrame = frame;
        tempo = percent;
        // Needs the new anchor and the new tempo, so it comes after both.
        endFrame = endFrameFrom(frame);
        scheduler.wake();
    }
    tempo = percent;
}

// Takes over transposition, mutes and solos together, and marks in endPending the channels whose
// sounding notes must end. The bits are added with |=, so ends still waiting from an earlier
// change are not lost.
void SequencerDevice::State::remix(int semitones, std::uint16_t nowMuted, std::uint16_t nowSolo)
{
    const std::uint16_t before = mixing.silenced;
    mixing.silenced = silencedBy(nowMuted, nowSolo);
    // Only newly silenced channels are marked: going from 0x0001 to 0x0003 adds 0x0002. A channel
    // that becomes audible again has nothing to end.
    endPending |= std::uint16_t(mixing.silenced & ~before);
    // Notes already sounding were struck at the old pitch, so a new transposition ends them on
    // every channel except the drums, which are not transposed.
    if (semitones != transpose)
        endPending |= std::uint16_t(0xFFFF & ~(1u << kDrumChannel));
    transpose = mixing.transpose = semitones;
    muted = nowMuted;
    solo = nowSolo;
    if (endPending)
        scheduler.wake();
}

// Leaves Playing for the given mode. A device that is not playing keeps its held position and only
// changes mode, so stopping a paused one loses nothing.
void SequencerDevice::State::halt(Mode to)
{
    if (mode == Mode::Playing) {
        // Taken before the mode changes, while the position still comes from the running clock.
        heldAt = positionAt(scheduler.frame());
        silencePending = true;
        // Drops a start that has not been carried out yet, so its prelude is not sent after the
        // halt.
        startPending = false;
        scheduler.markActive();
    }
    mode = to;
}

void SequencerDevice::State::replan(const LoopSettings& settings)
{
    const std::int64_t frame = scheduler.frame();
    // The loop plan wants microseconds: a playing device converts its units, rounding down, and a
    // standing one scales its held milliseconds, 1500 becoming 1500000.
    const std::int64_t micros = mode == Mode::Playing
        ? static_cast<std::int64_t>(floorDiv(unitsAt(frame), kUnitsPerMicro))
        : heldAt * 1000;
    loop.setSettings(settings, micros);
    if (mode == Mode::Playing) {
        endFrame = endFrameFrom(frame);
        scheduler.wake();
    }
}

// Does the slow part of a start. It changes touched and fills a Prepared but leaves the playback
// fields alone, which lets startFrom call it without the lock.
SequencerDevice::State::Prepared SequencerDevice::State::prepare(
    const Song& from, std::int64_t at, const std::optional<smf::LoopPoints>& loopPoints)
{
    Song::Chase chase = from.chase(at * 1000);
    auto prelude = std::make_unique<Prelude>();
    // Must run before touched learns this song: the first prelude has to undo what earlier plays
    // may have left, not what this one is yet to send.
    chase.state.restore(touched, *prelude);
    // Whatever playing on may send: a later start must put it back.
    touched.learn(from.everything());
    Prepared p;
    p.at = at;
    p.next = chase.next;
    p.nextEvent = from.events().begin() + std::ptrdiff_t(chase.next);
    p.cluster = chase.cluster;
    p.prelude = std::move(prelude);
    // A jump back needs a prelude of its own. It is built after touched has learned the whole
    // song, since anything in the song may have been sent by the time of the jump.
    if (loopPoints) {
        // A fade may leave any channel with notes at any volume.
        for (int c = 0; c < 16; ++c)
            if (from.channelsWithNotes() & (1u << c))
                touched.apply({ std::uint8_t(0xB0 | c), 7, 0 });
        // Loop points are already in microseconds, so they are not scaled as the held position is.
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

// Puts a Prepared into effect; the caller holds the lock. Only swaps and plain assignments of
// prepared values happen to the preludes and cursors, so the lock is held briefly.
void SequencerDevice::State::start(Prepared& p)
{
    const std::int64_t frame = scheduler.frame();
    // Swapped rather than assigned: the old preludes go out in p and are freed by the caller once
    // the lock is gone.
    std::swap(prelude, p.prelude);
    std::swap(loopPrelude, p.loopPrelude);
    startPending = true;
    next = p.next;
    nextEvent = p.nextEvent;
    nextCluster = p.cluster;
    loopNext = p.loopNext;
    loopEvent = p.loopEvent;
    loopCluster = p.loopCluster;
    // loopAfresh is true after an open, a seek or a rewind to 0. It is used up here, so resuming
    // from a pause passes false.
    loop.begin(p.at * 1000, loopAfresh);
    loopAfresh = false;
    heldAt = p.at;
    anchorFrame = frame;
    // Widened first, so that the product is not formed in 64 bits.
    anchorUnits = Wide(p.at) * 1000 * kUnitsPerMicro;
    endFrame = endFrameFrom(frame);
    mode = Mode::Playing;
    scheduler.markActive();
}

// Empties the device and hands the song and preludes to the caller, who must keep them until the
// lock is released. Calling it with nothing open is harmless, as the moved pointers are then null.
SequencerDevice::State::Closed SequencerDevice::State::closeFile()
{
    halt(Mode::NotReady);
    startPending = false;
    length = heldAt = 0;
    // These iterators point into the song that is about to leave, so they must not outlive it.
    nextEvent = loopEvent = {};
    loop.setLoop(std::nullopt);
    loopAfresh = true;
    return { std::move(song), std::move(prelude), std::move(loopPrelude) };
}

// A null song is what marks the device closed. Call it with the lock held; when it throws, the
// caller's guard releases the lock.
void SequencerDevice::State::requireOpen() const
{
    if (!song)
        throw DeviceError(kNotOpen);
}

SequencerDevice::SequencerDevice(Engine& engine)
    : engine_(engine)
    , state_(std::make_shared<State>(engine.scheduler()))
{
    Scheduler::Lock guard(state_->scheduler);
    // The scheduler gets a plain pointer, so the destructor has to detach it before the State
    // goes.
    state_->port = engine_.scheduler().attach(state_.get());
}

SequencerDevice::~SequencerDevice()
{
    // Declared before the guard, so that the song is freed after the lock on every way out.
    State::Closed closed;
    Scheduler::Lock guard(state_->scheduler);
    closed = state_->closeFile();
    // No block will come for this device again: silence its notes here.
    if (state_->silencePending)
        state_->silence(state_->scheduler.frame(), state_->scheduler.output());
    state_->scheduler.detach(state_.get());
    guard.unlock();
}

void SequencerDevice::setFileName(const std::string& path)
{
    state_->fileName = path;
}

const std::string& SequencerDevice::fileName() const
{
    return state_->fileName;
}

// Closes first, so a file that fails to read leaves the device closed. The shared State is filled
// only after all reading has succeeded.
void SequencerDevice::open()
{
    close();
    const std::string path = state_->fileName;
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
    State& s = *state_;
    Scheduler::Lock guard(s.scheduler);
    // Must precede the move below, which leaves the local song null.
    s.length = song->lengthMillis();
    s.song = std::move(song);
    s.presets = std::move(presets);
    s.heldAt = 0;
    s.mode = Mode::Stopped;
    s.loop.setLoop(loop);
    s.loopAfresh = true;
    // Clears the last song's mutes and solos but keeps the transposition. With both masks 0
    // nothing is newly silenced, so this marks no notes to end.
    s.remix(s.transpose, 0, 0);
}

void SequencerDevice::close()
{
    engine_.sync();
    State::Closed closed;
    Scheduler::Lock guard(state_->scheduler);
    closed = state_->closeFile();
    guard.unlock();
    lyrics_ = {};
    // The file is freed here, after the lock.
}

bool SequencerDevice::isOpen() const
{
    Scheduler::Lock guard(state_->scheduler);
    return state_->song != nullptr;
}

void SequencerDevice::setTimeFormatMilliseconds() { }

std::int64_t SequencerDevice::length() const
{
    Scheduler::Lock guard(state_->scheduler);
    state_->requireOpen();
    return state_->length;
}

std::int64_t SequencerDevice::position() const
{
    engine_.sync();
    Scheduler::Lock guard(state_->scheduler);
    return state_->positionAt(state_->scheduler.frame());
}

// Only records where to stand; the chase waits for the next start, so repeated seeks stay cheap.
// With a length of 60000, asking for 75000 holds 60000.
void SequencerDevice::setPosition(std::int64_t millis)
{
    engine_.sync();
    State& s = *state_;
    Scheduler::Lock guard(s.scheduler);
    s.requireOpen();
    // Comes before heldAt is set, because halting a playing device writes the current position
    // there.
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
        Scheduler::Lock guard(s.scheduler);
        s.requireOpen();
        // A resume goes on only from a pause, while a play goes on from any mode but Playing. A
        // play on a paused device therefore starts from where it paused.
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
        Scheduler::Lock guard(s.scheduler);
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
    Scheduler::Lock guard(state_->scheduler);
    state_->requireOpen();
    state_->halt(Mode::Stopped);
}

void SequencerDevice::pause()
{
    engine_.sync();
    Scheduler::Lock guard(state_->scheduler);
    state_->requireOpen();
    // A stopped device stays stopped, so a later resume does nothing.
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
    Scheduler::Lock guard(state_->scheduler);
    return state_->mode;
}

DeviceStatus SequencerDevice::status() const
{
    engine_.sync();
    const State& s = *state_;
    Scheduler::Lock guard(s.scheduler);
    if (!s.song)
        return {};
    return { true, s.mode, s.positionAt(s.scheduler.frame()), s.length, s.loop.jumpsEver() };
}

bool SequencerDevice::autoRewind() const
{
    Scheduler::Lock guard(state_->scheduler);
    return state_->autoRewind;
}

void SequencerDevice::setAutoRewind(bool on)
{
    Scheduler::Lock guard(state_->scheduler);
    state_->autoRewind = on;
}

void SequencerDevice::setTempoPercent(int percent)
{
    engine_.sync();
    Scheduler::Lock guard(state_->scheduler);
    state_->retime(std::clamp(percent, kMinTempoPercent, kMaxTempoPercent));
}

int SequencerDevice::tempoPercent() const
{
    Scheduler::Lock guard(state_->scheduler);
    return state_->tempo;
}

void SequencerDevice::setTranspose(int semitones)
{
    State& s = *state_;
    Scheduler::Lock guard(s.scheduler);
    s.remix(std::clamp(semitones, -kMaxTranspose, kMaxTranspose), s.muted, s.solo);
}

int SequencerDevice::transpose() const
{
    Scheduler::Lock guard(state_->scheduler);
    return state_->transpose;
}

namespace {

    // The range is checked before the shift, which would be undefined for a negative channel. Bits
    // 0x0005 with channel 1 on give 0x0007. Callers evaluate this before remix runs, so a bad
    // channel changes nothing.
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
    State& s = *state_;
    Scheduler::Lock guard(s.scheduler);
    s.remix(s.transpose, withBit(s.muted, channel, muted), s.solo);
}

void SequencerDevice::setChannelSolo(int channel, bool solo)
{
    State& s = *state_;
    Scheduler::Lock guard(s.scheduler);
    s.remix(s.transpose, s.muted, withBit(s.solo, channel, solo));
}

PlaySettings SequencerDevice::playSettings() const
{
    const State& s = *state_;
    Scheduler::Lock guard(s.scheduler);
    return { s.tempo, s.transpose, s.muted, s.solo };
}

// Both changes happen under one lock, so no block can fall between the new tempo and the new
// masks.
void SequencerDevice::setPlaySettings(const PlaySettings& settings)
{
    engine_.sync();
    State& s = *state_;
    Scheduler::Lock guard(s.scheduler);
    s.retime(std::clamp(settings.tempoPercent, kMinTempoPercent, kMaxTempoPercent));
    s.remix(std::clamp(settings.transpose, -kMaxTranspose, kMaxTranspose), settings.muted, settings.solo);
}

void SequencerDevice::setLoopSettings(const LoopSettings& settings)
{
    engine_.sync();
    Scheduler::Lock guard(state_->scheduler);
    state_->replan(settings);
}

LoopSettings SequencerDevice::loopSettings() const
{
    Scheduler::Lock guard(state_->scheduler);
    return state_->loop.settings();
}

std::optional<LoopSpan> SequencerDevice::loop() const
{
    Scheduler::Lock guard(state_->scheduler);
    const auto& points = state_->loop.loop();
    if (!points)
        return std::nullopt;
    // Whole milliseconds, the fraction dropped: 1234567 microseconds reads as 1234.
    return LoopSpan { points->startMicros / 1000, points->endMicros / 1000 };
}

std::int64_t SequencerDevice::playMillis() const
{
    Scheduler::Lock guard(state_->scheduler);
    state_->requireOpen();
    return state_->loop.playMillis(state_->length);
}

std::uint32_t SequencerDevice::loopJumps() const
{
    engine_.sync();
    Scheduler::Lock guard(state_->scheduler);
    return state_->loop.jumpsEver();
}

// Copies the live counts under the lock, then works out programs and banks from the song without
// it, since a chase may take long.
std::array<ChannelView, 16> SequencerDevice::channels() const
{
    engine_.sync();
    std::array<ChannelView, 16> views {};
    const Song* song = nullptr;
    std::int64_t at = 0;
    {
        Scheduler::Lock guard(state_->scheduler);
        const State& s = *state_;
        if (!s.song)
            return views;
        song = s.song.get();
        at = s.positionAt(state_->scheduler.frame());
        const ChannelMixer::Activity& activity = s.mixer.activity();
        for (int c = 0; c < 16; ++c) {
            views[c].used = song->channelsWithNotes() & (1u << c);
            views[c].struck = activity.struck[c];
            // A paused or stopped device shows no key held, whatever the count says.
            views[c].holding = s.mode == Mode::Playing && activity.held[c] > 0;
        }
    }
    // Only the driving thread changes the song, so it stays as read while the chase runs unlocked.
    // The state after every event of the position's millisecond: what a start there sends first.
    const ChannelState state = song->chase((at + 1) * 1000).state;
    for (int c = 0; c < 16; ++c) {
        // A negative value from the chased state is shown as 0, and the same goes for the bank.
        views[c].program = std::max(0, state.program(c));
        views[c].bank = std::max(0, state.controller(c, 0));
    }
    return views;
}

} // namespace seq
