// Starts the program on the program file given as its argument, prints the play list it starts
// with, one entry text a line, and ends: a new start of the program, seen from another process.

#include "Globals.h"
#include "Startup.h"
#include "Umain.h"
#include "sequencer/Engine.h"
#include "widgets/ErrorHandler.h"
#include "widgets/MessageBox.h"

#include <cstdio>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: composer_playlist_probe PROGRAM-FILE\n";
        return 2;
    }
    jukebox::GuardedApplication app(argc, argv);
    // A box would wait for a user who is not there; its text goes to the caller instead.
    jukebox::setMessageHook(
        [](jukebox::MessageKind, const QString& text) { std::cerr << text.toStdString() << '\n'; });
    const auto engine = seq::Engine::createManual();
    jukebox::StartOptions options;
    options.programPath = argv[1];
    options.engine = engine.get();
    jukebox::startJukebox(options);
    for (const std::string& entry : Form1->playList().items())
        std::cout << entry << '\n';
    jukebox::stopJukebox();
    return 0;
}
