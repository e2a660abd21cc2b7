// The jukebox program: its windows in their fixed order, then the event loop until the main window closes.

#include "Startup.h"
#include "core/ProgramPaths.h"
#include "sequencer/Engine.h"
#include "widgets/ErrorHandler.h"

int main(int argc, char** argv)
{
    jukebox::GuardedApplication app(argc, argv);

    seq::Engine::Options sound;
    sound.midiFolder = jukebox::midiFolder(jukebox::exeDirOf(jukebox::programPath()));
    const auto engine = seq::Engine::createSystem(sound);

    jukebox::StartOptions options;
    options.engine = engine.get();
    jukebox::startJukebox(options);
    const int code = jukebox::runJukebox();
    jukebox::stopJukebox();
    return code;
}
