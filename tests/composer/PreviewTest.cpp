// The composer's preview player and the main player it takes over, and the dialog opening over a
// full list it cannot preview.

#include "ComposerFixture.h"

#include "sequencer/SequencerDevice.h"
#include "windows/Globals.h"
#include "windows/Uconstr.h"
#include "windows/Umain.h"

#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <ostream>

using namespace composer_test;
using jukebox::MessageKind;
using Player = MediaPlayerControl;

namespace {

// Looks the player up by object name on each call. Callers use the result unchecked, so the
// program must be running.
Player* preview()
{
    return Form2->findChild<Player*>("MediaPlayer2");
}

void pressPreview(Player::Button button)
{
    ComposerFixture::click(preview()->buttonWidget(button));
}

// Follows one device through open, playing, stopped, playing again and closed, with the enabled
// buttons checked along the way.
TEST(ComposerPreview, PlaysTheFullListsSelectionAndStops)
{
    ComposerFixture program;
    ASSERT_TRUE(program.compose([&] {
        seq::SequencerDevice& device = Form2->previewDevice();
        // Standing open on the first full-list entry, not playing.
        EXPECT_TRUE(device.isOpen());
        EXPECT_EQ(device.fileName(), program.folder.midi() + "a.mid");
        EXPECT_EQ(device.mode(), seq::Mode::Stopped);

        // The two lists get different selections, b.mid in the play list and d.mid in the full
        // list, so the file name below shows which one the preview follows.
        ComposerFixture::clickEntry("ListBox2", 1);
        ComposerFixture::clickEntry("ListBox1", 3);
        pressPreview(Player::btPlay);
        EXPECT_EQ(device.fileName(), program.folder.midi() + "d.mid");
        EXPECT_EQ(device.mode(), seq::Mode::Playing);
        // While it plays, Play itself is disabled; only Pause and Stop can be pressed.
        EXPECT_EQ(preview()->enabledButtons(), Player::Buttons(Player::PauseFlag | Player::StopFlag));
        // The test moves the engine's time by hand, so the position can be compared exactly: 2,000
        // ms forward gives 2,000.
        program.engine->advanceMillis(2'000);
        EXPECT_EQ(device.position(), 2'000);
        EXPECT_FALSE(Form1->device().isOpen());

        pressPreview(Player::btStop);
        EXPECT_EQ(device.mode(), seq::Mode::Stopped);
        // Stop leaves the position where it was; going back to 0 happens on the next Play.
        EXPECT_EQ(device.position(), 2'000);
        EXPECT_EQ(preview()->enabledButtons(), Player::Buttons(Player::PlayFlag));

        // Play again starts the selected entry afresh.
        pressPreview(Player::btPlay);
        EXPECT_EQ(device.position(), 0);
        EXPECT_EQ(device.mode(), seq::Mode::Playing);
    }));
    // Closing the dialog stops and closes the preview.
    EXPECT_FALSE(Form2->previewDevice().isOpen());
    // Closing also forgets the file, so no name is left over from the last preview.
    EXPECT_TRUE(Form2->previewDevice().fileName().empty());
    EXPECT_EQ(preview()->enabledButtons(), Player::Buttons(Player::PlayFlag));
    EXPECT_TRUE(program.takeBoxes().empty());
}

TEST(ComposerPreview, OkCutsOffAPlayingPreview)
{
    ComposerFixture program;
    ASSERT_TRUE(program.compose([] {
        pressPreview(Player::btPlay);
        // Makes sure the preview is playing before Ok; otherwise the closed device afterwards
        // would not show that Ok cut it off.
        ASSERT_EQ(Form2->previewDevice().mode(), seq::Mode::Playing);
        ComposerFixture::press("BitBtn3");
    }));
    EXPECT_FALSE(Form2->previewDevice().isOpen());
    // Nothing was edited, so the rescan on Ok must give the same five entries.
    EXPECT_EQ(Form1->playList().items(), kEntries);
}

// However the main player stands, opening the composer closes it and shows the stopped look.
struct PlayerCase {
    const char* name;
    // Runs once the program is up, since it reaches through Form1, and must leave the main device
    // open.
    std::function<void()> setUp;
};

void PrintTo(const PlayerCase& c, std::ostream* os)
{
    *os << c.name;
}

// Paused and Stopped also begin with Play, because that is what opens the device. Stop alone keeps
// it open, so opening the composer has something to close in all three cases.
const PlayerCase playerCases[] = {
    { "Playing",
        [] {
            ComposerFixture::click(Form1->findChild<Player*>("MediaPlayer1")->buttonWidget(Player::btPlay));
        } },
    { "Paused",
        [] {
            auto* player = Form1->findChild<Player*>("MediaPlayer1");
            ComposerFixture::click(player->buttonWidget(Player::btPlay));
            ComposerFixture::click(player->buttonWidget(Player::btPause));
        } },
    { "Stopped",
        [] {
            auto* player = Form1->findChild<Player*>("MediaPlayer1");
            ComposerFixture::click(player->buttonWidget(Player::btPlay));
            ComposerFixture::click(player->buttonWidget(Player::btStop));
        } },
};

class MainPlayerOnOpening : public ::testing::TestWithParam<PlayerCase> { };

// The same checks hold for all three states, so what the main player was doing must not show after
// the composer opens.
TEST_P(MainPlayerOnOpening, IsGivenUpWithTheStoppedLook)
{
    ComposerFixture program;
    GetParam().setUp();
    // Without an open device here, the closed one seen in the composer would prove nothing.
    ASSERT_TRUE(Form1->device().isOpen());
    program.engine->advanceMillis(500);
    // Called directly instead of waiting for the timer, so the window has handled a tick at 500 ms
    // before the composer opens.
    Form1->Timer1Timer();

    ASSERT_TRUE(program.compose([] {
        EXPECT_FALSE(Form1->device().isOpen());
        EXPECT_TRUE(Form1->device().fileName().empty());
        EXPECT_EQ(Form1->look(), TForm1::Look::Stopped);
        // A timer left running would go on ticking for a player that has been given up.
        EXPECT_FALSE(Form1->Timer1->isActive());
        EXPECT_EQ(
            Form1->findChild<Player*>("MediaPlayer1")->enabledButtons(), Player::Buttons(Player::PlayFlag));
        // The preview is the only device open.
        EXPECT_TRUE(Form2->previewDevice().isOpen());
    }));
    // Leaving the composer does not reopen the main device.
    EXPECT_FALSE(Form1->device().isOpen());
    EXPECT_TRUE(program.takeBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(States, MainPlayerOnOpening, ::testing::ValuesIn(playerCases),
    [](const ::testing::TestParamInfo<PlayerCase>& info) { return std::string(info.param.name); });

TEST(ComposerOpening, FirstFullListFileTheDeviceCannotReadIsReportedAndTheDialogOpens)
{
    ComposerFixture program;
    // Broken only after the start, so the lists still name a.mid when the composer opens.
    program.folder.writeBroken("a.mid");
    ASSERT_TRUE(program.compose([&] {
        EXPECT_TRUE(Form2->isVisible());
        // takeBoxes hands over the boxes so far and empties the store, so each later call counts
        // only what came since.
        std::vector<Box> boxes = program.takeBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].kind, MessageKind::Error);
        EXPECT_NE(boxes[0].text.find(program.folder.midi() + "a.mid"), std::string::npos) << boxes[0].text;
        EXPECT_EQ(Form2->listBox2().items(), kTitles);
        // The file names of the play list at opening; the failed preview must not keep them from
        // being filled.
        EXPECT_EQ(Form2->rezerv.items(), kFiles);
        EXPECT_FALSE(Form2->previewDevice().isOpen());

        // Preview Play on it says the same; another entry plays.
        pressPreview(Player::btPlay);
        boxes = program.takeBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].text.find("a.mid"), std::string::npos);
        ComposerFixture::clickEntry("ListBox1", 1);
        pressPreview(Player::btPlay);
        // One unreadable file does not disable the preview for the others.
        EXPECT_EQ(Form2->previewDevice().mode(), seq::Mode::Playing);
    }));
    EXPECT_TRUE(program.takeBoxes().empty());
}

TEST(ComposerOpening, EmptyFullListReportsTheListErrorsAndChangesNoList)
{
    // The list file is emptied before the start, so both the full list and the play list begin
    // with no entries.
    ComposerFixture program([](const startup_test::ProgramFolder& f) { f.writeList("mylist.txt", {}); });
    // Drops whatever the start itself reported, so that the next count covers the opening alone.
    program.takeBoxes();
    ASSERT_TRUE(program.compose([&] {
        std::vector<Box> boxes = program.takeBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].kind, MessageKind::Error);
        // Opening asks for entry 0 outright, hence (0). The buttons and Play below use the
        // selected entry, which is -1 when nothing is selected, hence (-1).
        EXPECT_EQ(boxes[0].text, "List index out of bounds (0)");
        EXPECT_TRUE(Form2->isVisible());
        EXPECT_FALSE(Form2->previewDevice().isOpen());

        for (const char* name : { "Button2", "Button5" }) {
            ComposerFixture::press(name);
            boxes = program.takeBoxes();
            ASSERT_EQ(boxes.size(), 1u) << name;
            EXPECT_EQ(boxes[0].text, "List index out of bounds (-1)") << name;
            // The error has to come before either list is touched. An entry added to only one of
            // them would break the pairing of titles and files.
            EXPECT_EQ(Form2->listBox2().count(), 0) << name;
            EXPECT_EQ(Form2->MIDIfiles.count(), 0) << name;
        }
        pressPreview(Player::btPlay);
        boxes = program.takeBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "List index out of bounds (-1)");
        EXPECT_FALSE(Form2->previewDevice().isOpen());
        // Ok still works on the empty lists and raises no further box.
        ComposerFixture::press("BitBtn3");
    }));
    EXPECT_TRUE(program.takeBoxes().empty());
    EXPECT_EQ(Form1->playList().count(), 0);
    EXPECT_EQ(ComposerFixture::mainLabel("LabNumTrk"), "0");
}

} // namespace
