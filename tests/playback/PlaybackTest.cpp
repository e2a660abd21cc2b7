// The main window playing real MIDI files on the manual clock, driven through its real widgets:
// list clicks and keys, the player's buttons, the segments, the toggles and the command buttons.

#include "support/ProgramFolder.h"
#include "support/RunningJukebox.h"

#include "core/Ufiles2.h"
#include "sequencer/Engine.h"
#include "sequencer/RecordingOutput.h"
#include "sequencer/SequencerDevice.h"
#include "services/ErrorHandler.h"
#include "services/MessageBox.h"
#include "services/VolumeLauncher.h"
#include "smf/MidiWriter.h"
#include "ui_Umain.h"
#include "widgets/HelpViewer.h"
#include "widgets/SegmentShape.h"
#include "windows/Globals.h"
#include "windows/Startup.h"
#include "windows/Uabout3.h"
#include "windows/Uconstr.h"
#include "windows/Umain.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using jukebox::MediaPlayerControl;
using jukebox::MessageKind;
using seq::Mode;
using Look = TForm1::Look;

namespace {

const std::vector<std::string> titles { "One", "Two", "Three", "Four", "T" };
constexpr std::int64_t trackLength = 2000;

std::string fileOf(int i)
{
    return "track" + std::to_string(i) + ".mid";
}

// Track i holds one note, key 60+i, from its start to its end: a note still sounds whenever the
// track is left early, and each note tells its track.
void writeTrack(const startup_test::ProgramFolder& folder, int i)
{
    // 500 ticks per quarter at 500,000 microseconds per quarter: one tick is one millisecond.
    smf::MidiWriter writer(500, 1);
    const int t = writer.addTrack();
    writer.tempo(t, 0, 500'000);
    writer.program(t, 0, 0, 0);
    writer.note(t, 0, 0, 60 + i, 100, trackLength);
    writer.endOfTrack(t, trackLength);
    writer.save(folder.midi() + fileOf(i));
}

class PlaybackTest : public ::testing::Test {
protected:
    startup_test::ProgramFolder folder;
    std::shared_ptr<seq::RecordingOutput> recorder = std::make_shared<seq::RecordingOutput>();
    std::unique_ptr<seq::Engine> engine = seq::Engine::createManual(recorder);
    std::vector<std::pair<MessageKind, QString>> boxes;
    std::vector<int> started;
    std::optional<jukebox::test::RunningJukebox> running;

    PlaybackTest()
    {
        std::vector<startup_test::Track> list;
        for (int i = 0; i < int(titles.size()); ++i) {
            writeTrack(folder, i);
            list.emplace_back(titles[i], fileOf(i));
        }
        folder.writeList("mylist.txt", list);
        running.emplace(jukebox::test::RunningJukebox::Options {
            .programPath = folder.programFile(),
            .engine = engine.get(),
            .boxes = [this](MessageKind kind, const QString& text) { boxes.emplace_back(kind, text); },
        });
        QObject::connect(Form1, &TForm1::trackStarted, [this](int index) { started.push_back(index); });
        Form1->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Form1));
    }

    static Ui::TForm1& ui() { return *Form1->form(); }
    static seq::SequencerDevice& device() { return Form1->device(); }
    static QListWidget* list() { return ui().PlayList; }

    // Time passes in the 10 ms steps of the poll; the poll runs as its timer would, while it is on.
    void run(std::int64_t millis)
    {
        for (std::int64_t t = 0; t < millis; t += 10) {
            engine->advanceMillis(10);
            // A poll's error ends that poll and shows its box, as for the timer's own call.
            if (Form1->Timer1->isActive())
                jukebox::runGuarded([] { Form1->Timer1Timer(); });
        }
    }

