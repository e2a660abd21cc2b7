/*
 * Turns calls that describe notes, controllers, meta and sysex events into byte strings held per
 * track, and lays them out as header and track chunks only when the file is asked for. The event
 * methods end in add(), which takes them in any time order; trackBytes() sorts them, turns
 * absolute ticks into deltas and closes the track, and bytes() joins the chunks for save(). A
 * track must come from addTrack() before anything is put on it. Writing changes no state, so
 * events can be added afterwards and the file written again.
 */
#include "smf/MidiWriter.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace smf {

namespace {

    // Most significant byte first; bits of value above the asked width are dropped. 480 in 2 bytes
    // gives 01 E0.
    void appendBE(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes)
    {
        for (int i = bytes - 1; i >= 0; --i)
            out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }

    void appendTag(std::vector<std::uint8_t>& out, const char* tag)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(tag[i]));
    }

    // Masks instead of clamping, so the high bit that marks a status byte is never set: 128
    // becomes 0, not 127.
    std::uint8_t data7(int value)
    {
        return static_cast<std::uint8_t>(value & 0x7F);
    }

    // Channels count from 0 and wrap at 16: type 0x90 on channel 9 gives 0x99.
    std::uint8_t status(int type, int channel)
    {
        return static_cast<std::uint8_t>(type | (channel & 0x0F));
    }

} // namespace

MidiWriter::MidiWriter(int ticksPerQuarter, int format)
    : ticksPerQuarter_(ticksPerQuarter)
    , format_(format)
    , division_(0)
{
}

int MidiWriter::addTrack()
{
    tracks_.emplace_back();
    return static_cast<int>(tracks_.size()) - 1;
}

void MidiWriter::add(int track, std::uint32_t tick, std::vector<std::uint8_t> bytes)
{
    if (track < 0 || track >= static_cast<int>(tracks_.size()))
        throw std::out_of_range("MidiWriter: no track " + std::to_string(track));
    tracks_[track].items.push_back({ tick, order_++, std::move(bytes) });
}

void MidiWriter::tempo(int track, std::uint32_t tick, std::uint32_t microsPerQuarter)
{
    // The tempo is a 24-bit big-endian number, so higher bits are lost; 500000 becomes 07 A1 20.
    add(track, tick,
        { 0xFF, 0x51, 0x03, static_cast<std::uint8_t>(microsPerQuarter >> 16),
            static_cast<std::uint8_t>(microsPerQuarter >> 8), static_cast<std::uint8_t>(microsPerQuarter) });
}

void MidiWriter::trackName(int track, const std::string& name)
{
    std::vector<std::uint8_t> text(name.begin(), name.end());
    meta(track, 0, 0x03, text);
}

void MidiWriter::program(int track, std::uint32_t tick, int channel, int program)
{
    add(track, tick, { status(0xC0, channel), data7(program) });
}

void MidiWriter::controller(int track, std::uint32_t tick, int channel, int controller, int value)
{
    add(track, tick, { status(0xB0, channel), data7(controller), data7(value) });
}

void MidiWriter::pitchBend(int track, std::uint32_t tick, int channel, int value14bit)
{
    // The low seven bits go first: the centre, 8192, is sent as 00 40.
    add(track, tick, { status(0xE0, channel), data7(value14bit), data7(value14bit >> 7) });
}

void MidiWriter::note(
    int track, std::uint32_t tick, int channel, int key, int velocity, std::uint32_t duration)
{
    add(track, tick, { status(0x90, channel), data7(key), data7(velocity) });
    // Added after its note on, so with a duration of 0 the stable sort still keeps the off behind
    // the on.
    add(track, tick + duration, { status(0x80, channel), data7(key), 0x40 });
}

void MidiWriter::raw(int track, std::uint32_t tick, std::vector<std::uint8_t> bytes)
{
    add(track, tick, std::move(bytes));
}

