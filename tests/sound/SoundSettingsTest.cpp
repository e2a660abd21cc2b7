// The sound choices: the Sound settings window's choices round-trip through a settings file of the
// test's own, broken values mean the defaults, a remembered port that is gone leaves the built-in
// synthesizer with one notice, a JACK port of a private JACK server (dummy driver) chosen in the
// window plays the music and its volume until it goes, and the main window's ways in.

#include "support/BuiltMelodies.h"
#include "support/PrivateJack.h"
#include "support/ProgramFolder.h"
#include "support/RunningJukebox.h"
#include "support/TempFolder.h"

#include "core/LoudnessCache.h"
#include "core/LoudnessMeasurer.h"
#include "sequencer/Engine.h"
#include "sequencer/MidiPorts.h"
#include "sequencer/SequencerDevice.h"
#include "services/SoundControl.h"
#include "services/UserSettings.h"
#include "ui_SoundWindow.h"
#include "ui_Umain.h"
#include "widgets/MediaPlayerControl.h"
#include "windows/Globals.h"
#include "windows/SoundWindow.h"
#include "windows/Startup.h"
#include "windows/Umain.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QSettings>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <unistd.h>

namespace {

using jukebox::SoundChoices;
using jukebox::SoundControl;
using Bytes = std::vector<std::uint8_t>;

// Drives the sound settings from both ends: through the widgets of the settings window and through
// the settings file behind them. A SoundControl sits between a sequencer engine, the file given to
// rememberIn and the SoundWindow built on it, so a test changes one side and reads the others.
// Port searches and port losses come in later, so those tests run the event loop through this
// helper until a condition holds or the time is up. The last test goes through the whole
// application, started and stopped with its own folder and engine.
bool waitFor(const std::function<bool()>& condition, int millis = 10'000)
{
    return QTest::qWaitFor(condition, millis);
}

// Each call opens the file anew, so a test can read what another QSettings object has stored
// there.
std::unique_ptr<QSettings> settingsIn(const std::string& file)
{
    return std::make_unique<QSettings>(QString::fromStdString(file), QSettings::IniFormat);
}

// The temporary stream closes at the end of the statement, so the text is in the file before the
// next line of a test reads it. The folder must exist already.
void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), {} };
}

/// Picks an entry of a combo box as the user does.
void pick(QComboBox* box, int index)
{
    // findData gives -1 for an entry that is not listed. The assertion leaves just this function,
    // so the calling test runs on after the failure.
    ASSERT_GE(index, 0);
    box->setCurrentIndex(index);
    // setCurrentIndex does not send activated, which Qt keeps for choices made by the user, so it
    // is sent by hand.
    emit box->activated(index);
}

// For the tests that look for real MIDI ports; the others use createManual. The option has to be
// set before the engine is created from it.
std::unique_ptr<seq::Engine> engineWithoutAudio()
{
    seq::Engine::Options options;
    options.audio = false;
    return seq::Engine::createSystem(options);
}

