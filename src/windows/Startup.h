#pragma once
// The program's start: the four windows in their fixed order, and their teardown.

#include <string>

namespace seq {
class Engine;
}

namespace jukebox {

class LoudnessMeasurer;

/// How to start the program.
struct StartOptions {
    /// Full path of the program file; empty: the running program file.
    std::string programPath;
    /// The engine the windows' devices play through (not owned; must outlive the windows).
    seq::Engine* engine = nullptr;
    /// The settings file the sound choices are remembered in; empty: the user's (openUserSettings()).
    std::string settingsFile;
    /// Where the songs' loudness is measured for evening it out (not owned; must outlive the
    /// windows). Null: nothing is measured and every song plays at its own level, as a test that
    /// pins levels wants.
    LoudnessMeasurer* measurer = nullptr;
};

/// Creates Form1, Form3, AboutForm and Form2 in that order: each global is assigned before its
/// window is built, then its creation handler runs; then the sound choices, which play by what
/// was remembered. An error a creation handler raises is shown
/// like any handler's error and the start goes on. Nothing is shown but the splash and the scan's boxes.
void startJukebox(const StartOptions& options);

/// Shows the main window, tells once why there is no sound if so, and runs the event loop until
/// the main window closes. Returns the loop's exit code.
int runJukebox();

/// runJukebox without the event loop: shows the main window, and from then on says the engine's
/// notices in the event loop that runs.
void showJukebox();

/// Deletes the windows and clears the globals, so that a new start begins afresh.
void stopJukebox();

} // namespace jukebox