void MidiWriter::meta(int track, std::uint32_t tick, int type, std::span<const std::uint8_t> data)
{
    std::vector<std::uint8_t> bytes { 0xFF, data7(type) };
    // The length counts the data alone, not the FF and type bytes before it.
    appendVarLen(bytes, static_cast<std::uint32_t>(data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
    add(track, tick, std::move(bytes));
}

void MidiWriter::sysex(int track, std::uint32_t tick, std::span<const std::uint8_t> data, std::uint8_t status)
{
    std::vector<std::uint8_t> bytes { status };
    appendVarLen(bytes, static_cast<std::uint32_t>(data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
    add(track, tick, std::move(bytes));
}

void MidiWriter::endOfTrack(int track, std::uint32_t tick)
{
    if (track < 0 || track >= static_cast<int>(tracks_.size()))
        throw std::out_of_range("MidiWriter: no track " + std::to_string(track));
    // Only remembered here; trackBytes() moves it to the last event if it lies earlier.
    tracks_[track].endTick = tick;
}

void MidiWriter::smpte(int framesPerSecond, int ticksPerFrame)
{
    // The negated rate fills the high byte, whose set top bit marks an SMPTE division: 25 frames
    // of 40 ticks give E7 28.
    const auto code = static_cast<std::uint8_t>(-framesPerSecond);
    division_ = static_cast<std::uint16_t>((code << 8) | (ticksPerFrame & 0xFF));
}

void MidiWriter::appendVarLen(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    // Five groups of 7 bits hold any 32-bit value. They are collected lowest first and written in
    // reverse, so 200 becomes 81 48; the do loop makes 0 a single 00 byte.
    std::uint8_t groups[5];
    int n = 0;
    do {
        groups[n++] = value & 0x7F;
        value >>= 7;
    } while (value != 0);
    while (n > 1)
        out.push_back(groups[--n] | 0x80);
    out.push_back(groups[0]);
}

std::vector<std::uint8_t> MidiWriter::trackBytes(const Track& track, bool runningStatus) const
{
    // Sorts pointers, as the method is const and the stored events must keep their order of
    // adding, which also decides ties.
    std::vector<const Item*> items;
    items.reserve(track.items.size());
    for (const auto& item : track.items)
        items.push_back(&item);
    std::stable_sort(
        items.begin(), items.end(), [](const Item* a, const Item* b) { return a->tick < b->tick; });

    std::vector<std::uint8_t> out;
    std::uint32_t now = 0;
    std::uint8_t running = 0;
    for (const Item* item : items) {
        appendVarLen(out, item->tick - now);
        now = item->tick;
        auto begin = item->bytes.begin();
        if (!item->bytes.empty()) {
            const std::uint8_t first = item->bytes.front();
            if (first >= 0x80 && first < 0xF0) {
                // After 90 3C 64, a following 90 40 64 is written as 40 64. An item that starts
                // with a data byte leaves running as it is.
                if (runningStatus && first == running)
                    ++begin;
                running = first;
            } else if (first >= 0xF0) {
                // A standard reader forgets the running status after sysex and meta events.
                running = 0;
            }
        }
        out.insert(out.end(), begin, item->bytes.end());
    }
    // Compared as signed 64-bit, so the unset endTick of -1 loses to now and the delta below
    // cannot go negative.
    const std::uint32_t end = std::max<std::int64_t>(track.endTick, now);
    appendVarLen(out, end - now);
    out.insert(out.end(), { 0xFF, 0x2F, 0x00 });
    return out;
}

std::vector<std::uint8_t> MidiWriter::bytes(bool runningStatus) const
{
    std::vector<std::uint8_t> out;
    appendTag(out, "MThd");
    appendBE(out, 6, 4);
    appendBE(out, static_cast<std::uint32_t>(format_), 2);
    appendBE(out, static_cast<std::uint32_t>(tracks_.size()), 2);
    // Masked to 15 bits, because a set top bit would be read as an SMPTE division.
    appendBE(out, division_ != 0 ? division_ : static_cast<std::uint32_t>(ticksPerQuarter_ & 0x7FFF), 2);
    for (const auto& track : tracks_) {
        // Built before its chunk header, which must state the body's length.
        const auto body = trackBytes(track, runningStatus);
        appendTag(out, "MTrk");
        appendBE(out, static_cast<std::uint32_t>(body.size()), 4);
        out.insert(out.end(), body.begin(), body.end());
    }
    return out;
}

void MidiWriter::save(const std::string& path, bool runningStatus) const
{
    const auto data = bytes(runningStatus);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // Closed before the check, so that a failure to flush buffered bytes is noticed too; a failed
    // open also ends up here.
    out.close();
    if (!out)
        throw std::runtime_error(path + ": cannot write the MIDI file");
}

std::vector<std::uint8_t> MidiWriter::rmid(std::span<const std::uint8_t> smf)
{
    auto appendLE = [](std::vector<std::uint8_t>& out, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    std::vector<std::uint8_t> out;
    // RIFF chunks are padded to even length. The pad byte counts in the RIFF size but not in the
    // data size: 25 bytes give 38 and 25.
    const std::uint32_t pad = smf.size() % 2;
    appendTag(out, "RIFF");
    appendLE(out, static_cast<std::uint32_t>(4 + 8 + smf.size() + pad));
    appendTag(out, "RMID");
    appendTag(out, "data");
    appendLE(out, static_cast<std::uint32_t>(smf.size()));
    out.insert(out.end(), smf.begin(), smf.end());
    if (pad)
        out.push_back(0);
    return out;
}

} // namespace smf