    static void clickEntry(int row)
    {
        const QRect box = list()->visualItemRect(list()->item(row));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, box.center());
    }

    static void press(MediaPlayerControl::Button button)
    {
        QTest::mouseClick(ui().MediaPlayer1->buttonWidget(button), Qt::LeftButton);
    }

    static void clickSegment(int k) { QTest::mouseClick(Segments[k], Qt::LeftButton); }

    // Number of lit segments, after checking that they are 1..n with the rest unlit.
    static int litRow()
    {
        int lit = 0;
        while (lit < 20 && Segments[lit + 1]->brushColor() == jukebox::SegmentShape::lime())
            ++lit;
        for (int i = lit + 1; i <= 20; ++i)
            EXPECT_EQ(Segments[i]->brushColor(), jukebox::SegmentShape::silver()) << "segment " << i;
        EXPECT_EQ(lit, SegCount);
        return lit;
    }

    static bool shown(QLabel* icon) { return !icon->isHidden(); }

    static void expectLook(Look look)
    {
        EXPECT_EQ(Form1->look(), look);
        EXPECT_EQ(shown(ui().Image1), look == Look::Playing);
        EXPECT_EQ(shown(ui().Image2), look == Look::Paused);
        EXPECT_EQ(shown(ui().Image3), look == Look::Stopped);
        if (look == Look::Stopped) {
            EXPECT_FALSE(Form1->Timer1->isActive());
            EXPECT_EQ(ui().MediaPlayer1->enabledButtons(), MediaPlayerControl::PlayFlag);
        } else {
            EXPECT_TRUE(Form1->Timer1->isActive());
            EXPECT_EQ(ui().MediaPlayer1->enabledButtons(),
                MediaPlayerControl::PauseFlag | MediaPlayerControl::StopFlag);
        }
    }
};

TEST_F(PlaybackTest, StartsStoppedWithoutHintsThenFirstTrackEnablesTheIndicator)
{
    expectLook(Look::Stopped);
    EXPECT_FALSE(ui().GroupBox1->isEnabled());
    EXPECT_TRUE(Segments[1]->toolTip().isEmpty());
    // The three icons stand on one spot.
    EXPECT_EQ(ui().Image1->pos(), QPoint(348, 132));
    EXPECT_EQ(ui().Image2->pos(), QPoint(348, 132));

    clickEntry(4);
    EXPECT_EQ(started, std::vector<int> { 4 });
    EXPECT_TRUE(ui().GroupBox1->isEnabled());
    for (int i = 1; i <= 20; ++i)
        EXPECT_EQ(Segments[i]->toolTip(), "Click to jump inside the track");
    EXPECT_EQ(ui().LabTrk->text(), "T");
    EXPECT_EQ(ui().LabTrkTim->text(), "0:02");
    EXPECT_EQ(jukebox::applicationTitle(), "Track 5. T");
    EXPECT_EQ(Form1->windowIconText(), "Track 5. T");
    EXPECT_EQ(device().mode(), Mode::Playing);
    expectLook(Look::Playing);
}

TEST_F(PlaybackTest, ATrackLightsEverySegmentInOrderThenTheNextStarts)
{
    clickEntry(0);
    int last = 0;
    while (started.size() == 1) {
        run(10);
        if (started.size() > 1)
            break;
        const int lit = litRow();
        ASSERT_GE(lit, last);
        ASSERT_LE(lit, last + 1) << "a segment was skipped";
        // Segment k is lit once the position reaches k/20 of the length.
        EXPECT_EQ(lit, device().position() * 20 / trackLength);
        EXPECT_EQ(ui().LabSec->text(), QString("%1").arg(device().position() / 1000, 2, 10, QChar('0')));
        last = lit;
    }
    EXPECT_EQ(last, 19);
    EXPECT_EQ(started, (std::vector<int> { 0, 1 }));
    EXPECT_EQ(list()->currentRow(), 1);
    EXPECT_EQ(litRow(), 0);
    EXPECT_EQ(ui().LabTrk->text(), "Two");
    expectLook(Look::Playing);
}

struct EndCase {
    const char* name;
    int entry;
    bool repeatTrack;
    bool repeatPlayList;
    std::optional<int> next; ///< the entry that starts, or none: the player stops
};

class TrackEnd : public PlaybackTest, public ::testing::WithParamInterface<EndCase> { };

