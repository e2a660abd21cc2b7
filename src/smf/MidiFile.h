#pragma once
// A Standard MIDI File read into memory: every event of every track in playing order, with its
// time through the tempo map. Readers take bytes; the file-name overload is a thin wrapper.

#include "smf/EventList.h"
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

/// The largest MIDI file read: 256 MiB, thousands of times a long real song, so that no file can
/// take more memory than a desktop has (reading takes at most a few times the file's size).
inline constexpr std::uint64_t kMaxFileBytes = 256ULL << 20;

/// Why a file could not be read. The what() text says first, in plain words, what is wrong for the
/// user, then names the file, the reason and the byte offset, e.g. "A track is longer than the file:
/// song.mid: track chunk 2: runs past the end of the file (offset 1234)".
class SmfError : public std::runtime_error {
public:
    /// TooLarge: over kMaxFileBytes, refused before it is read. NoMemory: what() is "not enough
    /// memory to read <file> (<size>)". Io, TooLarge and NoMemory carry no offset.
    enum class Kind {
        Io,
        NotMidi,
        BadHeader,
        BadTrack,
        Truncated,
        BadEvent,
        Unsupported,
        TooLarge,
        NoMemory
    };
    /// plain: what is wrong in the user's words; empty: the words for the kind (plainText).
    SmfError(Kind kind, std::string file, std::string reason, std::size_t offset, std::string plain = {});
    Kind kind() const { return kind_; }
    /// What is wrong in the user's words ("Not a MIDI file"), which what() starts with.
    const std::string& plain() const { return plain_; }
    const std::string& file() const { return file_; }
    const std::string& reason() const { return reason_; }
    std::size_t offset() const { return offset_; }

private:
    Kind kind_;
    std::string file_;
    std::string reason_;
    std::size_t offset_;
    std::string plain_;
};

/// The user's words for a kind of failure: "Not a MIDI file", "The MIDI file's header is damaged"...
std::string plainText(SmfError::Kind kind);

/// A whole file in memory.
struct MidiFile {
    int format = 0; ///< 0, 1 or 2
    int trackCount = 0;
    Division division;
    TempoMap tempoMap;
    EventList events; ///< every track merged, in time order; ties keep track order
    std::uint64_t endTick = 0; ///< tick of the last event (the latest end of track)
    std::int64_t endMicros = 0; ///< time of the last event, at most kMaxSongMicros

    /// Length in whole milliseconds, rounded down: the time of the last event.
    std::int64_t lengthMillis() const { return endMicros / 1000; }
    std::span<const std::uint8_t> payloadOf(const Event& e) const { return events.payloadOf(e); }
};

/// Reads an SMF (or an RMID-wrapped one) from bytes; `name` is used in error texts. Besides the
/// bytes it takes two to three times their size for a song of channel messages, more for one made
/// only of tempo changes (each also becomes a segment of the tempo map).
MidiFile readMidi(std::span<const std::uint8_t> bytes, const std::string& name);
/// Reads the file at path; SmfError Kind::Io when it cannot be read, Kind::TooLarge (before reading
/// it) when it is larger than kMaxFileBytes.
MidiFile readMidiFile(const std::string& path);

/// The bytes of the file at path, read from one descriptor with readMidiFile's checks and errors (a
/// regular file, opened without waiting, of at most kMaxFileBytes): what readMidi and measureMidi of
/// them say is what readMidiFile and measureMidiFile would, for this very file.
std::vector<std::uint8_t> readMidiFileBytes(const std::string& path);

/// Where and when a song ends, which is all its length needs.
struct MidiLength {
    std::uint64_t endTick = 0; ///< as MidiFile::endTick
    std::int64_t endMicros = 0; ///< as MidiFile::endMicros
    std::int64_t lengthMillis() const { return endMicros / 1000; }
};

/// The length readMidi gives the same bytes, or the same SmfError for bytes it refuses: every check
/// of the full read, but no events kept, only the tempo map; for measuring many files quickly.
MidiLength measureMidi(std::span<const std::uint8_t> bytes, const std::string& name);
/// measureMidi of the file at path, with readMidiFile's errors.
MidiLength measureMidiFile(const std::string& path);
/// The error of a read that memory could not be had for: "not enough memory to read <file> (<size>)".
SmfError notEnoughMemory(const std::string& file, std::uint64_t size);

} // namespace smf
