// Starts the program on the program file given as its argument, prints the play list it starts
// with, one entry text a line (with --full the catalogue's titles instead), and ends: a new start of
// the program, seen from another process.

#include "sequencer/Engine.h"
#include "services/ErrorHandler.h"
#include "services/MessageBox.h"
#include "support/RunningJukebox.h"
#include "windows/Globals.h"
#include "windows/Startup.h"
#include "windows/Uconstr.h"
#include "windows/Umain.h"

#include <cstdio>
#include <cstring>
#include <iostream>

int main(int argc, char** argv)
{
    const bool full = argc == 3 && std::strcmp(argv[2], "--full") == 0;
    if (argc != 2 && !full) {
        std::cerr << "usage: composer_playlist_probe PROGRAM-FILE [--full]\n";
        return 2;
    }
    jukebox::GuardedApplication app(argc, argv);
    const auto engine = seq::Engine::createManual();
    jukebox::test::RunningJukebox running({
        .programPath = argv[1],
        .engine = engine.get(),
        // A box would wait for a user who is not there; its text goes to the caller instead.
        .boxes = [](jukebox::MessageKind, const QString& text) { std::cerr << text.toStdString() << '\n'; },
    });
    for (const std::string& entry : full ? Form2->listBox1().items() : Form1->playList().items())
        std::cout << entry << '\n';
    running.stop();
    return 0;
}