TEST_P(TrackEnd, TheTogglesChooseWhatPlaysNext)
{
    const EndCase& c = GetParam();
    // The toggles are pressed like a user does; both may be down at once.
    if (c.repeatTrack)
        QTest::mouseClick(ui().SpeedButton6, Qt::LeftButton);
    if (c.repeatPlayList)
        QTest::mouseClick(ui().SpeedButton5, Qt::LeftButton);
    ASSERT_EQ(ui().SpeedButton6->isChecked(), c.repeatTrack);
    ASSERT_EQ(ui().SpeedButton5->isChecked(), c.repeatPlayList);

    clickEntry(c.entry);
    run(trackLength + 10);
    if (c.next) {
        EXPECT_EQ(started, (std::vector<int> { c.entry, *c.next }));
        EXPECT_EQ(list()->currentRow(), *c.next);
        EXPECT_EQ(device().mode(), Mode::Playing);
        expectLook(Look::Playing);
    } else {
        EXPECT_EQ(started, std::vector<int> { c.entry });
        EXPECT_EQ(litRow(), 20);
        EXPECT_EQ(device().mode(), Mode::Stopped);
        expectLook(Look::Stopped);
        // The list keeps its last entry selected: Play starts it again.
        EXPECT_EQ(list()->currentRow(), c.entry);
        press(MediaPlayerControl::btPlay);
        EXPECT_EQ(started, (std::vector<int> { c.entry, c.entry }));
        EXPECT_TRUE(boxes.empty());
    }
}

const EndCase endCases[] = {
    { "MiddleGoesOn", 2, false, false, 3 },
    { "RepeatTrackRestartsTheEntry", 2, true, false, 2 },
    { "RepeatTrackWinsOverListRepeat", 4, true, true, 4 },
    { "LastWithListRepeatStartsTheFirst", 4, false, true, 0 },
    { "LastWithoutRepeatStops", 4, false, false, std::nullopt },
};

