/*
 * Writes the small songs the sequencer tests play and reads back what was recorded from them. The
 * musical ones go through the MIDI writer, while the very large ones are built as raw track bytes
 * and saved with a hand-made header. A test writes a song to a path, opens it on a device, plays
 * it and passes the recorded entries to the helpers at the end, which tell strikes from releases
 * and work out the notes still sounding. Tests rely on the exact times, keys and values written
 * here, so a change to a song changes what they expect.
 */
#include "Fixtures.h"

#include "sequencer/SequencerDevice.h"
#include "smf/MidiWriter.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <span>
#include <stdexcept>
#include <vector>

namespace seqtest {

// After this, positions given to the device are in milliseconds, as the tests write them.
void openFile(seq::SequencerDevice& device, const std::string& path)
{
    device.setFileName(path);
    device.open();
    device.setTimeFormatMilliseconds();
}

// Four tracks at two tempos. Quarter i falls at i * 500 ms up to the fourth and at 2000 + (i - 4)
// * 750 ms after it, so quarter 10 is at 6500 ms.
void writeBand(const std::string& path)
{
    constexpr int q = 480;
    smf::MidiWriter w(q, 1);
    const int conductor = w.addTrack();
    w.trackName(conductor, "band");
    w.tempo(conductor, 0, 500000);
    w.tempo(conductor, 4 * q, 750000); // 2000 ms
    w.endOfTrack(conductor, 16 * q); // 2000 + 12 * 750 = 11000 ms

    const int piano = w.addTrack();
    // The bank goes before the program, since a bank select only takes effect with the program
    // change after it.
    w.controller(piano, 0, 0, 0, 0);
    w.controller(piano, 0, 0, 32, 0);
    w.program(piano, 0, 0, 0);
    w.controller(piano, 0, 0, 7, 90);
    // A second program in mid-song, so a seek past 2000 ms has to find this one and not the first.
    w.program(piano, 4 * q, 0, 24);
    const int melody[] = { 60, 62, 64, 65, 67, 69, 71, 72 };
    for (int i = 0; i < 16; ++i)
        w.note(piano, i * q, 0, melody[i % 8], 100, q - 40);

    const int strings = w.addTrack();
    w.program(strings, 0, 1, 48);
    // Controllers 101 and 100 select the pitch bend range, which 6 and 38 then set to 12
    // semitones. The selection has to come first.
    w.controller(strings, 0, 1, 101, 0);
    w.controller(strings, 0, 1, 100, 0);
    w.controller(strings, 0, 1, 6, 12);
    w.controller(strings, 0, 1, 38, 0);
    w.controller(strings, 0, 1, 64, 127);
    w.pitchBend(strings, 6 * q, 1, 10000); // 2000 + 2 * 750 = 3500 ms
    // Each pair of keys is down for one quarter of a four-quarter bar. The pedal carries the notes
    // on after that.
    for (int bar = 0; bar < 4; ++bar) {
        w.note(strings, bar * 4 * q, 1, 48 + bar * 2, 80, q);
        w.note(strings, bar * 4 * q, 1, 55 + bar * 2, 80, q);
    }
    w.controller(strings, 16 * q - 10, 1, 64, 0);

    // Sixteen strokes, two a quarter, end this track at 5000 ms, well before the others, which
    // lets a test seek back into a track that has finished.
    const int drums = w.addTrack();
    for (int i = 0; i < 16; ++i)
        w.note(drums, i * q / 2, 9, i % 4 == 0 ? 36 : i % 4 == 2 ? 38 : 42, 110, q / 4);
    w.endOfTrack(drums, 8 * q);
    w.save(path);
}

// Four notes 500 ms apart on channel 0 and nothing else, so other values seen while it plays come
// from the player.
void writePlainMelody(const std::string& path)
{
    smf::MidiWriter w(480, 0);
    const int t = w.addTrack();
    for (int i = 0; i < 4; ++i)
        w.note(t, i * 480, 0, 60 + i, 90, 400);
    w.endOfTrack(t, 4 * 480);
    w.save(path);
}

// Lets a failing test print the mark by name. A value outside the three writes nothing.
std::ostream& operator<<(std::ostream& out, LoopMark mark)
{
    switch (mark) {
    case LoopMark::Controller111:
        return out << "Controller111";
    case LoopMark::Markers:
        return out << "Markers";
    case LoopMark::Controllers116And117:
        return out << "Controllers116And117";
    }
    return out;
}

// An intro, a loop and, where the mark has an end, an outro. At 480000 µs a quarter one tick is
// one millisecond, so the loop runs from 960 to 4800 ms. With crossing set, notes and a pedal
// reach the loop's end; otherwise all is released before it.
void writeLoopSong(const std::string& path, LoopMark mark, bool crossing)
{
    constexpr std::uint32_t q = 480, start = 2 * q, end = 10 * q, outroEnd = 14 * q;
    smf::MidiWriter w(q, 1);
    const int conductor = w.addTrack();
    w.tempo(conductor, 0, 480000);
    // Spelled in different cases, so the pair is found only by a reader that accepts both.
    const std::string startText = "LoopStart", endText = "LOOPEND";
    switch (mark) {
    case LoopMark::Markers:
        w.meta(conductor, start, 0x06,
            std::span(reinterpret_cast<const std::uint8_t*>(startText.data()), startText.size()));
        w.meta(conductor, end, 0x06,
            std::span(reinterpret_cast<const std::uint8_t*>(endText.data()), endText.size()));
        break;
    case LoopMark::Controllers116And117:
        w.controller(conductor, start, 0, 116, 0);
        w.controller(conductor, end, 0, 117, 127);
        break;
    case LoopMark::Controller111:
        // This mark has no partner: the loop's end is the song's end, which is why the conductor
        // track stops there and no outro is written.
        w.controller(conductor, start, 0, 111, 0);
        break;
    }
    w.endOfTrack(conductor, mark == LoopMark::Controller111 ? end : outroEnd);

    const int lead = w.addTrack();
    w.program(lead, 0, 0, 24);
    // Short, so that nothing of the intro rings on into the loop.
    w.note(lead, 0, 0, 64, 100, q / 4);
    w.note(lead, q / 2, 0, 67, 100, q / 4);
    w.program(lead, start, 0, 0);
    w.controller(lead, start, 0, 7, 100);
    const int melody[] = { 60, 62, 64, 65, 67, 69, 71, 72 };
    for (std::uint32_t i = 0; i < (crossing ? 8u : 5u); ++i)
        w.note(lead, start + i * q, 0, melody[i], 100, q - 40);
    // Program and volume change halfway through the loop, so a jump back must return to program 0
    // and volume 100.
    w.program(lead, start + 4 * q, 0, 40);
    w.controller(lead, start + 4 * q, 0, 7, 60);
    // A controller 111 loops to the song's end: there the note's release is the last event, which
    // a jump comes before.
    if (crossing)
        w.note(lead, end - q / 2, 0, 76, 100, mark == LoopMark::Controller111 ? q / 2 : q);

    const int strings = w.addTrack();
    w.program(strings, 0, 1, 48);
    for (std::uint32_t bar = 0; bar < (crossing ? 4u : 3u); ++bar)
        w.note(strings, start + bar * 2 * q, 1, 48 + int(bar) * 2, 80, crossing ? q : q / 2);
    // No event sets this bend back, nor lifts the pedal below, so after a jump only the player can
    // restore them.
    w.pitchBend(strings, start + 5 * q, 1, 10000);
    if (crossing) {
        w.controller(strings, start + 6 * q, 1, 64, 127);
        w.note(strings, start + 6 * q + q / 4, 1, 59, 80, q / 4);
    }
    // Starts on the very tick where the loop ends, on a channel of its own, so its notes show that
    // playing went past the loop.
    if (mark != LoopMark::Controller111) {
        const int outro = w.addTrack();
        w.program(outro, end, 2, 19);
        for (const int key : { 48, 52, 55 })
            w.note(outro, end, 2, key, 90, 3 * q);
    }
    w.save(path);
}

namespace {

