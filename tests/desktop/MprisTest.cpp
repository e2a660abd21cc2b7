// The media controls driven over a private session bus as a desktop's media keys and panels drive
// them: the program runs in its own process on the manual clock, and every check reads both what
// the bus says and what the main window shows.

#include "ChildProcess.h"
#include "MprisHost.h"
#include "core/DefaultList.h"
#include "smf/MidiWriter.h"
#include "support/ProgramFolder.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <filesystem>
#include <limits>
#include <memory>
#include <span>
#include <vector>

using startup_test::ProgramFolder;

namespace {

const QString service = QStringLiteral("org.mpris.MediaPlayer2.jukebox");
const QString path = QStringLiteral("/org/mpris/MediaPlayer2");
const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
using desktop_test::Child;
using desktop_test::patience;

// Nested a{sv} values arrive still marshalled.
QVariant plain(const QVariant& value)
{
    // Qt D-Bus unpacks basic types and string lists by itself but leaves a nested a{sv}, such as
    // Metadata, as a QDBusArgument. Casting it turns it into a map that can be searched by key. An
    // argument of another shape would not fit this cast.
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    return value;
}

// Unpacks one level: in { Metadata: argument, CanSeek: true } the first value becomes a map and
// the second stays as it is. Values inside that inner map are not looked at again.
QVariantMap plainMap(const QVariantMap& map)
{
    QVariantMap out;
    for (auto it = map.begin(); it != map.end(); ++it)
        out.insert(it.key(), plain(it.value()));
    return out;
}

// What the player announces on the bus, in order.
class Recorder : public QObject {
    Q_OBJECT

public:
    // The list grows for the whole test and is not cleared; mark() remembers an index into it, and
    // the checks look from that index on.
    std::vector<QVariantMap> changes;
    std::vector<qlonglong> seeks;

public slots:
    // The parameter types must stay as the SLOT string in SetUp spells them, since the connection
    // is made by that text at run time. PropertiesChanged names the interface it speaks for, and
    // one path can carry several, so the others are dropped here.
    void propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&)
    {
        if (interface == playerInterface)
            changes.push_back(plainMap(changed));
    }
    void seeked(qlonglong position) { seeks.push_back(position); }
};

class MprisTest : public ::testing::Test {
protected:
    ProgramFolder folder;
    // Declared before host: members are destroyed in reverse order, so the program ends while its
    // bus is still there.
    Child daemon;
    Child host;
    QString address;
    std::unique_ptr<QDBusConnection> bus;
    Recorder recorder;
    /// Files the host is started with, as the program's command line gives them.
    QStringList hostFiles;
    // Index of the first property announcement that counts; with 4 recorded at mark(), the search
    // starts at changes[4]. seekMark_ does the same for seeks.
    std::size_t mark_ = 0;
    std::size_t seekMark_ = 0;

    void SetUp() override
    {
        folder.writeBuiltIns();
        daemon.process.start(QStringLiteral("dbus-daemon"),
            { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address") });
        address = daemon.firstLine();
        ASSERT_FALSE(address.isEmpty()) << "no private session bus";

        host.process.setProcessEnvironment(hostEnvironment());
        host.process.setWorkingDirectory(QString::fromStdString(folder.dir()));
        host.process.start(QStringLiteral(JUKEBOX_MPRIS_HOST),
            QStringList { QString::fromStdString(folder.dir()) } + hostFiles);
        ASSERT_EQ(host.firstLine(), QStringLiteral("ready ") + service);

        bus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address, QStringLiteral("client")));
        ASSERT_TRUE(bus->isConnected());
        // Qt D-Bus has no function-pointer form for bus signals.
        ASSERT_TRUE(bus->connect(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("PropertiesChanged"), &recorder,
            SLOT(propertiesChanged(QString, QVariantMap, QStringList))));
        ASSERT_TRUE(bus->connect(
            service, path, playerInterface, QStringLiteral("Seeked"), &recorder, SLOT(seeked(qlonglong))));
    }

