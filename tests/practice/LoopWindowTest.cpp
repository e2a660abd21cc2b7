// Loops and a song's own settings in the real windows on the manual clock with the recording
// output: "Loop forever" keeps the main player inside the loop until the user moves on, the mixer
// says where the song loops, and "Remember for this song" brings a song's settings back after a
// restart, a hand-edited settings file giving the defaults.

#include "Fixtures.h"
#include "support/ProgramFolder.h"
#include "support/RunningJukebox.h"
#include "support/TempFolder.h"

#include "sequencer/Engine.h"
#include "sequencer/RecordingOutput.h"
#include "sequencer/SequencerDevice.h"
#include "services/ErrorHandler.h"
#include "services/Practice.h"
#include "services/SongMemory.h"
#include "services/UserSettings.h"
#include "ui_MixerWindow.h"
#include "ui_Umain.h"
#include "widgets/ChannelStrip.h"
#include "windows/Globals.h"
#include "windows/MixerWindow.h"
#include "windows/Umain.h"
#include "windows/WindowPlayer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

namespace {

constexpr std::int64_t kStart = seqtest::kLoopStartMillis, kEnd = seqtest::kLoopEndMillis;

class LoopWindowTest : public ::testing::Test {
protected:
    LoopWindowTest()
    {
        seqtest::writeLoopSong(folder.midi() + "loop.mid", seqtest::LoopMark::Markers, true);
        folder.writeMelody("plain.mid", 3000);
        folder.writeList("mylist.txt", { { "Looping", "loop.mid" }, { "Plain", "plain.mid" } });
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.path()));
    }

    ~LoopWindowTest() override
    {
        running.reset();
        qunsetenv("XDG_CONFIG_HOME");
    }

    /// Starts the program as its main does: the windows, then the settings of the user's file.
    void start()
    {
        running.emplace(jukebox::test::RunningJukebox::Options {
            .programPath = folder.programFile(), .engine = engine.get() });
        Form1->practice().rememberIn(jukebox::openUserSettings().settings);
        Form1->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
        Form1->showMixer();
        ASSERT_NE(Form1->mixer(), nullptr);
    }

    static Ui::MixerWindow& mixer() { return *Form1->mixer()->form(); }
    static seq::SequencerDevice& device() { return Form1->device(); }

    static void playEntry(int row)
    {
        QListWidget* list = Form1->form()->PlayList;
        const QRect box = list->visualItemRect(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
        Form1->mixer()->refresh();
    }

    /// Time passes in the 10 ms steps of the poll; the poll runs as its timer would, while it is on.
    void run(std::int64_t millis, const std::function<void()>& check = {})
    {
        for (std::int64_t t = 0; t < millis; t += 10) {
            engine->advanceMillis(10);
            if (Form1->Timer1->isActive())
                jukebox::runGuarded([] { Form1->Timer1Timer(); });
            if (check)
                check();
        }
    }

    startup_test::ProgramFolder folder;
    jukebox::test::TempFolder config;
    std::shared_ptr<seq::RecordingOutput> recorder = std::make_shared<seq::RecordingOutput>();
    std::unique_ptr<seq::Engine> engine = seq::Engine::createManual(recorder);
    std::optional<jukebox::test::RunningJukebox> running;
};

TEST_F(LoopWindowTest, LoopForeverKeepsThePositionInsideTheLoopUntilTheUserMovesOn)
{
    start();
    jukebox::WindowPlayer player(*Form1);
    QSignalSpy jumped(&player, &jukebox::mpris::Player::jumped);
    std::vector<int> started;
    QObject::connect(Form1, &TForm1::trackStarted, [&](int index) { started.push_back(index); });

    // As the file is by default; the mixer says where the song loops.
    EXPECT_EQ(mixer().LoopsBox->currentText(), QStringLiteral("Play the file as it is"));
    playEntry(0);
    EXPECT_EQ(mixer().LoopText->text(), QStringLiteral("Loop 0:00 to 0:04"));
    mixer().LoopsBox->setCurrentIndex(mixer().LoopsBox->findText(QStringLiteral("Loop forever")));
    EXPECT_EQ(device().loopSettings().mode, seq::LoopMode::Forever);
    EXPECT_FALSE(mixer().LoopTimesBox->isEnabled());

    // A minute: eleven times the file's length, and never past the loop's end.
    std::int64_t seconds = -1;
    run(60'000, [&] {
        ASSERT_EQ(device().mode(), seq::Mode::Playing);
        const std::int64_t at = device().position();
        ASSERT_LT(at, kEnd);
        ASSERT_LT(SegCount, 20);
        seconds = Form1->form()->LabSec->text().toInt();
        ASSERT_LT(seconds, 5);
    });
    EXPECT_EQ(started, std::vector<int> { 0 }) << "no advance while the loop plays";
    EXPECT_GE(device().position(), kStart);
    EXPECT_EQ(Form1->form()->LabMin->text(), QStringLiteral("0"));
    EXPECT_EQ(std::uint32_t(jumped.count()), device().loopJumps());
    EXPECT_GE(jumped.count(), 14);

    // The user moves on: "To the end of the track" starts the next entry, which marks no loop.
    QTest::mouseClick(Form1->form()->SpeedButton1, Qt::LeftButton);
    EXPECT_EQ(started, (std::vector<int> { 0, 1 }));
    Form1->mixer()->refresh();
    EXPECT_EQ(mixer().LoopText->text(), QStringLiteral("The song marks no loop."));
    run(3010);
    EXPECT_EQ(device().mode(), seq::Mode::Stopped);
}

