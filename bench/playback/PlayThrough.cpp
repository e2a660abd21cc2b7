// Plays the program folder's play list through in the real main window, from the first entry to the
// end of the last, and prints what the run cost: wall time, CPU time (the window, its poll, the
// sequencer and, with sound, the synthesizer), CPU per minute of playing and peak memory, and the
// resident memory with the window open before anything played and at most while each track played.
//
//   bench_playthrough [--audio] [--seconds-per-track N] [--idle-seconds N] [--program PATH]
//
// --audio plays through FluidSynth's audio driver (else the silent output on the steady clock);
// --seconds-per-track leaves each track after N seconds by "To the end of the track", for short
// runs such as a leak check; --idle-seconds waits that long with the window open (after the sound
// engine has settled) before Play.

#include "core/ProgramPaths.h"
#include "sequencer/Engine.h"
#include "sequencer/SequencerDevice.h"
#include "services/ErrorHandler.h"
#include "windows/Globals.h"
#include "windows/Startup.h"
#include "windows/Umain.h"

#include <QElapsedTimer>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Options {
    bool audio = false;
    long secondsPerTrack = 0;
    long idleSeconds = 0;
    std::string program = JUKEBOX_PROGRAM_DIR "/jukebox";
};

Options parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--audio"))
            o.audio = true;
        else if (!std::strcmp(argv[i], "--seconds-per-track") && i + 1 < argc)
            o.secondsPerTrack = std::strtol(argv[++i], nullptr, 10);
        else if (!std::strcmp(argv[i], "--idle-seconds") && i + 1 < argc)
            o.idleSeconds = std::strtol(argv[++i], nullptr, 10);
        else if (!std::strcmp(argv[i], "--program") && i + 1 < argc)
            o.program = argv[++i];
        else {
            std::fprintf(stderr,
                "usage: %s [--audio] [--seconds-per-track N] [--idle-seconds N] [--program PATH]\n", argv[0]);
            std::exit(2);
        }
    }
    return o;
}

double seconds(const timeval& t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

/// Resident memory now (VmRSS), in kB.
long residentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:"))
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    jukebox::GuardedApplication app(argc, argv);
    const Options options = parse(argc, argv);

    seq::Engine::Options sound;
    sound.midiFolder = jukebox::midiFolder(jukebox::exeDirOf(options.program));
    sound.audio = options.audio;
    auto engine = seq::Engine::createSystem(sound);
    const std::string notice = engine->notice();
    if (!notice.empty())
        std::fprintf(stderr, "notice: %s\n", notice.c_str());

    jukebox::StartOptions start;
    start.programPath = options.program;
    start.engine = engine.get();
    jukebox::startJukebox(start);
    Form1->show();

    if (options.idleSeconds > 0) {
        // The window open, the SoundFont loaded, the output probed, and nothing played yet.
        bool settled = false;
        engine->whenSettled([&settled](const std::string&) { settled = true; });
        QElapsedTimer idle;
        idle.start();
        while (!settled || idle.elapsed() < options.idleSeconds * 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        std::printf("idle_rss_kb=%ld\n", residentKb());
        std::fflush(stdout);
    }

    int tracks = 0;
    std::vector<long> trackRss; // the most resident memory while each track played
    QObject::connect(Form1, &TForm1::trackStarted, [&](int) {
        ++tracks;
        trackRss.push_back(residentKb());
    });
    // The start-up's own cost is left out of the figures per minute of playing.
    rusage atStart {};
    getrusage(RUSAGE_SELF, &atStart);
    QElapsedTimer wall;
    wall.start();
    Form1->SpeedButton3Click();

    // Watches the window from outside, as a user would: leaves a track early when asked to, and ends
    // the run once the player has stopped after the last entry.
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!trackRss.empty())
            trackRss.back() = std::max(trackRss.back(), residentKb());
        if (Form1->look() == TForm1::Look::Stopped) {
            QCoreApplication::quit();
            return;
        }
        if (options.secondsPerTrack > 0 && Form1->device().isOpen()
            && Form1->device().position() >= options.secondsPerTrack * 1000)
            Form1->SpeedButton1Click();
    });
    watch.start();
    QCoreApplication::exec();

    const double played = double(wall.elapsed()) / 1000.0;
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const double user = seconds(usage.ru_utime) - seconds(atStart.ru_utime);
    const double sys = seconds(usage.ru_stime) - seconds(atStart.ru_stime);
    std::printf("output=%s tracks=%d played_s=%.1f start_cpu_s=%.2f play_cpu_user_s=%.2f play_cpu_sys_s=%.2f "
                "play_cpu_s_per_min=%.3f maxrss_kb=%ld\n",
        options.audio ? "audio" : "silent", tracks, played,
        seconds(atStart.ru_utime) + seconds(atStart.ru_stime), user, sys, (user + sys) / (played / 60.0),
        usage.ru_maxrss);
    std::printf("playing_rss_kb_by_track=");
    for (std::size_t i = 0; i < trackRss.size(); ++i)
        std::printf("%s%ld", i ? "," : "", trackRss[i]);
    std::printf("\n");
    std::fflush(stdout);

    jukebox::stopJukebox();
    engine.reset();
    return 0;
}