    /// The environment a host runs in: the private bus, no display.
    QProcessEnvironment hostEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }

    void TearDown() override
    {
        // The object is just a handle. The connection itself lives on under its name until it is
        // disconnected, and the next test's connectToBus with "client" would be given this old
        // one, tied to a bus that is gone.
        bus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    }

    QDBusMessage call(const QString& interface, const QString& objectPath, const QString& method,
        const QVariantList& args = {})
    {
        // An error reply is recorded as a failure but does not end the test, so callers must cope
        // with a reply that has no arguments. This also means that requests the player is expected
        // to ignore must still be answered without an error.
        QDBusMessage message = QDBusMessage::createMethodCall(service, objectPath, interface, method);
        message.setArguments(args);
        // QDBus::Block waits without running this process's event loop: signals that arrive
        // meanwhile are delivered later, by processEvents() or qWaitFor().
        const QDBusMessage reply = bus->call(message, QDBus::Block, patience);
        EXPECT_NE(reply.type(), QDBusMessage::ErrorMessage)
            << method.toStdString() << ": " << reply.errorMessage().toStdString();
        return reply;
    }
    void player(const QString& method, const QVariantList& args = {})
    {
        call(playerInterface, path, method, args);
    }

    QVariant property(const QString& name)
    {
        const QDBusMessage reply = call(QStringLiteral("org.freedesktop.DBus.Properties"), path,
            QStringLiteral("Get"), { playerInterface, name });
        // An error reply carries no value; the invalid QVariant then fails the caller's comparison
        // instead of crashing on first().
        if (reply.arguments().isEmpty())
            return {};
        return plain(reply.arguments().first().value<QDBusVariant>().variant());
    }
    QVariantMap metadata() { return property(QStringLiteral("Metadata")).toMap(); }

    /// What the main window shows. The answer comes after every press sent before it has run.
    QVariantMap window()
    {
        // Messages from one connection to another keep their order, which is what makes this
        // answer a barrier for the calls sent before it.
        const QDBusMessage reply = call(QString::fromLatin1(desktop_test::testInterface),
            QString::fromLatin1(desktop_test::testPath), QStringLiteral("Window"));
        if (reply.arguments().isEmpty())
            return {};
        return plainMap(qdbus_cast<QVariantMap>(reply.arguments().first()));
    }
    /// Makes sure whatever the presses so far have to announce has reached the recorder.
    void settle()
    {
        // The first answer shows that the presses have run. The second round trip gives the host
        // another turn for announcements it sends after a press has returned. What was sent ahead
        // of that answer has then arrived here, and processEvents() hands it to the recorder.
        window();
        window();
        QCoreApplication::processEvents();
    }
    // The device plays on the manual clock, so playing time passes here and nowhere else. That is
    // why positions can be compared exactly.
    void advance(int millis)
    {
        call(QString::fromLatin1(desktop_test::testInterface), QString::fromLatin1(desktop_test::testPath),
            QStringLiteral("Advance"), { millis });
    }
    void press(const QString& button)
    {
        call(QString::fromLatin1(desktop_test::testInterface), QString::fromLatin1(desktop_test::testPath),
            QStringLiteral("Press"), { button });
    }

    /// From now on announcements count for announced() and seekedTo().
    void mark()
    {
        // Signals that have arrived but not been delivered are counted as old. One still on its
        // way counts as new, so a test that is about to check for silence must first wait for the
        // announcement it expects.
        QCoreApplication::processEvents();
        mark_ = recorder.changes.size();
        seekMark_ = recorder.seeks.size();
    }
    /// Waits for an announcement since mark() that sets property to value (Metadata: its title).
    bool announced(const QString& name, const QVariant& value)
    {
        // The scan starts again at mark_ on each try and accepts a match anywhere after it, so
        // values announced in between do no harm. It returns false when the wait runs out.
        return QTest::qWaitFor(
            [&] {
                for (std::size_t i = mark_; i < recorder.changes.size(); ++i) {
                    const QVariantMap& change = recorder.changes[i];
                    if (!change.contains(name))
                        continue;
                    // Metadata is a map of several fields; comparing the title alone lets a test
                    // name a track by one string.
                    const QVariant got = name == QLatin1String("Metadata")
                        ? change.value(name).toMap().value(QStringLiteral("xesam:title"))
                        : change.value(name);
                    if (got == value)
                        return true;
                }
                return false;
            },
            patience);
    }
    /// True when no announcement since mark() names property.
    bool silentAbout(const QString& name)
    {
        // Silence cannot be waited for, so settle() sets the point up to which it is judged. The
        // value does not matter here: an announcement that repeats the old value counts too.
        settle();
        for (std::size_t i = mark_; i < recorder.changes.size(); ++i)
            if (recorder.changes[i].contains(name))
                return false;
        return true;
    }
    bool seekedTo(qlonglong micros)
    {
        // Microseconds, as Seeked reports them; the window's position and advance() are in
        // milliseconds.
        return QTest::qWaitFor(
            [&] {
                for (std::size_t i = seekMark_; i < recorder.seeks.size(); ++i)
                    if (recorder.seeks[i] == micros)
                        return true;
                return false;
            },
            patience);
    }
    bool windowShows(const QString& key, const QVariant& value)
    {
        // Asks the window again until it agrees, for states that are reached some time after the
        // call that caused them was answered. A value that is right for a moment is enough.
        return QTest::qWaitFor([&] { return window().value(key) == value; }, patience);
    }
};

// The titles count from 1 and the window's selected entry from 0: "Track 1." is entry 0 and "Track
// 10." is entry 9. The window's LabTrk carries the name without the number.
const QString firstTitle = QStringLiteral("Track 1. Ode to Joy");
const QString secondTitle = QStringLiteral("Track 2. Greensleeves");
const QString lastTitle = QStringLiteral("Track 10. When the Saints Go Marching In");