TEST(SoundSettingsTest, TheWindowsChoicesAreRememberedAndShownAgain)
{
    jukebox::test::TempFolder dir;
    const std::string file = dir.path() + "config/jukebox.conf";
    const QString font = QString::fromStdString(dir.path() + "My Font.sf2");
    writeFile(font.toStdString(), "RIFF");
    auto engine = seq::Engine::createManual();
    {
        SoundControl sound(*engine, {});
        sound.rememberIn(settingsIn(file));
        SoundWindow window(sound);
        Ui::SoundWindow& ui = *window.form();
        EXPECT_EQ(ui.VolumeBox->value(), SoundChoices::kDefaultVolume);
        EXPECT_EQ(ui.OutputBox->currentText(), QString::fromLatin1(SoundWindow::kBuiltIn));
        EXPECT_EQ(ui.SoundFontBox->currentText(), QString::fromLatin1(SoundWindow::kFontRule));
        EXPECT_EQ(ui.LoudnessBox->text(), QStringLiteral("100 %")) << "the synthesizer's own loudness";
        EXPECT_TRUE(ui.EvenLoudnessBox->isChecked()) << "the songs' loudness evened out";
        ui.VolumeSlider->setValue(40);
        EXPECT_EQ(ui.VolumeBox->value(), 40) << "the slider and the box show one volume";
        EXPECT_EQ(sound.volume(), 40);
        ui.LoudnessBox->setValue(250); // percent of the synthesizer's own 0.2
        ui.ReverbBox->setChecked(false);
        pick(ui.VolumeByBox, 1);
        ui.EvenLoudnessBox->setChecked(false);
        window.chooseSoundFontFile(font);
        EXPECT_EQ(ui.SoundFontBox->currentData().toString(), font);
    }
    SoundChoices expected;
    expected.volume = 40;
    expected.loudness = 0.5;
    expected.reverb = false;
    expected.channelVolume = true;
    expected.soundFont = font;
    expected.levelling = false;
    SoundControl again(*engine, {});
    again.rememberIn(settingsIn(file));
    EXPECT_EQ(again.choices(), expected);
    SoundWindow shown(again);
    Ui::SoundWindow& ui = *shown.form();
    EXPECT_EQ(ui.VolumeSlider->value(), 40);
    EXPECT_EQ(ui.VolumeBox->value(), 40);
    EXPECT_EQ(ui.LoudnessBox->value(), 250);
    EXPECT_FALSE(ui.ReverbBox->isChecked());
    EXPECT_TRUE(ui.ChorusBox->isChecked());
    EXPECT_EQ(ui.VolumeByBox->currentIndex(), 1);
    EXPECT_FALSE(ui.EvenLoudnessBox->isChecked());
    EXPECT_EQ(ui.SoundFontBox->currentData().toString(), font);

    // Back to the rule: the SoundFont box's first entry.
    pick(ui.SoundFontBox, 0);
    EXPECT_EQ(again.choices().soundFont, QString());
}

TEST(SoundSettingsTest, ValuesThatAreNotWholeOrOutOfRangeMeanTheDefaults)
{
    jukebox::test::TempFolder dir;
    const std::string file = dir.path() + "jukebox.conf";
    writeFile(file,
        "[sound]\nvolume=loud\nloudness=-3\nreverb=maybe\nchorus=false\noutput=somewhere\n"
        "channelVolume=2\nevenLoudness=perhaps\nloudnessTarget=5\n");
    SoundChoices expected;
    expected.chorus = false;
    EXPECT_EQ(jukebox::readSoundChoices(*settingsIn(file)), expected);
    writeFile(file, "[sound]\nvolume=101\nloudness=nan\noutput=JACK: synth:in\n");
    expected = {};
    expected.output = QStringLiteral("JACK: synth:in");
    EXPECT_EQ(jukebox::readSoundChoices(*settingsIn(file)), expected);
    // 2^32 + 50 is no volume, though its low 32 bits are.
    writeFile(file, "[sound]\nvolume=4294967346\n");
    EXPECT_EQ(jukebox::readSoundChoices(*settingsIn(file)).volume, SoundChoices::kDefaultVolume);
}

