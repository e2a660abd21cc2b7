#include "sequencer/JackMidiWire.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <thread>

namespace seq {

namespace {

    const char* const kPortName = "output";
    // About 65,000 messages of three bytes: a stall of JACK's minutes long before the writer holds
    // any back.
    constexpr std::size_t kRingBytes = std::size_t(1) << 20;
    // How long the leaving output waits beyond its latency for the last messages to go out.
    constexpr std::chrono::milliseconds kDrainGrace { 100 };

    // Copies n bytes that stand `skip` bytes into the ring's readable part, without consuming them.
    void peek(jack_ringbuffer_t* ring, std::size_t skip, void* to, std::size_t n)
    {
        jack_ringbuffer_data_t parts[2];
        jack_ringbuffer_get_read_vector(ring, parts);
        auto* out = static_cast<char*>(to);
        for (const jack_ringbuffer_data_t& part : parts) {
            if (n == 0)
                break;
            if (skip >= part.len) {
                skip -= part.len;
                continue;
            }
            const std::size_t take = std::min(n, part.len - skip);
            std::memcpy(out, part.buf + skip, take);
            out += take;
            n -= take;
            skip = 0;
        }
    }

} // namespace

struct JackMidiWire::Callbacks {
    // JACK's process thread: the due messages of the ring into this cycle's buffer, each at its
    // frame one period on; none reordered, and what the buffer has no room for waits in the ring.
    static int process(jack_nframes_t frames, void* data)
    {
        auto* self = static_cast<JackMidiWire*>(data);
        self->lastCycle_.store(monotonicNanos(), std::memory_order_relaxed);
        void* buffer = jack_port_get_buffer(self->out_, frames);
        jack_midi_clear_buffer(buffer);
        const jack_nframes_t start = jack_last_frame_time(self->client_);
        jack_nframes_t last = 0;
        bool wrote = false;
        while (jack_ringbuffer_read_space(self->ring_) >= sizeof(Header)) {
            Header header;
            peek(self->ring_, 0, &header, sizeof header);
            // The writer puts a header and its bytes in at once, so the bytes are there too.
            const auto frame = jack_time_to_frames(self->client_, jack_time_t(header.jackNanos / 1000));
            const std::int64_t at = std::int64_t(std::int32_t(frame - start)) + frames;
            if (at >= std::int64_t(frames))
                break; // a later cycle's, and so is everything after it
            const auto offset = static_cast<jack_nframes_t>(std::max<std::int64_t>(at, last));
            jack_midi_data_t* to = jack_midi_event_reserve(buffer, offset, header.size);
            if (!to) {
                if (wrote) {
                    self->deferrals_.fetch_add(1, std::memory_order_relaxed);
                    break;
                }
                // Not even an empty buffer holds it: waiting would hold up everything after it.
                self->oversized_.fetch_add(1, std::memory_order_relaxed);
                jack_ringbuffer_read_advance(self->ring_, sizeof header + header.size);
                continue;
            }
            peek(self->ring_, sizeof header, to, header.size);
            jack_ringbuffer_read_advance(self->ring_, sizeof header + header.size);
            last = offset;
            wrote = true;
        }
        return 0;
    }

    // JACK's notification thread: our port's messages were meant one period before they come out.
    static void latency(jack_latency_callback_mode_t mode, void* data)
    {
        auto* self = static_cast<JackMidiWire*>(data);
        if (mode != JackCaptureLatency)
            return;
        const jack_nframes_t period = jack_get_buffer_size(self->client_);
        jack_latency_range_t range { period, period };
        jack_port_set_latency_range(self->out_, JackCaptureLatency, &range);
    }

