// The program's start in a temporary program folder: which lists it chooses, what the scan shows,
// the boxes it raises and what the windows look like at that moment, and the creation handlers.

#include "support/ProgramFolder.h"
#include "support/RunningJukebox.h"

#include "core/AddToCatalogue.h"
#include "sequencer/Engine.h"
#include "services/MessageBox.h"
#include "services/Notices.h"
#include "widgets/SegmentShape.h"
#include "windows/Globals.h"
#include "windows/Startup.h"
#include "windows/Uconstr.h"
#include "windows/Umain.h"
#include "windows/warning.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>

using jukebox::MessageKind;
using startup_test::ProgramFolder;
using Strings = std::vector<std::string>;

namespace {

// One message box as the program raised it, with what the user could see at that moment.
struct Box {
    // Error or Warning in the cases below; it also settles whether the splash may be up, since a
    // Warning is expected over the splash and an Error without it.
    MessageKind kind;
    std::string text;
    bool splashVisible;
    bool mainVisible;
    // True while an override cursor is set, whichever shape it has.
    bool hourglass;
    bool formsCreated;
};

// One run of the program and all it needs. A test fills folder first, then calls start(), then
// reads the form globals and boxes; what is written to the folder after start() comes too late for
// the choice of lists.
class StartupFixture {
public:
    ProgramFolder folder;
    std::unique_ptr<seq::Engine> engine = seq::Engine::createManual();
    std::vector<Box> boxes;

    // Empty until start(). It stays the last member so that it is destroyed first: the running
    // program holds a bare pointer to engine and a callback that writes into boxes through this,
    // and both must outlive it.
    std::optional<jukebox::test::RunningJukebox> running;

    // Starts the program on the temporary folder with the test's engine. Boxes go to the callback,
    // which records them in the order they are raised, so no test has to answer one.
    void start()
    {
        running.emplace(jukebox::test::RunningJukebox::Options {
            .programPath = folder.programFile(),
            .engine = engine.get(),
            .boxes =
                [this](MessageKind kind, const QString& text) {
                    // The state is taken inside the callback because it changes as the start goes
                    // on. Each form pointer is tested for null before use, so a box raised before
                    // the forms exist is recorded with false values instead of crashing the test.
                    boxes.push_back(Box { kind, text.toStdString(), Form3 && Form3->isVisible(),
                        Form1 && Form1->isVisible(), QApplication::overrideCursor() != nullptr,
                        Form1 && Form3 && AboutForm && Form2 });
                },
        });
    }