// A measured song's gain: to the target, lowered to keep its true peak under -1 dBFS (with a
// decibel in hand: a render's peak is not quite the next one's), the loudness
// box moving the target with it (under the same ceiling), the volume on top, none while levelling is
// off or the song not measured; a song measured while it plays takes its gain at its next start.
TEST(SoundSettingsTest, ASongsGainBringsItToTheTargetUnderThePeakCeiling)
{
    jukebox::test::TempFolder dir;
    const std::string font = dir.write("font.sf2", "RIFF");
    const std::string song = dir.write("song.mid", "MThd");
    const std::string other = dir.write("other.mid", "MThd");
    jukebox::LoudnessCache cache("");
    jukebox::LoudnessMeasurer measurer(cache, { font });
    auto engine = seq::Engine::createManual();
    SoundControl sound(*engine, {});
    sound.rememberIn(nullptr);
    sound.measureWith(&measurer);
    const std::string key = jukebox::LoudnessCache::keyFor(font, {});
    const auto gainDb = [&] { return 20 * std::log10(sound.songGain()); };

    struct Case {
        double lufs, peak; ///< the song's, as measured
        int loudnessPercent; ///< the Loudness box
        bool levelling;
        double expectedDb;
    };
    const Case cases[] = {
        { -30, -20, 100, true, 12 }, // to -18 LUFS
        { -10, -3, 100, true, -8 },
        { -30, -5, 100, true, 3 }, // held: the peak as measured reaches -2 dBFS, 1 dB in hand
        { -30, -21, 200, true, 12 }, // the box's +6 dB on top: the peak reaches -3 dBFS
        { -30, -5, 200, true, 3 - 20 * std::log10(2.0) }, // the box's +6 dB, held at the ceiling
        { -30, -20, 50, true, 12 }, // -6 dB from the box
        { -30, -20, 100, false, 0 },
    };
    for (const Case& c : cases) {
        cache.store(*jukebox::stampOf(song), key, { c.lufs, c.peak });
        sound.setSynthSound(0.2 * c.loudnessPercent / 100, true, true);
        sound.setLevelling(c.levelling);
        sound.songStarting(song);
        EXPECT_NEAR(gainDb(), c.expectedDb, 1e-9)
            << c.lufs << " LUFS, peak " << c.peak << ", loudness " << c.loudnessPercent << " %";
        sound.setVolume(40);
        EXPECT_NEAR(gainDb(), c.expectedDb, 1e-9) << "the volume is on top of it";
        sound.setVolume(100);
    }
    sound.setSynthSound(0.2, true, true);
    sound.setLevelling(true);
    sound.songStarting(other);
    EXPECT_EQ(sound.songGain(), 1.0) << "a song not measured plays at its own level";
    cache.store(*jukebox::stampOf(other), key, { -24, -20 });
    EXPECT_EQ(sound.songGain(), 1.0) << "measured while it plays: its level stays to its end";
    sound.songStarting(other);
    EXPECT_NEAR(gainDb(), 6, 1e-9) << "and it takes its gain at its next start";
    sound.setLevelling(false);
    EXPECT_EQ(sound.songGain(), 1.0) << "turned off: at once";
}

// A JACK port with no JACK server, an ALSA port where there is no ALSA sequencer (or not that port).
// One settings file in the user's configuration folder; the sound choices an older program kept
// in jukebox.ini beside it are taken over once, and what jukebox.conf already holds stays.
TEST(UserSettingsTest, TheOneFileTakesOverTheOldFilesValuesOnce)
{
    jukebox::test::TempFolder dir;
    const QByteArray before = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir.path() + "config"));
    const std::string folder = dir.path() + "config/jukebox/";
    std::filesystem::create_directories(folder);
    writeFile(folder + "jukebox.ini", "[sound]\nvolume=40\nreverb=false\n");
    writeFile(folder + "jukebox.conf", "[practice]\ntempo=70\n[sound]\nreverb=true\n");

    EXPECT_EQ(jukebox::userSettingsPath(), QString::fromStdString(folder + "jukebox.conf"));
    for (int start = 0; start < 2; ++start) {
        jukebox::OpenedSettings opened = jukebox::openUserSettings();
        ASSERT_NE(opened.settings, nullptr);
        EXPECT_TRUE(opened.notice.isEmpty());
        const SoundChoices choices = jukebox::readSoundChoices(*opened.settings);
        EXPECT_EQ(choices.volume, 40) << start;
        EXPECT_TRUE(choices.reverb) << "the new file's own value stays";
        EXPECT_EQ(opened.settings->value(QStringLiteral("practice/tempo")).toInt(), 70);
        EXPECT_EQ(opened.settings->fileName(), jukebox::userSettingsPath());
        EXPECT_FALSE(std::filesystem::exists(folder + "jukebox.ini")) << "taken over once";
    }
    EXPECT_NE(readFile(folder + "jukebox.conf").find("volume=40"), std::string::npos);
    qputenv("XDG_CONFIG_HOME", before);
}

