// A sequencer device as the scheduler's player: what its song sends as the clock moves.
//
// Threads: whichever thread moves the engine's clock, with the scheduler's lock held: the audio
// driver's callback, the dispatch thread of an outside port, or the window's and the worker's when
// they bring the steady clock up to now. Nothing here allocates, frees or waits.
#include "sequencer/DeviceState.h"

#include <algorithm>

namespace seq {

namespace {

    // Released notes may ring for seconds (long release envelopes); after a stop they get this long to
    // fade, then every sound of the port is cut, so none is left to resume when the audio starts again.
    constexpr std::int64_t kFadeFrames = kSampleRate / 5;
    // A fade's volumes move on at least this often (10 ms) on a clock that sleeps between events.
    constexpr std::int64_t kFadeStepFrames = kSampleRate / 100;

} // namespace

std::int64_t SequencerDevice::State::eventFrame(std::int64_t micros) const
{
    const Wide rest = Wide(micros) * kUnitsPerMicro - anchorUnits;
    return rest <= 0 ? anchorFrame
                     : anchorFrame + static_cast<std::int64_t>(ceilDiv(rest, kUnitsPerFramePercent * tempo));
}

std::int64_t SequencerDevice::State::nextFrame() const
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

std::int64_t SequencerDevice::State::positionAt(std::int64_t frame) const
{
    if (mode != Mode::Playing)
        return heldAt;
    // Rounded to the nearest millisecond, so a clock advanced in whole milliseconds reads them back.
    const Wide units = unitsAt(frame) + 500 * kUnitsPerMicro;
    // A loop that ends where the file does jumps back before the end: the position never reads as
    // the end, which would start the next track.
    const std::int64_t last = loop.armed() ? std::max<std::int64_t>(0, length - 1) : length;
    return std::min(last, static_cast<std::int64_t>(units / (1000 * kUnitsPerMicro)));
}

std::int64_t SequencerDevice::State::dueMicros(std::int64_t bound) const
{
    return static_cast<std::int64_t>(floorDiv(unitsAt(bound - 1), kUnitsPerMicro));
}

std::int64_t SequencerDevice::State::endFrameFrom(std::int64_t frame) const
{
    if (loop.armed() && !loop.fades())
        return kNever;
    const Wide rest = loop.armed()
        ? Wide(loop.fadeEndMicros()) * kUnitsPerMicro - unrolledAt(frame)
        : Wide(length) * 1000 * kUnitsPerMicro - 500 * kUnitsPerMicro - unitsAt(frame);
    return rest <= 0 ? frame
                     : frame + static_cast<std::int64_t>(ceilDiv(rest, kUnitsPerFramePercent * tempo));
}

void SequencerDevice::State::send(std::int64_t frame, Message m, Output& out)
{
    notes.apply(m);
    out.send(frame, port, m);
}

void SequencerDevice::State::sendSong(std::int64_t frame, Message m, Output& out)
{
    fade.shape(m);
    if (mixer.shape(m, mixing))
        send(frame, m, out);
}

void SequencerDevice::State::endNotes(std::int64_t frame, std::uint16_t channels, Output& out)
{
    mixer.end(channels, [&](Message m) { send(frame, m, out); });
    notes.repedal(channels, [&](Message m) { send(frame, m, out); });
}

void SequencerDevice::State::sendSysex(std::int64_t frame, const smf::Event& e, Output& out)
{
    auto data = song->file().payloadOf(e);
    if (!data.empty() && data.back() == 0xF7)
        data = data.first(data.size() - 1);
    out.sysex(frame, port, data);
}

void SequencerDevice::State::sendEvent(std::int64_t frame, const smf::Event& e, Output& out)
{
    if (e.isChannel())
        sendSong(frame, { e.status, e.data1, e.data2 }, out);
    else if (e.status == 0xF0)
        sendSysex(frame, e, out);
    // Meta events carry nothing for the synthesizer: tempo is already in every event's time.
}

void SequencerDevice::State::sendCluster(std::int64_t frame, const Song::Cluster& cluster, Output& out)
{
    for (const Song::Item& item : song->items(cluster)) {
        if (item.message.status == 0xF0)
            sendSysex(frame, song->events()[item.event], out);
        else
            sendSong(frame, item.message, out);
    }
}

void SequencerDevice::State::dispatch(
    std::int64_t block, std::int64_t bound, std::int64_t dueBefore, Output& out)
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
            fade.setGain(loop.gainAt(static_cast<std::int64_t>(floorDiv(unrolledAt(block), kUnitsPerMicro))),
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

void SequencerDevice::State::sendUpTo(std::int64_t block, std::int64_t micros, Output& out)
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

void SequencerDevice::State::jump(std::int64_t block, Output& out)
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

void SequencerDevice::State::silence(std::int64_t frame, Output& out)
{
    if (notes.any())
        soundOffAt = frame + kFadeFrames;
    notes.silence([&](Message m) { out.send(frame, port, m); });
    out.silencePort(frame, port);
    mixer.forget();
}

} // namespace seq
