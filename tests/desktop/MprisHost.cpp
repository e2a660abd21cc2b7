// A program for the media-controls test: the jukebox started in a given program folder on the
// manual clock, its media controls on the session bus, and beside them a small object through
// which the test moves the clock and reads the window. Prints "ready <bus name>" (or "ready none"
// without a bus) once the window is up. Files after the folder are opened as the program's command
// line opens them; when a host of the same folder runs already, they go to it, "handed over" is
// printed and the host ends.

#include "MprisHost.h"

#include "mpris/FolderInstance.h"
#include "mpris/MprisService.h"
#include "sequencer/Engine.h"
#include "sequencer/SequencerDevice.h"
#include "services/ErrorHandler.h"
#include "services/MessageBox.h"
#include "services/Practice.h"
#include "services/SoundControl.h"
#include "support/RunningJukebox.h"
#include "widgets/SegmentShape.h"
#include "windows/AddFiles.h"
#include "windows/CommandLine.h"
#include "windows/Globals.h"
#include "windows/Startup.h"
#include "windows/Uconstr.h"
#include "windows/Umain.h"
#include "windows/WindowPlayer.h"

#include <QAbstractButton>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <stdexcept>

namespace desktop_test {

namespace {

    QStringList boxes;

    // The text of one of the main window's labels while it is shown; empty while it is hidden.
    QString shownText(const QString& name)
    {
        const auto* label = Form1->findChild<QLabel*>(name);
        return label && label->isVisibleTo(Form1) ? label->text() : QString();
    }

} // namespace

HostControl::HostControl(seq::Engine& engine, QObject* parent)
    : QObject(parent)
    , engine_(engine)
{
}

void HostControl::Advance(int millis)
{
    engine_.advanceMillis(millis);
}

QVariantMap HostControl::Window() const
{
    int lit = 0;
    for (int i = 1; i <= 20; ++i)
        lit += Segments[i]->brushColor() == jukebox::SegmentShape::lime() ? 1 : 0;
    // The look by the icon that is shown, not by the window's own bookkeeping.
    QString icon;
    for (const char* name : { "Image1", "Image2", "Image3" })
        if (Form1->findChild<QLabel*>(QString::fromLatin1(name))->isVisibleTo(Form1))
            icon += QString::fromLatin1(name);
    return {
        { QStringLiteral("selected"), Form1->playList().itemIndex() },
        { QStringLiteral("LabTrk"), Form1->findChild<QLabel*>(QStringLiteral("LabTrk"))->text() },
        { QStringLiteral("lit"), lit },
        { QStringLiteral("look"), jukebox::playbackStatus(Form1->look()) },
        { QStringLiteral("icon"), icon },
        { QStringLiteral("title"), jukebox::applicationTitle() },
        { QStringLiteral("position"), qlonglong(Form1->device().isOpen() ? Form1->device().position() : -1) },
        { QStringLiteral("boxes"), boxes },
        { QStringLiteral("entries"), entries() },
        { QStringLiteral("repeatTrack"), Form1->repeatTrack() },
        { QStringLiteral("repeatPlayList"), Form1->repeatPlayList() },
        { QStringLiteral("shuffle"), Form1->shuffle() },
        { QStringLiteral("tempo"), Form1->device().tempoPercent() },
        { QStringLiteral("paceLine"), shownText(QStringLiteral("PaceLine")) },
        { QStringLiteral("volume"), jukebox::sound().volume() },
        { QStringLiteral("composerOpen"), Form2->isVisible() },
        { QStringLiteral("catalogue"), catalogue() },
    };
}

QStringList HostControl::catalogue()
{
    QStringList titles;
    for (const std::string& title : Form2->listBox1().items())
        titles << QString::fromStdString(title);
    return titles;
}

QStringList HostControl::entries()
{
    QStringList texts;
    for (const std::string& entry : Form1->playList().items())
        texts << QString::fromStdString(entry);
    return texts;
}

void HostControl::Press(const QString& button)
{
    auto* found = Form1->findChild<QToolButton*>(button);
    if (!found)
        throw std::invalid_argument("no button " + button.toStdString());
    found->click();
}

void HostControl::PressInComposer(const QString& button)
{
    auto* found = Form2->findChild<QAbstractButton*>(button);
    if (!found || !Form2->isVisible())
        throw std::invalid_argument("no open composer's button " + button.toStdString());
    found->click();
}

void HostControl::SetTempo(int percent)
{
    Form1->practice().setTempoPercent(percent);
}

void HostControl::SetVolume(int percent)
{
    jukebox::sound().setVolume(percent);
}

void HostControl::SetLoops(int mode)
{
    seq::LoopSettings loops = Form1->practice().loopSettings();
    loops.mode = static_cast<seq::LoopMode>(mode);
    Form1->practice().setLoopSettings(loops);
}

QVariantMap HostControl::Presses() const
{
    if (!service_)
        return {};
    const jukebox::mpris::PressQueue& presses = service_->presses();
    return { { QStringLiteral("waiting"), presses.waiting() },
        { QStringLiteral("mostWaiting"), presses.mostWaiting() },
        { QStringLiteral("dropped"), qlonglong(presses.dropped()) } };
}

void HostControl::Hold(const QString& releaseFile)
{
    QElapsedTimer held;
    held.start();
    while (!QFileInfo::exists(releaseFile) && held.elapsed() < 60'000)
        QThread::msleep(2);
}

} // namespace desktop_test

int main(int argc, char** argv)
{
    jukebox::GuardedApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: mpris_host PROGRAM-FOLDER/ [FILE|FOLDER]...\n");
        return 2;
    }
    // The folder stands where the program name does: what follows it is read as the command line.
    const QStringList files = jukebox::readCommandLine(QCoreApplication::arguments().mid(1)).files;
    using Claim = jukebox::mpris::FolderInstance::Claim;
    Claim claim = Claim::Alone;
    const auto instance
        = jukebox::mpris::FolderInstance::claim(argv[1], files, QDBusConnection::sessionBus(), claim);
    if (claim == Claim::HandedOver) {
        std::printf("handed over\n");
        return 0;
    }
    const auto engine = seq::Engine::createManual();
    jukebox::test::RunningJukebox running({
        .programPath = std::string(argv[1]) + "jukebox",
        .engine = engine.get(),
        // The sound choices are remembered in the test's own folder.
        .settingsFile = std::string(argv[1]) + "settings/jukebox.conf",
        .boxes = [](jukebox::MessageKind, const QString& text) { desktop_test::boxes << text; },
    });

    jukebox::WindowPlayer player(*Form1);
    auto mpris = jukebox::mpris::startMpris(player);
    if (instance)
        instance->setOpener(&jukebox::openHandedFiles);
    jukebox::openFilesAtStart(files);
    desktop_test::HostControl control(*engine);
    control.setService(mpris.get());
    if (mpris)
        QDBusConnection::sessionBus().registerObject(
            QString::fromLatin1(desktop_test::testPath), &control, QDBusConnection::ExportAllSlots);
    QTimer::singleShot(0, [&] {
        std::printf("ready %s\n", mpris ? qPrintable(mpris->name()) : "none");
        std::fflush(stdout);
    });
    const int code = jukebox::runJukebox();
    mpris.reset();
    running.stop();
    return code;
}
