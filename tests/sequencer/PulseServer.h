#pragma once
// A private sound server with a null sink, which takes sound at the pace of a real sound card, for
// the real-time tests: PulseAudio as a desktop has it, PulseAudio with its null sink's rewinds off,
// or PipeWire with its PulseAudio server, each with its own HOME and XDG_RUNTIME_DIR (and PipeWire
// its own session bus), so it never meets a desktop's server. It can be killed and started again on
// the same socket, as a desktop restarts its sound server; a recorder takes what reaches the sink,
// from its monitor.

#include "support/TempFolder.h"

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace seqtest {

/// The servers desktops run. PulseAudio's null sink at its defaults rewinds and, idle, takes a new
/// stream only at the end of its two-second block, as a sink resuming from suspend is slow to; with
/// norewinds=1 it takes it at once.
enum class ServerKind { PulseAudio, PulseAudioNoRewinds, PipeWire };
/// Its name in test and benchmark output.
const char* nameOf(ServerKind kind);
/// All three, for parameterised tests.
inline constexpr ServerKind kEveryServer[]
    = { ServerKind::PulseAudio, ServerKind::PulseAudioNoRewinds, ServerKind::PipeWire };

class PulseServer {
public:
    explicit PulseServer(const jukebox::test::TempFolder& dir, ServerKind kind = ServerKind::PulseAudio);
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    /// Starts the server and waits (a generous while) until it takes clients; false when it cannot.
    bool start();
    /// Starts the server without waiting: a client started now meets it as it comes up.
    bool launch();
    /// Waits until a launched server takes clients (and has its null sink); false when it cannot.
    bool ready();
    ServerKind kind() const { return kind_; }
    /// Kills the server at once (SIGKILL: no goodbye to its clients) and waits for it to be gone.
    void kill();
    /// True while it runs.
    bool running() const { return !pids_.empty(); }
    /// Stops the server where it stands (SIGSTOP), as a server that hangs: its clients stay
    /// connected and hear nothing; and lets it go on (SIGCONT).
    void pause();
    void resume();
    /// unix:socket, for PULSE_SERVER.
    std::string server() const { return "unix:" + socket_; }
    /// Environment for a PulseAudio client program (parec, pactl).
    std::vector<std::string> clientEnvironment() const;

private:
    std::vector<std::string> environment() const;
    void signalAll(int signal) const;

    ServerKind kind_;
    std::string dir_, home_, runtime_, socket_;
    std::vector<pid_t> pids_; ///< in the order started (PipeWire: bus, graph, session manager, pulse)
};

/// Records the null sink's monitor (32-bit float stereo at 44,100 Hz) into a file with parec.
class MonitorRecorder {
public:
    MonitorRecorder(const PulseServer& server, std::string path);
    ~MonitorRecorder();
    MonitorRecorder(const MonitorRecorder&) = delete;
    MonitorRecorder& operator=(const MonitorRecorder&) = delete;

    bool started() const { return pid_ > 0; }
    /// Stereo frames recorded so far.
    std::int64_t frames() const;
    /// Samples (interleaved left, right) from frame `from` on.
    std::vector<float> samples(std::int64_t from = 0) const;
    /// Stops recording (what was taken stays in the file).
    void stop();
    /// A server that is slow under load may time out the recorder's own stream: when it has ended,
    /// it records again from the start of the file. True when it had to.
    bool keepRecording();
    /// True once the recording holds any sound; a recorder the server timed out records again.
    bool heard();

private:
    void record();

    std::string path_;
    std::vector<std::string> environment_;
    pid_t pid_ = -1;
};

/// A run of digital silence: frames where both channels are exactly zero.
struct Silence {
    std::int64_t at = 0, frames = 0;
};
/// Shorter runs of zeros can be a waveform's own (both channels crossing zero together).
inline constexpr std::int64_t kShortestDropout = 32;
/// The runs of at least kShortestDropout silent frames between the first and the last frame with
/// sound of a stereo recording (left, right interleaved): inside sound, each is a dropout.
std::vector<Silence> silenceInsideSound(const std::vector<float>& stereo);

/// Runs a busy loop on every core in another process group until destroyed.
class CpuLoad {
public:
    CpuLoad();
    ~CpuLoad();
    CpuLoad(const CpuLoad&) = delete;
    CpuLoad& operator=(const CpuLoad&) = delete;
    int cores() const { return cores_; }

private:
    pid_t pid_ = -1;
    int cores_ = 0;
};

} // namespace seqtest
