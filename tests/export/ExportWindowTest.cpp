// "Export to audio..." from the windows: the menus of the main window's play list and of the composer's
// two lists open the export window, whose choices go to real FluidSynth renders on every core; the files
// are read back by their formats' own tools. A started program in a temporary folder holding the real
// built-in melodies and a small SoundFont of its own (the one the player would take).

#include "SoundFiles.h"

#include "core/AudioExport.h"
#include "core/DefaultList.h"
#include "sequencer/OfflineEngine.h"
#include "services/ExportRun.h"
#include "services/MessageBox.h"
#include "services/Practice.h"
#include "smf/MidiWriter.h"
#include "support/BuiltMelodies.h"
#include "support/ProgramFolder.h"
#include "support/TempFolder.h"
#include "windows/ExportWindow.h"
#include "windows/Globals.h"
#include "windows/Startup.h"
#include "windows/Uconstr.h"
#include "windows/Umain.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

using export_test::decode;
using export_test::Decoded;
using export_test::namesIn;
using export_test::renderFrames;
using seq::AudioFormat;

// Long enough for a render to outlast many short ones: a bound for the waits, never a measure.
constexpr int kLiveness = 300'000;

class Program {
public:
    /// The ten built-in melodies in the MIDI folder, with list (title, file) as the play list when given.
    explicit Program(const std::vector<startup_test::Track>& list = {},
        const std::function<void(const startup_test::ProgramFolder&)>& setUp = {})
    {
        for (const std::string& melody : jukebox::test::builtInMelodies())
            std::filesystem::copy_file(
                melody, folder.midi() + std::filesystem::path(melody).filename().string());
        std::filesystem::copy_file(export_test::kSoundFont, folder.midi() + "small.sf2");
        if (!list.empty())
            folder.writeList("mylist.txt", list);
        if (setUp)
            setUp(folder);
        jukebox::setMessageHook(
            [this](jukebox::MessageKind, const QString& text) { boxes.push_back(text.toStdString()); });
        jukebox::StartOptions options;
        options.programPath = folder.programFile();
        options.engine = engine.get();
        jukebox::startJukebox(options);
        Form1->show();
    }
    ~Program()
    {
        jukebox::stopJukebox();
        jukebox::setMessageHook({});
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    startup_test::ProgramFolder folder;
    jukebox::test::TempFolder out;
    std::unique_ptr<seq::Engine> engine = seq::Engine::createManual();
    std::vector<std::string> boxes;
};

// A right click on target, then "Export to audio..." from the menu it shows.
ExportWindow* exportFrom(QWidget* target)
{
    const QPoint at = target->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &event);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu)
        return nullptr;
    QAction* entry = nullptr;
    for (QAction* action : menu->actions())
        if (action->text().remove(QLatin1Char('&')) == QLatin1String("Export to audio..."))
            entry = action;
    menu->close();
    if (!entry)
        return nullptr;
    entry->trigger();
    return ExportWindow::instance();
}

template <typename T> T* control(ExportWindow* window, const char* name)
{
    T* found = window->findChild<T*>(QLatin1String(name));
    if (!found)
        throw std::runtime_error(std::string("the export window has no ") + name);
    return found;
}