// A JACK port with no JACK server, an ALSA port where there is no ALSA sequencer (or not that port).
TEST(SoundSettingsTest, ARememberedPortThatIsGoneLeavesTheBuiltInSynthesizerWithOneNotice)
{
    for (const char* label : { "JACK: gone-synth:in", "ALSA: Gone Synth:Gone Synth MIDI 1 24:0" }) {
        SCOPED_TRACE(label);
        jukebox::test::TempFolder dir;
        const std::string file = dir.path() + "jukebox.conf";
        writeFile(file, std::string("[sound]\noutput=") + label + "\nvolume=70\n");
        auto engine = engineWithoutAudio();
        SoundControl sound(*engine, {});
        QStringList notices;
        // Connected before rememberIn, which starts the search for the port, so that no notice can
        // be missed.
        QObject::connect(&sound, &SoundControl::notice, [&](const QString& text) { notices << text; });
        sound.rememberIn(settingsIn(file));
        EXPECT_TRUE(sound.switching()) << "the port is looked for off this thread";
        ASSERT_TRUE(waitFor([&] { return !sound.switching(); }));
        // Leaves time for a second notice to turn up before they are counted.
        QTest::qWait(100);
        // output() names what plays now, with an empty string for the built-in synthesizer, while
        // choices().output further down still holds the port the user asked for.
        EXPECT_EQ(sound.output(), QString());
        ASSERT_EQ(notices.size(), 1);
        EXPECT_EQ(notices[0],
            QStringLiteral("The MIDI output \"%1\" chosen in the Sound settings is not there: "
                           "the built-in synthesizer plays.")
                .arg(QString::fromLatin1(label)));
        EXPECT_EQ(sound.choices().output, QString::fromLatin1(label)) << "kept for when it is back";
        EXPECT_EQ(sound.volume(), 70);

        // The window shows the built-in synthesizer, and says why there are no ALSA ports here.
        SoundWindow window(sound);
        window.show();
        Ui::SoundWindow& ui = *window.form();
        // The notes on the ports are filled in after the window is shown, so the test waits for
        // them before it looks at the boxes.
        ASSERT_TRUE(waitFor([&] { return !ui.PortNotes->text().isEmpty(); }));
        EXPECT_EQ(ui.OutputBox->currentText(), QString::fromLatin1(SoundWindow::kBuiltIn));
        // What the notes say about ALSA depends on the machine, so the text is checked just where
        // the device file is missing.
        if (access(seq::kAlsaSequencerDevice, F_OK) != 0) {
            EXPECT_TRUE(ui.PortNotes->text().contains(
                QStringLiteral("No ALSA sequencer on this machine (/dev/snd/seq is missing).")))
                << ui.PortNotes->text().toStdString();
        }
        // Opening the window looks at the ports again, which must not repeat the notice.
        EXPECT_EQ(notices.size(), 1);
    }
}

