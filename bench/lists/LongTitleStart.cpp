// Starts the jukebox (offscreen, silent) in a program folder whose list file holds a huge title, until
// the main window is shown; prints the time that took, what the play list shows, and the time a Save of
// the full list (the title whole) takes. Run under /usr/bin/time -v for the peak memory.
// Usage: bench_long_title PROGRAM_FOLDER   (it holds MIDI/mylist.txt and the melodies it names)

#include "core/Ufiles2.h"
#include "sequencer/Engine.h"
#include "services/ErrorHandler.h"
#include "services/MessageBox.h"
#include "windows/Globals.h"
#include "windows/Startup.h"
#include "windows/Uconstr.h"
#include "windows/Umain.h"

#include <QListWidget>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PROGRAM_FOLDER\n", argv[0]);
        return 2;
    }
    jukebox::GuardedApplication app(argc, argv);
    const std::string folder = std::string(argv[1]) + "/";
    int boxes = 0;
    jukebox::setMessageHook([&boxes](jukebox::MessageKind, const QString&) { ++boxes; });
    auto engine = seq::Engine::createManual();
    using Clock = std::chrono::steady_clock;
    const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };

    const auto started = Clock::now();
    jukebox::StartOptions options;
    options.programPath = folder + "jukebox";
    options.engine = engine.get();
    jukebox::startJukebox(options);
    Form1->show();
    if (!QTest::qWaitForWindowExposed(Form1))
        return 1;
    const auto shown = Clock::now();

    const auto* playList = Form1->findChild<QListWidget*>("PlayList");
    std::size_t held = 0;
    if (playList->count() > 0)
        Form1->playList().readItem(0, [&held](std::string_view entry) { held = entry.size(); });
    const QString first = playList->count() > 0 ? playList->item(0)->text() : QString();
    std::printf("start until the main window is shown: %.3f s\n", seconds(shown - started));
    std::printf("play list: %d entries; the first shows %lld characters, holds %zu bytes; %d boxes\n",
        playList->count(), static_cast<long long>(first.size()), held, boxes);

    const auto saving = Clock::now();
    jukebox::WriteMyList(Form2->listBox1(), Form2->FullMIDIFiles, folder + "MIDI/saved.txt");
    std::printf("save of the full list: %.3f s\n", seconds(Clock::now() - saving));
    jukebox::stopJukebox();
    return 0;
}