INSTANTIATE_TEST_SUITE_P(Toggles, TrackEnd, ::testing::ValuesIn(endCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlaybackTest, ASegmentClickJumpsThere)
{
    clickEntry(0);
    run(1200);
    ASSERT_EQ(litRow(), 12);
    clickSegment(5);
    EXPECT_EQ(litRow(), 5);
    EXPECT_EQ(device().position(), trackLength * 5 / 20);
    EXPECT_EQ(device().mode(), Mode::Playing);
    EXPECT_FALSE(Seeking);
    // Clicking the segment that equals the count does not move the position.
    run(50);
    clickSegment(5);
    EXPECT_EQ(device().position(), trackLength * 5 / 20 + 50);

    // From the stopped state a segment click plays again, with the playing look.
    press(MediaPlayerControl::btStop);
    run(10);
    expectLook(Look::Stopped);
    clickSegment(15);
    EXPECT_EQ(device().position(), trackLength * 15 / 20);
    EXPECT_EQ(device().mode(), Mode::Playing);
    expectLook(Look::Playing);
    EXPECT_EQ(started, std::vector<int> { 0 });
}

TEST_F(PlaybackTest, TheLastSegmentOnTheLastEntryWithoutRepeatStops)
{
    clickEntry(4);
    run(300);
    clickSegment(20);
    EXPECT_EQ(device().mode(), Mode::Stopped);
    EXPECT_LT(device().position(), trackLength / 20);
    EXPECT_EQ(litRow(), 20);
    run(10);
    expectLook(Look::Stopped);
    EXPECT_EQ(litRow(), 20);
    EXPECT_EQ(started, std::vector<int> { 4 });
}

TEST_F(PlaybackTest, ToTheEndOfTheTrackStartsTheNextEntry)
{
    clickEntry(1);
    run(500);
    QTest::mouseClick(ui().SpeedButton1, Qt::LeftButton);
    EXPECT_EQ(started, (std::vector<int> { 1, 2 }));
    EXPECT_EQ(list()->currentRow(), 2);
    EXPECT_EQ(device().position(), 0);
}

TEST_F(PlaybackTest, ToTheEndOnTheLastEntryStopsAndThePollDimsToThePosition)
{
    clickEntry(4);
    run(600);
    ASSERT_EQ(litRow(), 6);
    QTest::mouseClick(ui().SpeedButton1, Qt::LeftButton);
    EXPECT_EQ(device().mode(), Mode::Stopped);
    EXPECT_EQ(device().position(), 600);
    run(10);
    EXPECT_EQ(litRow(), 6);
    expectLook(Look::Stopped);
}

TEST_F(PlaybackTest, ToTheBeginningRestartsAndPlayAfterStopStartsFromZero)
{
    clickEntry(3);
    run(700);
    QTest::mouseClick(ui().SpeedButton2, Qt::LeftButton);
    EXPECT_EQ(device().position(), 0);
    EXPECT_EQ(litRow(), 0);

    run(900);
    press(MediaPlayerControl::btStop);
    EXPECT_EQ(device().mode(), Mode::Stopped);
    expectLook(Look::Playing); // until the next poll
    run(10);
    expectLook(Look::Stopped);
    EXPECT_EQ(litRow(), 9); // Stop keeps the segments
    press(MediaPlayerControl::btPlay);
    EXPECT_EQ(device().position(), 0);
    EXPECT_EQ(device().mode(), Mode::Playing);
    EXPECT_EQ(litRow(), 0);
    EXPECT_EQ(started, (std::vector<int> { 3, 3, 3 }));
}

TEST_F(PlaybackTest, PauseShowsAtTheNextPollResumeAtOnce)
{
    clickEntry(0);
    run(300);
    press(MediaPlayerControl::btPause);
    EXPECT_EQ(device().mode(), Mode::Paused);
    expectLook(Look::Playing);
    run(10);
    expectLook(Look::Paused);
    run(500);
    EXPECT_EQ(device().position(), 300);
    press(MediaPlayerControl::btPause);
    EXPECT_EQ(device().mode(), Mode::Playing);
    expectLook(Look::Playing);
    run(100);
    EXPECT_EQ(device().position(), 400);
}

TEST_F(PlaybackTest, FirstAndLastTrackButtons)
{
    QTest::mouseClick(ui().SpeedButton4, Qt::LeftButton);
    EXPECT_EQ(list()->currentRow(), 4);
    QTest::mouseClick(ui().SpeedButton3, Qt::LeftButton);
    EXPECT_EQ(list()->currentRow(), 0);
    EXPECT_EQ(started, (std::vector<int> { 4, 0 }));
    EXPECT_EQ(jukebox::applicationTitle(), "Track 1. One");
}

// Each kind of user selection starts exactly one track; the program's own selections start none.
TEST_F(PlaybackTest, OneUserActionStartsOneTrack)
{
    clickEntry(2);
    EXPECT_EQ(started, std::vector<int> { 2 });
    run(400);
    clickEntry(2); // the entry already selected: restarts it
    EXPECT_EQ(started, (std::vector<int> { 2, 2 }));
    EXPECT_EQ(device().position(), 0);

    list()->setFocus();
    QTest::keyClick(list(), Qt::Key_Down);
    EXPECT_EQ(started, (std::vector<int> { 2, 2, 3 }));

    // A press that drags the selection over two entries starts the one it ends on, once.
    const QPoint from = list()->visualItemRect(list()->item(0)).center();
    const QPoint to = list()->visualItemRect(list()->item(1)).center();
    QTest::mousePress(list()->viewport(), Qt::LeftButton, {}, from);
    QMouseEvent move(
        QEvent::MouseMove, to, list()->viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(list()->viewport(), &move);
    QTest::mouseRelease(list()->viewport(), Qt::LeftButton, {}, to);
    EXPECT_EQ(started, (std::vector<int> { 2, 2, 3, 1 }));

    Form1->playList().setItemIndex(4);
    EXPECT_EQ(started.size(), 4u);
}

// The right button opens the window's menu; over the play list it neither chooses nor starts an entry.
TEST_F(PlaybackTest, ARightClickOnAnEntryStartsNothing)
{
    clickEntry(2);
    run(400);
    const std::int64_t position = device().position();
    for (int row : { 4, 2 }) {
        const QRect box = list()->visualItemRect(list()->item(row));
        QTest::mouseClick(list()->viewport(), Qt::RightButton, {}, box.center());
        QTest::mouseDClick(list()->viewport(), Qt::RightButton, {}, box.center());
    }
    EXPECT_EQ(Form1->playList().itemIndex(), 2);
    EXPECT_EQ(started, std::vector<int> { 2 });
    EXPECT_EQ(device().position(), position);
    expectLook(Look::Playing);
}

// A single-selection list of this desktop lets Ctrl+click take the selection away; the play list
// keeps one, so such a click is a click on the entry, never a start with nothing selected.
TEST_F(PlaybackTest, ACtrlClickOnTheSelectedEntryRestartsIt)
{
    clickEntry(2);
    run(400);
    const QRect box = list()->visualItemRect(list()->item(2));
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::ControlModifier, box.center());
    EXPECT_TRUE(boxes.empty()) << boxes.front().second.toStdString();
    EXPECT_EQ(Form1->playList().itemIndex(), 2);
    EXPECT_EQ(started, (std::vector<int> { 2, 2 }));
    EXPECT_EQ(device().position(), 0);
    expectLook(Look::Playing);
}

// Nothing to play: Play (and its key) does nothing, with no box, and the window shows no track.
TEST_F(PlaybackTest, PlayOnAnEmptyListDoesNothingAndShowsNoTrack)
{
    Form1->playList().clear();
    Form2->MIDIfiles.clear();
    press(MediaPlayerControl::btPlay);
    QTest::keyClick(Form1, Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(boxes.empty()) << boxes.front().second.toStdString();
    EXPECT_TRUE(started.empty());
    EXPECT_FALSE(device().isOpen());
    EXPECT_EQ(ui().LabTrk->text(), "");
    EXPECT_EQ(ui().LabTrkTim->text(), "0:00");
    expectLook(Look::Stopped);
    // With no device open the indicator's buttons do nothing.
    clickSegment(7);
    QTest::mouseClick(ui().SpeedButton1, Qt::LeftButton);
    EXPECT_EQ(SegCount, 0);
    EXPECT_TRUE(boxes.empty());
    expectLook(Look::Stopped);
}

// Triggers an entry of the window's context menu, opened as a right click opens it.
bool runMenuCommand(const QString& text)
{
    const QPoint at = Form1->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, Form1->mapToGlobal(at));
    QApplication::sendEvent(Form1, &event);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu)
        return false;
    menu->close();
    for (QAction* action : menu->actions()) {
        if (action->text().startsWith(text)) {
            action->trigger();
            return true;
        }
    }
    return false;
}

