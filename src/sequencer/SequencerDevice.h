#pragma once
// The sequencer device: one MIDI file at a time, opened, measured, played, paused, sought and
// stopped in milliseconds. It knows nothing of Qt; the media player control and the duration scan
// use only this API. Events go to the engine's output; time comes from the engine's clock.
// One thread drives a device (the user-interface thread): it reads files and does the chase of a
// seek there, and hands the audio thread only what it has prepared.

#include <cstdint>
#include <memory>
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

    bool autoRewind() const;
    void setAutoRewind(bool on);

    struct State;

private:
    /// Plays from the held position, unless already playing (from a pause: unless not paused).
    void startFrom(Mode from);

    Engine& engine_;
    std::shared_ptr<State> state_;
};

} // namespace seq