void click(QWidget* widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// A radio button or check box answers only on its mark and its text, which a layout may leave short of
// the button's middle.
void tick(QAbstractButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

struct Choice {
    std::string folder;
    QString format = QStringLiteral("FLAC");
    bool whole = true;
    bool asPlayed = true;
    bool replace = false;
};

// The choices made as a user makes them, then Export: false when the window did not start.
bool startExport(ExportWindow* window, const Choice& choice)
{
    if (!window || !window->isVisible())
        return false;
    control<QLineEdit>(window, "FolderEdit")->setText(QString::fromStdString(choice.folder));
    auto* format = control<QComboBox>(window, "FormatBox");
    format->setCurrentIndex(format->findText(choice.format));
    tick(control<QRadioButton>(window, choice.whole ? "WholeListButton" : "SelectedButton"));
    tick(control<QRadioButton>(window, choice.asPlayed ? "AsPlayedButton" : "AsFileButton"));
    if (control<QCheckBox>(window, "ReplaceBox")->isChecked() != choice.replace)
        tick(control<QCheckBox>(window, "ReplaceBox"));
    click(control<QPushButton>(window, "ExportButton"));
    return window->run() != nullptr;
}

bool waitForTheEnd(ExportWindow* window)
{
    return QTest::qWaitFor([&] { return window->run() && !window->run()->running(); }, kLiveness);
}

// Presses Compose; steps run inside the composer's modal loop, which is left by Cancel afterwards.
void compose(const std::function<void()>& steps)
{
    bool ran = false;
    QTimer::singleShot(0, Form2, [&] {
        ran = true;
        steps();
        Form2->done(QDialog::Rejected);
    });
    click(Form1->findChild<QToolButton*>(QStringLiteral("SpeedButton8")));
    EXPECT_TRUE(ran);
}

QWidget* composerList(const char* name)
{
    return Form2->findChild<QListWidget*>(QLatin1String(name))->viewport();
}

QWidget* playList()
{
    return Form1->findChild<QListWidget*>(QStringLiteral("PlayList"))->viewport();
}

// The frames a render of the file lasts with these settings, as the offline render makes it.
std::int64_t framesRendered(const std::string& midi, const seq::PlaySettings& settings)
{
    seq::OfflineEngine engine(export_test::kSoundFont);
    seq::RenderOptions options;
    options.settings = settings;
    return seq::renderSong(
        midi, engine, [](const float*, const float*, int) {}, options);
}

// An organ chord each beat for eight minutes: a render that outlasts the built-in melodies' many times.
void writeLongMelody(const std::string& path)
{
    smf::MidiWriter writer(480, 0);
    const int track = writer.addTrack();
    writer.program(track, 0, 0, 19);
    for (std::uint32_t beat = 0; beat < 960; ++beat)
        for (const int key : { 48, 55, 64 })
            writer.note(track, beat * 480, 0, key + int(beat % 5), 90, 470);
    writer.endOfTrack(track, 960 * 480);
    writer.save(path);
}

// The ten built-in melodies from the main window's play list, as FLAC and as Ogg Vorbis: each file
// decodes with its format's own tool, lasts exactly as long as the render, carries its list title as its
// title tag, and is named by its number in the list; nothing else is left in the folder.
TEST(ExportWindow, TheTenMelodiesFromThePlayListDecodeWholeWithTheirTitles)
{
    Program program;
    const auto tracks = jukebox::defaultTracks();
    for (const AudioFormat format : { AudioFormat::Flac, AudioFormat::Ogg }) {
        const std::string folder = program.out.path() + seq::audioExtension(format);
        ExportWindow* window = exportFrom(playList());
        ASSERT_TRUE(startExport(window,
            { folder, format == AudioFormat::Flac ? QStringLiteral("FLAC") : QStringLiteral("Ogg Vorbis") }));
        ASSERT_TRUE(waitForTheEnd(window));
        EXPECT_EQ(window->run()->written(), tracks.size());
        EXPECT_EQ(control<QLabel>(window, "CountLabel")->text().left(16), QStringLiteral("10 of 10 written"));
        std::vector<std::string> expected;
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            const std::string title(tracks[i].title);
            const std::string name = jukebox::exportFileName(title, i, tracks.size(), format);
            expected.push_back(name);
            const Decoded decoded = decode(folder + "/" + name, format, program.out);
            EXPECT_EQ(decoded.frames, renderFrames(program.folder.midi() + std::string(tracks[i].fileName)))
                << name;
            EXPECT_EQ(decoded.title, title) << name;
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(namesIn(folder), expected);
        window->close();
    }
    EXPECT_TRUE(program.boxes.empty()) << program.boxes.front();
}

// From the composer's list to play (the composer modal meanwhile): the selected melody alone, at the
// tempo the player has (twice the pace: the render's length at that pace) or as the file is.
TEST(ExportWindow, TheSelectedMelodyAsPlayedOrAsTheFileIs)
{
    Program program;
    Form1->practice().setTempoPercent(200);
    const auto tracks = jukebox::defaultTracks();
    const std::string midi = program.folder.midi() + std::string(tracks[2].fileName);
    compose([&] {
        Form2->findChild<QListWidget*>(QStringLiteral("ListBox2"))->setCurrentRow(2);
        for (const bool asPlayed : { true, false }) {
            const std::string folder = program.out.path() + (asPlayed ? "played" : "file");
            ExportWindow* window = exportFrom(composerList("ListBox2"));
            ASSERT_NE(window, nullptr);
            EXPECT_EQ(window->parentWidget(), Form2) << "it takes input while the composer is modal";
            EXPECT_TRUE(control<QRadioButton>(window, "WholeListButton")->isChecked())
                << "the whole list first";
            ASSERT_TRUE(startExport(window, { folder, QStringLiteral("FLAC"), false, asPlayed }));
            ASSERT_TRUE(waitForTheEnd(window));
            const std::string name
                = jukebox::exportFileName(std::string(tracks[2].title), 2, 10, AudioFormat::Flac);
            EXPECT_EQ(namesIn(folder), std::vector<std::string> { name });
            seq::PlaySettings settings;
            settings.tempoPercent = asPlayed ? 200 : 100;
            EXPECT_EQ(decode(folder + "/" + name, AudioFormat::Flac, program.out).frames,
                framesRendered(midi, settings));
            window->close();
        }
    });
    Form1->practice().setTempoPercent(100);
}

// As played, the mutes belong to the song the player has open, as the player keeps them for it alone:
// that song comes out silent with every channel muted, the others sound; the tempo and key are every
// song's.
TEST(ExportWindow, TheMutesAsPlayedAreTheOpenSongsAlone)
{
    Program program;
    Form1->playList().setItemIndex(3);
    Form1->PlayTrack();
    for (int channel = 0; channel < 16; ++channel)
        Form1->practice().setMuted(channel, true);
    const std::string folder = program.out.path() + "muted";
    ExportWindow* window = exportFrom(playList());
    ASSERT_TRUE(startExport(window, { folder }));
    ASSERT_TRUE(waitForTheEnd(window));
    const auto tracks = jukebox::defaultTracks();
    for (const std::size_t i : { std::size_t(2), std::size_t(3), std::size_t(4) }) {
        const std::string name
            = jukebox::exportFileName(std::string(tracks[i].title), i, 10, AudioFormat::Flac);
        const double peak = export_test::peakOf(folder + "/" + name);
        if (i == 3)
            EXPECT_EQ(peak, 0.0) << name;
        else
            EXPECT_GT(peak, 0.01) << name;
    }
}

// From the full list, its selected melody; an export into a folder that holds a file of the same name
// numbers the new one, unless the user asks to replace it.
TEST(ExportWindow, AFileOfTheSameNameIsNumberedUnlessReplaced)
{
    Program program;
    const std::string folder = program.out.path() + "music";
    compose([&] {
        for (const bool replace : { false, false, true }) {
            ExportWindow* window = exportFrom(composerList("ListBox1"));
            ASSERT_NE(window, nullptr);
            EXPECT_TRUE(control<QRadioButton>(window, "SelectedButton")->isChecked()) << "the selected first";
            ASSERT_TRUE(startExport(window, { folder, QStringLiteral("WAV"), false, true, replace }));
            ASSERT_TRUE(waitForTheEnd(window));
            window->close();
        }
    });
    const std::string title(jukebox::defaultTracks()[0].title);
    EXPECT_EQ(
        namesIn(folder), (std::vector<std::string> { "01 " + title + " (2).wav", "01 " + title + ".wav" }));
    EXPECT_TRUE(program.boxes.empty());
}

// Cancel while the songs are being written: the files finished before it stay and are whole, the ones
// being written are gone, hidden or not, and the cancel is no error.
TEST(ExportWindow, CancelLeavesOnlyWholeFiles)
{
    std::vector<startup_test::Track> list;
    for (const auto& track : jukebox::defaultTracks())
        list.emplace_back(std::string(track.title), std::string(track.fileName));
    list.emplace_back("Long", "long.mid");
    Program program(
        list, [](const startup_test::ProgramFolder& folder) { writeLongMelody(folder.midi() + "long.mid"); });
    const std::string folder = program.out.path() + "cancelled";
    ExportWindow* window = exportFrom(playList());
    ASSERT_TRUE(startExport(window, { folder }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->run()->written() > 0; }, kLiveness));
    click(control<QPushButton>(window, "CancelButton"));
    ASSERT_TRUE(waitForTheEnd(window));
    const std::vector<std::string> names = namesIn(folder);
    EXPECT_GE(names.size(), 1u);
    EXPECT_LT(names.size(), list.size());
    for (const std::string& name : names) {
        ASSERT_NE(name[0], '.') << "a half-written file stayed: " << name;
        const std::size_t place = std::size_t(std::stoi(name.substr(0, 2))) - 1;
        EXPECT_EQ(decode(folder + "/" + name, AudioFormat::Flac, program.out).frames,
            renderFrames(program.folder.midi() + list[place].second))
            << name;
    }
    EXPECT_TRUE(control<QLabel>(window, "NowLabel")->text().startsWith(QStringLiteral("Cancelled")));
    EXPECT_TRUE(program.boxes.empty()) << program.boxes.front();
}

// A song that cannot be read and one that is gone are named in one message with their reasons, and the
// others are written; a folder that cannot be made is named with its reason, and nothing is begun.
TEST(ExportWindow, ErrorsNameTheFileAndTheReasonAndTheOthersGoOn)
{
    Program program({ { "Good one", "minuet.mid" }, { "Broken", "broken.mid" }, { "Gone", "gone.mid" },
                        { "Good two", "saints.mid" } },
        [](const startup_test::ProgramFolder& folder) {
            folder.writeMelody("broken.mid", 2'000);
            folder.writeMelody("gone.mid", 2'000);
        });
    // Since the start: one file spoilt, one removed.
    program.folder.writeBroken("broken.mid");
    std::filesystem::remove(program.folder.midi() + "gone.mid");
    const std::string folder = program.out.path() + "some";
    ExportWindow* window = exportFrom(playList());
    ASSERT_TRUE(startExport(window, { folder }));
    ASSERT_TRUE(waitForTheEnd(window));
    EXPECT_EQ(namesIn(folder), (std::vector<std::string> { "01 Good one.flac", "04 Good two.flac" }));
    ASSERT_EQ(program.boxes.size(), 1u);
    const std::string& box = program.boxes[0];
    EXPECT_NE(box.find("2 of the 4 melodies could not be exported"), std::string::npos) << box;
    EXPECT_NE(box.find(program.folder.midi() + "broken.mid: "), std::string::npos) << box;
    EXPECT_NE(box.find(program.folder.midi() + "gone.mid: the file is missing"), std::string::npos) << box;
    window->close();

    const std::string file = program.out.write("plain", "not a folder");
    window = exportFrom(playList());
    ASSERT_TRUE(startExport(window, { file + "/sub" }));
    ASSERT_TRUE(waitForTheEnd(window));
    ASSERT_EQ(program.boxes.size(), 2u);
    EXPECT_EQ(program.boxes[1],
        "The melodies could not be exported: " + file + "/sub: the folder cannot be made (Not a directory)");
    EXPECT_EQ(window->run()->written(), 0u);
}

} // namespace