// Whether each block of n starts, from the first, plays every entry 0..n-1 once.
bool everyEntryOnceARound(const std::vector<int>& starts, int n)
{
    for (std::size_t from = 0; from + std::size_t(n) <= starts.size(); from += std::size_t(n)) {
        std::vector<int> round(
            starts.begin() + std::ptrdiff_t(from), starts.begin() + std::ptrdiff_t(from + n));
        std::sort(round.begin(), round.end());
        for (int i = 0; i < n; ++i)
            if (round[std::size_t(i)] != i)
                return false;
    }
    return true;
}

TEST_F(PlaybackTest, ShuffleFromTheMenuPlaysEveryEntryOnceARoundAndKeepsTheList)
{
    const std::string listFile = folder.midi() + "mylist.txt";
    const std::string savedList = jukebox::readFileBytes(listFile);
    const std::vector<std::string> entries = Form1->playList().items();
    ASSERT_TRUE(runMenuCommand(QStringLiteral("S&huffle")));
    EXPECT_TRUE(Form1->shuffle());
    QTest::mouseClick(ui().SpeedButton5, Qt::LeftButton);
    press(MediaPlayerControl::btPlay);
    for (int polls = 0; started.size() < 15 && polls < 1000; ++polls)
        run(100);
    ASSERT_GE(started.size(), 15u);
    started.resize(15);
    EXPECT_TRUE(everyEntryOnceARound(started, 5)) << ::testing::PrintToString(started);
    EXPECT_EQ(Form1->playList().items(), entries);
    EXPECT_EQ(jukebox::readFileBytes(listFile), savedList);
    EXPECT_TRUE(boxes.empty());

    // Its key turns it off: the advance takes the list's own order again.
    QTest::keyClick(Form1, Qt::Key_R, Qt::ControlModifier);
    EXPECT_FALSE(Form1->shuffle());
    started.clear();
    const int playing = Form1->playList().itemIndex();
    run(trackLength + 100);
    ASSERT_FALSE(started.empty());
    EXPECT_EQ(started.front(), (playing + 1) % 5);
}