    // A format 0 file of one track chunk, 480 ticks a quarter (120 bpm: no tempo event).
    void saveTrack(const std::string& path, const std::vector<std::uint8_t>& track)
    {
        std::vector<std::uint8_t> file
            = { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k' };
        // The chunk length is stored with its high byte first: 300 bytes give 0, 0, 1, 44.
        const auto size = static_cast<std::uint32_t>(track.size());
        for (int shift = 24; shift >= 0; shift -= 8)
            file.push_back(std::uint8_t(size >> shift));
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        out.write(reinterpret_cast<const char*>(track.data()), std::streamsize(track.size()));
        // A file that could not be opened ends up here too, because writing to it sets the
        // stream's error state.
        if (!out)
            throw std::runtime_error(path + ": cannot write the test song");
    }

    // Each event carries its full status byte. The end-of-track event also fits this form, as its
    // third byte is a length of zero.
    void appendEvent(std::vector<std::uint8_t>& track, std::uint32_t delta, std::uint8_t status,
        std::uint8_t data1, std::uint8_t data2)
    {
        smf::MidiWriter::appendVarLen(track, delta);
        track.insert(track.end(), { status, data1, data2 });
    }

} // namespace

// Channels change fastest, then keys: note 17 is key 1 on channel 1, and note 2048 is back at key
// 0 on channel 0.
void writeChord(const std::string& path, int notes, std::uint32_t releaseTick)
{
    std::vector<std::uint8_t> track;
    // A strike and a release take four bytes each when the delta is 0; the rest covers the longer
    // release delta and the track's end.
    track.reserve(std::size_t(notes) * 8 + 16);
    for (int i = 0; i < notes; ++i)
        appendEvent(track, 0, std::uint8_t(0x90 | i % 16), std::uint8_t(i / 16 % 128), 100);
    for (int i = 0; i < notes; ++i)
        appendEvent(
            track, i == 0 ? releaseTick : 0, std::uint8_t(0x80 | i % 16), std::uint8_t(i / 16 % 128), 0);
    appendEvent(track, 0, 0xFF, 0x2F, 0);
    saveTrack(path, track);
}

// Spreads about the given number of events evenly over ten minutes. A step is written whole, so
// the count can run over by up to three.
void writeSweep(const std::string& path, std::size_t events)
{
    constexpr std::uint64_t kTicks = 480 * 1200;
    // Each step writes 2 events, every tenth 2 more.
    const std::uint64_t steps = std::max<std::uint64_t>(1, events * 10 / 22);
    std::vector<std::uint8_t> track;
    track.reserve(events * 5 + 16);
    std::uint64_t last = 0;
    // Turns absolute ticks into deltas. Ticks must not go backwards, or the unsigned difference
    // would wrap.
    auto put = [&](std::uint64_t tick, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
        appendEvent(track, std::uint32_t(tick - last), status, data1, data2);
        last = tick;
    };
    std::size_t written = 0;
    for (std::uint64_t i = 0; written < events; ++i) {
        const std::uint64_t tick = std::min(kTicks, i * kTicks / steps);
        const auto ch = static_cast<std::uint8_t>(i % 16);
        put(tick, 0xB0 | ch, 7, std::uint8_t(i % 128));
        // The two halves together make the bend i modulo 16384, one higher at each step.
        put(tick, 0xE0 | ch, std::uint8_t(i % 128), std::uint8_t(i / 128 % 128));
        if (i % 10 == 0) {
            // Steps with a note reach the same channel again after 80 steps, so a note lasts that
            // long. The first release on a channel ends nothing.
            put(tick, 0x90 | ch, 60, 0); // the last note of this channel ends
            put(tick, 0x90 | ch, 60, 90);
        }
        written += i % 10 == 0 ? 4 : 2;
    }
    appendEvent(track, std::uint32_t(kTicks - last), 0xFF, 0x2F, 0);
    saveTrack(path, track);
}

// A note-on with velocity 0 is a release.
bool isNoteOn(const seq::RecordingOutput::Entry& e)
{
    return e.isChannel() && e.type() == 0x90 && e.bytes[2] > 0;
}

// Replays the messages as a synthesizer would hold them, by key and pedal. Only note events and
// controllers 64 and 66 count, so other controllers, such as all notes off, end nothing here. A
// key struck several times is one note, ended by one release.
std::set<std::pair<int, int>> soundingAfter(const std::vector<seq::RecordingOutput::Entry>& entries)
{
    std::set<std::pair<int, int>> down, held, sostenutoHeld;
    std::map<int, bool> sustain, sostenuto;
    for (const seq::RecordingOutput::Entry& e : entries) {
        if (!e.isChannel())
            continue;
        // Numbers channels across ports, so channel 3 of port 1 is 19 and never mixes with channel
        // 3 of port 0.
        const int c = e.port * 16 + e.channel();
        const int d1 = e.bytes[1], d2 = e.bytes[2];
        if (e.type() == 0x90 && d2 > 0) {
            down.insert({ c, d1 });
        } else if (e.type() == 0x80 || e.type() == 0x90) {
            // A released key sounds on only if it was down and the sustain pedal is too; a stray
            // release adds nothing.
            if (down.erase({ c, d1 }) && sustain[c])
                held.insert({ c, d1 });
        } else if (e.type() == 0xB0 && d1 == 64) {
            sustain[c] = d2 >= 64;
            if (!sustain[c])
                std::erase_if(held, [c](auto n) { return n.first == c; });
        } else if (e.type() == 0xB0 && d1 == 66) {
            sostenuto[c] = d2 >= 64;
            if (sostenuto[c]) {
                // Sostenuto catches just the keys down at this moment. Those struck later end with
                // their release.
                for (auto n : down)
                    if (n.first == c)
                        sostenutoHeld.insert(n);
            } else {
                std::erase_if(sostenutoHeld, [c](auto n) { return n.first == c; });
            }
        }
    }
    std::set<std::pair<int, int>> all = down;
    all.insert(held.begin(), held.end());
    // Adds the caught notes whose keys have come up, as long as the pedal is still down.
    for (auto n : sostenutoHeld)
        if (!down.contains(n) && sostenuto[n.first])
            all.insert(n);
    return all;
}

} // namespace seqtest
