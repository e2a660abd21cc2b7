// No sleep while a track plays: the real main window on the manual clock, its inhibitor on a
// private session bus, and a stand-in for the desktop's inhibit service in its own process that
// prints every call it gets. Inhibit is asked when a track starts and let go at Pause, Stop, the
// end of the list and quit; with no service on the bus the player plays as before.

#include "ChildProcess.h"

#include "mpris/SleepInhibitor.h"
#include "sequencer/Engine.h"
#include "services/MessageBox.h"
#include "support/ProgramFolder.h"
#include "support/RunningJukebox.h"
#include "windows/Globals.h"
#include "windows/Startup.h"
#include "windows/Umain.h"
#include "windows/WindowPlayer.h"

#include <QDBusConnection>
#include <QProcessEnvironment>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>

using desktop_test::Child;
using desktop_test::patience;
using jukebox::mpris::SleepInhibitor;

namespace {

struct SleepCase {
    const char* name;
    const char* service; ///< the stand-in's mode; null: no inhibit service on the bus
    QString failed; ///< what the service says once before the first grant; empty: nothing
    QString inhibit; ///< the line of the nth grant, "%1" its number
    QString release; ///< the line of the nth release
    int firstNumber; ///< the number the first grant carries
    SleepInhibitor::Way way;
};

void PrintTo(const SleepCase& c, std::ostream* os)
{
    *os << c.name;
}

const QString portalInhibit = QStringLiteral("portal Inhibit window=\"\" flags=12 reason=\"Playing music\" "
                                             "-> /org/freedesktop/portal/desktop/request/test/r%1");
const QString portalClose = QStringLiteral("portal Close /org/freedesktop/portal/desktop/request/test/r%1");
const QString screenSaverInhibit
    = QStringLiteral("screensaver Inhibit application=\"MIDI Jukebox\" reason=\"Playing music\" -> %1");
const QString screenSaverRelease = QStringLiteral("screensaver UnInhibit %1");

const SleepCase cases[] = {
    { "Portal", "portal", {}, portalInhibit, portalClose, 1, SleepInhibitor::Way::Portal },
    { "ScreenSaver", "screensaver", {}, screenSaverInhibit, screenSaverRelease, 41,
        SleepInhibitor::Way::ScreenSaver },
    { "PortalWithoutBackend", "broken-portal", QStringLiteral("portal Inhibit failed"), screenSaverInhibit,
        screenSaverRelease, 41, SleepInhibitor::Way::ScreenSaver },
    { "NoService", nullptr, {}, {}, {}, 0, SleepInhibitor::Way::None },
};

class SleepWhilePlaying : public ::testing::TestWithParam<SleepCase> {
protected:
    void SetUp() override
    {
        folder.writeMelody("a.mid", 11'000);
        folder.writeList("mylist.txt", { { "Alpha", "a.mid" } });
        daemon.process.start(QStringLiteral("dbus-daemon"),
            { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address") });
        const QString address = daemon.firstLine();
        ASSERT_FALSE(address.isEmpty()) << "no private session bus";
        if (GetParam().service) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
            service.process.setProcessEnvironment(env);
            service.process.start(
                QStringLiteral(JUKEBOX_INHIBIT_SERVICE), { QString::fromLatin1(GetParam().service) });
            ASSERT_EQ(service.firstLine(), QStringLiteral("ready"));
        }
        bus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address, QStringLiteral("sleep")));
        ASSERT_TRUE(bus->isConnected());

        running.emplace(jukebox::test::RunningJukebox::Options {
            .programPath = folder.programFile(),
            .engine = engine.get(),
            .boxes = [this](jukebox::MessageKind, const QString& text) { boxes << text; },
        });
        player = std::make_unique<jukebox::WindowPlayer>(*Form1);
        awake = jukebox::mpris::startSleepInhibitor(*player, *bus);
        ASSERT_TRUE(awake);
    }