TEST_F(PlaybackTest, ShuffleIsRememberedAndABrokenValueIsOff)
{
    const std::string settings = folder.dir() + "jukebox.conf";
    const auto remembered
        = [&] { return std::make_unique<QSettings>(QString::fromStdString(settings), QSettings::IniFormat); };
    Form1->rememberShuffleIn(remembered());
    EXPECT_FALSE(Form1->shuffle()) << "off by default";
    QTest::keyClick(Form1, Qt::Key_R, Qt::ControlModifier);
    EXPECT_TRUE(Form1->shuffle());
    Form1->rememberShuffleIn(remembered());
    EXPECT_TRUE(Form1->shuffle()) << "as it was left";
    {
        QSettings broken(QString::fromStdString(settings), QSettings::IniFormat);
        broken.setValue(QStringLiteral("player/shuffle"), QStringLiteral("sometimes"));
    }
    Form1->rememberShuffleIn(remembered());
    EXPECT_FALSE(Form1->shuffle());
}

TEST_F(PlaybackTest, ATrackThatFailsToOpenKeepsTheWindowAndThePollStops)
{
    clickEntry(0);
    run(500);
    folder.writeBroken(fileOf(1));
    run(trackLength); // the advance to the broken entry fails in the poll
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].second.indexOf(QString::fromStdString(fileOf(1))), -1)
        << boxes[0].second.toStdString();
    EXPECT_FALSE(device().isOpen());
    EXPECT_EQ(ui().LabTrk->text(), "One");
    EXPECT_EQ(started, std::vector<int> { 0 });
    expectLook(Look::Stopped); // the next poll found no device
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(PlaybackTest, AZeroLengthTrackEndsAtOnce)
{
    smf::MidiWriter writer(500, 1);
    writer.addTrack();
    writer.save(folder.midi() + fileOf(2));
    clickEntry(2);
    run(10);
    EXPECT_EQ(started, (std::vector<int> { 2, 3 }));
    EXPECT_TRUE(boxes.empty());
}

// Closing the old track silences it before the new one sounds, and the new one follows the old
// one's end within one poll.
TEST_F(PlaybackTest, AnAdvanceLeavesNoGapAndNoOldNote)
{
    clickEntry(0);
    run(trackLength + 10);
    ASSERT_EQ(started, (std::vector<int> { 0, 1 }));
    run(1000);
    QTest::mouseClick(ui().SpeedButton1, Qt::LeftButton); // leaves track 1 while its note sounds
    ASSERT_EQ(started, (std::vector<int> { 0, 1, 2 }));
    const std::int64_t leftAt = (trackLength + 10 + 1000) * seq::kSampleRate / 1000; // the click's time
    run(10);

    const auto entries = recorder->entries();
    auto frameOf = [&](int type, int key) -> std::optional<std::int64_t> {
        for (const auto& e : entries)
            if (e.isChannel() && e.type() == type && e.bytes[1] == key && (type != 0x90 || e.bytes[2] > 0))
                return e.frame;
        return std::nullopt;
    };
    const std::int64_t endOfFirst = trackLength * seq::kSampleRate / 1000;
    const auto secondOn = frameOf(0x90, 61);
    ASSERT_TRUE(secondOn);
    EXPECT_GE(*secondOn, endOfFirst);
    EXPECT_LE(*secondOn - endOfFirst, seq::kSampleRate / 100 + seq::kBlockFrames);

    const auto secondOff = frameOf(0x80, 61);
    const auto thirdOn = frameOf(0x90, 62);
    ASSERT_TRUE(secondOff && thirdOn);
    EXPECT_LE(*secondOff, *thirdOn);
    EXPECT_LE(std::abs(*secondOff - leftAt), seq::kBlockFrames);
    EXPECT_LE(std::abs(*thirdOn - leftAt), seq::kBlockFrames);
}

