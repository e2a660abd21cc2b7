#pragma once
// A JACK server of the test's own (jackd with its dummy driver: no sound card, real time), and a
// JACK MIDI client of the test that keeps every message arriving on its input port with its time.
// The server has a name of its own (JACK_DEFAULT_SERVER, set for this process too) and its own HOME
// and XDG_RUNTIME_DIR, so it never meets a desktop's server or another test's.

#include "support/TempFolder.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;

namespace seqtest {

class PrivateJackServer {
public:
    /// Starts jackd -d dummy at 48 kHz with periods of `period` frames; started() tells whether it ran.
    explicit PrivateJackServer(const jukebox::test::TempFolder& dir, int period = 16);
    /// Ends the server and waits for it.
    ~PrivateJackServer();
    bool started() const { return pid_ > 0; }
    /// Waits (a generous limit) until clients can connect.
    bool waitReady() const;
    const std::string& name() const { return name_; }
    /// The server's own log (jackd's output).
    std::string log() const;
    /// Stops the server where it stands (SIGSTOP), as a hung server is, or lets it go on (SIGCONT).
    void hang(bool hung) const;

private:
    std::string name_, logPath_;
    pid_t pid_ = -1;
};

/// A message as the test's client received it.
struct Arrival {
    std::int64_t micros = 0; ///< CLOCK_MONOTONIC when the client's cycle saw it
    std::uint32_t frame = 0; ///< JACK's frame it came at (its cycle's first frame and its offset)
    std::int64_t frameMicros = 0; ///< that frame's time by JACK's clock, as CLOCK_MONOTONIC
    std::uint32_t period = 0; ///< its cycle's length in frames
    std::vector<std::uint8_t> bytes;
};

class MidiRecorder {
public:
    /// A client named `name` with the MIDI input port "in"; throws std::runtime_error when the
    /// server cannot be reached. Keeps at most `capacity` messages (preallocated: JACK's process
    /// callback must not allocate).
    explicit MidiRecorder(const std::string& name, std::size_t capacity = 200000);
    ~MidiRecorder();
    /// The full name of the input port ("name:in").
    std::string portName() const;
    /// Everything received so far, in order.
    std::vector<Arrival> arrivals() const;
    /// Forgets what was received.
    void clear();
    /// Takes the input port away (the port the jukebox plays to disappears).
    void unregisterPort();

private:
    static int process(std::uint32_t frames, void* self);
    // Longer messages (a sysex) keep their first 16 bytes.
    struct Slot {
        std::int64_t micros;
        std::int64_t frameMicros;
        std::uint32_t frame;
        std::uint32_t period;
        std::uint8_t size;
        std::uint8_t bytes[16];
    };
    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    std::atomic<jack_port_t*> live_ { nullptr };
    std::vector<Slot> slots_;
    std::atomic<std::size_t> count_ { 0 };
    std::atomic<std::size_t> first_ { 0 }; ///< arrivals before this one were cleared
};

/// Percentiles of absolute timing errors, in microseconds.
struct TimingFigures {
    std::int64_t median = 0, p99 = 0, max = 0;
    std::size_t count = 0;
};
TimingFigures timingFigures(std::vector<std::int64_t> errorsMicros);

/// CLOCK_MONOTONIC now, in microseconds.
std::int64_t monotonicMicros();

} // namespace seqtest
