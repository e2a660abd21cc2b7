// The real-time sound path measured against its anchors in one run, each section through its own
// private PulseAudio server with a null sink (the fixture of the real-time tests):
//
//   bench_realtime dropouts [BUFFER_FRAMES] [SECONDS_EACH]
//       copies of the ten built-in melodies cut after their first seconds, played back to back with
//       every core busy, the sink's monitor recorded: dropouts (runs of digital silence inside the
//       sound), CPU per minute of playing and the latency the server gave the stream; then the
//       fluidsynth program playing the same copies with the same period, recording and load
//   bench_realtime latency [TRIES] [BUFFER_FRAMES]
//       Play, a seek and Stop to the first block of the new sound rendered for the output: a new song
//       with the output open (as at the next track), a seek while playing, Stop while playing, and
//       Play after the idle output closed
//   bench_realtime recover [TRIES]
//       the server killed while playing and started again, then hung (SIGSTOP) and let go on: the
//       silent clock, then, with no key pressed, the server's return to the first period with sound
//       through it; beside it, in the same tries, Play to the first period with sound when the
//       output had closed idle on a server that ran all along
//   bench_realtime firstplay [TRIES]
//       the server started and, at once, an engine made and Play pressed, as a program opened with a
//       file from cold: how many tries were heard at the sink's monitor with no word of a loss, and
//       Play to the first sound there
//
// Each runs on one server: --server=PulseAudio (its null sink at the defaults, as a desktop has it;
// the default), --server=PulseAudioNoRewinds or --server=PipeWire.
//
// The built-in melodies come from JUKEBOX_PROGRAM_DIR/MIDI (the build folder by default).

#include "PulseServer.h"

#include "sequencer/Output.h"
#include "sequencer/Scheduler.h"
#include "sequencer/SequencerDevice.h"
#include "sequencer/SystemEngine.h"
#include "smf/MidiFile.h"
#include "smf/MidiWriter.h"
#include "support/BuiltMelodies.h"

#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <random>
#include <set>
#include <spawn.h>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
seqtest::ServerKind server = seqtest::ServerKind::PulseAudio;
const std::string kSoundFont = "/usr/share/sounds/sf2/default-GM.sf2";

double secondsOf(const timeval& t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

double cpuSeconds()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return secondsOf(u.ru_utime) + secondsOf(u.ru_stime);
}