TEST_F(PlaybackTest, ThePlayerKeepsRunningUnderTheAboutDialog)
{
    clickEntry(0);
    run(200);
    const int before = SegCount;
    bool sawDialog = false;
    bool polled = false;
    QTimer::singleShot(0, AboutForm, [&] {
        sawDialog = AboutForm->isVisible() && AboutForm->isModal();
        engine->advanceMillis(500);
        // Only the window's own timer can move the row while the dialog's loop runs.
        polled = QTest::qWaitFor([&] { return SegCount == before + 5; });
        AboutForm->findChild<QPushButton*>("BitBtn1")->click();
    });
    QTest::mouseClick(ui().SpeedButton10, Qt::LeftButton);
    EXPECT_TRUE(sawDialog);
    EXPECT_TRUE(polled);
    EXPECT_FALSE(AboutForm->isVisible());
    EXPECT_EQ(device().mode(), Mode::Playing);
}

TEST_F(PlaybackTest, TheAboutDialogAsDesigned)
{
    EXPECT_EQ(AboutForm->windowTitle(), "About");
    EXPECT_EQ(AboutForm->size(), QSize(337, 182));
    auto text = [](const char* name) { return AboutForm->findChild<QLabel*>(name)->text(); };
    EXPECT_EQ(text("ProductName"), "Jukebox");
    EXPECT_EQ(text("Version"), "MIDI Jukebox 1.0");
    EXPECT_EQ(text("Licence"), "Freeware");
    EXPECT_FALSE(text("Copyright").isEmpty());
    for (const char* line : { "Comments1", "Comments2", "Comments3" })
        EXPECT_FALSE(text(line).isEmpty()) << line;
    EXPECT_EQ(AboutForm->findChild<QLabel*>("ProductName")->font().pixelSize(), 27);
    EXPECT_EQ(AboutForm->findChild<QLabel*>("ProgramIcon")->pixmap().size(), QSize(112, 113));
    const auto* ok = AboutForm->findChild<QPushButton*>("BitBtn1");
    EXPECT_EQ(ok->text(), "Ok");
    EXPECT_EQ(ok->geometry(), QRect(16, 128, 73, 33));
}

TEST_F(PlaybackTest, ComposeVolumeAndHelpButtons)
{
    bool composerModal = false;
    QTimer::singleShot(0, Form2, [&] {
        composerModal = Form2->isVisible() && Form2->isModal();
        Form2->done(QDialog::Rejected);
    });
    QTest::mouseClick(ui().SpeedButton8, Qt::LeftButton);
    EXPECT_TRUE(composerModal);

    // No volume control on the PATH: the launcher's message and nothing else.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", folder.dir().c_str());
    QTest::mouseClick(ui().SpeedButton7, Qt::LeftButton);
    qputenv("PATH", path);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].second, jukebox::VolumeLauncher::notFoundText());

    // No help file beside the program: the viewer says so, naming it.
    QTest::mouseClick(ui().SpeedButton9, Qt::LeftButton);
    auto* viewer = Form1->findChild<jukebox::HelpViewer*>();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_TRUE(
        viewer->browser()->toPlainText().contains(QString::fromStdString(folder.dir() + "jukebox.HLP")));
    EXPECT_EQ(boxes.size(), 1u);
}

} // namespace
