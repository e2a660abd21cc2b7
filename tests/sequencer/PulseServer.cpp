/*
 * Runs private sound servers as child processes for tests, records what their null sink plays,
 * finds silent gaps in such recordings and can load the CPU meanwhile. A server is spawned by
 * launch() and usable once ready() has connected to its socket, after which a recorder can attach
 * with the server's client environment. The recorder writes raw floats to a file that the sample
 * functions read back, and the gap search works on that array. Child processes go through one
 * spawn helper, and the destructors kill and reap what their objects still hold.
 */
#include "PulseServer.h"

#include "support/ExecArguments.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace seqtest {

namespace fs = std::filesystem;

namespace {

    // Returns the child's pid, or -1 if it could not be started. The child gets only the variables
    // in env, nothing from the test's own environment. Without an output path it shares the test's
    // stdout.
    pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
        const std::string& output = {}, bool ownGroup = false, bool errorsToo = false)
    {
        std::vector<char*> argv = jukebox::test::execArray(args), envp = jukebox::test::execArray(env);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        if (!output.empty())
            posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // File actions run in the order they were added, so this must follow the open above:
        // stderr then copies the log file and not the inherited stdout.
        if (!output.empty() && errorsToo)
            posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        if (ownGroup) {
            posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
            // Group 0 means a new group whose id is the child's own pid, which lets CpuLoad signal
            // it as -pid.
            posix_spawnattr_setpgroup(&attr, 0);
        }
        pid_t pid = -1;
        if (posix_spawnp(&pid, args[0].c_str(), &actions, &attr, argv.data(), envp.data()) != 0)
            pid = -1;
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    // Tells whether someone is listening on the socket: a leftover socket file without a listener
    // refuses the connection.
    bool accepts(const std::string& socketPath)
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0)
            return false;
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        // The zeroed address supplies the terminator, so the path must fit in one byte less than
        // sun_path holds.
        socketPath.copy(addr.sun_path, sizeof addr.sun_path - 1);
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        ::close(fd);
        return ok;
    }

} // namespace

const char* nameOf(ServerKind kind)
{
    switch (kind) {
    case ServerKind::PulseAudio:
        return "PulseAudio";
    case ServerKind::PulseAudioNoRewinds:
        return "PulseAudioNoRewinds";
    case ServerKind::PipeWire:
        return "PipeWire";
    }
    return "";
}

// The directory path is joined without a separator, so it has to end in one. socket_ is built from
// runtime_, which must therefore be declared before it.
PulseServer::PulseServer(const jukebox::test::TempFolder& dir, ServerKind kind)
    : kind_(kind)
    , dir_(dir.path())
    , home_(dir.path() + "home")
    , runtime_(dir.path() + "run")
    , socket_(runtime_ + (kind == ServerKind::PipeWire ? "/pulse/native" : "/native"))
{
    fs::create_directories(home_);
    fs::create_directories(runtime_);
    fs::permissions(runtime_, fs::perms::owner_all);
}

PulseServer::~PulseServer()
{
    kill();
}

std::vector<std::string> PulseServer::environment() const
{
    std::vector<std::string> env { "HOME=" + home_, "XDG_RUNTIME_DIR=" + runtime_, "PATH=/usr/bin:/bin" };
    if (kind_ == ServerKind::PipeWire) {
        // WirePlumber, the session manager that links streams to the sink, needs a session bus.
        env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + runtime_ + "/bus");
        env.push_back("PIPEWIRE_RUNTIME_DIR=" + runtime_);
    }
    return env;
}

std::vector<std::string> PulseServer::clientEnvironment() const
{
    std::vector<std::string> env = environment();
    env.push_back("PULSE_SERVER=" + server());
    return env;
}

// After a failed ready() no server process is left, since it calls kill() itself.
bool PulseServer::start()
{
    return launch() && ready();
}

// Only starts the processes and does not wait for them. Calling it while pids_ is filled starts
// nothing new.
bool PulseServer::launch()
{
    if (!pids_.empty())
        return true;
    std::error_code ec;
    fs::remove(socket_, ec);
    const std::string log = "--log-target=file:" + dir_ + "pulse.log";
    auto add = [&](const std::vector<std::string>& args) {
        // What the servers say goes into their logs, not into the test's output.
        const pid_t pid
            = spawn(args, environment(), dir_ + fs::path(args[0]).filename().string() + ".log", false, true);
        // A failed spawn must stay out of pids_, because signalling pid -1 would reach every
        // process the test may signal.
        if (pid > 0)
            pids_.push_back(pid);
        return pid > 0;
    };
    switch (kind_) {
    case ServerKind::PulseAudio:
    case ServerKind::PulseAudioNoRewinds:
        // -n: none of the system's configuration. Running as root only warns.
        return add({ "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
            "--use-pid-file=false", log, "-L",
            kind_ == ServerKind::PulseAudio ? "module-null-sink" : "module-null-sink norewinds=1", "-L",
            "module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1" });
    case ServerKind::PipeWire:
        for (const char* stale : { "/bus", "/pipewire-0", "/pipewire-0-manager" })
            fs::remove(runtime_ + stale, ec);
        if (!add({ "dbus-daemon", "--session", "--nofork", "--nopidfile",
                "--address=unix:path=" + runtime_ + "/bus" }))
            return false;
        // The graph and its pulse server come up in any order; the session manager needs the bus.
        return add({ "pipewire" }) && add({ "wireplumber" }) && add({ "pipewire-pulse" });
    }
    return false;
}

