// The jukebox program: its windows in their fixed order, then the event loop until the main window closes.

#include "Globals.h"
#include "Startup.h"
#include "jukebox/core/ProgramPaths.h"
#include "mpris/MprisService.h"
#include "sequencer/Engine.h"
#include "widgets/ErrorHandler.h"

int main(int argc, char** argv)
{
    jukebox::GuardedApplication app(argc, argv);
    // The desktop matches the window to its desktop entry by this name.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(jukebox::mpris::desktopId));

    seq::Engine::Options sound;
    sound.midiFolder = jukebox::midiFolder(jukebox::exeDirOf(jukebox::programPath()));
    const auto engine = seq::Engine::createSystem(sound);

    jukebox::StartOptions options;
    options.engine = engine.get();
    jukebox::startJukebox(options);
    // The desktop's media controls; without a session bus the program runs without them.
    auto mpris = jukebox::mpris::startMpris(*Form1);
    const int code = jukebox::runJukebox();
    mpris.reset();
    jukebox::stopJukebox();
    return code;
}
