#pragma once
// The program's command line: jukebox [FILE|FOLDER]...

#include <QStringList>

#include <optional>
#include <string>
#include <vector>

namespace jukebox {

/// What the command line asks for.
struct CommandLine {
    /// Set when the program is to end at once with this code (--help, --version, a bad option).
    std::optional<int> exitCode;
    /// The files and folders given, as absolute paths.
    QStringList files;
};

/// Gives the application its name and version, which --version prints and the desktop shows; works
/// before any application object exists.
void nameApplication();

/// Reads argv before any application object exists, so that --help, --help-all and --version print and
/// end the program without a display, and a start with no display at all ends with a message and exit
/// code 1 instead of Qt's abort. Options it does not know are left for readCommandLine(arguments).
CommandLine readEarlyCommandLine(int argc, char** argv);

/// Reads the arguments the application object left (Qt's own options taken out): the files, or an
/// error on standard error and exit code 1 for an option the program does not have.
CommandLine readCommandLine(const QStringList& arguments);

/// The files of line as the bytes of their absolute paths, from argv as the application object left
/// it (Qt's own options taken out): a name that is not UTF-8 keeps its own bytes, which its QString
/// (U+FFFD in their place) has lost.
std::vector<std::string> localFiles(const CommandLine& line, int argc, char** argv);

} // namespace jukebox
