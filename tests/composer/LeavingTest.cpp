// Leaving the composer: Ok rescans and hands the list over, every other way out drops the edits,
// and Save writes the personal list file that the next start of the program plays.

#include "ComposerFixture.h"

#include "core/Ufiles2.h"
#include "sequencer/SequencerDevice.h"
#include "windows/Globals.h"
#include "windows/Uconstr.h"
#include "windows/Umain.h"

#include <QDialog>

#include <gtest/gtest.h>

#include <ostream>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

using namespace composer_test;
using jukebox::MessageKind;

namespace {

// Binary mode keeps each CR LF pair as it is on disk. A file that cannot be opened gives an empty
// string, so a missing file shows up as a failed comparison.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Open, change nothing, Ok, with one file of the lists gone bad since the start.
struct OkCase {
    // Ends up as the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    // Runs after the program has started and before the composer opens, so the lists still hold
    // all five tracks when the file goes bad.
    std::function<void(const startup_test::ProgramFolder&)> spoil;
    std::string warning; ///< "{MIDI}" stands for the MIDI folder; a part of the box's text
    Strings fullTitles; ///< ListBox1 afterwards
};

// GoogleTest finds this through the argument's type, so it has to stay in the same namespace as
// OkCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const OkCase& c, std::ostream* os)
{
    *os << c.name;
}

// The rows differ in the full list: a removed file loses its title there, while a file that is
// present but broken keeps it. Both lose their place in the play list.
const OkCase okCases[] = {
    { "FileRemoved",
        [](const startup_test::ProgramFolder& f) { std::filesystem::remove(f.midi() + "c.mid"); },
        "File {MIDI}c.mid not found!\rWill be ignored.", { "Alpha", "Bravo", "Delta", "Echo" } },
    { "FileBroken", [](const startup_test::ProgramFolder& f) { f.writeBroken("c.mid"); }, "{MIDI}c.mid",
        kTitles },
};

class OkAfterChange : public ::testing::TestWithParam<OkCase> { };

// The program is built in the body, not in the test class, because the case must spoil the file
// between the start and the opening of the composer.
TEST_P(OkAfterChange, RescansWarnsOnceAndDropsTheTrack)
{
    const OkCase& c = GetParam();
    ComposerFixture program;
    c.spoil(program.folder);
    ASSERT_TRUE(program.compose([] { ComposerFixture::press("BitBtn3"); }));

    EXPECT_EQ(Form2->result(), QDialog::Accepted);
    const std::vector<Box> boxes = program.takeBoxes();
    // An assertion, because boxes[0] is read next. It also proves that the rescan does not warn
    // twice about the same file.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, MessageKind::Warning);
    std::string want = c.warning;
    // 6 is the length of "{MIDI}". Each row must contain the placeholder: without it find gives
    // npos and replace throws.
    want.replace(want.find("{MIDI}"), 6, program.folder.midi());
    EXPECT_NE(boxes[0].text.find(want), std::string::npos) << boxes[0].text;

    EXPECT_EQ(Form1->playList().items(), (Strings { "0:11 Alpha", "0:12 Bravo", "0:14 Delta", "0:15 Echo" }));
    EXPECT_EQ(Form1->playList().itemIndex(), 0);
    // The file names lose c.mid just as the entries lose Charlie, so entry 2 is Delta and file 2
    // is d.mid. The two lists are paired by index alone.
    EXPECT_EQ(Form2->MIDIfiles.items(), (Strings { "a.mid", "b.mid", "d.mid", "e.mid" }));
    EXPECT_EQ(Form2->listBox1().items(), c.fullTitles);
    // Four of each with the file removed, five of each with it broken.
    EXPECT_EQ(Form2->FullMIDIFiles.count(), Form2->listBox1().count());
    EXPECT_EQ(ComposerFixture::mainLabel("LabNumTrk"), "4");
    // 11 + 12 + 14 + 15 = 52 seconds, without Charlie's 13.
    EXPECT_EQ(ComposerFixture::mainLabel("LabTotTim"), "0:00:52");
}

// Names each instance after its case, as in
// Files/OkAfterChange.RescansWarnsOnceAndDropsTheTrack/FileRemoved.
INSTANTIATE_TEST_SUITE_P(Files, OkAfterChange, ::testing::ValuesIn(okCases),
    [](const ::testing::TestParamInfo<OkCase>& info) { return std::string(info.param.name); });

TEST(ComposerOk, HandsTheEditedListOverMeasured)
{
    ComposerFixture program;
    ASSERT_TRUE(program.compose([] {
        // Zero-based places in the full list, in the order they are to play: 4 is Echo and 1 is
        // Bravo.
        ComposerFixture::composeFrom({ 4, 1 });
        ComposerFixture::press("BitBtn3");
    }));
    EXPECT_EQ(Form1->playList().items(), (Strings { "0:15 Echo", "0:12 Bravo" }));
    EXPECT_EQ(Form1->playList().itemIndex(), 0);
    EXPECT_EQ(Form2->MIDIfiles.items(), (Strings { "e.mid", "b.mid" }));
    EXPECT_EQ(ComposerFixture::mainLabel("LabNumTrk"), "2");
    // 15 + 12 = 27 seconds.
    EXPECT_EQ(ComposerFixture::mainLabel("LabTotTim"), "0:00:27");
    EXPECT_TRUE(program.takeBoxes().empty());
    // The full list is the catalogue: composing never changes it.
    EXPECT_EQ(Form2->listBox1().items(), kTitles);
}

// Ok on an empty play list: nothing is left to play, so nothing shows a track and Play does nothing.
TEST(ComposerOk, AnEmptyListShowsNoTrackAndPlayDoesNothing)
{
    ComposerFixture program;
    // Entry 2 is Charlie. Playing it fills the track labels, so the later checks can tell labels
    // that were kept from labels that were cleared.
    Form1->playList().setItemIndex(2);
    Form1->PlayTrack();
    ASSERT_EQ(ComposerFixture::mainLabel("LabTrk"), "Charlie");
    // With entries left the track data stay as they were.
    ASSERT_TRUE(program.compose([] {
        ComposerFixture::composeFrom({ 4 });
        ComposerFixture::press("BitBtn3");
    }));
    EXPECT_EQ(ComposerFixture::mainLabel("LabTrk"), "Charlie");
    EXPECT_EQ(ComposerFixture::mainLabel("LabTrkTim"), "0:13");
    ASSERT_TRUE(program.compose([] {
        // Empties the composer's play list, so Ok hands over no entries.
        ComposerFixture::press("Button1");
        ComposerFixture::press("BitBtn3");
    }));
    EXPECT_EQ(Form1->playList().count(), 0);
    EXPECT_EQ(ComposerFixture::mainLabel("LabTrk"), "");
    EXPECT_EQ(ComposerFixture::mainLabel("LabTrkTim"), "0:00");
    EXPECT_EQ(ComposerFixture::mainLabel("LabMin") + ":" + ComposerFixture::mainLabel("LabSec"), "0:00");
    auto* player = Form1->findChild<MediaPlayerControl*>("MediaPlayer1");
    // With no entry to play, the click must raise no box and open no device, and the look stays
    // stopped.
    ComposerFixture::click(player->buttonWidget(MediaPlayerControl::btPlay));
    EXPECT_TRUE(program.takeBoxes().empty());
    EXPECT_EQ(Form1->look(), TForm1::Look::Stopped);
    EXPECT_FALSE(Form1->device().isOpen());
    EXPECT_EQ(ComposerFixture::mainLabel("LabTrk"), "");
}

// Every way out but Ok: the main window's list and its files stay as they were, paired.
struct CloseCase {
    const char* name;
    // Called while the dialog is open, and must leave it hidden by the time it returns.
    std::function<void()> close;
};

void PrintTo(const CloseCase& c, std::ostream* os)
{
    *os << c.name;
}

const CloseCase closeCases[] = {
    { "CancelButton", [] { ComposerFixture::press("BitBtn2"); } },
    { "WindowManagerClose", [] { Form2->close(); } },
    { "Reject", [] { Form2->reject(); } },
};

class LeavingWithoutOk : public ::testing::TestWithParam<CloseCase> { };

TEST_P(LeavingWithoutOk, KeepsThePlayListAndItsFiles)
{
    ComposerFixture program;
    ASSERT_TRUE(program.compose([] {
        ComposerFixture::composeFrom({ 3, 0 });
        // Shows that the edit really took effect. Otherwise the unchanged lists below would prove
        // nothing.
        EXPECT_EQ(Form2->MIDIfiles.items(), (Strings { "d.mid", "a.mid" }));
        GetParam().close();
        EXPECT_FALSE(Form2->isVisible());
    }));
    // All three ways must end in the same result, the one that tells them from Ok.
    EXPECT_EQ(Form2->result(), QDialog::Rejected);
    EXPECT_EQ(Form1->playList().items(), kEntries);
    EXPECT_EQ(Form2->MIDIfiles.items(), kFiles);
    EXPECT_FALSE(Form2->previewDevice().isOpen());

    // A second opening must show the main window's five entries again, not the dropped Delta and
    // Alpha.
    ASSERT_TRUE(program.compose([] {
        EXPECT_EQ(Form2->listBox2().items(), kTitles);
        ComposerFixture::press("BitBtn2");
    }));
    EXPECT_TRUE(program.takeBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Ways, LeavingWithoutOk, ::testing::ValuesIn(closeCases),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

TEST(ComposerSave, SavedListIsTheNextStartsPlayListWhileCancelKeepsTheOld)
{
    ComposerFixture program;
    ASSERT_TRUE(program.compose([] {
        ComposerFixture::composeFrom({ 2, 4 });
        ComposerFixture::press("BitBtn1");
        // Save does not close the dialog, so the Cancel that follows is what ends this round.
        EXPECT_TRUE(Form2->isVisible());
        ComposerFixture::press("BitBtn2");
    }));
    EXPECT_TRUE(program.takeBoxes().empty());
    // Each entry is a title line, a file name line and an empty line, all ended by CR LF. Places 2
    // and 4 give Charlie, then Echo.
    EXPECT_EQ(
        readFile(program.folder.midi() + "mylist.txt"), "Charlie\r\nc.mid\r\n\r\nEcho\r\ne.mid\r\n\r\n");
    // Saving does not commit the edit to the running program: Cancel still brings back the old
    // list.
    EXPECT_EQ(Form1->playList().items(), kEntries);
    EXPECT_EQ(Form2->MIDIfiles.items(), kFiles);

    EXPECT_EQ(ComposerFixture::listOfANewStart(program.folder), (Strings { "0:13 Charlie", "0:15 Echo" }));
}

TEST(ComposerSave, IntoAMissingFolderReportsTheErrorAndStaysOpen)
{
    ComposerFixture program;
    // Renaming takes the whole MIDI folder away after the start, so the lists stay filled while
    // their files can no longer be reached.
    const std::string moved = program.folder.dir() + "elsewhere";
    std::filesystem::rename(program.folder.midi(), moved);
    ASSERT_TRUE(program.compose([&] {
        // The preview cannot open its first track either, and says so.
        const std::vector<Box> opening = program.takeBoxes();
        // A failed ASSERT inside the lambda leaves only the lambda, not the test function.
        ASSERT_EQ(opening.size(), 1u);
        EXPECT_NE(opening[0].text.find("a.mid"), std::string::npos) << opening[0].text;
        ComposerFixture::press("BitBtn1");
        EXPECT_TRUE(Form2->isVisible());
        const std::vector<Box> boxes = program.takeBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].kind, MessageKind::Error);
        EXPECT_NE(boxes[0].text.find(program.folder.midi() + "mylist.txt"), std::string::npos)
            << boxes[0].text;
        ComposerFixture::press("BitBtn2");
    }));
    // Save must fail without creating the missing folder.
    EXPECT_FALSE(std::filesystem::exists(program.folder.midi()));
    EXPECT_EQ(Form1->playList().items(), kEntries);
}

} // namespace