TEST(SoundSettingsTest, AJackPortChosenInTheWindowPlaysAndItsLossStopsWithANotice)
{
    jukebox::test::TempFolder dir;
    seqtest::PrivateJackServer jack(dir);
    if (!jack.started())
        GTEST_SKIP() << "jackd is not installed";
    ASSERT_TRUE(jack.waitReady()) << jack.log();
    seqtest::MidiRecorder synth("synth");
    const QString label = QStringLiteral("JACK: synth:in");
    const std::string file = dir.path() + "jukebox.conf";

    auto engine = engineWithoutAudio();
    seq::SequencerDevice device(*engine);
    SoundControl sound(*engine, [&] { return std::vector<seq::SequencerDevice*> { &device }; });
    sound.rememberIn(settingsIn(file));
    QStringList notices;
    QObject::connect(&sound, &SoundControl::notice, [&](const QString& text) { notices << text; });
    SoundWindow window(sound);
    window.show();
    Ui::SoundWindow& ui = *window.form();
    // Only what acts on the output in use takes input.
    const auto builtInSettingsOnly = [&ui](bool builtIn) {
        EXPECT_EQ(ui.SynthGroup->isEnabled(), builtIn);
        EXPECT_EQ(ui.VolumeByBox->isEnabled(), !builtIn);
        EXPECT_EQ(ui.VolumeByLabel->isEnabled(), !builtIn);
    };
    builtInSettingsOnly(true);
    ASSERT_TRUE(waitFor([&] { return ui.OutputBox->findData(label) >= 0; })) << "the port is listed";
    pick(ui.OutputBox, ui.OutputBox->findData(label));
    ASSERT_TRUE(waitFor([&] { return sound.output() == label; })) << notices.join(' ').toStdString();
    EXPECT_EQ(ui.OutputBox->currentData().toString(), label);
    builtInSettingsOnly(false);
    EXPECT_EQ(jukebox::readSoundChoices(*settingsIn(file)).output, label);
    // The private server's period: 16 frames at 48 kHz.
    EXPECT_TRUE(ui.PortNotes->isVisibleTo(&window));
    EXPECT_TRUE(ui.PortNotes->text().contains(QStringLiteral("Latency 0.3 ms (one JACK period)")))
        << ui.PortNotes->text().toStdString();

    device.setFileName(jukebox::test::builtMelody("turkish.mid"));
    device.open();
    device.play();
    const auto arrived = [&](const std::function<bool(const Bytes&)>& match) {
        return waitFor([&] {
            for (const auto& a : synth.arrivals())
                if (match(a.bytes))
                    return true;
            return false;
        });
    };
    EXPECT_TRUE(arrived([](const Bytes& b) { return b.size() == 3 && (b[0] & 0xF0) == 0x90 && b[2] > 0; }));
    ui.VolumeBox->setValue(50);
    EXPECT_TRUE(arrived([](const Bytes& b) {
        return b == Bytes { 0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0x40, 0xF7 };
    })) << "half the master volume";

    synth.unregisterPort();
    ASSERT_TRUE(waitFor([&] { return !notices.isEmpty(); }, 5'000)) << "the loss is told";
    EXPECT_EQ(notices[0],
        QStringLiteral("The MIDI output \"JACK: synth:in\" has gone: playing stopped, and the built-in "
                       "synthesizer plays from now on."));
    EXPECT_EQ(device.mode(), seq::Mode::Stopped);
    EXPECT_EQ(sound.output(), QString());
    EXPECT_EQ(ui.OutputBox->currentText(), QString::fromLatin1(SoundWindow::kBuiltIn));
    builtInSettingsOnly(true);
    EXPECT_FALSE(ui.PortNotes->text().contains(QStringLiteral("Latency"))) << "the built-in synthesizer's";
    EXPECT_TRUE(waitFor([&] { return ui.OutputBox->findData(label) < 0; })) << "the list follows the ports";
    EXPECT_EQ(notices.size(), 1);
    device.play();
    EXPECT_EQ(device.mode(), seq::Mode::Playing) << "the built-in synthesizer plays on";
    device.close();
}

// A JACK server that stops (SIGSTOP: a hung server) while a song plays to it holds up neither the
// device's poll nor the media controls: the port check asks nothing of the server, finds it ran no
// cycle for a while, and the loss is said once. Each answer's time is printed; the bound asserted is
// only the liveness of a window that does not freeze.
TEST(SoundSettingsTest, AStoppedJackServerHoldsUpNoCallAndItsLossIsSaidOnce)
{
    jukebox::test::TempFolder dir;
    seqtest::PrivateJackServer jack(dir, 256);
    if (!jack.started())
        GTEST_SKIP() << "jackd is not installed";
    ASSERT_TRUE(jack.waitReady()) << jack.log();
    seqtest::MidiRecorder synth("synth");
    const QString label = QStringLiteral("JACK: synth:in");

    auto engine = engineWithoutAudio();
    seq::SequencerDevice device(*engine);
    SoundControl sound(*engine, [&] { return std::vector<seq::SequencerDevice*> { &device }; });
    sound.rememberIn(nullptr);
    QStringList notices;
    QObject::connect(&sound, &SoundControl::notice, [&](const QString& text) { notices << text; });
    jukebox::MediaPlayerControl control;
    control.setDevice(&device);
    control.setAutoEnable(true);
    sound.chooseOutput(label);
    ASSERT_TRUE(waitFor([&] { return sound.output() == label; })) << notices.join(' ').toStdString();
    device.setFileName(jukebox::test::builtMelody("turkish.mid"));
    device.open();
    device.play();
    ASSERT_TRUE(waitFor([&] { return !synth.arrivals().empty(); })) << "the song reaches the port";

    jack.hang(true);
    using Clock = std::chrono::steady_clock;
    const auto hungAt = Clock::now();
    std::int64_t slowest = 0;
    int calls = 0;
    const auto timed = [&](const std::function<void()>& call) {
        const auto before = Clock::now();
        call();
        const auto micros
            = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - before).count();
        slowest = std::max<std::int64_t>(slowest, micros);
        ++calls;
    };
    bool paused = false;
    // The window's 10 ms poll and a press of Pause or Play now and then, until the loss is said.
    waitFor(
        [&] {
            timed([&] { (void)device.status(); });
            if (calls % 25 == 0) {
                timed([&] {
                    control.click(
                        paused ? jukebox::MediaPlayerControl::btPlay : jukebox::MediaPlayerControl::btPause);
                });
                paused = !paused;
            }
            QTest::qWait(10);
            return !notices.isEmpty();
        },
        20'000);
    const auto toldAfter
        = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - hungAt).count();
    // A few more polls: the loss is said once.
    for (int i = 0; i < 50; ++i) {
        timed([&] { (void)device.status(); });
        QTest::qWait(10);
    }
    jack.hang(false);
    std::cout << "[ figures  ] server stopped: slowest of " << calls << " calls " << slowest / 1000.0
              << " ms; the loss told after " << toldAfter << " ms" << std::endl;

    ASSERT_EQ(notices.size(), 1) << notices.join(' ').toStdString();
    EXPECT_EQ(notices[0],
        QStringLiteral("The MIDI output \"JACK: synth:in\" does not answer: playing stopped, and the "
                       "built-in synthesizer plays from now on."));
    EXPECT_LT(slowest, 2'000'000) << "every call answered";
    EXPECT_EQ(device.mode(), seq::Mode::Stopped);
    EXPECT_EQ(sound.output(), QString());
    device.play();
    EXPECT_EQ(device.mode(), seq::Mode::Playing) << "the built-in synthesizer plays on";
    device.close();
}

// The main window's ways in: its context menu and Ctrl+U open one Sound settings window, and the
// wheel over its volume button turns the volume in steps, a fine wheel adding up to whole notches.
TEST(MainWindowSoundTest, TheMenuAndTheKeyOpenOneWindowAndTheWheelTurnsTheVolume)
{
    startup_test::ProgramFolder folder;
    folder.writeMelody("a.mid", 3000);
    folder.writeList("mylist.txt", { { "Alpha", "a.mid" } });
    auto engine = seq::Engine::createManual();
    const jukebox::test::RunningJukebox::Options options {
        .programPath = folder.programFile(),
        .engine = engine.get(),
        .settingsFile = folder.dir() + "settings/jukebox.conf",
    };
    jukebox::test::RunningJukebox running(options);
    Form1->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));

    QAction* entry = nullptr;
    for (QAction* action : Form1->contextMenu()->actions())
        if (action->text().startsWith(QStringLiteral("&Sound settings")))
            entry = action;
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->text().endsWith(QStringLiteral("\tCtrl+U")));
    entry->trigger();
    SoundWindow* window = Form1->soundSettings();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    window->close();
    Form1->activateWindow();
    ASSERT_TRUE(waitFor([] { return Form1->isActiveWindow(); }));
    QTest::keyClick(Form1, Qt::Key_U, Qt::ControlModifier);
    EXPECT_EQ(Form1->soundSettings(), window) << "one window";
    EXPECT_TRUE(window->isVisible());

    QWidget* button = Form1->form()->SpeedButton7;
    const auto turn = [button](int delta) {
        const QPointF at(button->width() / 2.0, button->height() / 2.0);
        QWheelEvent wheel(at, button->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(button, &wheel);
    };
    struct Case {
        int delta;
        int volume;
    };
    const Case cases[] = { { -120, 95 }, { -360, 80 }, { 60, 80 }, { 60, 85 }, { 1200, 100 } };
    for (const Case& c : cases) {
        turn(c.delta);
        EXPECT_EQ(jukebox::sound().volume(), c.volume) << c.delta;
        EXPECT_EQ(window->form()->VolumeBox->value(), c.volume) << "the window shows it";
    }
    running.stop();
    EXPECT_EQ(jukebox::readSoundChoices(*settingsIn(options.settingsFile)).volume, 100);
}