    void TearDown() override
    {
        awake.reset();
        player.reset();
        running.reset();
        bus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("sleep"));
    }

    /// The next call the service reports, waiting for it (events go on meanwhile).
    QString nextCall()
    {
        if (!QTest::qWaitFor([&] { return service.process.canReadLine(); }, patience))
            return QStringLiteral("(no call)");
        return QString::fromUtf8(service.process.readLine()).trimmed();
    }
    /// Waits until the window shows the player in this state.
    bool shows(const char* status)
    {
        return QTest::qWaitFor([&] { return player->state().status == QLatin1String(status); }, patience);
    }
    /// Waits until the inhibitor has its answer.
    void settled()
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !awake->asking(); }, patience));
    }

    /// Play and what the service hears of it: the nth grant (0 the first).
    void playExpectingGrant(int n)
    {
        player->play();
        EXPECT_TRUE(shows("Playing"));
        const SleepCase& c = GetParam();
        if (!c.service) {
            settled();
            EXPECT_EQ(awake->held(), SleepInhibitor::Way::None);
            return;
        }
        if (n == 0 && !c.failed.isEmpty()) {
            EXPECT_EQ(nextCall(), c.failed);
        }
        EXPECT_EQ(nextCall(), c.inhibit.arg(c.firstNumber + n));
        settled();
        EXPECT_EQ(awake->held(), c.way);
    }
    /// What the service hears after the music stopped: the nth release.
    void expectRelease(int n)
    {
        const SleepCase& c = GetParam();
        if (c.service) {
            EXPECT_EQ(nextCall(), c.release.arg(c.firstNumber + n));
        }
        EXPECT_EQ(awake->held(), SleepInhibitor::Way::None);
    }

    startup_test::ProgramFolder folder;
    Child daemon;
    Child service;
    std::unique_ptr<QDBusConnection> bus;
    std::unique_ptr<seq::Engine> engine = seq::Engine::createManual();
    std::unique_ptr<SleepInhibitor> awake;
    std::unique_ptr<jukebox::WindowPlayer> player;
    QStringList boxes;
    std::optional<jukebox::test::RunningJukebox> running;
};

TEST_P(SleepWhilePlaying, AskedWhileATrackPlaysAndLetGoAtPauseStopTheEndAndQuit)
{
    playExpectingGrant(0);
    player->pause();
    EXPECT_TRUE(shows("Paused"));
    expectRelease(0);

    playExpectingGrant(1);
    player->stop();
    EXPECT_TRUE(shows("Stopped"));
    expectRelease(1);

    playExpectingGrant(2);
    // The list's one track plays to its end, and nothing follows it.
    engine->advanceMillis(12'000);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return player->state().status == QLatin1String("Stopped"); }, patience));
    expectRelease(2);

    playExpectingGrant(3);
    awake.reset();
    if (GetParam().service) {
        EXPECT_EQ(nextCall(), GetParam().release.arg(GetParam().firstNumber + 3));
    }
    EXPECT_TRUE(shows("Playing"));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Services, SleepWhilePlaying, ::testing::ValuesIn(cases),
    [](const ::testing::TestParamInfo<SleepCase>& info) { return std::string(info.param.name); });

TEST(SleepWithoutBus, NothingIsStartedWhenTheBusIsNotConnected)
{
    startup_test::ProgramFolder folder;
    folder.writeBuiltIns();
    const auto engine = seq::Engine::createManual();
    jukebox::test::RunningJukebox running({ .programPath = folder.programFile(), .engine = engine.get() });
    const QDBusConnection none = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=") + QString::fromStdString(folder.dir()) + QStringLiteral("no-bus"),
        QStringLiteral("none"));
    jukebox::WindowPlayer player(*Form1);
    EXPECT_FALSE(jukebox::mpris::startSleepInhibitor(player, none));
    running.stop();
    QDBusConnection::disconnectFromBus(QStringLiteral("none"));
}

} // namespace
