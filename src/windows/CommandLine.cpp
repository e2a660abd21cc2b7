#include "windows/CommandLine.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>
#include <vector>

namespace jukebox {

namespace {

    struct Parser {
        QCommandLineParser parser;
        QCommandLineOption help = parser.addHelpOption();
        QCommandLineOption version = parser.addVersionOption();

        Parser()
        {
            parser.setApplicationDescription(QStringLiteral(
                "Plays a list of MIDI melodies. Files and folders given are added to the catalogue and to "
                "the end of the play list, as a drop onto the window adds them; when a jukebox of this "
                "program folder runs already, they go to it."));
            parser.addPositionalArgument(QStringLiteral("files"),
                QStringLiteral("MIDI files (.mid, .midi, .kar, .smf, .rmi) and folders of them."),
                QStringLiteral("[FILE|FOLDER]..."));
        }
    };

    void print(std::FILE* to, const QString& text)
    {
        std::fputs(text.toLocal8Bit().constData(), to);
        std::fflush(to);
    }

    QStringList absolute(const QStringList& paths)
    {
        QStringList files;
        for (const QString& path : paths)
            files << QFileInfo(path).absoluteFilePath();
        return files;
    }

    // --help-all lists Qt's own options too, which only an application object knows; the offscreen
    // platform gives one without a display. process() prints the text and ends the program.
    [[noreturn]] void printHelpWithQtOptions(int argc, char** argv)
    {
        std::vector<char*> arguments(argv, argv + argc);
        // The usage line names the program as --help does, without the folder it was started from.
        QByteArray name = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName().toLocal8Bit();
        arguments[0] = name.data();
        char platformOption[] = "-platform";
        char offscreen[] = "offscreen";
        arguments.push_back(platformOption);
        arguments.push_back(offscreen);
        arguments.push_back(nullptr);
        int count = argc + 2;
        QApplication app(count, arguments.data());
        Parser p;
        p.parser.process(app);
        // Not reached: process() ends the program once --help-all is set.
        std::exit(0);
    }

    bool isSetInEnvironment(const char* name)
    {
        const char* value = std::getenv(name);
        return value && *value;
    }

    // A platform named by the user (QT_QPA_PLATFORM, -platform) is left to Qt, whatever it needs.
    bool hasDisplay(const QStringList& arguments)
    {
        if (isSetInEnvironment("QT_QPA_PLATFORM") || isSetInEnvironment("DISPLAY")
            || isSetInEnvironment("WAYLAND_DISPLAY"))
            return true;
        for (const QString& argument : arguments)
            if (argument == QLatin1String("-platform") || argument == QLatin1String("--platform")
                || argument.startsWith(QLatin1String("-platform="))
                || argument.startsWith(QLatin1String("--platform=")))
                return true;
        return false;
    }

} // namespace

void nameApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("jukebox"));
    QCoreApplication::setApplicationVersion(QStringLiteral(JUKEBOX_VERSION));
}

CommandLine readEarlyCommandLine(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    Parser p;
    p.parser.parse(arguments);
    CommandLine line;
    if (p.parser.isSet(QStringLiteral("help-all")))
        printHelpWithQtOptions(argc, argv);
    if (p.parser.isSet(p.help)) {
        // Without an application object Qt does not know the program's name.
        QString help = p.parser.helpText();
        help.replace(QStringLiteral("<executable_name>"), QFileInfo(arguments.value(0)).fileName());
        print(stdout, help);
        line.exitCode = 0;
    } else if (p.parser.isSet(p.version)) {
        print(stdout,
            QStringLiteral("%1 %2\n").arg(
                QCoreApplication::applicationName(), QCoreApplication::applicationVersion()));
        line.exitCode = 0;
    } else if (!hasDisplay(arguments)) {
        // Qt would abort with a core dump here, after naming the platform plugins it tried.
        print(stderr,
            QStringLiteral("%1: no display to show the windows on (neither DISPLAY nor WAYLAND_DISPLAY is "
                           "set); --help and --version need none\n")
                .arg(QCoreApplication::applicationName()));
        line.exitCode = 1;
    }
    return line;
}

CommandLine readCommandLine(const QStringList& arguments)
{
    Parser p;
    CommandLine line;
    if (!p.parser.parse(arguments)) {
        print(stderr, p.parser.errorText() + QStringLiteral("\n\n") + p.parser.helpText());
        line.exitCode = 1;
        return line;
    }
    line.files = absolute(p.parser.positionalArguments());
    return line;
}

std::vector<std::string> localFiles(const CommandLine& line, int argc, char** argv)
{
    // The files are argv's arguments but a first "--": any other option ended the program.
    std::vector<std::string> given;
    bool dashes = false;
    for (int i = 1; i < argc; ++i) {
        if (!dashes && std::strcmp(argv[i], "--") == 0) {
            dashes = true;
            continue;
        }
        given.emplace_back(argv[i]);
    }
    const bool matched = given.size() == std::size_t(line.files.size());
    char* cwd = ::getcwd(nullptr, 0);
    const std::string workingFolder = cwd ? std::string(cwd) : std::string();
    std::free(cwd);
    std::vector<std::string> files;
    for (qsizetype i = 0; i < line.files.size(); ++i) {
        const std::string& raw = matched ? given[std::size_t(i)] : std::string();
        const bool decodable = !matched
            || QFile::encodeName(QFile::decodeName(QByteArray::fromStdString(raw)))
                == QByteArray::fromStdString(raw);
        if (decodable || raw.empty())
            files.push_back(QFile::encodeName(line.files[i]).toStdString());
        else
            files.push_back(raw.front() == '/' ? raw : workingFolder + "/" + raw);
    }
    return files;
}

} // namespace jukebox