// "Reset before each song" and a song's own SoundFont: picked in the window, taken by every device,
// remembered; a hand-edited value that is none of them means the default.
TEST(SoundSettingsTest, TheSongChoicesReachTheDevicesAndAreRemembered)
{
    jukebox::test::TempFolder dir;
    const std::string file = dir.path() + "jukebox.conf";
    dir.write("song.mid", "x");
    auto engine = seq::Engine::createManual();
    seq::SequencerDevice main(*engine), preview(*engine);
    const auto devices = [&] { return std::vector<seq::SequencerDevice*> { &main, &preview }; };
    {
        SoundControl sound(*engine, devices);
        sound.rememberIn(settingsIn(file));
        SoundWindow window(sound);
        Ui::SoundWindow& ui = *window.form();
        EXPECT_EQ(ui.ResetBox->currentText(), QStringLiteral("From the song"));
        EXPECT_TRUE(ui.SongFontBox->isChecked());
        pick(ui.ResetBox, ui.ResetBox->findText(QStringLiteral("GS")));
        ui.SongFontBox->setChecked(false);
        EXPECT_EQ(main.resetMode(), seq::ResetMode::Gs);
        EXPECT_EQ(preview.resetMode(), seq::ResetMode::Gs);
    }
    main.setResetMode(seq::ResetMode::FromSong);
    SoundControl again(*engine, devices);
    again.rememberIn(settingsIn(file));
    EXPECT_EQ(again.choices().resetMode, seq::ResetMode::Gs);
    EXPECT_FALSE(again.choices().songSoundFonts);
    EXPECT_EQ(main.resetMode(), seq::ResetMode::Gs) << "taken at the start";
    SoundWindow shown(again);
    EXPECT_EQ(shown.form()->ResetBox->currentText(), QStringLiteral("GS"));
    EXPECT_FALSE(shown.form()->SongFontBox->isChecked());

    for (const char* text : { "[sound]\nresetBeforeEachSong=gs2\nsongSoundFonts=perhaps\n",
             "[sound]\nresetBeforeEachSong=\nsongSoundFonts=2\n" }) {
        writeFile(file, text);
        const SoundChoices read = jukebox::readSoundChoices(*settingsIn(file));
        EXPECT_EQ(read.resetMode, seq::ResetMode::FromSong) << text;
        EXPECT_TRUE(read.songSoundFonts) << text;
    }
}

} // namespace
