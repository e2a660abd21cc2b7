#include "sequencer/SequencerDevice.h"

#include "sequencer/ChannelState.h"
#include "sequencer/Engine.h"
#include "sequencer/Scheduler.h"
#include "sequencer/SongFile.h"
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

struct SequencerDevice::State final : Player {
    explicit State(Scheduler& s)
        : scheduler(s)
    {
    }

    Scheduler& scheduler;
    int port = 0;
    std::string fileName;
    std::unique_ptr<const smf::MidiFile> file;
    Mode mode = Mode::NotReady;
    bool autoRewind = true;
    std::int64_t length = 0;
    std::int64_t heldAt = 0; ///< the position while not playing
    // While playing: the position is anchorMillis at anchorFrame and runs with the clock.
    std::int64_t anchorFrame = 0;
    std::int64_t anchorMillis = 0;
    std::int64_t endFrame = 0;
    std::size_t next = 0;
    std::int64_t soundOffAt = -1; ///< frame at which released notes are cut, or -1
    SoundingNotes notes;
    ChannelState touched; ///< everything this port was ever told, so a new start can undo it
    std::vector<Message> scratch;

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
        touched.apply(m);
        out.send(frame, port, m);
    }

    void sendEvent(std::int64_t frame, const smf::Event& e, Output& out)
    {
        if (e.isChannel()) {
            send(frame, { e.status, e.data1, e.data2 }, out);
        } else if (e.status == 0xF0) {
            auto data = file->payloadOf(e);
            if (!data.empty() && data.back() == 0xF7)
                data = data.first(data.size() - 1);
            out.sysex(frame, port, data);
        }
        // Meta events carry nothing for the synthesizer: tempo is already in every event's time.
    }

    void dispatch(std::int64_t block, std::int64_t bound, Output& out) override
    {
        if (soundOffAt >= 0 && soundOffAt < bound) {
            soundOffAt = -1;
            for (std::uint8_t c = 0; c < 16; ++c)
                out.send(block, port, { std::uint8_t(0xB0 | c), 120, 0 });
        }
        if (mode != Mode::Playing)
            return;
        const auto& events = file->events;
        const bool ends = endFrame < bound;
        while (next < events.size() && (ends || eventFrame(events[next]) < bound))
            sendEvent(block, events[next++], out);
        if (ends) {
            silence(block, out);
            mode = Mode::Stopped;
            heldAt = length;
            scheduler.markActive();
        }
    }

    void silence(std::int64_t frame, Output& out)
    {
        scratch.clear();
        if (notes.any())
            soundOffAt = frame + kFadeFrames;
        notes.silence(scratch);
        for (const Message& m : scratch) {
            touched.apply(m);
            out.send(frame, port, m);
        }
    }

    /// Stops sound where the clock stands, keeping the position.
    void halt(Mode to)
    {
        const std::int64_t frame = scheduler.frame();
        if (mode == Mode::Playing) {
            heldAt = positionAt(frame);
            silence(frame, scheduler.output());
            scheduler.markActive();
        }
        mode = to;
    }

    /// Brings every channel to its state at the position, then plays from there.
    void start()
    {
        const std::int64_t frame = scheduler.frame();
        const auto& events = file->events;
        const std::int64_t micros = heldAt * 1000;
        const auto first = std::lower_bound(events.begin(), events.end(), micros,
            [](const smf::Event& e, std::int64_t t) { return e.micros < t; });
        ChannelState chase;
        for (auto it = events.begin(); it != first; ++it) {
            if (it->isChannel())
                chase.apply({ it->status, it->data1, it->data2 });
        }
        scratch.clear();
        chase.restore(touched, scratch);
        for (const Message& m : scratch)
            send(frame, m, scheduler.output());

        next = static_cast<std::size_t>(first - events.begin());
        soundOffAt = -1; // what still rings from before fades on its own; the new notes must not be cut
        anchorFrame = frame;
        anchorMillis = heldAt;
        // The first frame whose rounded position reaches the length.
        const std::int64_t rest = length - anchorMillis;
        endFrame = rest <= 0 ? frame : frame + ceilDiv(rest * kSampleRate - kSampleRate / 2, 1000);
        mode = Mode::Playing;
        scheduler.markActive();
    }

    void closeFile()
    {
        halt(Mode::NotReady);
        file.reset();
        length = heldAt = 0;
    }

    void requireOpen() const
    {
        if (!file)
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
    auto guard = engine_.scheduler().lock();
    state_->closeFile();
    engine_.scheduler().detach(state_.get());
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
    // Read outside the lock: the audio thread must never wait for a disk.
    std::unique_ptr<const smf::MidiFile> file = readSong(path);
    auto guard = engine_.scheduler().lock();
    State& s = *state_;
    s.length = file->lengthMillis();
    s.file = std::move(file);
    s.heldAt = 0;
    s.mode = Mode::Stopped;
}

void SequencerDevice::close()
{
    engine_.sync();
    auto guard = engine_.scheduler().lock();
    state_->closeFile();
}

bool SequencerDevice::isOpen() const
{
    auto guard = engine_.scheduler().lock();
    return state_->file != nullptr;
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

void SequencerDevice::play()
{
    engine_.sync();
    {
        auto guard = engine_.scheduler().lock();
        State& s = *state_;
        s.requireOpen();
        if (s.mode == Mode::Playing)
            return;
        if (s.autoRewind && s.heldAt >= s.length)
            s.heldAt = 0;
        s.start();
    }
    engine_.started();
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
    engine_.sync();
    {
        auto guard = engine_.scheduler().lock();
        state_->requireOpen();
        if (state_->mode != Mode::Paused)
            return;
        state_->start();
    }
    engine_.started();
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