    static void shutdown(void* data) { static_cast<JackMidiWire*>(data)->gone_ = true; }
};

JackMidiWire::JackMidiWire(const MidiPort& port)
    : port_(port)
{
    quietJackLibrary();
    const std::string output = "The MIDI output " + port.label();
    jack_status_t status {};
    client_ = jack_client_open(kMidiClientName, JackNoStartServer, &status);
    if (!client_)
        throw std::runtime_error(output + " cannot be opened: no JACK server answers.");
    try {
        jack_port_t* target = jack_port_by_name(client_, port.name.c_str());
        if (!target || !(jack_port_flags(target) & JackPortIsInput)
            || std::strcmp(jack_port_type(target), JACK_DEFAULT_MIDI_TYPE) != 0)
            throw std::runtime_error(output + " is not there (any more).");
        ring_ = jack_ringbuffer_create(kRingBytes);
        if (!ring_)
            throw std::runtime_error(output + " cannot be opened: no memory for its buffer.");
        jack_ringbuffer_mlock(ring_);
        out_ = jack_port_register(client_, kPortName, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        if (!out_)
            throw std::runtime_error(output + " cannot be opened: JACK refused our output port.");
        jack_set_process_callback(client_, Callbacks::process, this);
        jack_set_latency_callback(client_, Callbacks::latency, this);
        jack_on_shutdown(client_, Callbacks::shutdown, this);
        lastCycle_ = monotonicNanos();
        if (jack_activate(client_) != 0)
            throw std::runtime_error(output + " cannot be opened: JACK did not start our client.");
        const int connected = jack_connect(client_, jack_port_name(out_), port.name.c_str());
        if (connected != 0 && connected != EEXIST)
            throw std::runtime_error(output + " cannot be opened: JACK refused the connection.");
    } catch (...) {
        close();
        throw;
    }
    entry_.reserve(256);
}

JackMidiWire::~JackMidiWire()
{
    // The last messages (a stop's silencing) are still in the ring for up to a period: given up
    // now, an outside synthesizer would keep its notes. Outputs are given up on the MIDI systems'
    // thread, so the wait holds up no window.
    const auto limit = std::chrono::steady_clock::now() + kDrainGrace
        + std::chrono::microseconds(static_cast<std::int64_t>(4000 * latencyMillis()));
    MutexLock lock(writing_);
    pushHeld();
    while (!gone_ && (jack_ringbuffer_read_space(ring_) > 0 || !held_.empty())
        && std::chrono::steady_clock::now() < limit) {
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        lock.lock();
        pushHeld();
    }
    lock.unlock();
    close();
}

void JackMidiWire::close()
{
    // Deactivated, the client's process callback has returned for good: only then may its ring go.
    if (client_) {
        jack_deactivate(client_);
        jack_client_close(client_);
        client_ = nullptr;
    }
    if (ring_) {
        jack_ringbuffer_free(ring_);
        ring_ = nullptr;
    }
}

bool JackMidiWire::push(std::int64_t nanos, std::span<const std::uint8_t> bytes)
{
    const std::size_t need = sizeof(Header) + bytes.size();
    if (jack_ringbuffer_write_space(ring_) < need)
        return false;
    // JACK's clock is its own (CLOCK_MONOTONIC_RAW where there is one), drifting from ours by
    // the system's clock corrections: the difference now holds for a message due about now.
    const std::int64_t before = monotonicNanos();
    const auto jackMicros = static_cast<std::int64_t>(jack_get_time());
    const std::int64_t after = monotonicNanos();
    const Header header { nanos + jackMicros * 1000 - (before + after) / 2,
        static_cast<std::uint32_t>(bytes.size()) };
    entry_.resize(sizeof header);
    std::memcpy(entry_.data(), &header, sizeof header);
    entry_.insert(entry_.end(), bytes.begin(), bytes.end());
    jack_ringbuffer_write(ring_, reinterpret_cast<const char*>(entry_.data()), need);
    return true;
}

void JackMidiWire::pushHeld()
{
    while (!held_.empty() && push(held_.front().nanos, held_.front().bytes))
        held_.pop_front();
}

void JackMidiWire::write(std::int64_t monotonicNanos, std::span<const std::uint8_t> bytes)
{
    if (bytes.empty())
        return;
    if (sizeof(Header) + bytes.size() >= kRingBytes) {
        oversized_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    MutexLock lock(writing_);
    pushHeld();
    if (!held_.empty() || !push(monotonicNanos, bytes))
        held_.push_back({ monotonicNanos, { bytes.begin(), bytes.end() } });
}

bool JackMidiWire::present()
{
    {
        MutexLock lock(writing_);
        pushHeld();
    }
    return !gone_ && answering() && jack_port_by_name(client_, port_.name.c_str()) != nullptr;
}

bool JackMidiWire::answering() const
{
    const std::int64_t quiet = monotonicNanos() - lastCycle_.load(std::memory_order_relaxed);
    return quiet < std::int64_t(kPortAnswerMillis) * 1'000'000;
}

double JackMidiWire::latencyMillis() const
{
    const jack_nframes_t rate = jack_get_sample_rate(client_);
    return rate == 0 ? 0 : 1000.0 * jack_get_buffer_size(client_) / rate;
}

} // namespace seq