TEST_F(LoopWindowTest, ASongsOwnSettingsComeBackAfterARestartAndHandEditedOnesAreTheDefaults)
{
    start();
    playEntry(0);
    EXPECT_FALSE(mixer().RememberBox->isChecked());
    mixer().TempoBox->setValue(80);
    mixer().TransposeBox->setValue(2);
    Form1->mixer()->strip(1)->muteButton()->click();
    mixer().LoopsBox->setCurrentIndex(1);
    mixer().LoopTimesBox->setValue(3);
    mixer().FadeBox->setValue(2);
    mixer().RememberBox->click();
    EXPECT_TRUE(Form1->practice().songRemembered());
    // Changes after the tick are the song's too.
    mixer().TempoBox->setValue(85);
    const seq::PlaySettings own { 85, 2, 1u << 1, 0 };
    const seq::LoopSettings ownLoops { seq::LoopMode::Times, 3, 2000 };

    // Another song plays with the settings for every song, untouched by the first's.
    playEntry(1);
    EXPECT_FALSE(mixer().RememberBox->isChecked());
    EXPECT_EQ(device().playSettings(), (seq::PlaySettings {}));
    EXPECT_EQ(device().loopSettings(), seq::LoopSettings {});
    EXPECT_EQ(mixer().TempoBox->value(), 100);
    EXPECT_EQ(mixer().LoopsBox->currentIndex(), 0);

    // The restart: the program's windows anew over the same settings file.
    running.reset();
    start();
    playEntry(0);
    EXPECT_TRUE(mixer().RememberBox->isChecked());
    EXPECT_EQ(device().playSettings(), own);
    EXPECT_EQ(device().loopSettings(), ownLoops);
    EXPECT_EQ(mixer().TempoBox->value(), 85);
    EXPECT_EQ(mixer().LoopTimesBox->value(), 3);
    EXPECT_TRUE(Form1->mixer()->strip(1)->muteButton()->isChecked());
    // And it plays so: the loop three times and a fade of 2 s, at 85 %.
    const std::int64_t played = (kStart + 3 * (kEnd - kStart) + 2000) * 100 / 85;
    run(played - 20);
    EXPECT_EQ(device().mode(), seq::Mode::Playing);
    run(40);
    EXPECT_NE(Form1->form()->PlayList->currentRow(), 0) << "advanced at the fade's end";

    // Hand-edited into nonsense: the song is still its own, each value its default.
    const QString group = jukebox::songGroup(QString::fromStdString(folder.midi() + "loop.mid"));
    running.reset();
    {
        QSettings edited(jukebox::userSettingsPath(), QSettings::IniFormat);
        ASSERT_EQ(edited.value(group + QStringLiteral("/tempo")).toInt(), 85);
        edited.setValue(group + QStringLiteral("/tempo"), QStringLiteral("fast"));
        edited.setValue(group + QStringLiteral("/transpose"), 99);
        edited.setValue(group + QStringLiteral("/muted"), -5);
        edited.setValue(group + QStringLiteral("/solo"), QStringLiteral("1,2"));
        edited.setValue(group + QStringLiteral("/loops"), QStringLiteral("sideways"));
        edited.setValue(group + QStringLiteral("/loopTimes"), 0);
        edited.setValue(group + QStringLiteral("/fadeSeconds"), QStringLiteral("1e99"));
        edited.setValue(QStringLiteral("practice/loops"), 17);
    }
    // And lines no program wrote: no key, bytes that are no text, a group left open.
    {
        std::ofstream raw(jukebox::userSettingsPath().toStdString(), std::ios::app | std::ios::binary);
        raw << "\nnot a setting\n\xff\xfe=\x01\x02\n[songs\n=\n";
    }
    start();
    playEntry(0);
    EXPECT_TRUE(mixer().RememberBox->isChecked());
    EXPECT_EQ(device().playSettings(), (seq::PlaySettings {}));
    EXPECT_EQ(device().loopSettings(), seq::LoopSettings {});

    // Unticked, the song's settings are forgotten.
    mixer().RememberBox->click();
    EXPECT_FALSE(Form1->practice().songRemembered());
    EXPECT_FALSE(QSettings(jukebox::userSettingsPath(), QSettings::IniFormat)
                     .contains(group + QStringLiteral("/remember")));
}

// The loop setting for every song is remembered as the tempo and key are.
TEST(LoopSettingsMemoryTest, TheLoopSettingComesBackAtTheNextStart)
{
    jukebox::test::TempFolder dir;
    const QString file = QString::fromStdString(dir.path() + "jukebox.conf");
    auto engine = seq::Engine::createManual();
    const seq::LoopSettings chosen { seq::LoopMode::Times, 4, 12'000 };
    {
        seq::SequencerDevice device(*engine);
        jukebox::Practice practice(device);
        practice.rememberIn(std::make_unique<QSettings>(file, QSettings::IniFormat));
        EXPECT_EQ(device.loopSettings(), seq::LoopSettings {});
        practice.setLoopSettings(chosen);
    }
    seq::SequencerDevice device(*engine);
    jukebox::Practice practice(device);
    practice.rememberIn(std::make_unique<QSettings>(file, QSettings::IniFormat));
    EXPECT_EQ(device.loopSettings(), chosen);
}

} // namespace