TEST_F(MprisTest, PlayStartsTheSelectedEntryAndMetadataFollows)
{
    // Before the first Play no track is open, and the NoTrack path says so, although the first
    // entry is already selected and CanPlay is true.
    EXPECT_EQ(property(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Stopped"));
    EXPECT_EQ(metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(),
        QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
    EXPECT_TRUE(property(QStringLiteral("CanPlay")).toBool());
    EXPECT_TRUE(property(QStringLiteral("CanControl")).toBool());
    EXPECT_EQ(window().value(QStringLiteral("selected")).toInt(), 0);

    mark();
    player(QStringLiteral("Play"));
    EXPECT_TRUE(announced(QStringLiteral("PlaybackStatus"), QStringLiteral("Playing")));
    EXPECT_TRUE(announced(QStringLiteral("Metadata"), firstTitle));
    EXPECT_TRUE(announced(QStringLiteral("CanSeek"), true));

    const QVariantMap data = metadata();
    EXPECT_EQ(data.value(QStringLiteral("xesam:title")).toString(), firstTitle);
    // builtInLength() is in milliseconds and mpris:length in microseconds: the first entry's
    // 10'000 becomes 10'000'000.
    EXPECT_EQ(data.value(QStringLiteral("mpris:length")).toLongLong(), startup_test::builtInLength(0) * 1000);
    EXPECT_EQ(data.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(),
        QStringLiteral("/org/midi_jukebox/Jukebox/Track/0"));
    const QVariantMap shown = window();
    EXPECT_EQ(shown.value(QStringLiteral("title")).toString(), firstTitle);
    EXPECT_EQ(shown.value(QStringLiteral("LabTrk")).toString(), QStringLiteral("Ode to Joy"));
    EXPECT_EQ(shown.value(QStringLiteral("icon")).toString(), QStringLiteral("Image1"));
    // The host gathers message texts instead of showing them; an empty list means that playing
    // raised no message.
    EXPECT_TRUE(shown.value(QStringLiteral("boxes")).toStringList().isEmpty());

    // Play while playing leaves the track alone.
    advance(1500);
    player(QStringLiteral("Play"));
    settle();
    // A restart would have put this back to 0. The clock does not move between the two reads, so
    // the window's 1500 ms and the bus's 1'500'000 µs are the same moment.
    EXPECT_EQ(window().value(QStringLiteral("position")).toLongLong(), 1500);
    EXPECT_EQ(property(QStringLiteral("Position")).toLongLong(), 1'500'000);
}

TEST_F(MprisTest, PausePlayPauseAndStopPressTheWindowsButtons)
{
    player(QStringLiteral("Play"));
    // The clock must not move before the track plays, or the 3000 ms would not count in full
    // towards the positions checked below.
    ASSERT_TRUE(windowShows(QStringLiteral("look"), QStringLiteral("Playing")));
    advance(3000);

    mark();
    player(QStringLiteral("Pause"));
    EXPECT_TRUE(announced(QStringLiteral("PlaybackStatus"), QStringLiteral("Paused")));
    EXPECT_EQ(window().value(QStringLiteral("icon")).toString(), QStringLiteral("Image2"));
    // These 2000 ms pass while paused and must not show up in a later position: 3000 before the
    // pause and 1000 after it make 4'000'000 µs below.
    advance(2000);
    EXPECT_EQ(property(QStringLiteral("Position")).toLongLong(), 3'000'000);
    // Pause on a paused track does not resume it.
    player(QStringLiteral("Pause"));
    settle();
    // The window's Pause button also resumes, so a Pause passed straight on to it would show
    // Playing here.
    EXPECT_EQ(window().value(QStringLiteral("look")).toString(), QStringLiteral("Paused"));

    mark();
    player(QStringLiteral("PlayPause"));
    EXPECT_TRUE(announced(QStringLiteral("PlaybackStatus"), QStringLiteral("Playing")));
    EXPECT_EQ(window().value(QStringLiteral("icon")).toString(), QStringLiteral("Image1"));
    advance(1000);
    EXPECT_EQ(property(QStringLiteral("Position")).toLongLong(), 4'000'000) << "resumed where it paused";

    mark();
    player(QStringLiteral("PlayPause"));
    EXPECT_TRUE(announced(QStringLiteral("PlaybackStatus"), QStringLiteral("Paused")));

    // Play on a paused track is the window's way to resume it: the Pause button.
    mark();
    player(QStringLiteral("Play"));
    EXPECT_TRUE(announced(QStringLiteral("PlaybackStatus"), QStringLiteral("Playing")));
    EXPECT_EQ(window().value(QStringLiteral("icon")).toString(), QStringLiteral("Image1"));
    advance(1000);
    EXPECT_EQ(property(QStringLiteral("Position")).toLongLong(), 5'000'000);

    mark();
    player(QStringLiteral("Stop"));
    EXPECT_TRUE(announced(QStringLiteral("PlaybackStatus"), QStringLiteral("Stopped")));
    EXPECT_EQ(window().value(QStringLiteral("icon")).toString(), QStringLiteral("Image3"));
    EXPECT_FALSE(property(QStringLiteral("CanPause")).toBool());

    // From the stopped look PlayPause is the Play button: the selected entry from its beginning.
    mark();
    player(QStringLiteral("PlayPause"));
    EXPECT_TRUE(announced(QStringLiteral("PlaybackStatus"), QStringLiteral("Playing")));
    // The track had reached 5000 ms before Stop, so 0 shows a fresh start and not a resumed one.
    EXPECT_EQ(window().value(QStringLiteral("position")).toLongLong(), 0);
    EXPECT_TRUE(window().value(QStringLiteral("boxes")).toStringList().isEmpty());
}

TEST_F(MprisTest, NextAtTheLastEntryFollowsRepeatPlayList)
{
    mark();
    // From the stopped window this button starts the last of the ten entries, which saves nine
    // calls of Next.
    press(QStringLiteral("SpeedButton4"));
    EXPECT_TRUE(announced(QStringLiteral("Metadata"), lastTitle));
    EXPECT_TRUE(announced(QStringLiteral("CanGoNext"), false));
    advance(1000);

    // Without "Repeat play list" there is nothing after the last entry.
    mark();
    player(QStringLiteral("Next"));
    EXPECT_TRUE(silentAbout(QStringLiteral("Metadata")));
    QVariantMap shown = window();
    EXPECT_EQ(shown.value(QStringLiteral("selected")).toInt(), 9);
    EXPECT_EQ(shown.value(QStringLiteral("title")).toString(), lastTitle);
    // Still the 1000 ms advanced above: a restart of the last entry would read 0, and a stop would
    // read -1 or change the look.
    EXPECT_EQ(shown.value(QStringLiteral("position")).toLongLong(), 1000) << "the last track went on";
    EXPECT_EQ(shown.value(QStringLiteral("look")).toString(), QStringLiteral("Playing"));

    mark();
    press(QStringLiteral("SpeedButton5"));
    // The toggle alone changes what can come next, so this must be announced although the track
    // stays the same.
    EXPECT_TRUE(announced(QStringLiteral("CanGoNext"), true));

    mark();
    player(QStringLiteral("Next"));
    EXPECT_TRUE(announced(QStringLiteral("Metadata"), firstTitle));
    shown = window();
    EXPECT_EQ(shown.value(QStringLiteral("selected")).toInt(), 0);
    EXPECT_EQ(shown.value(QStringLiteral("LabTrk")).toString(), QStringLiteral("Ode to Joy"));
    EXPECT_EQ(shown.value(QStringLiteral("position")).toLongLong(), 0);
    EXPECT_EQ(
        metadata().value(QStringLiteral("mpris:length")).toLongLong(), startup_test::builtInLength(0) * 1000);
}

TEST_F(MprisTest, LoopStatusFollowsTheRepeatTogglesAndSetsThemBothWays)
{
    const QString loop = QStringLiteral("LoopStatus");
    EXPECT_EQ(property(loop).toString(), QStringLiteral("None"));

    // The window's toggles, pressed by the user: the status follows and is announced.
    mark();
    // SpeedButton5 switches repeatPlayList on. SpeedButton6 below adds repeatTrack, so both are on
    // when the first row of the table is set.
    press(QStringLiteral("SpeedButton5"));
    EXPECT_TRUE(announced(loop, QStringLiteral("Playlist")));
    EXPECT_EQ(property(loop).toString(), QStringLiteral("Playlist"));
    mark();
    press(QStringLiteral("SpeedButton6"));
    EXPECT_TRUE(announced(loop, QStringLiteral("Track")));
    EXPECT_EQ(property(loop).toString(), QStringLiteral("Track")) << "Repeat track wins";

    // Set from the desktop: the window's toggles move to match.
    const auto set = [&](const QString& status) {
        // Set takes its value as a variant. QDBusVariant wraps it so; a bare string would give the
        // call a different signature.
        call(QStringLiteral("org.freedesktop.DBus.Properties"), path, QStringLiteral("Set"),
            { playerInterface, loop, QVariant::fromValue(QDBusVariant(status)) });
    };
    struct Case {
        QString status;
        bool repeatTrack;
        bool repeatPlayList;
    };
    // The rows depend on their order. Each asks for a status other than the one before it,
    // beginning from Track, so that there is a change to announce. In the Track row the play list
    // toggle is on as well, and the status still reads Track.
    const Case cases[]
        = { { QStringLiteral("None"), false, false }, { QStringLiteral("Playlist"), false, true },
              { QStringLiteral("Track"), true, true }, { QStringLiteral("Playlist"), false, true } };
    for (const Case& c : cases) {
        mark();
        set(c.status);
        const QVariantMap shown = window();
        EXPECT_EQ(shown.value(QStringLiteral("repeatTrack")).toBool(), c.repeatTrack)
            << c.status.toStdString();
        EXPECT_EQ(shown.value(QStringLiteral("repeatPlayList")).toBool(), c.repeatPlayList)
            << c.status.toStdString();
        EXPECT_EQ(property(loop).toString(), c.status);
        EXPECT_TRUE(announced(loop, c.status)) << c.status.toStdString();
    }
    mark();
    set(QStringLiteral("Sometimes"));
    // An unknown status is answered without an error and changes nothing, so the last row's
    // Playlist stands.
    EXPECT_TRUE(silentAbout(loop));
    EXPECT_EQ(property(loop).toString(), QStringLiteral("Playlist"));
}

TEST_F(MprisTest, RateIsTheTempoBothWaysWithinAQuarterToTwice)
{
    const QString rate = QStringLiteral("Rate");
    EXPECT_EQ(property(rate).toDouble(), 1.0);
    EXPECT_EQ(property(QStringLiteral("MinimumRate")).toDouble(), 0.25);
    EXPECT_EQ(property(QStringLiteral("MaximumRate")).toDouble(), 2.0);

    const auto set = [&](double value) {
        call(QStringLiteral("org.freedesktop.DBus.Properties"), path, QStringLiteral("Set"),
            { playerInterface, rate, QVariant::fromValue(QDBusVariant(value)) });
    };
    // Set from the desktop: the tempo follows, to the nearest percent and held to its range.
    const std::pair<double, int> cases[]
        = { { 0.5, 50 }, { 1.333, 133 }, { 7.0, 200 }, { 0.1, 25 }, { 1.0, 100 } };
    for (const auto& [asked, percent] : cases) {
        mark();
        set(asked);
        EXPECT_EQ(window().value(QStringLiteral("tempo")).toInt(), percent) << asked;
        // The main window says so, until the rate is 1 again.
        EXPECT_EQ(window().value(QStringLiteral("paceLine")).toString(),
            percent == 100 ? QString() : QStringLiteral("Tempo %1 %").arg(percent))
            << asked;
        EXPECT_EQ(property(rate).toDouble(), percent / 100.0) << asked;
        EXPECT_TRUE(announced(rate, percent / 100.0)) << asked;
    }
    mark();
    set(-1.0);
    EXPECT_TRUE(silentAbout(rate));
    EXPECT_EQ(window().value(QStringLiteral("tempo")).toInt(), 100);

    // Changed in the program (the mixer window, the keys): the desktop hears of it.
    mark();
    call(QString::fromLatin1(desktop_test::testInterface), QString::fromLatin1(desktop_test::testPath),
        QStringLiteral("SetTempo"), { 75 });
    EXPECT_TRUE(announced(rate, 0.75));

    // A rate of 0 pauses, as MPRIS asks, and leaves the tempo as it was.
    player(QStringLiteral("Play"));
    ASSERT_TRUE(windowShows(QStringLiteral("look"), QStringLiteral("Playing")));
    set(0.0);
    EXPECT_TRUE(windowShows(QStringLiteral("look"), QStringLiteral("Paused")));
    EXPECT_EQ(window().value(QStringLiteral("tempo")).toInt(), 75);
}

TEST_F(MprisTest, VolumeIsTheProgramsVolumeBothWays)
{
    const QString volume = QStringLiteral("Volume");
    EXPECT_EQ(property(volume).toDouble(), 1.0) << "the default: 100 %";
    const auto set = [&](double value) {
        call(QStringLiteral("org.freedesktop.DBus.Properties"), path, QStringLiteral("Set"),
            { playerInterface, volume, QVariant::fromValue(QDBusVariant(value)) });
    };
    // Set from the desktop: the program's volume follows, to the nearest percent, held to 0-100 %.
    const std::pair<double, int> cases[]
        = { { 0.5, 50 }, { 0.333, 33 }, { 3.0, 100 }, { -1.0, 0 }, { 0.8, 80 } };
    // Unlike a negative rate, a negative volume is held to the range: -1.0 becomes 0 percent, and
    // 3.0 becomes 100.
    for (const auto& [asked, percent] : cases) {
        mark();
        set(asked);
        // The window's map has the key "volume" where the bus has "Volume".
        EXPECT_EQ(window().value(volume.toLower()).toInt(), percent) << asked;
        EXPECT_EQ(property(volume).toDouble(), percent / 100.0) << asked;
        EXPECT_TRUE(announced(volume, percent / 100.0)) << asked;
    }
    mark();
    set(std::nan(""));
    // NaN compares false with both limits, so holding a value to its range does not catch it. It
    // must be ignored, which leaves the last row's 80.
    EXPECT_TRUE(silentAbout(volume));
    EXPECT_EQ(window().value(volume.toLower()).toInt(), 80);

    // Changed in the program (the Sound settings window, the wheel): the desktop hears of it.
    mark();
    call(QString::fromLatin1(desktop_test::testInterface), QString::fromLatin1(desktop_test::testPath),
        QStringLiteral("SetVolume"), { 25 });
    EXPECT_TRUE(announced(volume, 0.25));
    EXPECT_EQ(property(volume).toDouble(), 0.25);
}

TEST_F(MprisTest, NextAndPreviousStepThroughTheListAndPreviousRestartsTheFirstEntry)
{
    player(QStringLiteral("Play"));
    ASSERT_TRUE(windowShows(QStringLiteral("title"), firstTitle));
    mark();
    player(QStringLiteral("Next"));
    EXPECT_TRUE(announced(QStringLiteral("Metadata"), secondTitle));
    mark();
    player(QStringLiteral("Next"));
    EXPECT_TRUE(announced(QStringLiteral("Metadata"), QStringLiteral("Track 3. Fur Elise")));
    // The third entry: two steps on from 0.
    EXPECT_EQ(window().value(QStringLiteral("selected")).toInt(), 2);

    mark();
    player(QStringLiteral("Previous"));
    EXPECT_TRUE(announced(QStringLiteral("Metadata"), secondTitle));
    mark();
    player(QStringLiteral("Previous"));
    EXPECT_TRUE(announced(QStringLiteral("Metadata"), firstTitle));

    // Moves off the beginning, so that the position of 0 checked below can come only from the
    // restart.
    advance(2500);
    mark();
    player(QStringLiteral("Previous"));
    // The track is the same, so its metadata has nothing new to say; the Seeked signal is how the
    // desktop learns that the position jumped back.
    EXPECT_TRUE(seekedTo(0)) << "the first entry starts again";
    EXPECT_TRUE(silentAbout(QStringLiteral("Metadata")));
    EXPECT_EQ(window().value(QStringLiteral("position")).toLongLong(), 0);
    EXPECT_EQ(window().value(QStringLiteral("selected")).toInt(), 0);
}

TEST_F(MprisTest, SetPositionAndSeekMoveTheDeviceAndTheIndicatorFollows)
{
    player(QStringLiteral("Play"));
    ASSERT_TRUE(windowShows(QStringLiteral("title"), firstTitle));
    const QDBusObjectPath track = metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>();
    const qlonglong length = metadata().value(QStringLiteral("mpris:length")).toLongLong();
    ASSERT_EQ(length, 10'000'000);

    mark();
    player(QStringLiteral("SetPosition"), { QVariant::fromValue(track), length / 2 });
    EXPECT_TRUE(seekedTo(length / 2));
    EXPECT_TRUE(windowShows(QStringLiteral("lit"), 10));
    EXPECT_EQ(window().value(QStringLiteral("look")).toString(), QStringLiteral("Playing"));
    advance(500);
    EXPECT_EQ(property(QStringLiteral("Position")).toLongLong(), 5'500'000) << "it plays on from there";

    // A request for another track, or past the end of this one, is stale: nothing moves.
    player(QStringLiteral("SetPosition"),
        { QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/midi_jukebox/Jukebox/Track/3"))),
            qlonglong(1'000'000) });
    player(QStringLiteral("SetPosition"), { QVariant::fromValue(track), length + 1 });
    settle();
    EXPECT_EQ(window().value(QStringLiteral("position")).toLongLong(), 5500);

    mark();
    player(QStringLiteral("Seek"), { qlonglong(2'000'000) });
    EXPECT_TRUE(seekedTo(7'500'000));
    EXPECT_TRUE(windowShows(QStringLiteral("lit"), 15));

    // While paused the jump keeps the track paused, and the indicator still follows. The pause's
    // own announcement may still be on the bus when the window shows it; it must not count.
    mark();
    player(QStringLiteral("Pause"));
    ASSERT_TRUE(windowShows(QStringLiteral("look"), QStringLiteral("Paused")));
    ASSERT_TRUE(announced(QStringLiteral("PlaybackStatus"), QStringLiteral("Paused")));
    mark();
    player(QStringLiteral("SetPosition"), { QVariant::fromValue(track), qlonglong(2'500'000) });
    EXPECT_TRUE(seekedTo(2'500'000));
    EXPECT_TRUE(windowShows(QStringLiteral("lit"), 5));
    EXPECT_TRUE(silentAbout(QStringLiteral("PlaybackStatus")));
    EXPECT_EQ(property(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Paused"));
    advance(1000);
    EXPECT_EQ(window().value(QStringLiteral("position")).toLongLong(), 2500) << "still paused";

    // A seek past the end goes on to the next entry.
    mark();
    player(QStringLiteral("Seek"), { qlonglong(20'000'000) });
    EXPECT_TRUE(announced(QStringLiteral("Metadata"), secondTitle));
    EXPECT_TRUE(announced(QStringLiteral("PlaybackStatus"), QStringLiteral("Playing")));

    // The farthest seek there is, from a moving position, is past the end too: never round to
    // before the start.
    advance(500);
    mark();
    player(QStringLiteral("Seek"), { std::numeric_limits<qlonglong>::max() });
    EXPECT_TRUE(announced(QStringLiteral("Metadata"), QStringLiteral("Track 3. Fur Elise")));
}

// The composer's modal loop answers the bus as well; while it is open the play list's files are
// being edited and the main player stays given up.
TEST_F(MprisTest, ThePlayerStaysClosedWhileTheComposerIsOpen)
{
    // The composer's button press is answered only once the dialog closes: sent, not awaited.
    QDBusMessage open = QDBusMessage::createMethodCall(service, QString::fromLatin1(desktop_test::testPath),
        QString::fromLatin1(desktop_test::testInterface), QStringLiteral("Press"));
    open.setArguments({ QStringLiteral("SpeedButton8") });
    // A blocking call would wait here until the dialog closes, which nothing in this test does.
    // The press still reaches the host before the calls below, since they use the same connection.
    ASSERT_TRUE(bus->send(open));
    // These are answered from inside the dialog's own event loop. call() demands a reply without
    // an error, so the player must accept them and do nothing.
    for (const char* method : { "Play", "Next", "Previous", "PlayPause" })
        player(QString::fromLatin1(method));
    settle();
    const QVariantMap shown = window();
    // The host reports -1 when the main player has no device open; a stopped or waiting device
    // would give a real position.
    EXPECT_EQ(shown.value(QStringLiteral("position")).toLongLong(), -1) << "no device open";
    EXPECT_EQ(shown.value(QStringLiteral("look")).toString(), QStringLiteral("Stopped"));
    EXPECT_EQ(shown.value(QStringLiteral("LabTrk")).toString(), QString());
    EXPECT_TRUE(shown.value(QStringLiteral("boxes")).toStringList().isEmpty());
}

// A MIDI file of the given length outside the program folder's MIDI folder, named in its first track.
QString writeOwnFile(
    const ProgramFolder& folder, const std::string& relative, const std::string& name, int millis)
{
    // With 500 ticks to the quarter note and 500'000 µs to the quarter note below, one tick lasts
    // one millisecond. So millis can be used directly as the tick of the track's end: 7'000 makes
    // a file of 0:07.
    smf::MidiWriter writer(500, 1);
    const int track = writer.addTrack();
    writer.trackName(track, name);
    writer.tempo(track, 0, 500'000);
    writer.note(track, 0, 0, 64, 100, 300);
    writer.endOfTrack(track, std::uint32_t(millis));
    const std::string path = folder.dir() + relative;
    // The path may name a folder that does not exist yet, such as "downloads"; for one that does,
    // this does nothing.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    writer.save(path);
    return QString::fromStdString(path);
}

TEST_F(MprisTest, OpenUriDoesWhatADropOntoTheMainWindowDoes)
{
    // property() asks the Player interface, while these two properties belong to the root
    // interface, so they are read by hand.
    const QDBusMessage schemes
        = call(QStringLiteral("org.freedesktop.DBus.Properties"), path, QStringLiteral("Get"),
            { QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("SupportedUriSchemes") });
    ASSERT_FALSE(schemes.arguments().isEmpty());
    EXPECT_EQ(schemes.arguments().first().value<QDBusVariant>().variant().toStringList(),
        QStringList { QStringLiteral("file") });
    const QDBusMessage types
        = call(QStringLiteral("org.freedesktop.DBus.Properties"), path, QStringLiteral("Get"),
            { QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("SupportedMimeTypes") });
    ASSERT_FALSE(types.arguments().isEmpty());
    EXPECT_TRUE(types.arguments().first().value<QDBusVariant>().variant().toStringList().contains(
        QStringLiteral("audio/midi")));

    const QString file = writeOwnFile(folder, "downloads/own tune.mid", "Own Tune", 7'000);
    player(QStringLiteral("OpenUri"), { QUrl::fromLocalFile(file).toString() });
    // Nothing played: the new entry, the last of eleven, starts.
    EXPECT_TRUE(windowShows(QStringLiteral("LabTrk"), QStringLiteral("Own Tune")));
    const QVariantMap shown = window();
    EXPECT_EQ(shown.value(QStringLiteral("look")).toString(), QStringLiteral("Playing"));
    // The ten built-in entries take 0 to 9, so the added one is entry 10.
    EXPECT_EQ(shown.value(QStringLiteral("selected")).toInt(), 10);
    EXPECT_EQ(
        shown.value(QStringLiteral("entries")).toStringList().value(10), QStringLiteral("0:07 Own Tune"));
    EXPECT_TRUE(std::filesystem::exists(folder.midi() + "own tune.mid")) << "copied into the MIDI folder";

    // Another scheme is not ours to open.
    player(QStringLiteral("OpenUri"), { QStringLiteral("http://localhost/tune.mid") });
    settle();
    // Still the ten built-in entries and Own Tune.
    EXPECT_EQ(window().value(QStringLiteral("entries")).toStringList().size(), 11);

    // "localhost" is this machine. A relative file URI names no file: it would be looked for in
    // whatever folder the jukebox started in (here the program folder, which holds such a file).
    const QString local = writeOwnFile(folder, "downloads/local tune.mid", "Local Tune", 5'000);
    writeOwnFile(folder, "relative tune.mid", "Relative Tune", 6'000);
    // Sent before the good URI, so that by the time Local Tune has joined the list this one has
    // been dealt with too.
    player(QStringLiteral("OpenUri"), { QStringLiteral("file:relative%20tune.mid") });
    player(QStringLiteral("OpenUri"),
        { QStringLiteral("file://localhost") + QUrl::fromLocalFile(local).path(QUrl::FullyEncoded) });
    // Waits for twelve or more, so that a wrongly added Relative Tune also ends the wait and is
    // then named by the comparison below.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window().value(QStringLiteral("entries")).toStringList().size() >= 12; }, patience));
    settle();
    EXPECT_EQ(window().value(QStringLiteral("entries")).toStringList().mid(11),
        QStringList { QStringLiteral("0:05 Local Tune") });
}

// A song that loops from 1 s to 3 s by its markers, then ends at 4 s.
class StartedWithALoop : public MprisTest {
protected:
    StartedWithALoop()
    {
        smf::MidiWriter writer(500, 1);
        const int track = writer.addTrack();
        writer.trackName(track, "Looping");
        writer.tempo(track, 0, 500'000);
        for (const auto& [tick, text] : { std::pair { 1000u, "loopStart" }, { 3000u, "loopEnd" } })
            writer.meta(
                track, tick, 0x06, std::span(reinterpret_cast<const std::uint8_t*>(text), std::strlen(text)));
        for (std::uint32_t tick = 0; tick < 4000; tick += 500)
            writer.note(track, tick, 0, 64, 100, 300);
        writer.endOfTrack(track, 4000);
        const std::string file = folder.dir() + "loop.mid";
        writer.save(file);
        hostFiles << QString::fromStdString(file);
    }
};

// "Loop forever": at each return to the loop's start the desktop hears where the position went.
TEST_F(StartedWithALoop, EachJumpBackToTheLoopsStartIsSeeked)
{
    ASSERT_TRUE(windowShows(QStringLiteral("LabTrk"), QStringLiteral("Looping")));
    call(QString::fromLatin1(desktop_test::testInterface), QString::fromLatin1(desktop_test::testPath),
        QStringLiteral("SetLoops"), { 2 });
    mark();
    advance(3250);
    EXPECT_TRUE(seekedTo(1'250'000));
    mark();
    advance(2000);
    EXPECT_TRUE(seekedTo(1'250'000)) << "the second jump, as far past the start";
    EXPECT_EQ(property(QStringLiteral("Position")).toLongLong(), 1'250'000);
    EXPECT_EQ(window().value(QStringLiteral("look")).toString(), QStringLiteral("Playing"));
}

// A careless or hostile client on the bus: calls sent all at once, thousands of them, as fast as
// the bus takes them; and the same awaited one by one.
class Flood : public MprisTest {
protected:
    QDBusPendingCall send(const QString& method, const QVariantList& args = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, playerInterface, method);
        message.setArguments(args);
        return bus->asyncCall(message, 3 * patience);
    }
    /// Waits for every answer, with a bound only a hang reaches; the calls that got none, or an error.
    int unanswered(const std::vector<QDBusPendingCall>& calls)
    {
        const auto finished = [&] {
            return std::all_of(
                calls.begin(), calls.end(), [](const QDBusPendingCall& c) { return c.isFinished(); });
        };
        (void)QTest::qWaitFor(finished, 3 * patience); // counted below
        return int(std::count_if(calls.begin(), calls.end(),
            [](const QDBusPendingCall& c) { return !c.isFinished() || c.isError(); }));
    }
    QVariantMap presses()
    {
        const QDBusMessage reply = call(QString::fromLatin1(desktop_test::testInterface),
            QString::fromLatin1(desktop_test::testPath), QStringLiteral("Presses"));
        return reply.arguments().isEmpty() ? QVariantMap()
                                           : plainMap(qdbus_cast<QVariantMap>(reply.arguments().first()));
    }
};

TEST_F(Flood, EveryCallIsAnsweredWhileTheWindowIsBusyAndOnlyTheNewestPressesWait)
{
    press(QStringLiteral("SpeedButton5")); // "Repeat play list": every Next moves on
    player(QStringLiteral("Play"));
    ASSERT_TRUE(windowShows(QStringLiteral("title"), firstTitle));

    // The window's thread held as a long press would hold it: the bus is answered all the same.
    const QString release = QString::fromStdString(folder.dir()) + QStringLiteral("release");
    QDBusMessage hold = QDBusMessage::createMethodCall(service, QString::fromLatin1(desktop_test::testPath),
        QString::fromLatin1(desktop_test::testInterface), QStringLiteral("Hold"));
    hold.setArguments({ release });
    const QDBusPendingCall held = bus->asyncCall(hold, 3 * patience);
    std::vector<QDBusPendingCall> calls;
    for (int i = 0; i < 10'000; ++i)
        calls.push_back(send(QStringLiteral("Next")));
    EXPECT_EQ(unanswered(calls), 0);
    for (int i = 0; i < 1'000; ++i)
        player(QStringLiteral("Next")); // each awaited before the next is sent
    EXPECT_FALSE(held.isFinished()) << "the answers waited for the window";

    ASSERT_TRUE(QFile(release).open(QIODevice::WriteOnly));
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.isFinished(); }, patience));
    // Only the newest 16 of the 11,000 waited: the window moved 16 entries on, round the list of ten.
    EXPECT_TRUE(windowShows(QStringLiteral("selected"), 6));
    const QVariantMap counts = presses();
    EXPECT_EQ(counts.value(QStringLiteral("mostWaiting")).toInt(), 16);
    EXPECT_EQ(counts.value(QStringLiteral("dropped")).toLongLong(), 11'000 - 16);
    EXPECT_EQ(counts.value(QStringLiteral("waiting")).toInt(), 0);
    EXPECT_EQ(window().value(QStringLiteral("look")).toString(), QStringLiteral("Playing"));
    EXPECT_TRUE(window().value(QStringLiteral("boxes")).toStringList().isEmpty());
}

TEST_F(Flood, TheLastPositionWinsSeeksAddUpAndTheLastPressCounts)
{
    player(QStringLiteral("Play"));
    ASSERT_TRUE(windowShows(QStringLiteral("title"), firstTitle));
    const QDBusObjectPath track = metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>();

    std::vector<QDBusPendingCall> calls;
    for (qlonglong millis = 1; millis <= 3'000; ++millis)
        calls.push_back(send(QStringLiteral("SetPosition"), { QVariant::fromValue(track), millis * 1000 }));
    EXPECT_EQ(unanswered(calls), 0);
    EXPECT_TRUE(windowShows(QStringLiteral("position"), qlonglong(3'000)));

    // Every seek of a run counts once, however many the window folded together (whole milliseconds:
    // the device moves by those).
    calls.clear();
    for (int i = 0; i < 4'000; ++i)
        calls.push_back(send(QStringLiteral("Seek"), { qlonglong(i % 2 ? -1'000 : 2'000) }));
    EXPECT_EQ(unanswered(calls), 0);
    EXPECT_TRUE(windowShows(QStringLiteral("position"), qlonglong(5'000)));
    EXPECT_EQ(window().value(QStringLiteral("title")).toString(), firstTitle);

    // Presses that cannot fold: the oldest give way, the user's last one still runs.
    calls.clear();
    for (int i = 0; i < 3'000; ++i)
        calls.push_back(send(i % 2 ? QStringLiteral("Previous") : QStringLiteral("Next")));
    calls.push_back(send(QStringLiteral("Pause")));
    EXPECT_EQ(unanswered(calls), 0);
    EXPECT_TRUE(windowShows(QStringLiteral("look"), QStringLiteral("Paused")));
    EXPECT_LE(presses().value(QStringLiteral("mostWaiting")).toInt(), 16);
    EXPECT_EQ(property(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Paused"));
}

// The constructor runs after the base's members exist and before SetUp, so the files are written
// and listed by the time SetUp starts the host with them.
class StartedWithFiles : public MprisTest {
protected:
    StartedWithFiles()
    {
        hostFiles << writeOwnFile(folder, "mine/first.mid", "First Own", 5'000)
                  << writeOwnFile(folder, "mine/second.mid", "Second Own", 6'000);
    }
};

TEST_F(StartedWithFiles, TheFilesJoinThePlayListAfterTheScanAndTheFirstPlays)
{
    EXPECT_TRUE(windowShows(QStringLiteral("LabTrk"), QStringLiteral("First Own")));
    const QStringList entries = window().value(QStringLiteral("entries")).toStringList();
    ASSERT_EQ(entries.size(), 12);
    // The files keep the order of the command line and follow the ten built-in entries.
    EXPECT_EQ(entries.mid(10),
        (QStringList { QStringLiteral("0:05 First Own"), QStringLiteral("0:06 Second Own") }));
    EXPECT_EQ(window().value(QStringLiteral("look")).toString(), QStringLiteral("Playing"));
}

// A personal list of five of the built-in melodies.
class FiveEntries : public MprisTest {
protected:
    FiveEntries()
    {
        std::vector<startup_test::Track> five;
        for (const jukebox::DefaultTrack& track : jukebox::defaultTracks().first(5))
            five.emplace_back(std::string(track.title), std::string(track.fileName));
        folder.writeList("mylist.txt", five);
    }
};

TEST_F(FiveEntries, ShuffleBothWaysAndNextTakesEveryEntryOnceARound)
{
    const QString shuffle = QStringLiteral("Shuffle");
    EXPECT_FALSE(property(shuffle).toBool());
    const auto set = [&](const QString& name, const QVariant& value) {
        call(QStringLiteral("org.freedesktop.DBus.Properties"), path, QStringLiteral("Set"),
            { playerInterface, name, QVariant::fromValue(QDBusVariant(value)) });
    };
    mark();
    set(shuffle, true);
    EXPECT_TRUE(window().value(QStringLiteral("shuffle")).toBool());
    EXPECT_TRUE(property(shuffle).toBool());
    EXPECT_TRUE(announced(shuffle, true));
    set(QStringLiteral("LoopStatus"), QStringLiteral("Playlist"));

    player(QStringLiteral("Play"));
    std::vector<int> played { window().value(QStringLiteral("selected")).toInt() };
    while (played.size() < 15) {
        player(QStringLiteral("Next"));
        played.push_back(window().value(QStringLiteral("selected")).toInt());
    }
    for (std::size_t from = 0; from < played.size(); from += 5) {
        std::vector<int> round(
            played.begin() + std::ptrdiff_t(from), played.begin() + std::ptrdiff_t(from + 5));
        std::sort(round.begin(), round.end());
        EXPECT_EQ(round, (std::vector<int> { 0, 1, 2, 3, 4 })) << ::testing::PrintToString(played);
    }
    EXPECT_EQ(window().value(QStringLiteral("entries")).toStringList().size(), 5);

    // Set off from the desktop: Next takes the list's own order again.
    mark();
    set(shuffle, false);
    EXPECT_TRUE(announced(shuffle, false));
    EXPECT_FALSE(window().value(QStringLiteral("shuffle")).toBool());
    const int last = window().value(QStringLiteral("selected")).toInt();
    player(QStringLiteral("Next"));
    EXPECT_EQ(window().value(QStringLiteral("selected")).toInt(), (last + 1) % 5);
}

TEST_F(MprisTest, ASecondStartOfTheFolderHandsItsFilesToTheFirstAndEnds)
{
    Child second;
    const QProcessEnvironment env = hostEnvironment();
    second.process.setProcessEnvironment(env);
    const QString file = writeOwnFile(folder, "elsewhere/handed.mid", "Handed Over", 4'000);
    second.process.start(QStringLiteral(JUKEBOX_MPRIS_HOST), { QString::fromStdString(folder.dir()), file });
    EXPECT_EQ(second.firstLine(), QStringLiteral("handed over"));
    ASSERT_TRUE(second.process.waitForFinished(patience));
    EXPECT_EQ(second.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process.exitCode(), 0);

    // The first plays it: nothing played there before.
    EXPECT_TRUE(windowShows(QStringLiteral("LabTrk"), QStringLiteral("Handed Over")));
    EXPECT_EQ(window().value(QStringLiteral("entries")).toStringList().size(), 11);

    // A start of another program folder is a jukebox of its own.
    ProgramFolder other;
    other.writeBuiltIns();
    Child third;
    third.process.setProcessEnvironment(env);
    third.process.start(QStringLiteral(JUKEBOX_MPRIS_HOST), { QString::fromStdString(other.dir()) });
    EXPECT_TRUE(
        third.firstLine().startsWith(QStringLiteral("ready ") + service + QStringLiteral(".instance")));
}

// Files handed over while the composer is open, by a second start of the folder and by the desktop's
// OpenUri, join the catalogue the composer shows and nothing else: the play list is being edited
// there, and it becomes what the user makes of it when the composer closes.
TEST_F(MprisTest, FilesHandedOverWhileTheComposerIsOpenGoIntoTheCatalogueOnly)
{
    // The composer's button press is answered only once the dialog closes: sent, not awaited.
    QDBusMessage open = QDBusMessage::createMethodCall(service, QString::fromLatin1(desktop_test::testPath),
        QString::fromLatin1(desktop_test::testInterface), QStringLiteral("Press"));
    open.setArguments({ QStringLiteral("SpeedButton8") });
    ASSERT_TRUE(bus->send(open));
    ASSERT_TRUE(windowShows(QStringLiteral("composerOpen"), true));
    const QStringList builtIn = window().value(QStringLiteral("catalogue")).toStringList();
    ASSERT_EQ(builtIn.size(), 10);

    Child second;
    const QProcessEnvironment env = hostEnvironment();
    second.process.setProcessEnvironment(env);
    const QString handed = writeOwnFile(folder, "elsewhere/handed.mid", "Handed Over", 4'000);
    second.process.start(
        QStringLiteral(JUKEBOX_MPRIS_HOST), { QString::fromStdString(folder.dir()), handed });
    EXPECT_EQ(second.firstLine(), QStringLiteral("handed over"));
    ASSERT_TRUE(second.process.waitForFinished(patience));
    const QString opened = writeOwnFile(folder, "downloads/opened.mid", "Opened Uri", 5'000);
    player(QStringLiteral("OpenUri"), { QUrl::fromLocalFile(opened).toString() });

    const QStringList both { QStringLiteral("Handed Over"), QStringLiteral("Opened Uri") };
    EXPECT_TRUE(windowShows(QStringLiteral("catalogue"), builtIn + both));
    settle();
    QVariantMap shown = window();
    EXPECT_TRUE(shown.value(QStringLiteral("composerOpen")).toBool());
    EXPECT_EQ(shown.value(QStringLiteral("entries")).toStringList().size(), 10) << "the play list as it was";
    EXPECT_EQ(shown.value(QStringLiteral("look")).toString(), QStringLiteral("Stopped"));
    EXPECT_EQ(shown.value(QStringLiteral("position")).toLongLong(), -1) << "nothing started";
    EXPECT_TRUE(shown.value(QStringLiteral("boxes")).toStringList().isEmpty());
    EXPECT_TRUE(std::filesystem::exists(folder.midi() + "handed.mid")) << "copied into the MIDI folder";
    EXPECT_TRUE(std::filesystem::exists(folder.midi() + "opened.mid")) << "copied into the MIDI folder";

    // Ok: the play list is the composer's, which the user gave none of them.
    call(QString::fromLatin1(desktop_test::testInterface), QString::fromLatin1(desktop_test::testPath),
        QStringLiteral("PressInComposer"), { QStringLiteral("BitBtn3") });
    EXPECT_TRUE(windowShows(QStringLiteral("composerOpen"), false));
    shown = window();
    EXPECT_EQ(shown.value(QStringLiteral("entries")).toStringList().size(), 10);
    EXPECT_EQ(shown.value(QStringLiteral("catalogue")).toStringList(), builtIn + both);
    EXPECT_EQ(shown.value(QStringLiteral("look")).toString(), QStringLiteral("Stopped"));
    EXPECT_TRUE(shown.value(QStringLiteral("boxes")).toStringList().isEmpty());
}

// A plain TEST, because the fixture would start a bus.
TEST(MprisNoBus, TheProgramStartsSilentlyWithoutASessionBus)
{
    ProgramFolder folder;
    folder.writeBuiltIns();
    Child host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The address names a socket inside the test's folder that nobody has created, so connecting
    // fails. Removing the variable instead could let the host find the user's real bus.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
        QStringLiteral("unix:path=") + QString::fromStdString(folder.dir()) + QStringLiteral("no-bus"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    host.process.setProcessEnvironment(env);
    host.process.start(QStringLiteral(JUKEBOX_MPRIS_HOST), { QString::fromStdString(folder.dir()) });
    EXPECT_EQ(host.firstLine(), QStringLiteral("ready none"));
    // The missing bus must cost the media controls and nothing more: the program is up and goes on
    // running.
    EXPECT_EQ(host.process.state(), QProcess::Running);
    // Takes what has been written up to the ready line, which covers the start, where a complaint
    // about the bus would appear.
    const QString errors = QString::fromUtf8(host.process.readAllStandardError());
    EXPECT_FALSE(errors.contains(QStringLiteral("bus"), Qt::CaseInsensitive)) << errors.toStdString();
}

} // namespace

#include "MprisTest.moc"