    // Needs start() to have run and a label of exactly this object name: findChild gives null for
    // an unknown name, and the result is used unchecked.
    static QString label(const char* name) { return Form1->findChild<QLabel*>(name)->text(); }
};

// Matched by position with builtInFiles: title i belongs to file i. The NoListFiles case expects
// this same order in the play list and in the catalogue.
const Strings builtInTitles { "Ode to Joy", "Greensleeves", "Fur Elise", "Canon in D", "Turkish March",
    "In the Hall of the Mountain King", "Minuet in G", "Scarborough Fair", "The Entertainer",
    "When the Saints Go Marching In" };
const Strings builtInFiles { "odetojoy.mid", "greensle.mid", "furelise.mid", "canon.mid", "turkish.mid",
    "mountain.mid", "minuet.mid", "scarboro.mid", "entertai.mid", "saints.mid" };

struct ExpectedBox {
    MessageKind kind;
    // The folder is temporary and its path differs from run to run, so the text holds a
    // placeholder that withFolder() fills in.
    std::string text; ///< "{MIDI}" stands for the MIDI folder
    bool exact; ///< else text is a part of the box's text
};

// One program folder and what a start from it must show. The play list and the full list are given
// apart because they can differ: a broken MIDI file leaves the first but stays in the second.
struct Case {
    const char* name;
    // Runs after the built-in melodies are written and before the start, so a case can name those
    // files without making them.
    std::function<void(const ProgramFolder&)> setUp;
    Strings playList; ///< PlayList entry texts
    Strings playFiles; ///< MIDIfiles
    Strings fullTitles; ///< ListBox1
    Strings fullFiles; ///< FullMIDIFiles
    // Sum of the play list's lengths as h:mm:ss. The ten built-in melodies last 10 to 19 seconds,
    // which makes 145 seconds, or "0:02:25".
    std::string total; ///< LabTotTim
    std::string count; ///< LabNumTrk
    std::vector<ExpectedBox> boxes;
    // Matched as a part of each entry, so "mountain" also finds "mountain.mid". Left empty, the
    // check is skipped.
    std::string nowhere = {}; ///< a text that must appear in no list
};

// Puts the real MIDI folder in place of the first "{MIDI}"; a text without it comes back
// unchanged. The folder's path brings its own closing slash, so "{MIDI}gone.mid" needs none.
std::string withFolder(std::string text, const ProgramFolder& folder)
{
    const std::string key = "{MIDI}";
    if (const auto at = text.find(key); at != std::string::npos)
        text.replace(at, key.size(), folder.midi());
    return text;
}

// Each row is a test of its own, and its name becomes part of the test's name: it must be unique
// and hold only letters, digits and underscores.
const Case cases[] = {
    { "NoListFiles", [](const ProgramFolder&) {},
        { "0:10 Ode to Joy", "0:11 Greensleeves", "0:12 Fur Elise", "0:13 Canon in D", "0:14 Turkish March",
            "0:15 In the Hall of the Mountain King", "0:16 Minuet in G", "0:17 Scarborough Fair",
            "0:18 The Entertainer", "0:19 When the Saints Go Marching In" },
        builtInFiles, builtInTitles, builtInFiles, "0:02:25", "10", {} },
    { "OnlyFullList",
        [](const ProgramFolder& f) {
            // The titles differ from the built-in ones and the order is not theirs, so a start
            // that fell back to the built-in list would fail here. 13 + 19 + 10 seconds give
            // "0:00:42".
            f.writeList("fulllist.txt",
                { { "Canon", "canon.mid" }, { "Saints", "saints.mid" }, { "Joy", "odetojoy.mid" } });
        },
        { "0:13 Canon", "0:19 Saints", "0:10 Joy" }, { "canon.mid", "saints.mid", "odetojoy.mid" },
        { "Canon", "Saints", "Joy" }, { "canon.mid", "saints.mid", "odetojoy.mid" }, "0:00:42", "3", {} },
    { "OnlyPersonalList",
        [](const ProgramFolder& f) {
            f.writeList("mylist.txt", { { "Mine A", "furelise.mid" }, { "Mine B", "minuet.mid" } });
        },
        { "0:12 Mine A", "0:16 Mine B" }, { "furelise.mid", "minuet.mid" }, { "Mine A", "Mine B" },
        { "furelise.mid", "minuet.mid" }, "0:00:28", "2", {} },
    { "BothListFiles",
        [](const ProgramFolder& f) {
            f.writeList("mylist.txt", { { "Mine A", "furelise.mid" }, { "Mine B", "minuet.mid" } });
            // mountain.mid is on disk, so its absence from the lists can only come from the
            // personal list being chosen over this file.
            f.writeList("fulllist.txt", { { "Full only", "mountain.mid" } });
        },
        { "0:12 Mine A", "0:16 Mine B" }, { "furelise.mid", "minuet.mid" }, { "Mine A", "Mine B" },
        { "furelise.mid", "minuet.mid" }, "0:00:28", "2", {}, "mountain" },
    // Files the user added stay in the catalogue of a start from the personal list, after its own
    // entries, once each, less those whose file is gone; the full-list file's own entries stay out.
    { "PersonalListAndAddedFiles",
        [](const ProgramFolder& f) {
            f.writeList("mylist.txt", { { "Mine A", "furelise.mid" }, { "Mine B", "minuet.mid" } });
            f.writeList("fulllist.txt", { { "Full only", "mountain.mid" }, { "Added", "canon.mid" } });
            // One entry for each outcome: canon.mid is new and goes to the end; minuet.mid is
            // already listed, and the other title does not make it a second entry; gone.mid does
            // not exist and is dropped without a box.
            f.writeList("added.txt",
                { { "Added", "canon.mid" }, { "Mine B again", "minuet.mid" }, { "Gone", "gone.mid" } });
        },
        { "0:12 Mine A", "0:16 Mine B" }, { "furelise.mid", "minuet.mid" }, { "Mine A", "Mine B", "Added" },
        { "furelise.mid", "minuet.mid", "canon.mid" }, "0:00:28", "2", {}, "mountain" },
    // Without a personal list the full-list file, which lists the added files too, is the catalogue.
    { "AddedFilesWithoutPersonalList",
        [](const ProgramFolder& f) {
            f.writeList("fulllist.txt", { { "Canon", "canon.mid" } });
            // saints.mid exists and is missing from the full-list file here, so finding it nowhere
            // shows that this file is not merged in without a personal list.
            f.writeList("added.txt", { { "Saints", "saints.mid" } });
        },
        { "0:13 Canon" }, { "canon.mid" }, { "Canon" }, { "canon.mid" }, "0:00:13", "1", {}, "Saints" },
    // Written by an editor that ends lines with LF alone, one line end of each kind at the last track.
    { "PersonalListWithLfLineEnds",
        [](const ProgramFolder& f) {
            // A track is a title line, a file line and an empty line. After "minuet.mid\r\n" the
            // lone "\r" is that empty line, so "Mine C" is still read as a title; the last track
            // has no empty line after it.
            f.writeFile(
                "mylist.txt", "Mine A\nfurelise.mid\n\nMine B\nminuet.mid\r\n\rMine C\r\ncanon.mid\n");
        },
        { "0:12 Mine A", "0:16 Mine B", "0:13 Mine C" }, { "furelise.mid", "minuet.mid", "canon.mid" },
        { "Mine A", "Mine B", "Mine C" }, { "furelise.mid", "minuet.mid", "canon.mid" }, "0:00:41", "3", {} },
    { "PersonalListNamesMissingFile",
        [](const ProgramFolder& f) {
            // The missing file takes its title along in all four lists, so titles and files still
            // match by position: C moves up to second place beside canon.mid.
            f.writeList("mylist.txt", { { "A", "odetojoy.mid" }, { "B", "gone.mid" }, { "C", "canon.mid" } });
        },
        { "0:10 A", "0:13 C" }, { "odetojoy.mid", "canon.mid" }, { "A", "C" },
        { "odetojoy.mid", "canon.mid" }, "0:00:23", "2",
        { { MessageKind::Warning, "File {MIDI}gone.mid not found!\rWill be ignored.", true } }, "gone" },
    { "TwelveMinuteTrack",
        [](const ProgramFolder& f) {
            // 720,000 ms are 12 minutes. An entry shows minutes and seconds, "12:00", while the
            // total has an hours field: "0:12:10" with the 10 seconds of the other track.
            f.writeMelody("long.mid", 720'000);
            f.writeList("mylist.txt", { { "Long", "long.mid" }, { "A", "odetojoy.mid" } });
        },
        { "12:00 Long", "0:10 A" }, { "long.mid", "odetojoy.mid" }, { "Long", "A" },
        { "long.mid", "odetojoy.mid" }, "0:12:10", "2", {} },
    { "EmptyPlayList", [](const ProgramFolder& f) { f.writeList("mylist.txt", {}); }, {}, {}, {}, {},
        "0:00:00", "0", {} },
    { "UnreadableListFile", [](const ProgramFolder& f) { f.writeUnreadableList("mylist.txt"); }, {}, {}, {},
        {}, "0:00:00", "0", { { MessageKind::Error, "{MIDI}mylist.txt", false } } },
    // The play list's file names keep in step with the empty play list, or the composer's next
    // Ok would measure files against titles that are not there.
    { "UnreadableFullListFile", [](const ProgramFolder& f) { f.writeUnreadableList("fulllist.txt"); }, {}, {},
        {}, {}, "0:00:00", "0", { { MessageKind::Error, "{MIDI}fulllist.txt", false } } },
    { "BrokenMidiFile",
        [](const ProgramFolder& f) {
            // Unlike a missing file, one that exists but cannot be measured keeps its place in the
            // full list; just the play list and the totals go without it.
            f.writeBroken("broken.mid");
            f.writeList(
                "mylist.txt", { { "A", "odetojoy.mid" }, { "Bad", "broken.mid" }, { "C", "canon.mid" } });
        },
        { "0:10 A", "0:13 C" }, { "odetojoy.mid", "canon.mid" }, { "A", "Bad", "C" },
        { "odetojoy.mid", "broken.mid", "canon.mid" }, "0:00:23", "2",
        { { MessageKind::Warning, "broken.mid", false } } },
};

// GoogleTest makes a new object for each case, so every case has its own folder, engine and record
// of boxes.
class StartupCase : public ::testing::TestWithParam<Case> {
protected:
    StartupFixture program;
};

TEST_P(StartupCase, ChoosesScansAndFillsTheMainWindow)
{
    const Case& c = GetParam();
    program.folder.writeBuiltIns();
    c.setUp(program.folder);
    program.start();

    EXPECT_EQ(Form1->playList().items(), c.playList);
    EXPECT_EQ(Form2->MIDIfiles.items(), c.playFiles);
    EXPECT_EQ(Form2->listBox1().items(), c.fullTitles);
    EXPECT_EQ(Form2->FullMIDIFiles.items(), c.fullFiles);
    EXPECT_EQ(StartupFixture::label("LabTotTim").toStdString(), c.total);
    EXPECT_EQ(StartupFixture::label("LabNumTrk").toStdString(), c.count);
    // The first entry is selected after a start; an empty list has no selection, which is -1.
    EXPECT_EQ(Form1->playList().itemIndex(), c.playList.empty() ? -1 : 0);

    // Stops the test on a mismatch, because the loop reads both vectors by the same index and
    // would run past the end of the shorter one.
    ASSERT_EQ(program.boxes.size(), c.boxes.size());
    for (std::size_t i = 0; i < c.boxes.size(); ++i) {
        const Box& box = program.boxes[i];
        const std::string want = withFolder(c.boxes[i].text, program.folder);
        EXPECT_EQ(box.kind, c.boxes[i].kind);
        if (c.boxes[i].exact)
            EXPECT_EQ(box.text, want);
        else
            EXPECT_NE(box.text.find(want), std::string::npos) << box.text;
        EXPECT_FALSE(box.hourglass) << "a box must not show under the hourglass";
        EXPECT_FALSE(box.mainVisible);
        EXPECT_TRUE(box.formsCreated);
        // Scan warnings come while the splash says "Loading"; a failed list read takes the splash
        // down before its error shows, so the user is not left with a splash that never goes.
        EXPECT_EQ(box.splashVisible, box.kind == MessageKind::Warning);
    }

    // listBox2 is looked at here alone; the other four lists were already compared in full.
    if (!c.nowhere.empty()) {
        for (const Strings& list : { Form1->playList().items(), Form2->MIDIfiles.items(),
                 Form2->listBox1().items(), Form2->FullMIDIFiles.items(), Form2->listBox2().items() })
            for (const std::string& item : list)
                EXPECT_EQ(item.find(c.nowhere), std::string::npos) << item;
    }

    EXPECT_FALSE(Form3->isVisible());
    EXPECT_FALSE(Form1->isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Without this function the cases would be numbered, and a failure would not tell which folder it
// came from.
INSTANTIATE_TEST_SUITE_P(ProgramFolders, StartupCase, ::testing::ValuesIn(cases),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(Startup, CreationHandlersSetPathsSegmentsAndIcons)
{
    StartupFixture program;
    program.folder.writeBuiltIns();
    program.start();

    EXPECT_EQ(ExeDir, program.folder.dir());
    EXPECT_EQ(jukebox::helpFile(), program.folder.dir() + "jukebox.HLP");
    // The segments are counted from 1, so index 1 holds "Shape1" and index 20 "Shape20"; index 0
    // is not looked at.
    for (int i = 1; i <= 20; ++i) {
        ASSERT_NE(Segments[std::size_t(i)], nullptr);
        EXPECT_EQ(Segments[std::size_t(i)]->objectName(), QString("Shape%1").arg(i));
    }
    const auto x = [](const char* name) { return Form1->findChild<QLabel*>(name)->x(); };
    EXPECT_EQ(x("Image1"), x("Image3"));
    EXPECT_EQ(x("Image2"), x("Image3"));
    // isVisibleTo() asks whether the image would show if Form1 did. Form1 is still hidden at this
    // point, so isVisible() would be false for all three images and prove nothing.
    EXPECT_TRUE(Form1->findChild<QLabel*>("Image3")->isVisibleTo(Form1));
    EXPECT_FALSE(Form1->findChild<QLabel*>("Image1")->isVisibleTo(Form1));
    EXPECT_FALSE(Form1->findChild<QLabel*>("Image2")->isVisibleTo(Form1));
    EXPECT_EQ(Form1->windowIconText(), jukebox::applicationTitle());
    EXPECT_TRUE(program.boxes.empty());
}

// Copies an earlier adding left in no list when the program was killed: the start says so in a
// notice once the main window is up, never in a box that waits.
TEST(Startup, CopiesAnAddingCutShortLeftAreSaidInANotice)
{
    StartupFixture program;
    program.folder.writeBuiltIns();
    program.folder.writeMelody("kept.mid", 2'000);
    // kept.mid is on disk and named in the journal, but with no list files the built-in list is
    // used and does not have it. That is what makes it a leftover.
    program.folder.writeFile(jukebox::kAddingJournal, "kept.mid\n");
    std::vector<jukebox::ShownNotice> notices;
    // Set before the start, so that a notice given during start() is caught too.
    jukebox::setNoticeHook([&](const jukebox::ShownNotice& notice) { notices.push_back(notice); });
    program.start();
    // The notice may come after start() has returned, so this keeps handling events until one
    // arrives or the wait runs out.
    QTRY_VERIFY(!notices.empty());
    jukebox::setNoticeHook({});
    EXPECT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].topic, seq::NoticeTopic::Adding);
    EXPECT_TRUE(notices[0].text.startsWith(QStringLiteral(
        "An adding of files was cut short: 1 file copied into the MIDI folder is in no list (kept.mid)")))
        << notices[0].text.toStdString();
    EXPECT_TRUE(program.boxes.empty());
}

TEST(Startup, HandlerErrorIsShownAndTheProgramGoesOn)
{
    StartupFixture program;
    program.folder.writeBuiltIns();
    program.start();
    Form1->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));

    int presses = 0;
    auto* button = new QPushButton(Form1);
    button->setGeometry(0, 0, 20, 20);
    button->show();
    // Stands for any handler of the program that fails. The message is made up and no file is
    // read; what counts is that the exception's text reaches the box unchanged.
    QObject::connect(button, &QPushButton::clicked, [&presses] {
        ++presses;
        throw std::runtime_error("Cannot read /nowhere/mylist.txt: Input/output error");
    });
    QTest::mouseClick(button, Qt::LeftButton);
    // The second press shows that the first exception did not stop events from being delivered:
    // both presses must be counted and each must raise its own box.
    QTest::mouseClick(button, Qt::LeftButton);

    EXPECT_EQ(presses, 2);
    ASSERT_EQ(program.boxes.size(), 2u);
    EXPECT_EQ(program.boxes[0].kind, MessageKind::Error);
    EXPECT_EQ(program.boxes[0].text, "Cannot read /nowhere/mylist.txt: Input/output error");
}

// The scan's warning holds a bare "\r", and the boxes recorded above keep it; the change to "\n"
// belongs to the displayed text.
TEST(MessageBoxText, LoneCarriageReturnIsALineBreak)
{
    EXPECT_EQ(jukebox::messageDisplayText("File x not found!\rWill be ignored."),
        QString("File x not found!\nWill be ignored."));
    // The pair counts as one line end: replacing each "\r" by itself would give "a\n\nb", with an
    // empty line between.
    EXPECT_EQ(jukebox::messageDisplayText("a\r\nb"), QString("a\nb"));
}

} // namespace
