// The jukebox program: its windows in their fixed order, then the event loop until the main window closes.
// jukebox [FILE|FOLDER]... adds the files as a drop onto the main window does; a jukebox already
// running for this program folder gets them instead.

#include "core/LoudnessCache.h"
#include "core/LoudnessMeasurer.h"
#include "core/ProgramPaths.h"
#include "mpris/FolderInstance.h"
#include "mpris/MprisService.h"
#include "mpris/SleepInhibitor.h"
#include "sequencer/Engine.h"
#include "sequencer/SoundFont.h"
#include "services/ErrorHandler.h"
#include "services/Practice.h"
#include "services/SoundControl.h"
#include "services/UserSettings.h"
#include "windows/AddFiles.h"
#include "windows/CommandLine.h"
#include "windows/Globals.h"
#include "windows/Startup.h"
#include "windows/Umain.h"
#include "windows/WindowPlayer.h"

#include <QFile>
#include <QSettings>

int main(int argc, char** argv)
{
    jukebox::nameApplication();
    // --help and --version need no display, so they are read before the application object needs one.
    if (const auto early = jukebox::readEarlyCommandLine(argc, argv); early.exitCode)
        return *early.exitCode;
    jukebox::GuardedApplication app(argc, argv);
    const jukebox::CommandLine command = jukebox::readCommandLine(QCoreApplication::arguments());
    if (command.exitCode)
        return *command.exitCode;
    // The desktop matches the window to its desktop entry by this name.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(jukebox::mpris::desktopId));

    const std::string exeDir = jukebox::exeDirOf(jukebox::programPath());
    using Claim = jukebox::mpris::FolderInstance::Claim;
    Claim claim = Claim::Alone;
    const auto instance
        = jukebox::mpris::FolderInstance::claim(exeDir, command.files, QDBusConnection::sessionBus(), claim);
    if (claim == Claim::HandedOver)
        return 0;

    seq::Engine::Options sound;
    // The user's own SoundFont, in the folder looked in first, comes before the program folder's.
    sound.midiFolder = jukebox::soundFontFolder(jukebox::midiFolders(exeDir));
    // The SoundFont chosen in the Sound settings plays from the start after the choice.
    if (const auto settings = jukebox::openUserSettings().settings)
        sound.soundFont = QFile::encodeName(jukebox::readSoundChoices(*settings).soundFont).toStdString();
    const auto engine = seq::Engine::createSystem(sound);
    // Each song's loudness, measured on an idle core through a synthesizer of its own on the same
    // SoundFont, and kept in the user's cache folder.
    jukebox::LoudnessCache loudness(jukebox::LoudnessCache::defaultPath());
    loudness.load();
    jukebox::LoudnessMeasurer measurer(loudness, seq::soundFontCandidates(sound.midiFolder, sound.soundFont));

    jukebox::StartOptions options;
    options.engine = engine.get();
    options.measurer = &measurer;
    jukebox::startJukebox(options);
    // The tempo and key practised with last time, from the user's configuration folder
    // (~/.config/jukebox/jukebox.conf), never the program folder.
    Form1->practice().rememberIn(jukebox::openUserSettings().settings);
    Form1->rememberShuffleIn(jukebox::openUserSettings().settings);
    // The desktop's media controls; without a session bus the program runs without them.
    auto player = std::make_unique<jukebox::WindowPlayer>(*Form1);
    auto mpris = jukebox::mpris::startMpris(*player);
    // No suspend while a track plays; without a session bus, nothing.
    auto awake = jukebox::mpris::startSleepInhibitor(*player);
    if (instance)
        instance->setOpener(&jukebox::openHandedFiles);
    jukebox::openFilesAtStart(jukebox::localFiles(command, argc, argv));
    const int code = jukebox::runJukebox();
    awake.reset();
    mpris.reset();
    player.reset();
    jukebox::stopJukebox();
    return code;
}
