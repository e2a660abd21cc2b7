#include "PrivateJack.h"

#include "ExecArguments.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace seqtest {

namespace {

    namespace fs = std::filesystem;

    void quiet(const char*) { }

} // namespace

std::int64_t monotonicMicros()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1'000'000 + t.tv_nsec / 1000;
}

PrivateJackServer::PrivateJackServer(const jukebox::test::TempFolder& dir, int period)
    : name_("jukebox-test-" + std::to_string(getpid()))
    , logPath_(dir.path() + "jackd.log")
{
    const std::string home = dir.path() + "jack-home", runtime = dir.path() + "jack-run";
    fs::create_directories(home);
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    // This process's own clients (the jukebox's and the recorder) find the server by its name.
    setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);

    const std::string env[] = { "HOME=" + home, "XDG_RUNTIME_DIR=" + runtime, "PATH=/usr/bin:/bin",
        "JACK_DEFAULT_SERVER=" + name_, "JACK_NO_AUDIO_RESERVATION=1" };
    // Real time where the system allows it (jackd falls back by itself otherwise); no device to reserve.
    const std::string args[] = { "jackd", "-S", "-n", name_, "-d", "dummy", "-r", "48000", "-p",
        std::to_string(period), "-C", "0", "-P", "0" };
    std::vector<char*> argv = jukebox::test::execArray(args), envp = jukebox::test::execArray(env);
    const int log = open(logPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int none = open("/dev/null", O_RDONLY | O_CLOEXEC);
    // Closed by a successful exec; an exec that fails writes its errno first.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        report[0] = report[1] = -1;
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        // The server ends with the test, even one that dies: a server left over takes one of the few
        // places JACK has for servers on the machine.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(127);
        dup2(none, 0);
        dup2(log, 1);
        dup2(log, 2);
        execvpe("jackd", argv.data(), envp.data());
        const int error = errno;
        if (write(report[1], &error, sizeof error) < 0)
            _exit(126);
        _exit(127);
    }
    close(log);
    close(none);
    close(report[1]);
    int error = 0;
    if (pid_ > 0 && report[0] >= 0 && read(report[0], &error, sizeof error) == sizeof error) {
        waitpid(pid_, nullptr, 0);
        pid_ = -1; // no jackd to run
    }
    close(report[0]);
}

PrivateJackServer::~PrivateJackServer()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

bool PrivateJackServer::waitReady() const
{
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
        if (pid_ <= 0 || waitpid(pid_, nullptr, WNOHANG) == pid_)
            return false;
        jack_status_t status {};
        if (jack_client_t* probe = jack_client_open("probe", JackNoStartServer, &status)) {
            jack_client_close(probe);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void PrivateJackServer::hang(bool hung) const
{
    if (pid_ > 0)
        kill(pid_, hung ? SIGSTOP : SIGCONT);
}

std::string PrivateJackServer::log() const
{
    return jukebox::test::readBytes(logPath_);
}

MidiRecorder::MidiRecorder(const std::string& name, std::size_t capacity)
    : slots_(capacity)
{
    jack_status_t status {};
    client_ = jack_client_open(name.c_str(), JackNoStartServer, &status);
    if (!client_)
        throw std::runtime_error("the test's JACK client cannot connect to the server");
    port_ = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (!port_)
        throw std::runtime_error("the test's JACK client cannot register its port");
    live_ = port_;
    jack_set_process_callback(client_, process, this);
    if (jack_activate(client_) != 0)
        throw std::runtime_error("the test's JACK client cannot be activated");
}

MidiRecorder::~MidiRecorder()
{
    jack_deactivate(client_);
    jack_client_close(client_);
}

std::string MidiRecorder::portName() const
{
    return std::string(jack_get_client_name(client_)) + ":in";
}

int MidiRecorder::process(std::uint32_t frames, void* data)
{
    auto* self = static_cast<MidiRecorder*>(data);
    jack_port_t* port = self->live_.load();
    if (!port)
        return 0;
    // The moment the cycle reached this client, and beside it the frame each message came at: JACK's
    // cycle times follow its filtered estimate of the driver's clock, so the frame's time is JACK's
    // own account of when the message sounds.
    const std::int64_t now = monotonicMicros();
    const jack_nframes_t start = jack_last_frame_time(self->client_);
    // JACK's clock is its own (CLOCK_MONOTONIC_RAW where there is one): the frames' times are
    // brought onto the monotonic clock the jukebox and the tests keep.
    const std::int64_t jackAhead = static_cast<std::int64_t>(jack_get_time()) - monotonicMicros();
    void* buffer = jack_port_get_buffer(port, frames);
    const std::uint32_t count = jack_midi_get_event_count(buffer);
    for (std::uint32_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, buffer, i) != 0)
            continue;
        const std::size_t n = self->count_.load(std::memory_order_relaxed);
        if (n >= self->slots_.size())
            return 0;
        Slot& slot = self->slots_[n];
        slot.micros = now;
        slot.frame = start + event.time;
        slot.frameMicros
            = static_cast<std::int64_t>(jack_frames_to_time(self->client_, slot.frame)) - jackAhead;
        slot.period = frames;
        slot.size = static_cast<std::uint8_t>(std::min<std::size_t>(event.size, 255));
        std::copy_n(event.buffer, std::min<std::size_t>(event.size, sizeof slot.bytes), slot.bytes);
        self->count_.store(n + 1, std::memory_order_release);
    }
    return 0;
}

std::vector<Arrival> MidiRecorder::arrivals() const
{
    const std::size_t n = count_.load(std::memory_order_acquire);
    std::vector<Arrival> out;
    for (std::size_t i = first_.load(); i < n; ++i) {
        const Slot& slot = slots_[i];
        out.push_back({ slot.micros, slot.frame, slot.frameMicros, slot.period,
            std::vector<std::uint8_t>(
                slot.bytes, slot.bytes + std::min<std::size_t>(slot.size, sizeof slot.bytes)) });
    }
    return out;
}

void MidiRecorder::clear()
{
    first_ = count_.load();
}

void MidiRecorder::unregisterPort()
{
    live_ = nullptr;
    jack_port_unregister(client_, port_);
}

TimingFigures timingFigures(std::vector<std::int64_t> errors)
{
    TimingFigures f;
    f.count = errors.size();
    if (errors.empty())
        return f;
    for (auto& e : errors)
        e = e < 0 ? -e : e;
    std::sort(errors.begin(), errors.end());
    f.median = errors[errors.size() / 2];
    f.p99 = errors[std::min(errors.size() - 1, errors.size() * 99 / 100)];
    f.max = errors.back();
    return f;
}

} // namespace seqtest
