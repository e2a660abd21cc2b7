#pragma once
// The sequencer device: one MIDI file at a time, opened, measured, played, paused, sought and
// stopped in milliseconds. It knows nothing of Qt; the media player control and the duration scan
// use only this API. Events go to the engine's output; time comes from the engine's clock.
// One thread drives a device (the user-interface thread): it reads files and does the chase of a
// seek there, and hands the audio thread only what it has prepared.

#include "sequencer/LoopPlan.h"
#include "smf/Lyrics.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace seq {

class Engine;

/// An error of the device; what() is the text users see ("No MCI device open", or the reason a
/// file cannot be opened, naming the file).
class DeviceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The device's modes, in this order.
enum class Mode { NotReady, Stopped, Playing, Recording, Seeking, Paused, Open };

/// The slowest and fastest pace, in percent of the file's own.
inline constexpr int kMinTempoPercent = 25, kMaxTempoPercent = 200;
/// The widest transposition, in semitones either way.
inline constexpr int kMaxTranspose = 12;

/// How a device plays a song besides what the file says: its pace, its key and the channels heard.
struct PlaySettings {
    int tempoPercent = 100; ///< kMinTempoPercent to kMaxTempoPercent
    int transpose = 0; ///< -kMaxTranspose to kMaxTranspose semitones, the drum channel (10) aside
    std::uint16_t muted = 0; ///< bit c: channel c (0-15) muted
    std::uint16_t solo = 0; ///< bit c: channel c soloed; when any is, only soloed channels sound
    bool operator==(const PlaySettings&) const = default;
};

/// What a mixer shows of one channel of the open song.
struct ChannelView {
    bool used = false; ///< the song has notes on it
    int program = 0; ///< the program the song has selected there at the position (0-127)
    int bank = 0; ///< its bank select (MSB)
    std::uint32_t struck = 0; ///< the song's note-ons on it so far, sounded or not (wraps)
    bool holding = false; ///< the song holds a key down on it now
};

/// What a poll of the device shows, read at one moment.
struct DeviceStatus {
    bool open = false;
    Mode mode = Mode::NotReady; ///< NotReady when not open
    std::int64_t position = 0; ///< milliseconds, 0 when not open
    std::int64_t length = 0; ///< milliseconds, 0 when not open
    std::uint32_t loopJumps = 0; ///< as loopJumps(), 0 when not open
    bool operator==(const DeviceStatus&) const = default;
};

class SequencerDevice {
public:
    explicit SequencerDevice(Engine& engine);
    ~SequencerDevice();
    SequencerDevice(const SequencerDevice&) = delete;
    SequencerDevice& operator=(const SequencerDevice&) = delete;

    /// Full path of the file the next open() reads.
    void setFileName(const std::string& path);
    const std::string& fileName() const;

    /// Opens fileName() (an open device is closed first): reads the whole file. DeviceError naming
    /// the file and the reason when it cannot be read; the device is then closed.
    void open();
    /// Closes the device, silencing its notes; nothing happens when none is open.
    void close();
    bool isOpen() const;

    /// Lengths and positions are milliseconds from now on (the only format this device has).
    void setTimeFormatMilliseconds();

    /// Length of the open file in whole milliseconds. DeviceError "No MCI device open" when closed.
    std::int64_t length() const;
    /// Current position, 0 to length(); 0 when no device is open.
    std::int64_t position() const;
    /// Seeks to a millisecond (clamped to 0..length); playback does not go on by itself: a playing
    /// device stops there. Every channel is brought to its state at that time before sound resumes.
    /// DeviceError "No MCI device open" when closed.
    void setPosition(std::int64_t millis);

    /// Plays from the position; with autoRewind a device standing at its end starts from 0.
    void play();
    /// Stops, keeping the position; silences every note.
    void stop();
    /// A playing device pauses (notes silenced); resume() goes on from there.
    void pause();
    void resume();

    /// NotReady when no device is open; Stopped at the natural end, with position() == length().
    Mode mode() const;
    /// Open, mode, position and length at one moment, in one call: what a poll shows, never a track
    /// that ended between two calls. Never throws.
    DeviceStatus status() const;

    bool autoRewind() const;
    void setAutoRewind(bool on);

    // Practising. Changes are heard from the next synthesizer block; none makes the audio thread
    // allocate or wait longer than the swap of a few numbers.

    /// The pace in percent of the file's own, clamped to 25-200. Lengths and positions stay the
    /// file's milliseconds; a change while playing goes on from the position it finds. Kept across
    /// files.
    void setTempoPercent(int percent);
    int tempoPercent() const;
    /// Transposes every channel but the drum channel by semitones, clamped to -12..+12. Notes
    /// sounding at a change end at their old pitch; later ones sound at the new one; a note pushed
    /// outside 0-127 is dropped. Kept across files.
    void setTranspose(int semitones);
    int transpose() const;
    /// Mutes or unmutes a channel (0-15): its sounding notes end, its later notes sound again; its
    /// controllers and programs are sent all along. Cleared by open(): which channel holds what is
    /// the song's.
    void setChannelMuted(int channel, bool muted);
    /// Solos a channel or takes its solo off: while any channel is soloed only those sound.
    /// Cleared by open().
    void setChannelSolo(int channel, bool solo);
    /// Tempo, transposition, mutes and solos as they stand.
    PlaySettings playSettings() const;
    /// Sets them all at once (clamped as above).
    void setPlaySettings(const PlaySettings& settings);

    // Loops. A song that marks a loop (smf::findLoop) plays it by these settings; one that marks
    // none plays as the file under each. The length stays the file's: while the loop plays the
    // position goes back to the loop's start at each jump and never reads as the end, and a play
    // that fades out stands stopped at the end (position() == length()) once the fade is over.

    /// How the loop plays (held to its ranges); a change while playing counts the passes from the
    /// one playing. Kept across files.
    void setLoopSettings(const LoopSettings& settings);
    LoopSettings loopSettings() const;
    /// Where the open song loops; none when it marks no loop or no device is open.
    std::optional<LoopSpan> loop() const;
    /// How long a play of the open song from its start lasts in the file's milliseconds (a tempo
    /// stretches it): length() as the file plays, the loop's start, its passes and the fade when it
    /// fades out, -1 when it loops for ever. DeviceError "No MCI device open" when closed.
    std::int64_t playMillis() const;
    /// How many times the position has jumped back to a loop's start in this device's life.
    std::uint32_t loopJumps() const;

    /// Each channel of the open song as a mixer shows it; all unused when no device is open.
    std::array<ChannelView, 16> channels() const;
    /// The words of the open song (a ".kar" name reads them by the karaoke convention); none when
    /// closed. The driving thread's own, like the file name.
    const smf::Lyrics& lyrics() const { return lyrics_; }

    struct State;

private:
    /// Plays from the held position, unless already playing (from a pause: unless not paused).
    void startFrom(Mode from);

    Engine& engine_;
    std::shared_ptr<State> state_;
    smf::Lyrics lyrics_;
};

} // namespace seq