// Tries the socket every 10 ms until it accepts, and gives up when a server process has exited or
// 20 seconds have passed.
bool PulseServer::ready()
{
    if (pids_.empty())
        return false;
    const auto start = std::chrono::steady_clock::now();
    while (!accepts(socket_)) {
        bool gone = false;
        for (pid_t pid : pids_)
            gone = gone || waitpid(pid, nullptr, WNOHANG) == pid;
        if (gone || std::chrono::steady_clock::now() - start > std::chrono::seconds(20)) {
            kill();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (kind_ != ServerKind::PipeWire)
        return true;
    // PipeWire has no sink of its own without a card: the null sink is loaded as a desktop user
    // would load one, through its pulse server.
    const pid_t pactl = spawn({ "pactl", "load-module", "module-null-sink", "sink_name=null" },
        clientEnvironment(), dir_ + "pactl.log");
    int status = 0;
    // The pid is checked first because waitpid(-1) would wait for any child and could reap a
    // server instead. Only a normal exit with status 0 counts as a loaded sink.
    if (pactl <= 0 || waitpid(pactl, &status, 0) != pactl || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        kill();
        return false;
    }
    return true;
}

// SIGKILL also ends processes stopped by pause(). Clearing pids_ allows a later launch() and makes
// a second call harmless.
void PulseServer::kill()
{
    signalAll(SIGKILL);
    for (auto it = pids_.rbegin(); it != pids_.rend(); ++it)
        waitpid(*it, nullptr, 0);
    pids_.clear();
}

void PulseServer::signalAll(int signal) const
{
    for (auto it = pids_.rbegin(); it != pids_.rend(); ++it)
        ::kill(*it, signal);
}

// The processes are frozen but keep their sockets open, so clients see a server that stalls, not
// one that disconnects.
void PulseServer::pause()
{
    signalAll(SIGSTOP);
}

void PulseServer::resume()
{
    for (pid_t pid : pids_)
        ::kill(pid, SIGCONT);
}

MonitorRecorder::MonitorRecorder(const PulseServer& server, std::string path)
    : path_(std::move(path))
    , environment_(server.clientEnvironment())
{
    record();
}

// Each call truncates the file, so frame numbers from an earlier recording no longer apply.
void MonitorRecorder::record()
{
    // A short fragment, so that what the sink played reaches the file within milliseconds.
    pid_ = spawn({ "parec", "--device=null.monitor", "--format=float32le", "--rate=44100", "--channels=2",
                     "--latency-msec=20", "--raw" },
        environment_, path_);
}

// A recorder that has exited is restarted first, which empties the file, so the answer is false
// until new sound arrives.
bool MonitorRecorder::heard()
{
    keepRecording();
    const std::vector<float> stereo = samples();
    return std::any_of(stereo.begin(), stereo.end(), [](float x) { return x != 0.0f; });
}

// Returns true only if the recorder had exited and was started again. After stop() pid_ is -1, so
// nothing is restarted.
bool MonitorRecorder::keepRecording()
{
    if (pid_ <= 0 || waitpid(pid_, nullptr, WNOHANG) != pid_)
        return false;
    record();
    return true;
}

MonitorRecorder::~MonitorRecorder()
{
    stop();
}

void MonitorRecorder::stop()
{
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

// A frame is two floats, 8 bytes, so 20 bytes count as 2 frames. A missing file counts as 0.
std::int64_t MonitorRecorder::frames() const
{
    std::error_code ec;
    const auto size = fs::file_size(path_, ec);
    return ec ? 0 : std::int64_t(size / (2 * sizeof(float)));
}

// from counts frames, not floats: 100 starts at byte 800. An incomplete last frame is left out,
// and a start past the end gives an empty result.
std::vector<float> MonitorRecorder::samples(std::int64_t from) const
{
    std::ifstream in(path_, std::ios::binary);
    in.seekg(from * 2 * std::int64_t(sizeof(float)));
    std::vector<float> out;
    float pair[2];
    while (in.read(reinterpret_cast<char*>(pair), sizeof pair)) {
        out.push_back(pair[0]);
        out.push_back(pair[1]);
    }
    return out;
}

// Silence before the first and after the last sound is ignored. If of 8 frames only 2 and 6 sound,
// the search covers 2 to 6 and finds one run, start 3 and length 3, kept if that reaches
// kShortestDropout. Input that is empty or all silent gives no runs, as first ends up beyond last.
std::vector<Silence> silenceInsideSound(const std::vector<float>& stereo)
{
    const std::int64_t frames = std::int64_t(stereo.size() / 2);
    auto quiet = [&](std::int64_t f) { return stereo[2 * f] == 0.0f && stereo[2 * f + 1] == 0.0f; };
    std::int64_t first = 0, last = frames - 1;
    while (first < frames && quiet(first))
        ++first;
    while (last > first && quiet(last))
        --last;
    std::vector<Silence> runs;
    for (std::int64_t f = first; f <= last;) {
        if (!quiet(f)) {
            ++f;
            continue;
        }
        const std::int64_t start = f;
        while (f <= last && quiet(f))
            ++f;
        if (f - start >= kShortestDropout)
            runs.push_back({ start, f - start });
    }
    return runs;
}

// Starts one busy loop per reported core; if the count is unknown, cores_ is 0 and the shell
// starts none.
CpuLoad::CpuLoad()
    : cores_(static_cast<int>(std::thread::hardware_concurrency()))
{
    // One shell whose children spin, all in a group of their own, so that one signal ends them all.
    const std::string script = "i=0; while [ $i -lt " + std::to_string(cores_)
        + " ]; do (while :; do :; done) & i=$((i+1)); done; wait";
    pid_ = spawn({ "/bin/sh", "-c", script }, { "PATH=/usr/bin:/bin" }, {}, true);
}

CpuLoad::~CpuLoad()
{
    // Negating a failed pid of -1 would signal process 1, and 0 would signal the test's own group.
    if (pid_ <= 0)
        return;
    ::kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

} // namespace seqtest
