#pragma once
// The program's windows and the state they share, one global each, as the windows reach each other.

#include <QString>

#include <string>

class TForm1;
class TForm2;
class TForm3;
class TAboutForm;

namespace seq {
class Engine;
}
namespace jukebox {
class SoundControl;
}

/// The main window; the first window created.
extern TForm1* Form1;
/// The splash window shown during the start-up scan.
extern TForm3* Form3;
/// The About dialog.
extern TAboutForm* AboutForm;
/// The composer; it also keeps the play list's file names for the whole run.
extern TForm2* Form2;

/// Folder of the program file, ending in '/'; set by the main window's creation handler.
extern std::string ExeDir;

namespace jukebox {

/// The engine every window's sequencer device plays through; set before any window is created.
seq::Engine& engine();
/// Sets the engine (not owned); null clears it.
void setEngine(seq::Engine* engine);

/// Where the sound goes and how loud; made by the start after the windows.
SoundControl& sound();
/// Sets the sound choices (not owned); null clears them.
void setSound(SoundControl* sound);
/// True once the sound choices are set up (a window made without the program's start has none).
bool hasSound();

/// Full path of the program file the windows take their folder from.
const std::string& programFile();
/// Sets the program file's full path.
void setProgramFile(const std::string& path);

/// The application's help file, full path.
const std::string& helpFile();
/// Sets the application's help file.
void setHelpFile(const std::string& path);

/// The application's title before any track has started: the product's name.
QString productTitle();
/// The application's title: the text of its task-bar button.
QString applicationTitle();
/// Sets the application's title and shows it as the main window's icon text.
void setApplicationTitle(const QString& title);

} // namespace jukebox
