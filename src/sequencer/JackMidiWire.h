#pragma once
// A JACK MIDI port reached through a JACK client of our own, so that each message goes out at its
// frame in the cycle instead of at the start of the next one.
//
// Threads: write() runs wherever the engine's scheduler lock is held (the dispatch thread as the
// events fall due, the window's or the MIDI systems' thread for the volume), present() on the
// dispatch thread without that lock. JACK's process thread takes the messages from a lock-free ring and
// writes them into the port's buffer; it never waits, locks or allocates. JACK's notification thread reports
// the latency and a server that went away. The constructor and the destructor run on the MIDI systems'
// thread.
//
// Every message is placed one JACK period after its time: the dispatch thread hands it over at its
// time, and the period is the room for the cycle that carries it. The delay is constant, reported
// through JACK's latency API, and a message late for its frame goes at the start of the next cycle.

#include "sequencer/MidiPorts.h"
#include "sequencer/MidiWire.h"
#include "sequencer/Mutex.h"

#include <jack/ringbuffer.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;

namespace seq {

class JackMidiWire final : public MidiWire {
public:
    /// Registers our output port and connects it to the port. std::runtime_error naming the port
    /// when no server answers, the port is not there, or the connection is refused.
    explicit JackMidiWire(const MidiPort& port);
    /// Waits (a few periods at most) until every message written has gone into a cycle, then leaves.
    ~JackMidiWire() override;
    JackMidiWire(const JackMidiWire&) = delete;
    JackMidiWire& operator=(const JackMidiWire&) = delete;

    void write(std::int64_t monotonicNanos, std::span<const std::uint8_t> bytes) override;
    /// False too once JACK ran no cycle for kPortAnswerMillis (a server stopped or hung): asks
    /// nothing of the server, which may never answer.
    bool present() override;
    bool answering() const override;
    /// One period of the server.
    double latencyMillis() const override;
    std::uint64_t deferrals() const override { return deferrals_.load(std::memory_order_relaxed); }

private:
    // Each message in the ring: its header, then its bytes.
    struct Header {
        std::int64_t jackNanos; ///< when it is due, on JACK's clock
        std::uint32_t size;
    };
    struct Held {
        std::int64_t nanos;
        std::vector<std::uint8_t> bytes;
    };

    struct Callbacks; // JACK's, on its threads
    friend struct Callbacks;
    bool push(std::int64_t nanos, std::span<const std::uint8_t> bytes) REQUIRES(writing_);
    void pushHeld() REQUIRES(writing_);
    void close();

    MidiPort port_;
    jack_client_t* client_ = nullptr;
    jack_port_t* out_ = nullptr;
    jack_ringbuffer_t* ring_ = nullptr;
    // Messages the ring had no room for (JACK took nothing for a long while), sent before any later
    // one so that the order holds, at the latest with the next check of the port. The lock is the
    // writers' and the check's, never JACK's: it makes them one writer of the ring.
    Mutex writing_;
    std::deque<Held> held_ GUARDED_BY(writing_);
    std::vector<std::uint8_t> entry_ GUARDED_BY(writing_);
    std::atomic<bool> gone_ { false };
    std::atomic<std::int64_t> lastCycle_ { 0 }; ///< CLOCK_MONOTONIC of the last cycle JACK ran
    std::atomic<std::uint64_t> deferrals_ { 0 };
    std::atomic<std::uint64_t> oversized_ { 0 }; ///< larger than a whole cycle's buffer: never sendable
};

} // namespace seq
