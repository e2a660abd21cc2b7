// The user's own files coming in through the windows: real drag-and-drop events carrying file URLs on
// the composer's full list and on the main window, and the full list's context menu with its file
// dialog answered by the test.

#include "ComposerFixture.h"

#include "core/Ufiles2.h"
#include "sequencer/SequencerDevice.h"
#include "services/MessageBox.h"
#include "smf/MidiWriter.h"
#include "windows/AddFiles.h"
#include "windows/Globals.h"
#include "windows/Uconstr.h"
#include "windows/Umain.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QProgressDialog>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace composer_test;

namespace {

namespace fs = std::filesystem;

// A MIDI file outside the MIDI folder, named in its first track when a name is given.
QString ownFile(const startup_test::ProgramFolder& folder, const std::string& relative, int millis,
    const std::string& name = {})
{
    // 500 ticks a quarter at 500'000 microseconds a quarter make one tick a millisecond, so millis
    // can serve as the tick at which the track ends.
    smf::MidiWriter writer(500, 1);
    const int track = writer.addTrack();
    if (!name.empty())
        writer.trackName(track, name);
    writer.tempo(track, 0, 500'000);
    writer.note(track, 0, 0, 67, 100, 300);
    writer.endOfTrack(track, std::uint32_t(millis));
    const std::string path = folder.dir() + relative;
    fs::create_directories(fs::path(path).parent_path());
    writer.save(path);
    return QString::fromStdString(path);
}

// What a file manager's drag does: enters over the widget, then drops there. True when accepted.
bool dropFiles(QWidget* target, const QStringList& files)
{
    // The data lives only until this function returns, while the files are added later from the
    // event loop. The window therefore has to take the paths out of it during the drop.
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& file : files)
        urls << QUrl::fromLocalFile(file);
    data.setUrls(urls);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // A widget that refuses the enter gets no drop, so the drop is not sent either and the caller
    // sees false.
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

// Waits for what the event loop brings about, with a bound that only a broken program reaches.
template <typename Condition> bool eventually(Condition condition)
{
    // Runs the event loop while it waits and returns as soon as the condition holds, so the 20
    // seconds are spent only on failure.
    return QTest::qWaitFor(condition, 20'000);
}

// The boxes shown, once there are any.
std::vector<Box> boxesShown(ComposerFixture& f)
{
    std::vector<Box> boxes;
    EXPECT_TRUE(eventually([&] {
        boxes = f.takeBoxes();
        return !boxes.empty();
    }));
    return boxes;
}

Strings items(QListWidget* list)
{
    Strings texts;
    for (int i = 0; i < list->count(); ++i)
        texts.push_back(list->item(i)->text().toStdString());
    return texts;
}

Strings playListEntries()
{
    return Form1->playList().items();
}

// Opens the full list's context menu as a right click does and triggers one of its commands.
// False when the menu did not show or the command is not enabled.
bool runFullListCommand(const QString& text)
{
    QListWidget* list = ComposerFixture::list("ListBox1");
    const QPoint at = list->viewport()->rect().center();
    // Sent to the viewport, the part of the list that receives the mouse, with the position given
    // both in its own and in screen coordinates.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &event);
    // The menu must open without blocking, or sendEvent would not return before it was closed.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu)
        return false;
    bool ran = false;
    for (QAction* action : menu->actions()) {
        if (action->text() == text && action->isEnabled()) {
            // The menu is closed before its command runs, because the command may open a dialog
            // and should not do so under an open popup.
            menu->close();
            action->trigger();
            ran = true;
        }
    }
    menu->close();
    return ran;
}

// Answers the file dialog for as long as the object lives and counts how often it was asked. The
// hook holds a pointer to this object, so the destructor has to take the hook out again.
class FileDialogAnswer {
public:
    explicit FileDialogAnswer(QStringList files)
    {
        jukebox::setFileDialogHook([this, files](QWidget*) {
            ++asked;
            return files;
        });
    }
    ~FileDialogAnswer() { jukebox::setFileDialogHook({}); }
    int asked = 0;
};

TEST(Adding, DropOntoTheMainWindowAddsToBothListsWithTotalsAndStartsTheFirstWhenNothingPlays)
{
    ComposerFixture f;
    // Two MIDI files and a text file. The first has no track name and is titled after its file;
    // 9'500 ms was chosen to show how a half second is displayed.
    const QStringList files = { ownFile(f.folder, "downloads/night_song.mid", 20'000),
        ownFile(f.folder, "downloads/extra.kar", 9'500, "Extra Tune"),
        QString::fromStdString(f.folder.dir() + "downloads/readme.txt") };
    std::ofstream(files[2].toStdString()) << "not music";

    // Over the play list, which takes no drops itself: the window takes them.
    QListWidget* playList = Form1->findChild<QListWidget*>("PlayList");
    ASSERT_TRUE(dropFiles(playList->viewport(), files));
    // Five entries to begin with and two new ones. The adding goes on after the drop has returned,
    // so the test waits for the result instead of reading it at once.
    ASSERT_TRUE(eventually([&] { return int(playListEntries().size()) == 7; }));

    const Strings entries = playListEntries();
    // 9.5 seconds show as 0:09: the time is cut, not rounded.
    EXPECT_EQ(
        Strings(entries.begin() + 5, entries.end()), (Strings { "0:20 night song", "0:09 Extra Tune" }));
    EXPECT_EQ(ComposerFixture::mainLabel("LabNumTrk"), "7");
    // 11 + 12 + 13 + 14 + 15 + 20 + 9.5 seconds.
    EXPECT_EQ(ComposerFixture::mainLabel("LabTotTim"), "0:01:34");
    // The play list's files and the full list grow together, with the new files at index 5 and 6
    // behind the five that were there.
    EXPECT_EQ(Form2->MIDIfiles.items()[5], "night_song.mid");
    EXPECT_EQ(Form2->MIDIfiles.items()[6], "extra.kar");
    EXPECT_EQ(Form2->FullMIDIFiles.count(), 7);
    EXPECT_TRUE(fs::exists(f.folder.midi() + "night_song.mid"));
    EXPECT_EQ(jukebox::parseListFile(jukebox::readFileBytes(f.folder.midi() + "fulllist.txt")).fileNames,
        Form2->FullMIDIFiles.items());

    EXPECT_EQ(Form1->look(), TForm1::Look::Playing);
    // Nothing was playing, so the first file added, at index 5, is selected and started.
    EXPECT_EQ(Form1->playList().itemIndex(), 5);
    EXPECT_EQ(ComposerFixture::mainLabel("LabTrk"), "night song");
    EXPECT_TRUE(f.takeBoxes().empty()) << "the text file is skipped without a word";

    // The composer shows them afterwards, in both lists.
    EXPECT_TRUE(f.compose([] {
        EXPECT_EQ(items(ComposerFixture::list("ListBox1")).back(), "Extra Tune");
        EXPECT_EQ(items(ComposerFixture::list("ListBox2")).back(), "Extra Tune");
    }));
}

// The fixture's program has a personal list, which the next start takes both lists from: what the
// user added, to the play list or to the catalogue alone, is there again all the same.
TEST(Adding, WhatIsAddedWithAPersonalListIsListedAfterARestart)
{
    ComposerFixture f;
    ASSERT_TRUE(dropFiles(Form1, { ownFile(f.folder, "in/night_song.mid", 20'000) }));
    ASSERT_TRUE(eventually([&] { return playListEntries().size() == 6; }));
    EXPECT_TRUE(f.compose([&] {
        QListWidget* full = ComposerFixture::list("ListBox1");
        ASSERT_TRUE(dropFiles(full->viewport(), { ownFile(f.folder, "in/other.mid", 3'000, "Other Tune") }));
        ASSERT_TRUE(eventually([&] { return full->count() == 7; }));
        ComposerFixture::press("BitBtn2");
    }));
    EXPECT_TRUE(f.takeBoxes().empty());

    Strings played = kEntries;
    played.push_back("0:20 night song");
    Strings catalogue = kTitles;
    catalogue.insert(catalogue.end(), { "night song", "Other Tune" });
    EXPECT_EQ(ComposerFixture::listOfANewStart(f.folder), played);
    EXPECT_EQ(ComposerFixture::listOfANewStart(f.folder, true), catalogue);
    // The personal list has the one added to the play list as its own entry, at its end.
    EXPECT_EQ(jukebox::parseListFile(jukebox::readFileBytes(f.folder.midi() + "mylist.txt")).fileNames,
        (Strings { "a.mid", "b.mid", "c.mid", "d.mid", "e.mid", "night_song.mid" }));
}

// The list that keeps them cannot be saved (a folder stands in its place): the files are added all the
// same, and one warning says, plain words first, that the next start would not list them.
TEST(Adding, AnAddedListThatCannotBeSavedCostsOneWarningAndTheFilesStay)
{
    ComposerFixture f;
    fs::create_directory(f.folder.midi() + "added.txt");
    ASSERT_TRUE(dropFiles(Form1, { ownFile(f.folder, "in/night_song.mid", 20'000) }));
    ASSERT_TRUE(eventually([&] { return playListEntries().size() == 6; }));
    EXPECT_EQ(Form2->listBox1().items().back(), "night song");
    const std::vector<Box> boxes = f.takeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, jukebox::MessageKind::Warning);
    EXPECT_EQ(boxes[0].text.rfind("The added files could not be kept for the next start: ", 0), 0u)
        << boxes[0].text;
    EXPECT_NE(boxes[0].text.find(f.folder.midi() + "added.txt"), std::string::npos) << boxes[0].text;
    // The personal list got it all the same.
    EXPECT_EQ(jukebox::parseListFile(jukebox::readFileBytes(f.folder.midi() + "mylist.txt")).fileNames.back(),
        "night_song.mid");
}

TEST(Adding, AKaraokeFileIsListedByItsTitle)
{
    ComposerFixture f;
    smf::MidiWriter writer(500, 1);
    const int music = writer.addTrack();
    writer.trackName(music, "Soft Karaoke");
    writer.note(music, 0, 0, 67, 100, 300);
    const int words = writer.addTrack();
    writer.trackName(words, "Words");
    const auto text = [&](std::uint32_t tick, const std::string& bytes) {
        writer.meta(words, tick, 0x01, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    };
    text(0, "@KMIDI KARAOKE FILE");
    text(0, "@T  Moon River ");
    text(0, "@THenry Mancini");
    text(100, "\\Moon ");
    text(200, "ri");
    text(300, "ver");
    const std::string path = f.folder.dir() + "in/moon_river_karaoke.kar";
    std::filesystem::create_directories(f.folder.dir() + "in");
    writer.save(path);

    ASSERT_TRUE(dropFiles(Form1, { QString::fromStdString(path) }));
    ASSERT_TRUE(eventually([&] { return playListEntries().size() == 6; }));
    EXPECT_EQ(playListEntries().back(), "0:00 Moon River");
    EXPECT_EQ(Form2->listBox1().items().back(), "Moon River");
}

// The main window's menu has "Add files..." as the composer's full list has: the chosen files go
// where a drop onto the window puts them. One that is no MIDI file says so first, then names it.
TEST(Adding, TheMainWindowsMenuAddsFilesAndAFileThatIsNoMidiSaysSoFirst)
{
    ComposerFixture f;
    const std::string notMidi = f.folder.dir() + "picked/letter.mid";
    FileDialogAnswer dialog(
        { ownFile(f.folder, "picked/first.mid", 1'000, "First Pick"), QString::fromStdString(notMidi) });
    std::ofstream(notMidi) << "Dear friend, this is a letter.";
    const QPoint at = Form1->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, Form1->mapToGlobal(at));
    QApplication::sendEvent(Form1, &event);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    menu->close();
    QAction* add = nullptr;
    for (QAction* action : menu->actions())
        if (action->text().remove(QLatin1Char('&')) == QLatin1String("Add files..."))
            add = action;
    ASSERT_NE(add, nullptr);
    add->trigger();
    EXPECT_EQ(dialog.asked, 1);
    ASSERT_TRUE(eventually([&] { return playListEntries().size() == 6; }));
    EXPECT_EQ(playListEntries().back(), "0:01 First Pick");
    EXPECT_EQ(Form2->listBox1().items().back(), "First Pick");
    const std::vector<Box> boxes = f.takeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, jukebox::MessageKind::Warning);
    EXPECT_EQ(boxes[0].text.rfind("Not a MIDI file: ", 0), 0u) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find(notMidi), std::string::npos) << boxes[0].text;
}

TEST(Adding, DropWhileATrackPlaysQueuesTheFilesAndTheTrackGoesOn)
{
    ComposerFixture f;
    Form1->playList().setItemIndex(1);
    // Starts the entry at index 1, Bravo, so that the drop meets a running track. The label is
    // checked first, as otherwise its staying the same would mean nothing.
    Form1->PlayTrack();
    ASSERT_EQ(ComposerFixture::mainLabel("LabTrk"), "Bravo");

    ASSERT_TRUE(dropFiles(Form1, { ownFile(f.folder, "in/later.mid", 3'000, "Later") }));
    ASSERT_TRUE(eventually([&] { return int(playListEntries().size()) == 6; }));
    EXPECT_EQ(playListEntries().back(), "0:03 Later");
    EXPECT_EQ(ComposerFixture::mainLabel("LabTrk"), "Bravo");
    // The selection must stay on the running track and not move to the new entry as it does when
    // nothing plays.
    EXPECT_EQ(Form1->playList().itemIndex(), 1);
    EXPECT_EQ(Form1->look(), TForm1::Look::Playing);
}

// A drag proposed as a move (Shift held, or the file manager's own default) is taken as the copy it
// is: a source told its files were moved may delete the user's originals.
TEST(Adding, ADragProposedAsAMoveIsTakenAsACopy)
{
    ComposerFixture f;
    const QString file = ownFile(f.folder, "mine/kept.mid", 2'000, "Kept");
    QMimeData data;
    data.setUrls({ QUrl::fromLocalFile(file) });
    const QPoint at = Form1->rect().center();
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::ShiftModifier);
    // Confirms that Shift makes Qt propose a move here. Without that the copy checked below would
    // be no more than the default.
    ASSERT_EQ(enter.proposedAction(), Qt::MoveAction);
    QApplication::sendEvent(Form1, &enter);
    ASSERT_TRUE(enter.isAccepted());
    // The action set on the event is what the source gets to hear, so it has to be changed to a
    // copy on the enter and again on the drop.
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    QDropEvent drop(QPointF(at), offered, &data, Qt::LeftButton, Qt::ShiftModifier);
    QApplication::sendEvent(Form1, &drop);
    ASSERT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    ASSERT_TRUE(eventually([&] { return int(playListEntries().size()) == 6; }));
    // Checked after the adding is done: the user's file is still where it was.
    EXPECT_TRUE(fs::exists(file.toStdString()));

    // A source that allows only a move is refused, on the composer's full list too.
    QDragEnterEvent moveOnly(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    // With only a move on offer there is no copy to switch to, so the enter must not be accepted.
    QApplication::sendEvent(Form1, &moveOnly);
    EXPECT_FALSE(moveOnly.isAccepted());
    EXPECT_TRUE(f.compose([&] {
        QWidget* full = ComposerFixture::list("ListBox1")->viewport();
        QDragEnterEvent toFull(QPoint(5, 5), offered, &data, Qt::LeftButton, Qt::ShiftModifier);
        QApplication::sendEvent(full, &toFull);
        EXPECT_TRUE(toFull.isAccepted());
        EXPECT_EQ(toFull.dropAction(), Qt::CopyAction);
        QDragEnterEvent onlyMove(QPoint(5, 5), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(full, &onlyMove);
        EXPECT_FALSE(onlyMove.isAccepted());
        ComposerFixture::press("BitBtn2");
    }));
}

TEST(Adding, NothingButOtherFilesDroppedSaysWhatAMidiFileIs)
{
    ComposerFixture f;
    const std::string text = f.folder.dir() + "notes.txt";
    std::ofstream(text) << "not music";
    ASSERT_TRUE(dropFiles(Form1, { QString::fromStdString(text) }));
    const std::vector<Box> boxes = boxesShown(f);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, jukebox::MessageKind::Warning);
    EXPECT_NE(boxes[0].text.find(".mid, .midi, .kar, .smf or .rmi"), std::string::npos) << boxes[0].text;
    EXPECT_EQ(int(playListEntries().size()), 5);
}

// Many files that cannot be added (missing, broken) cost one box, which names them; the rest are
// added. One alone keeps its own text.
TEST(Adding, ManyFilesThatCannotBeAddedCostOneBoxNamingThem)
{
    ComposerFixture f;
    QStringList files;
    for (int i = 0; i < 12; ++i)
        files << QString::fromStdString(f.folder.dir() + "gone/missing" + std::to_string(i) + ".mid");
    const std::string broken = f.folder.dir() + "broken.mid";
    std::ofstream(broken) << "MThd and nothing more";
    files << QString::fromStdString(broken) << ownFile(f.folder, "good.mid", 2'000);
    ASSERT_TRUE(dropFiles(Form1, files));
    ASSERT_TRUE(eventually([&] { return int(playListEntries().size()) == 6; }));
    const std::vector<Box> boxes = f.takeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, jukebox::MessageKind::Warning);
    EXPECT_EQ(boxes[0].text.rfind("13 of the files given could not be added:", 0), 0u) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find("missing0.mid"), std::string::npos);
    EXPECT_NE(boxes[0].text.find("missing9.mid"), std::string::npos);
    EXPECT_EQ(boxes[0].text.find("missing10.mid"), std::string::npos) << "ten named, the rest counted";
    EXPECT_NE(boxes[0].text.find("... and 3 more."), std::string::npos);

    ASSERT_TRUE(dropFiles(Form1, { QString::fromStdString(broken) }));
    const std::vector<Box> one = boxesShown(f);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_NE(one[0].text.find(broken), std::string::npos) << one[0].text;
    EXPECT_EQ(one[0].text.find("could not be added"), std::string::npos) << "its own text alone";
}

TEST(Adding, DropOntoTheComposersFullListAddsToTheCatalogueOnly)
{
    ComposerFixture f;
    const QString folder = QString::fromStdString(f.folder.dir() + "collection");
    ownFile(f.folder, "collection/one.mid", 2'000, "One");
    // Without a track name the title comes from the file name, and only the last extension is cut
    // off: "two.rmi.mid" becomes "two.rmi".
    ownFile(f.folder, "collection/deeper/two.rmi.mid", 2'000);
    EXPECT_TRUE(f.compose([&] {
        QListWidget* full = ComposerFixture::list("ListBox1");
        // A drag that carries no files is not taken.
        QMimeData text;
        text.setText(QStringLiteral("just text"));
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(full->viewport(), &enter);
        EXPECT_FALSE(enter.isAccepted());

        // The folder itself is dropped, not its files. An ASSERT in here leaves only the lambda,
        // so the checks after compose() still run.
        ASSERT_TRUE(dropFiles(full->viewport(), { folder }));
        ASSERT_TRUE(eventually([&] { return full->count() == 7; }));
        // Files come in path order: "deeper/two.rmi.mid" sorts before "one.mid", so "two.rmi"
        // stands before "One".
        EXPECT_EQ(items(full), (Strings { "Alpha", "Bravo", "Charlie", "Delta", "Echo", "two.rmi", "One" }));
        // The composer's second list stays at five, and the play list after closing is the one
        // from before.
        EXPECT_EQ(ComposerFixture::list("ListBox2")->count(), 5);
        ComposerFixture::press("BitBtn2");
    }));
    EXPECT_EQ(playListEntries(), kEntries);
    EXPECT_EQ(Form2->FullMIDIFiles.count(), 7);
}

// A box that waits while files are added stands over a progress dialog that shows, over the composer:
// the dialog, shown by its own timer while the box waited, once came up over the box and hid it.
TEST(Adding, ABrokenFileDroppedOntoTheComposerWarnsOverTheProgressDialogThatShows)
{
    ComposerFixture f;
    const std::string broken = f.folder.dir() + "in/broken.mid";
    fs::create_directories(f.folder.dir() + "in");
    std::ofstream(broken, std::ios::binary) << "not a MIDI file at all";
    // What stands in front while the box waits; the progress dialog is gone after.
    struct Waiting {
        QString text;
        bool overProgress;
        bool progressShows;
        QWidget* progressOver;
        bool boxOverIt;
    };
    std::vector<Waiting> waited;
    jukebox::setMessageHook([&](jukebox::MessageKind, const QString& text) {
        auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        waited.push_back({ text, progress != nullptr, progress && progress->isVisible(),
            progress ? progress->parentWidget() : nullptr,
            progress && jukebox::windowInFront(nullptr) == progress });
    });
    EXPECT_TRUE(f.compose([&] {
        QListWidget* full = ComposerFixture::list("ListBox1");
        ASSERT_TRUE(dropFiles(full->viewport(), { QString::fromStdString(broken) }));
        ASSERT_TRUE(eventually([&] { return !waited.empty(); }));
        EXPECT_EQ(full->count(), 5);
        ComposerFixture::press("BitBtn2");
    }));
    ASSERT_EQ(waited.size(), 1u);
    EXPECT_TRUE(waited[0].text.contains(QStringLiteral("broken.mid"))) << waited[0].text.toStdString();
    ASSERT_TRUE(waited[0].overProgress) << "the box waits with no progress dialog in front";
    EXPECT_TRUE(waited[0].progressShows) << "the progress dialog would show over the box";
    EXPECT_EQ(waited[0].progressOver, Form2);
    EXPECT_TRUE(waited[0].boxOverIt);
}

TEST(Adding, WhatIsAddedWhileAPreviewPlaysLeavesThePreviewPlaying)
{
    ComposerFixture f;
    const QString file = ownFile(f.folder, "in/new.mid", 2'000, "New");
    EXPECT_TRUE(f.compose([&] {
        QListWidget* full = ComposerFixture::list("ListBox1");
        seq::SequencerDevice& preview = Form2->previewDevice();
        ComposerFixture::clickEntry("ListBox1", 2);
        auto* player = Form2->findChild<MediaPlayerControl*>("MediaPlayer2");
        ASSERT_NE(player, nullptr);
        ComposerFixture::click(player->buttonWidget(MediaPlayerControl::btPlay));
        // The preview has to be running before the drop, or the check that it goes on would prove
        // nothing.
        ASSERT_EQ(preview.mode(), seq::Mode::Playing);
        // Remembered for comparison: if the new file were opened in the preview's device to
        // measure it, this name would change.
        const std::string previewed = preview.fileName();

        ASSERT_TRUE(dropFiles(full->viewport(), { file }));
        ASSERT_TRUE(eventually([&] { return full->count() == 6; }));
        EXPECT_EQ(preview.mode(), seq::Mode::Playing) << "the user's preview goes on";
        EXPECT_EQ(preview.fileName(), previewed);
        ComposerFixture::press("BitBtn2");
    }));
}

TEST(Adding, TheFullListsMenuAddsChosenFilesAndTheMidiFoldersUnlistedOnes)
{
    ComposerFixture f;
    // Created before the composer opens and alive until the test ends, so the hook is in place
    // when the menu command asks for files.
    FileDialogAnswer dialog({ ownFile(f.folder, "picked/first.mid", 1'000, "First Pick"),
        ownFile(f.folder, "picked/second.midi", 1'000, "Second Pick") });
    EXPECT_TRUE(f.compose([&] {
        QListWidget* full = ComposerFixture::list("ListBox1");
        ASSERT_TRUE(runFullListCommand(QStringLiteral("Add files...")));
        EXPECT_EQ(dialog.asked, 1);
        ASSERT_TRUE(eventually([&] { return full->count() == 7; }));
        EXPECT_EQ(items(full).back(), "Second Pick");

        // Everything in the MIDI folder is listed: the command is offered greyed.
        EXPECT_FALSE(runFullListCommand(QStringLiteral("Add the MIDI folder's unlisted files")));
        // Written straight into the MIDI folder while the composer is open, so the command becomes
        // enabled only if the folder is looked at again when the menu opens.
        f.folder.writeMelody("Zulu_Tune.MID", 4'000);
        f.folder.writeMelody("Yankee.smf", 4'000);
        ASSERT_TRUE(runFullListCommand(QStringLiteral("Add the MIDI folder's unlisted files")));
        ASSERT_TRUE(eventually([&] { return full->count() == 9; }));
        const Strings titles = items(full);
        // In order of their names, not of their writing: Yankee.smf comes before Zulu_Tune.MID.
        // The underscore in the second becomes a blank.
        EXPECT_EQ(Strings(titles.begin() + 7, titles.end()), (Strings { "Yankee", "Zulu Tune" }));
        ComposerFixture::press("BitBtn2");
    }));
    EXPECT_TRUE(f.takeBoxes().empty());
}

} // namespace
