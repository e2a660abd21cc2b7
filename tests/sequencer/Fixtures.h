#pragma once
// MIDI files written for the sequencer's tests (in a jukebox::test::TempFolder).

#include "sequencer/RecordingOutput.h"
#include "support/TempFolder.h"

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace seq {
class SequencerDevice;
}

namespace seqtest {

/// Sets the device's file name, opens it and switches it to milliseconds.
void openFile(seq::SequencerDevice& device, const std::string& path);

/// A small band, 11 s long: 120 bpm for the first bar, then 80 bpm.
///  ch 0  piano (bank 0/0), volume 90; a quarter-note melody; guitar (program 24) from bar 2 (2000 ms)
///  ch 1  strings (program 48), sustain pedal down from the start, pitch bend 10000 at 3500 ms,
///        pitch bend range 12 semitones (RPN 0); long notes held by the pedal
///  ch 9  drums, eighth notes; their track ends after bar 2 (5000 ms)
/// Melody notes start at 0, 500, 1000, 1500 ms, then every 750 ms from 2000 ms.
void writeBand(const std::string& path);

/// One track of a few piano notes with no controllers at all, 2 s long.
void writePlainMelody(const std::string& path);

/// `notes` notes struck at tick 0, the channels and keys of one port in turn (a port has 2,048 keys),
/// all released at `releaseTick` (480 ticks a quarter at 120 bpm: 480 is 500 ms), where the song ends.
/// Written byte by byte: millions of notes take a moment, not a gigabyte.
void writeChord(const std::string& path, int notes, std::uint32_t releaseTick);

/// Ten minutes of about `events` events, evenly spread: volume and pitch bend on the 16 channels in
/// turn, with a note on each every tenth step. Written byte by byte, so millions stay quick.
void writeSweep(const std::string& path, std::size_t events);

/// How a loop song marks its loop.
enum class LoopMark { Controller111, Markers, Controllers116And117 };
/// Its name, for the names of test cases.
std::ostream& operator<<(std::ostream& out, LoopMark mark);

/// A song with a loop, 125 bpm (a quarter lasts 480 ms): an intro of two quarters (guitar on
/// channel 0, program 24), a body of eight (3.84 s, a whole number of synthesizer blocks, so that
/// every pass's events fall where the first's did in their blocks), and, unless the loop is a
/// controller 111's (which loops to the end), four quarters after it (an organ chord on channel 2,
/// heard nowhere else). The body starts with piano (program 0) at the song's volume, with notes on
/// channel 0 every quarter and on channel 1 (strings) every half note; after four quarters channel
/// 0 turns to violin (program 40) at volume 60, after five channel 1 bends. With `crossing`, a note
/// on channel 0 is struck half a quarter before the loop's end and held past it (to it, for a
/// controller 111), and a sustain pedal goes down on channel 1 after six quarters over a note, so
/// that notes sound across the jump; without, the body's last note ends before its sixth quarter
/// and the rest is silent (the sound after a jump is then the first pass's).
/// The markers are written "LoopStart" and "LOOPEND": any case is theirs.
void writeLoopSong(const std::string& path, LoopMark mark, bool crossing);
/// The loop song's times, in milliseconds.
inline constexpr std::int64_t kLoopStartMillis = 960, kLoopEndMillis = 4800, kOutroEndMillis = 6720;

/// A note-on with a velocity above 0.
bool isNoteOn(const seq::RecordingOutput::Entry& e);

/// An independent model of a synthesizer's notes: the (port * 16 + channel, key) still sounding after
/// a stream of messages, counting notes whose keys are up but which a sustain or sostenuto pedal holds.
std::set<std::pair<int, int>> soundingAfter(const std::vector<seq::RecordingOutput::Entry>& entries);

} // namespace seqtest
