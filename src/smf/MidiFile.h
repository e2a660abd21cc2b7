#pragma once
// A Standard MIDI File read into memory: every event of every track in playing order, with its
// time through the tempo map. Readers take bytes; the file-name overload is a thin wrapper.

#include "smf/TempoMap.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace smf {

/// The longest a song may last: 1000 days. Times of events stay far from where the sequencer's
/// sample frames (microseconds times the sample rate) would leave 64 bits.
inline constexpr std::int64_t kMaxSongMicros = 1000LL * 24 * 3600 * 1000000;

/// Why a file could not be read. The what() text names the file, the reason and the byte offset,
/// e.g. "song.mid: track chunk 2 runs past the end of the file (offset 1234)".
class SmfError : public std::runtime_error {
public:
    enum class Kind { Io, NotMidi, BadHeader, BadTrack, Truncated, BadEvent, Unsupported };
    SmfError(Kind kind, std::string file, std::string reason, std::size_t offset);
    Kind kind() const { return kind_; }
    const std::string& file() const { return file_; }
    const std::string& reason() const { return reason_; }
    std::size_t offset() const { return offset_; }

private:
    Kind kind_;
    std::string file_;
    std::string reason_;
    std::size_t offset_;
};

/// One event. Channel messages keep their status and up to two data bytes; sysex (F0, F7) and
/// meta (FF) events keep their payload in MidiFile::payload.
struct Event {
    std::int64_t micros = 0; ///< time from the start of the song, through the tempo map
    std::uint64_t tick = 0; ///< absolute tick (format 2: ticks of all earlier tracks added)
    std::uint16_t track = 0; ///< track chunk index
    std::uint8_t status = 0; ///< 0x80-0xEF channel message, 0xF0 / 0xF7 sysex, 0xFF meta
    std::uint8_t metaType = 0; ///< meta type when status == 0xFF
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    std::uint32_t payloadOffset = 0;
    std::uint32_t payloadSize = 0;

    bool isChannel() const { return status >= 0x80 && status < 0xF0; }
    int channel() const { return status & 0x0F; }
    int type() const { return status & 0xF0; } ///< 0x80 note off ... 0xE0 pitch bend
};

/// A whole file in memory.
struct MidiFile {
    int format = 0; ///< 0, 1 or 2
    int trackCount = 0;
    Division division;
    TempoMap tempoMap;
    std::vector<Event> events; ///< every track merged, in time order; ties keep track order
    std::vector<std::uint8_t> payload;
    std::uint64_t endTick = 0; ///< tick of the last event (the latest end of track)
    std::int64_t endMicros = 0; ///< time of the last event, at most kMaxSongMicros

    /// Length in whole milliseconds, rounded down: the time of the last event.
    std::int64_t lengthMillis() const { return endMicros / 1000; }
    std::span<const std::uint8_t> payloadOf(const Event& e) const
    {
        return { payload.data() + e.payloadOffset, e.payloadSize };
    }
};

/// Reads an SMF (or an RMID-wrapped one) from bytes; `name` is used in error texts.
MidiFile readMidi(std::span<const std::uint8_t> bytes, const std::string& name);
/// Reads the file at path; SmfError (Kind::Io) when it cannot be read.
MidiFile readMidiFile(const std::string& path);

} // namespace smf