double millisSince(Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

double periodMillis(int frames)
{
    return frames * 1000.0 / seq::kSampleRate;
}

std::vector<std::string> melodies()
{
    return jukebox::test::builtInMelodies();
}

/// A copy of a song that ends after its first `seconds`: every event before then, the keys still
/// held let go there. Both players play it whole, so they play the same music.
std::string cutCopy(const std::string& file, int seconds, const std::string& to)
{
    const smf::MidiFile song = smf::readMidiFile(file);
    const std::int64_t end = std::int64_t(seconds) * 1'000'000;
    const auto endTick = static_cast<std::uint32_t>(song.tempoMap.microsToTick(end));
    smf::MidiWriter out(song.tempoMap.division().ticksPerQuarter, 1);
    for (int t = 0; t < song.trackCount; ++t)
        out.addTrack();
    std::set<std::array<int, 3>> held; // track, channel, key
    for (const smf::Event& e : song.events) {
        if (e.micros >= end)
            break;
        const auto tick = static_cast<std::uint32_t>(e.tick);
        if (e.status == 0xFF) {
            if (e.metaType != 0x2F)
                out.meta(e.track, tick, e.metaType, song.payloadOf(e));
        } else if (e.status == 0xF0 || e.status == 0xF7) {
            out.sysex(e.track, tick, song.payloadOf(e), e.status);
        } else if (e.type() == 0xC0 || e.type() == 0xD0) {
            out.raw(e.track, tick, { e.status, e.data1 });
        } else {
            out.raw(e.track, tick, { e.status, e.data1, e.data2 });
            const std::array<int, 3> key { e.track, e.channel(), e.data1 };
            if (e.type() == 0x90 && e.data2 > 0)
                held.insert(key);
            else if (e.type() == 0x80 || e.type() == 0x90)
                held.erase(key);
        }
    }
    for (const auto& [track, channel, key] : held)
        out.raw(track, endTick, { std::uint8_t(0x80 | channel), std::uint8_t(key), 0 });
    for (int t = 0; t < song.trackCount; ++t)
        out.endOfTrack(t, endTick);
    out.save(to);
    return to;
}

pid_t spawnWith(std::vector<std::string> args, std::vector<std::string> env, const std::string& output = {})
{
    std::vector<char*> argv, envp;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(
        &actions, 1, output.empty() ? "/dev/null" : output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

/// The latency the server reports for the one stream playing into the sink (pactl's "Buffer
/// Latency" plus "Sink Latency"), in milliseconds; a negative value when there is none.
double streamLatency(const seqtest::PulseServer& pulse, const std::string& dir)
{
    const std::string out = dir + "sink-inputs.txt";
    const pid_t pid = spawnWith({ "pactl", "list", "sink-inputs" }, pulse.clientEnvironment(), out);
    if (pid <= 0)
        return -1;
    waitpid(pid, nullptr, 0);
    std::ifstream in(out);
    std::string line;
    double total = -1;
    while (std::getline(in, line)) {
        for (const char* label : { "Buffer Latency:", "Sink Latency:" }) {
            const auto at = line.find(label);
            if (at != std::string::npos) {
                total = std::max(0.0, total) + std::atof(line.c_str() + at + std::strlen(label)) / 1000.0;
            }
        }
    }
    return total;
}

/// The recording from its first sound on, for as long as the music lasts: the reverb that rings
/// down after the last note (into runs of exact zeros) is no dropout.
std::vector<float> musicOf(const std::vector<float>& stereo, double musicSeconds)
{
    std::size_t first = 0;
    while (first < stereo.size() && stereo[first] == 0.0f)
        ++first;
    first -= first % 2;
    const auto frames = static_cast<std::size_t>(musicSeconds * seq::kSampleRate);
    return { stereo.begin() + std::ptrdiff_t(first),
        stereo.begin() + std::ptrdiff_t(std::min(stereo.size(), first + 2 * frames)) };
}

/// Waits until the recording holds sound; false after a long while.
bool untilSound(const seqtest::MonitorRecorder& recorder)
{
    const auto start = Clock::now();
    std::int64_t from = 0;
    while (millisSince(start) < 60'000) {
        const auto samples = recorder.samples(from);
        if (std::any_of(samples.begin(), samples.end(), [](float x) { return x != 0.0f; }))
            return true;
        from += std::int64_t(samples.size() / 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

void report(const char* who, int buffer, double played, double cpu, double latency,
    const std::vector<float>& recorded, double musicSeconds)
{
    const auto runs = seqtest::silenceInsideSound(musicOf(recorded, musicSeconds));
    std::int64_t silent = 0;
    for (const auto& r : runs)
        silent += r.frames;
    std::printf("%-10s period=%d (%.1f ms) stream_latency_ms=%.1f played_s=%.1f cpu_s_per_min=%.3f "
                "dropouts=%zu dropout_ms=%lld recorded_s=%.1f\n",
        who, buffer, periodMillis(buffer), latency, played, cpu / (played / 60.0), runs.size(),
        static_cast<long long>(silent * 1000 / seq::kSampleRate),
        double(recorded.size() / 2) / seq::kSampleRate);
    std::fflush(stdout);
}

/// Polls (as often as a period's blocks come) until `done`; milliseconds since `since`, or -1
/// after ten seconds.
template <class F> double until(F done, Clock::time_point since)
{
    while (!done()) {
        if (millisSince(since) > 10'000)
            return -1;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return millisSince(since);
}

/// Until the device's position has moved past `from`: the first block of the new sound is
/// rendered, in the period that goes to the server when the callback returns.
double untilMoved(seq::SequencerDevice& device, std::int64_t from, Clock::time_point since)
{
    return until([&] { return device.position() > from; }, since);
}

/// Until the engine's clock has moved past `frame`: the next block is rendered.
double untilRendered(seq::Engine& engine, std::int64_t frame, Clock::time_point since)
{
    return until(
        [&] {
            seq::Scheduler::Lock clock(engine.scheduler());
            return engine.scheduler().frame() > frame;
        },
        since);
}

void summary(const char* what, std::vector<double> millis)
{
    std::sort(millis.begin(), millis.end());
    if (millis.empty())
        return;
    std::printf("%-52s median %6.1f ms, max %6.1f ms, min %6.1f ms (%zu tries)\n", what,
        millis[millis.size() / 2], millis.back(), millis.front(), millis.size());
    std::fflush(stdout);
}

/// A wait of up to one period, so that a click falls anywhere in the output's cycle.
void randomPhase(std::mt19937& random, int bufferFrames)
{
    std::uniform_real_distribution<double> phase(0, periodMillis(bufferFrames));
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(phase(random)));
}

/// The program's engine with this buffer (0: its own), once its SoundFont has loaded.
std::unique_ptr<seq::Engine> settledEngine(
    int buffer, int idleCloseMillis = seq::Engine::Options {}.idleCloseMillis)
{
    seq::Engine::Options options;
    options.soundFont = kSoundFont;
    options.bufferFrames = buffer;
    options.idleCloseMillis = idleCloseMillis;
    auto engine = seq::Engine::createSystem(options);
    std::promise<void> settled;
    engine->whenSettled([&](const std::string& notice) {
        if (!notice.empty())
            std::fprintf(stderr, "notice: %s\n", notice.c_str());
        settled.set_value();
    });
    settled.get_future().wait();
    return engine;
}

int dropouts(int buffer, int secondsEach)
{
    jukebox::test::TempFolder dir;
    seqtest::PulseServer pulse(dir, server);
    if (!pulse.start()) {
        std::fprintf(stderr, "no private PulseAudio server\n");
        return 1;
    }
    std::vector<std::string> files;
    for (const auto& file : melodies())
        files.push_back(cutCopy(file, secondsEach, dir.path() + std::to_string(files.size()) + ".mid"));
    const double music = double(files.size()) * secondsEach;
    setenv("PULSE_SERVER", pulse.server().c_str(), 1);
    {
        // CPU from before the SoundFont loads, as the fluidsynth program's below counts its own.
        const double cpu0 = cpuSeconds();
        auto engine = settledEngine(buffer);
        seq::SequencerDevice device(*engine);
        seqtest::MonitorRecorder recorder(pulse, dir.path() + "ours.raw");
        seqtest::CpuLoad load;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto start = Clock::now();
        double latency = -1;
        for (const auto& file : files) {
            device.setFileName(file);
            device.open();
            device.play();
            while (device.mode() == seq::Mode::Playing) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10)); // the window's poll
                if (latency < 0 && millisSince(start) > 2000)
                    latency = streamLatency(pulse, dir.path());
            }
        }
        const double played = millisSince(start) / 1000.0;
        const double cpu = cpuSeconds() - cpu0;
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        recorder.stop();
        report("jukebox", buffer, played, cpu, latency, recorder.samples(), music);
        if (!engine->takeNotices().empty())
            std::fprintf(stderr, "jukebox: the output was lost on the busy machine\n");
    }
    unsetenv("PULSE_SERVER");
    {
        // The same copies in the same order, whole, with dynamic loading on as the jukebox has it and
        // no reset between songs (which would cut the reverb the jukebox lets ring on).
        seqtest::MonitorRecorder recorder(pulse, dir.path() + "theirs.raw");
        seqtest::CpuLoad load;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::vector<std::string> args = { "fluidsynth", "-ni", "-q", "-a", "pulseaudio", "-z",
            std::to_string(buffer), "-r", std::to_string(seq::kSampleRate), "-o",
            "synth.dynamic-sample-loading=1", "-o", "player.reset-synth=0", kSoundFont };
        args.insert(args.end(), files.begin(), files.end());
        const auto start = Clock::now();
        const pid_t pid = spawnWith(args, pulse.clientEnvironment());
        if (pid <= 0) {
            std::fprintf(stderr, "fluidsynth cannot be started\n");
            return 1;
        }
        // It plays on, rendering silence, for a while after its last song: it is stopped when the
        // music is over, as the jukebox stops.
        if (!untilSound(recorder)) {
            std::fprintf(stderr, "fluidsynth played nothing\n");
            kill(pid, SIGKILL);
            return 1;
        }
        const auto sounding = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        const double latency = streamLatency(pulse, dir.path());
        std::this_thread::sleep_until(sounding + std::chrono::duration<double>(music + 0.3));
        kill(pid, SIGTERM);
        int status = 0;
        rusage usage {};
        wait4(pid, &status, 0, &usage);
        const double played = millisSince(start) / 1000.0;
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        recorder.stop();
        report("fluidsynth", buffer, played, secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime), latency,
            recorder.samples(), music);
    }
    return 0;
}

int latency(int tries, int buffer)
{
    jukebox::test::TempFolder dir;
    seqtest::PulseServer pulse(dir, server);
    if (!pulse.start())
        return 1;
    setenv("PULSE_SERVER", pulse.server().c_str(), 1);
    const auto files = melodies();
    std::mt19937 random(12);
    std::printf("period %d frames (%.1f ms); the bound, one period plus 20 ms: %.1f ms\n", buffer,
        periodMillis(buffer), periodMillis(buffer) + 20);
    {
        auto engine = settledEngine(buffer);
        seq::SequencerDevice device(*engine);
        std::vector<double> open, seek, stop;
        for (int i = 0; i < tries; ++i) {
            device.setFileName(files[std::size_t(i) % files.size()]);
            device.open();
            randomPhase(random, buffer);
            const auto t0 = Clock::now();
            device.play();
            open.push_back(untilMoved(device, 0, t0));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            randomPhase(random, buffer);
            const std::int64_t to = 5000 + 100 * i;
            const auto t1 = Clock::now();
            device.setPosition(to);
            device.play();
            seek.push_back(untilMoved(device, to, t1));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            randomPhase(random, buffer);
            const auto t2 = Clock::now();
            device.stop();
            std::int64_t frame;
            {
                seq::Scheduler::Lock clock(engine->scheduler());
                frame = engine->scheduler().frame();
            }
            // The block after the stop carries the note-offs.
            stop.push_back(untilRendered(*engine, frame, t2));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        summary("Play of a new song, output open (as the next track):", open);
        summary("seek (a segment click) while playing:", seek);
        summary("Stop while playing, to the block that ends the notes:", stop);
    }
    {
        auto engine = settledEngine(buffer, 300);
        auto& system = dynamic_cast<seq::SystemEngine&>(*engine);
        seq::SequencerDevice device(*engine);
        device.setFileName(files[0]);
        device.open();
        std::vector<double> closed;
        for (int i = 0; i < tries; ++i) {
            while (system.audioRunning())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            randomPhase(random, buffer);
            const auto t0 = Clock::now();
            device.play();
            closed.push_back(untilMoved(device, 0, t0));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            device.stop();
            device.setPosition(0);
        }
        summary("Play after the idle output closed (opened again):", closed);
    }
    unsetenv("PULSE_SERVER");
    return 0;
}

int recover(int tries)
{
    jukebox::test::TempFolder dir;
    seqtest::PulseServer pulse(dir, server);
    if (!pulse.start())
        return 1;
    setenv("PULSE_SERVER", pulse.server().c_str(), 1);
    // The output closes soon after a Stop, so that each try starts as the first Play of a session.
    auto engine = settledEngine(0, 300);
    auto& system = dynamic_cast<seq::SystemEngine&>(*engine);
    engine->takeNotices();
    seq::SequencerDevice device(*engine);
    device.setFileName(melodies()[0]);
    device.open();
    // Until the period after `since` with sound in it has been rendered for the output.
    const auto untilSounding = [&](Clock::time_point since) {
        return until(
            [&] {
                device.position();
                return !system.silent() && system.lastSound() > since;
            },
            since);
    };
    // The server killed (its connection gone at once) or hung (SIGSTOP: connected, taking nothing).
    struct Way {
        const char* name = "";
        bool hangs = false;
        std::vector<double> fresh {}, detected {}, noticed {}, serverUp {}, back {};
        int told = 0, toldBack = 0;
    };
    std::array<Way, 2> ways;
    ways[0].name = "killed";
    ways[1].name = "hung";
    ways[1].hangs = true;
    for (Way& way : ways) {
        for (int i = 0; i < tries; ++i) {
            // The anchor: Play with the output closed and the server running all along.
            while (system.audioRunning())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            device.setPosition(0);
            const auto asked = Clock::now();
            device.play();
            const double opened = untilSounding(asked);
            if (opened < 0) {
                std::fprintf(stderr, "try %d: no sound from a running server\n", i);
                return 1;
            }
            way.fresh.push_back(opened);
            while (device.position() < 500)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const auto gone = Clock::now();
            if (way.hangs)
                pulse.pause();
            else
                pulse.kill();
            // The window's poll reads the position; that is where the engine looks at its output.
            const double lost = until(
                [&] {
                    device.position();
                    return system.silent();
                },
                gone);
            const double moving = untilMoved(device, device.position(), gone);
            if (lost < 0 || moving < 0) {
                std::fprintf(stderr, "try %d: the position froze\n", i);
                return 1;
            }
            way.detected.push_back(lost);
            way.noticed.push_back(moving);
            for (const auto& notice : engine->takeNotices())
                way.told += notice.starts_with("The sound output was lost (");
            const auto starting = Clock::now();
            if (way.hangs)
                pulse.resume();
            else if (!pulse.start())
                return 1;
            way.serverUp.push_back(millisSince(starting));
            // Nobody presses a key: the song plays on, and sound comes back by itself.
            const double sounding = untilSounding(starting);
            if (sounding < 0) {
                std::fprintf(stderr, "try %d: no sound after the server came back\n", i);
                return 1;
            }
            way.back.push_back(sounding);
            // "Back" is said once the server takes the new stream's sound, a little after it is
            // rendered.
            until(
                [&] {
                    device.position();
                    for (const auto& notice : engine->takeNotices())
                        way.toldBack += notice.starts_with("The sound output is back");
                    return way.toldBack > i;
                },
                Clock::now());
            device.stop();
        }
    }
    for (const Way& way : ways) {
        std::printf("the server %s while playing:\n", way.name);
        summary("  to the output found lost:", way.detected);
        summary("  to the position moving on on the silent clock:", way.noticed);
        summary(
            way.hangs ? "  server let go on (SIGCONT):" : "  server started again (until it takes clients):",
            way.serverUp);
        summary("  from its return, no key pressed, to the first period with sound:", way.back);
        summary("  Play, output closed, server running all along:", way.fresh);
        std::printf("  notices: %d of %d tries said the output was lost, %d said it is back\n", way.told,
            tries, way.toldBack);
    }
    unsetenv("PULSE_SERVER");
    return 0;
}

int firstPlay(int tries)
{
    jukebox::test::TempFolder dir;
    seqtest::PulseServer pulse(dir, server);
    setenv("PULSE_SERVER", pulse.server().c_str(), 1);
    const std::string song = melodies()[0];
    std::vector<double> first;
    int heard = 0, lost = 0;
    for (int i = 0; i < tries; ++i) {
        pulse.kill();
        if (!pulse.launch())
            return 1;
        seq::Engine::Options options;
        options.soundFont = kSoundFont;
        auto engine = seq::Engine::createSystem(options);
        seq::SequencerDevice device(*engine);
        device.setFileName(song);
        device.open();
        const auto asked = Clock::now();
        device.play();
        if (!pulse.ready())
            return 1;
        seqtest::MonitorRecorder recorder(pulse, dir.path() + "monitor.raw");
        const double sounding = until(
            [&] {
                device.position();
                const auto samples = recorder.samples();
                return std::any_of(samples.begin(), samples.end(), [](float x) { return x != 0.0f; });
            },
            asked);
        // A second more: a stream taken for dead after its first sound would say so by then.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        device.position();
        bool toldLost = false;
        for (const auto& notice : engine->takeNotices())
            toldLost = toldLost || notice.starts_with("The sound output was lost (");
        lost += toldLost;
        if (sounding >= 0 && !toldLost) {
            ++heard;
            first.push_back(sounding);
        }
        device.close();
    }
    std::printf("%s: Play at once after the server's start, heard with no loss said: %d of %d\n",
        seqtest::nameOf(server), heard, tries);
    summary("  Play to the first sound at the sink's monitor:", first);
    std::printf("  tries that said the output was lost: %d\n", lost);
    unsetenv("PULSE_SERVER");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // --server=KIND anywhere on the line; the rest are the section's own.
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        bool known = false;
        for (seqtest::ServerKind kind : seqtest::kEveryServer) {
            if (a == std::string("--server=") + seqtest::nameOf(kind)) {
                server = kind;
                known = true;
            }
        }
        if (!known)
            rest.push_back(argv[i]);
    }
    argc = int(rest.size());
    argv = rest.data();
    std::printf("server: %s\n", seqtest::nameOf(server));
    const std::string what = argc > 1 ? argv[1] : "";
    auto arg = [&](int i, int fallback) { return argc > i ? std::atoi(argv[i]) : fallback; };
    if (what == "dropouts")
        return dropouts(arg(2, seq::kBufferFrames), arg(3, 10));
    if (what == "latency")
        return latency(arg(2, 20), arg(3, seq::kBufferFrames));
    if (what == "recover")
        return recover(arg(2, 5));
    if (what == "firstplay")
        return firstPlay(arg(2, 20));
    std::fprintf(stderr,
        "usage: %s dropouts [BUFFER_FRAMES] [SECONDS_EACH] | latency [TRIES] [BUFFER_FRAMES] | recover "
        "[TRIES] | firstplay [TRIES], each with --server=PulseAudio|PulseAudioNoRewinds|PipeWire\n",
        argv[0]);
    return 2;
}
