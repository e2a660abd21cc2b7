// Adding the user's own files to the catalogue, on a temporary program folder with real MIDI files,
// measured as the sequencer device measures them: what is copied, reused, numbered, skipped, warned
// about and listed, the titles files get, the full-list file written, and failures that must leave
// everything as it was.

#include "../smf/SmfBytes.h"
#include "support/BuiltMelodies.h"
#include "support/ProgramFolder.h"

#include "core/AddToCatalogue.h"
#include "core/DefaultList.h"
#include "core/Ufiles2.h"
#include "sequencer/Engine.h"
#include "sequencer/SequencerDevice.h"
#include "smf/MidiFile.h"
#include "smf/MidiWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using jukebox::AddReport;
using jukebox::MemoryStringList;
using Strings = std::vector<std::string>;
using Entry = std::pair<std::string, std::string>;

// A real MIDI file of the given length (one tick a millisecond), named in its first track if asked.
std::string melody(std::int64_t millis, std::optional<std::string> trackName = {}, int key = 60)
{
    // With 500 ticks to the quarter note and a tempo of 500'000 microseconds a quarter, one tick
    // lasts one millisecond. Both numbers must change together, or the lengths asked for no longer
    // come out as milliseconds.
    smf::MidiWriter writer(500, 1);
    const int track = writer.addTrack();
    if (trackName)
        writer.trackName(track, *trackName);
    writer.tempo(track, 0, 500'000);
    writer.note(track, 0, 0, key, 100, 300);
    // The end of the track sets the length, not the note before it: melody(7'250) is reported as
    // 7'250 ms.
    writer.endOfTrack(track, std::uint32_t(millis));
    const auto bytes = writer.bytes();
    return std::string(bytes.begin(), bytes.end());
}

std::string readAll(const std::string& path)
{
    // Binary mode keeps CR LF pairs and MIDI bytes as they are. A file that cannot be opened reads
    // as an empty string, so a missing copy shows up as a mismatch in the comparisons.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A program folder with the ten built-in melodies and the catalogue holding them.
struct ProgramCatalogue {
    startup_test::ProgramFolder folder;
    MemoryStringList titles, files;
    Strings warnings;

    // Files and lists must agree from the start. The two lists run parallel: entry i of titles
    // belongs to entry i of files.
    ProgramCatalogue()
    {
        folder.writeBuiltIns();
        jukebox::fillDefaultList(titles, files);
    }

    /// Writes bytes under the program folder (outside MIDI/ unless the path says so); returns the path.
    std::string put(const std::string& relative, const std::string& bytes) const
    {
        // The strings are joined without a separator, so dir() has to end in one. The same holds
        // for midi() wherever a file name is appended to it.
        const fs::path path = folder.dir() + relative;
        fs::create_directories(path.parent_path());
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the bytes are on disk before the path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    AddReport add(const Strings& paths, const jukebox::AddCalls& calls = {},
        std::function<bool(int, int)> progress = {})
    {
        jukebox::AddCallbacks callbacks;
        callbacks.warn = [this](const std::string& text) { warnings.push_back(text); };
        callbacks.progress = std::move(progress);
        return jukebox::addToCatalogue(titles, files, paths, folder.dir(), callbacks, calls);
    }

    /// The catalogue's entries after the built-in ten.
    std::vector<Entry> addedEntries() const
    {
        std::vector<Entry> entries;
        // Starts at 10 because the constructor fills in the ten built-ins first and new entries
        // are appended behind them.
        for (int i = 10; i < titles.count(); ++i)
            entries.emplace_back(titles.item(i), files.item(i));
        return entries;
    }

    /// The MIDI folder's entries but the built-in melodies, sorted.
    Strings midiFolderExtras() const
    {
        // Built-ins are left out by name alone, whatever they contain, so this listing would not
        // reveal a changed one. It does show temporary files and folders that an adding left
        // behind.
        Strings builtIn;
        for (const auto& track : jukebox::defaultTracks())
            builtIn.emplace_back(track.fileName);
        Strings names;
        // Looks at the top level only and throws when the folder does not exist, which is why the
        // test without a MIDI folder asks fs::exists first.
        for (const auto& entry : fs::directory_iterator(folder.midi())) {
            const std::string name = entry.path().filename().string();
            if (std::find(builtIn.begin(), builtIn.end(), name) == builtIn.end())
                names.push_back(name);
        }
        // A directory is read in no particular order, so the names are sorted before they are
        // compared with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string fullList() const { return folder.midi() + "fulllist.txt"; }
};

// Googletest builds a new object for each TEST_F, so each such test starts with its own folder and
// lists. The parameterised tests below create a ProgramCatalogue in their body instead.
class Catalogue : public ::testing::Test, public ProgramCatalogue { };

// The table fills this by position, so the order of the fields matters: { 1, 3, 0, 0 } means one
// added and three already listed. A file without a MIDI extension is skipped; one that is missing
// or cannot be parsed is unreadable.
struct Counts {
    int added, alreadyListed, skipped, unreadable;
};

struct AddCase {
    const char* name;
    /// Lays out the files and returns what the user gives, paths relative to the program folder.
    std::function<Strings(ProgramCatalogue&)> setUp;
    std::vector<Entry> entries; ///< appended to the catalogue, in order
    Strings midiFolder; ///< the MIDI folder's files afterwards, but the built-ins and fulllist.txt
    std::vector<Entry> copies; ///< MIDI folder file, and the file given whose bytes it must hold
    Counts counts;
    // In this table it equals the unreadable count, as skipped and already listed files give no
    // warning.
    int warnings;
};

class AddTable : public ::testing::TestWithParam<AddCase> { };

TEST_P(AddTable, ListsCopiesAndCountsAsTheRulesSay)
{
    const AddCase& c = GetParam();
    ProgramCatalogue f;
    Strings paths;
    // The files are laid out here, before the adding, by the case's own function. It returns
    // relative paths because the temporary folder is not known when the table is built.
    for (const std::string& relative : c.setUp(f))
        paths.push_back(f.folder.dir() + relative);

    const AddReport report = f.add(paths);

    EXPECT_EQ(f.addedEntries(), c.entries);
    EXPECT_EQ(report.added, c.counts.added);
    EXPECT_EQ(report.alreadyListed, c.counts.alreadyListed);
    EXPECT_EQ(report.skipped, c.counts.skipped);
    EXPECT_EQ(report.unreadable, c.counts.unreadable);
    EXPECT_EQ(int(f.warnings.size()), c.warnings);
    EXPECT_FALSE(report.cancelled);
    // A track is reported for each given file that ends up in the catalogue, repeats included:
    // counts of { 1, 3, 0, 0 } expect four tracks. Skipped and unreadable files have none.
    EXPECT_EQ(int(report.tracks.size()), c.counts.added + c.counts.alreadyListed);
    for (const auto& [copy, given] : c.copies)
        EXPECT_EQ(readAll(f.folder.midi() + copy), readAll(f.folder.dir() + given)) << copy;

    // The full-list file is expected only when something was added, so the cases need not name it.
    // Sorting afterwards puts it where midiFolderExtras() will have it.
    Strings expectedFolder = c.midiFolder;
    if (c.counts.added > 0)
        expectedFolder.push_back("fulllist.txt");
    std::sort(expectedFolder.begin(), expectedFolder.end());
    EXPECT_EQ(f.midiFolderExtras(), expectedFolder);
    if (c.counts.added > 0) {
        // No full-list file before: the built-in ten are in it too, and it reads back as the catalogue.
        const jukebox::ListFileTracks saved = jukebox::parseListFile(readAll(f.fullList()));
        EXPECT_EQ(saved.titles, f.titles.items());
        EXPECT_EQ(saved.fileNames, f.files.items());
    }
}

const std::string longStem(242, 'n');
const std::string longName = longStem + ".mid"; // 246 bytes: with a copy's suffix once too long
const std::string longestName = std::string(250, 'm') + ".smf"; // 254 bytes
const std::string tuneX = melody(4'000, {}, 60);
const std::string tuneY = melody(5'000, {}, 62);
const std::string tuneZ = melody(6'000, {}, 64);

INSTANTIATE_TEST_SUITE_P(Catalogue, AddTable,
    ::testing::Values(
        AddCase {
            "OutsideFileIsCopiedInUnderItsName",
            [](ProgramCatalogue& f) {
                f.put("elsewhere/Evening.mid", melody(3'000, "Evening Song"));
                return Strings { "elsewhere/Evening.mid" };
            },
            { { "Evening Song", "Evening.mid" } },
            { "Evening.mid" },
            { { "Evening.mid", "elsewhere/Evening.mid" } },
            { 1, 0, 0, 0 },
            0,
        },
        AddCase {
            "SameNameAndBytesUsesTheFileThere",
            [](ProgramCatalogue& f) {
                f.put("MIDI/tune.mid", tuneX);
                f.put("elsewhere/tune.mid", tuneX);
                return Strings { "elsewhere/tune.mid" };
            },
            { { "tune", "tune.mid" } },
            { "tune.mid" },
            {},
            { 1, 0, 0, 0 },
            0,
        },
        AddCase {
            "SameNameOtherBytesGetsTheNextFreeNumber",
            [](ProgramCatalogue& f) {
                f.put("MIDI/tune.mid", tuneX);
                f.put("a/tune.mid", tuneY);
                f.put("b/tune.mid", tuneZ);
                f.put("c/tune.mid", tuneY);
                return Strings { "a/tune.mid", "b/tune.mid", "c/tune.mid" };
            },
            { { "tune (2)", "tune (2).mid" }, { "tune (3)", "tune (3).mid" } },
            { "tune (2).mid", "tune (3).mid", "tune.mid" },
            { { "tune (2).mid", "a/tune.mid" }, { "tune (3).mid", "b/tune.mid" } },
            { 2, 1, 0, 0 },
            0,
        },
        AddCase {
            "FolderIsSearchedToAnyDepthAndOtherFilesAreCounted",
            [](ProgramCatalogue& f) {
                f.put("music/b_side.MID", melody(2'000));
                f.put("music/deeper/still/a_song.kar", melody(2'500, "Track 1"));
                f.put("music/notes.txt", "not music");
                f.put("music/deeper/cover.jpg", "no picture either");
                f.put("loose.rmi.txt", "a text file");
                return Strings { "music", "loose.rmi.txt" };
            },
            // A folder's files in name order: "music/b_side.MID" before "music/deeper/...".
            { { "b side", "b_side.MID" }, { "a song", "a_song.kar" } },
            { "a_song.kar", "b_side.MID" },
            { { "b_side.MID", "music/b_side.MID" }, { "a_song.kar", "music/deeper/still/a_song.kar" } },
            { 2, 0, 3, 0 },
            0,
        },
        AddCase {
            "FileTheDeviceCannotReadCostsOneWarningAndTheRestGoOn",
            [](ProgramCatalogue& f) {
                f.put("in/broken.mid", "MThd but nothing a reader accepts");
                f.put("in/good.midi", melody(2'000, "Good"));
                return Strings { "in/broken.mid", "in/good.midi", "in/missing.mid" };
            },
            { { "Good", "good.midi" } },
            { "good.midi" },
            {},
            { 1, 0, 0, 2 },
            2,
        },
        AddCase {
            "FileTheCatalogueListsIsNotAddedTwice",
            [](ProgramCatalogue& f) {
                const std::string builtIn(jukebox::defaultTracks()[0].fileName);
                f.put("copy/" + builtIn, readAll(f.folder.midi() + builtIn));
                f.put("MIDI/unlisted_one.smf", melody(1'500));
                return Strings { "MIDI/" + builtIn, "copy/" + builtIn, "MIDI/unlisted_one.smf",
                    "MIDI/unlisted_one.smf" };
            },
            { { "unlisted one", "unlisted_one.smf" } },
            { "unlisted_one.smf" },
            {},
            { 1, 3, 0, 0 },
            0,
        },
        // Names up to the longest a file may have (255 bytes): the temporary copy beside the name
        // takes a shortened one, and a number takes the place of the stem's last bytes.
        AddCase {
            "NamesOfUpTo255BytesAreCopiedAndNumbered",
            [](ProgramCatalogue& f) {
                f.put("a/" + longName, tuneX);
                f.put("b/" + longName, tuneY);
                f.put("c/" + longestName, tuneZ);
                f.put("d/" + longestName, tuneX);
                return Strings { "a/" + longName, "b/" + longName, "c/" + longestName, "d/" + longestName };
            },
            { { longStem, longName }, { longStem + " (2)", longStem + " (2).mid" },
                { std::string(250, 'm'), longestName },
                { std::string(247, 'm') + " (2)", std::string(247, 'm') + " (2).smf" } },
            { longName, longStem + " (2).mid", longestName, std::string(247, 'm') + " (2).smf" },
            { { longName, "a/" + longName }, { longStem + " (2).mid", "b/" + longName },
                { longestName, "c/" + longestName } },
            { 4, 0, 0, 0 },
            0,
        },
        // The folder's index follows the copies of one adding: a name in another case finds the
        // copy just made, as one made by hand.
        AddCase {
            "NamesInAnotherCaseFindTheCopiesOfTheSameAdding",
            [](ProgramCatalogue& f) {
                f.put("a/TUNE.MID", tuneX);
                f.put("b/tune.mid", tuneY);
                f.put("c/Tune.mid", tuneX);
                return Strings { "a/TUNE.MID", "b/tune.mid", "c/Tune.mid" };
            },
            { { "TUNE", "TUNE.MID" }, { "tune (2)", "tune (2).mid" } },
            { "TUNE.MID", "tune (2).mid" },
            { { "TUNE.MID", "a/TUNE.MID" }, { "tune (2).mid", "b/tune.mid" } },
            { 2, 1, 0, 0 },
            0,
        },
        // A list file cannot name a file whose name holds a backslash or a control byte (such a name
        // reads as missing), so the copy gets '_' in their place, also for a file of the MIDI folder.
        AddCase {
            "NameAListFileCannotHoldIsCopiedUnderOneItCan",
            [](ProgramCatalogue& f) {
                f.put("x/back\\slash.mid", tuneX);
                f.put("MIDI/tab\tname.mid", tuneY);
                return Strings { "x/back\\slash.mid", "MIDI/tab\tname.mid", "x/back\\slash.mid" };
            },
            { { "back slash", "back_slash.mid" }, { "tab name", "tab_name.mid" } },
            { "back_slash.mid", "tab\tname.mid", "tab_name.mid" },
            { { "back_slash.mid", "x/back\\slash.mid" }, { "tab_name.mid", "MIDI/tab\tname.mid" } },
            { 2, 1, 0, 0 },
            0,
        }),
    [](const ::testing::TestParamInfo<AddCase>& info) { return std::string(info.param.name); });

TEST_F(Catalogue, WarningNamesTheFileAndTheReason)
{
    const std::string broken = put("in/broken.mid", "MThd but nothing a reader accepts");
    add({ broken });
    // ASSERT rather than EXPECT, because the next lines index the first warning.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(broken), std::string::npos) << warnings[0];
    EXPECT_GT(warnings[0].size(), broken.size() + 5) << "a reason follows the name";
}

TEST_F(Catalogue, ReportedTracksCarryTheirLengthAndTheTitleListedForThem)
{
    const std::string builtIn(jukebox::defaultTracks()[2].fileName);
    // One new file and one built-in in a single call: tracks come back in the order given, and the
    // added flag tells the two apart. The built-in's title is the one the catalogue has for it.
    const AddReport report = add({ put("x/new.mid", melody(7'250, "New")), folder.midi() + builtIn });
    ASSERT_EQ(report.tracks.size(), 2u);
    EXPECT_EQ(report.tracks[0].lengthMillis, 7'250);
    EXPECT_TRUE(report.tracks[0].added);
    EXPECT_EQ(report.tracks[1].title, std::string(jukebox::defaultTracks()[2].title));
    EXPECT_EQ(report.tracks[1].lengthMillis, startup_test::builtInLength(2));
    EXPECT_FALSE(report.tracks[1].added);
}

// The length adding lists a file with is the one the device reports once it opens the file, to the
// millisecond the entry shows, and a file the device cannot open is refused with the device's own
// words: the ten built-in melodies and files of odd shapes (SMPTE time, tempo changes in several
// tracks at odd tempos, format 2, RIFF-wrapped, no end of track, a track cut short, lengths that end
// inside a millisecond) and ones the device refuses.
TEST_F(Catalogue, LengthsAndRefusalsAreTheDevicesOwn)
{
    using namespace smftest;
    const auto odd = [](std::uint16_t division, std::uint32_t tempo, std::uint32_t endTick) {
        smf::MidiWriter w(division, 1);
        const int a = w.addTrack(), b = w.addTrack();
        w.tempo(a, 0, tempo);
        w.tempo(b, endTick / 3, 123'457);
        w.tempo(a, endTick / 2, 999'999);
        w.note(b, 1, 0, 60, 100, endTick - 1);
        w.endOfTrack(a, endTick);
        return w.bytes();
    };
    smf::MidiWriter smpte(480, 0);
    smpte.smpte(29, 40);
    const int t = smpte.addTrack();
    smpte.note(t, 3'001, 0, 64, 80, 1'234);
    smf::MidiWriter formatTwo(120, 2);
    for (int i = 0; i < 3; ++i) {
        const int track = formatTwo.addTrack();
        formatTwo.tempo(track, 0, 300'007 + 200'000 * std::uint32_t(i));
        formatTwo.note(track, 10, i, 60, 100, 201 + 50 * std::uint32_t(i));
    }
    const std::vector<std::pair<std::string, Bytes>> shapes {
        { "smpte.mid", smpte.bytes() },
        { "odd_tempos.mid", odd(96, 333'333, 7'777) },
        { "odd_tempos_fine.mid", odd(7, 1'000'001, 1'001) },
        { "format_two.mid", formatTwo.bytes() },
        { "wrapped.rmi", smf::MidiWriter::rmid(odd(480, 512'345, 4'321)) },
        { "no_end.mid", cat({ header(0, 1), track({ 0x00, 0x90, 0x3C, 0x40, 0x61, 0x80, 0x3C, 0x00 }) }) },
        { "cut_short.mid",
            cat({ header(1, 2), track(cat({ tempoEvent(400'001), endOfTrack })), text("MTrk"), be32(400),
                { 0x00, 0x90, 0x3C, 0x40, 0x83, 0x01, 0x3C, 0x00 } }) },
        { "too_long.mid", oneSecondQuarters(1, 86'400'001) },
        { "bad_event.mid",
            cat({ header(1, 2), track(cat({ tempoEvent(400'000), endOfTrack })),
                track({ 0x00, 0x90, 0x3C, 0xF2 }) }) },
        { "no_midi.mid", text("RIFF but not a song") },
    };
    Strings paths = jukebox::test::builtInMelodies();
    for (const auto& [name, bytes] : shapes)
        paths.push_back(put("odd/" + name, std::string(bytes.begin(), bytes.end())));

    const auto engine = seq::Engine::createManual();
    seq::SequencerDevice device(*engine);
    int refused = 0;
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        warnings.clear();
        const AddReport report = add({ path });
        device.setFileName(path);
        try {
            device.open();
        } catch (const std::exception& e) {
            ++refused;
            EXPECT_TRUE(report.tracks.empty());
            EXPECT_EQ(warnings, Strings { e.what() });
            continue;
        }
        ASSERT_EQ(report.tracks.size(), 1u) << ::testing::PrintToString(warnings);
        EXPECT_EQ(report.tracks[0].lengthMillis, device.length());
        device.close();
    }
    EXPECT_EQ(refused, 3) << "the files the device refuses";
}

// A file swapped for another while it is added (renamed over, as a hostile folder can): what is
// listed and copied is the file as it was measured, read once; one swapped in before the reading
// is measured itself, and one over the reader's limit refused by its size.
TEST_F(Catalogue, TheCopyIsTheFileAsMeasuredWhateverTakesItsPlace)
{
    const std::string song = melody(3'000, "Song");
    const std::string path = put("elsewhere/song.mid", song);
    const std::string huge = folder.dir() + "elsewhere/huge.mid";
    {
        std::ofstream(huge, std::ios::binary) << melody(9'000);
    }
    fs::resize_file(huge, fs::file_size(huge) + (300u << 20)); // sparse: nothing on the disk
    jukebox::AddCalls calls;
    bool swapped = false;
    calls.copy.write = [&](int fd, const void* data, std::size_t size) -> long {
        if (!std::exchange(swapped, true))
            fs::rename(huge, path);
        return ::write(fd, data, size);
    };
    const AddReport report = add({ path }, calls);
    ASSERT_TRUE(swapped);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(report.added, 1);
    ASSERT_EQ(report.tracks.size(), 1u);
    EXPECT_EQ(report.tracks[0].lengthMillis, 3'000);
    EXPECT_EQ(readAll(folder.midi() + "song.mid"), song) << "the bytes measured, not the file there now";

    // Now the huge one stands there from the start.
    const AddReport refused = add({ path });
    EXPECT_EQ(refused.unreadable, 1);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("larger than the 256 MiB"), std::string::npos) << warnings[0];
}

TEST_F(Catalogue, ExistingFullListFileKeepsWhatItListedAndGainsTheNewEntries)
{
    // Entries this run's catalogue does not show (a personal list file hides the full-list file, a
    // file is gone for now) stay in the file.
    const std::string before = "Hidden\r\nhidden.mid\r\n\r\nGone for now\r\ngone.mid\r\n\r\n";
    put("MIDI/fulllist.txt", before);
    add({ put("x/fresh_tune.mid", melody(2'000)) });
    // The old text must survive byte for byte with one entry behind it. The built-in ten are not
    // written here, unlike the case where no list file existed.
    EXPECT_EQ(readAll(fullList()), before + "fresh tune\r\nfresh_tune.mid\r\n\r\n");
    EXPECT_EQ(addedEntries(), (std::vector<Entry> { { "fresh tune", "fresh_tune.mid" } }));
}

TEST_F(Catalogue, CancelKeepsWhatWasAddedAndSavesIt)
{
    const Strings paths = { put("x/one.mid", melody(1'000)), put("x/two.mid", melody(1'000, "Two")) };
    std::vector<std::pair<int, int>> told;
    // Progress is told before each file. (0, 2) returns true and one.mid is added; (1, 2) returns
    // false and the run stops before two.mid, so no (2, 2) follows.
    const AddReport report = add(paths, {}, [&](int done, int total) {
        told.emplace_back(done, total);
        return done < 1;
    });
    EXPECT_TRUE(report.cancelled);
    EXPECT_EQ(told, (std::vector<std::pair<int, int>> { { 0, 2 }, { 1, 2 } }));
    EXPECT_EQ(addedEntries(), (std::vector<Entry> { { "one", "one.mid" } }));
    EXPECT_EQ(midiFolderExtras(), (Strings { "fulllist.txt", "one.mid" }));
    // The list file is written despite the cancel and matches the catalogue in memory, so the file
    // already copied is not left unlisted.
    EXPECT_EQ(jukebox::parseListFile(readAll(fullList())).fileNames, files.items());
}

// A write that fails once `allowed` writes have gone through: a disk that fills up.
struct FailingWrites {
    int allowed;
    // Shared, so that the count lives on in the returned function after this object is gone; the
    // tests call calls() on a temporary.
    std::shared_ptr<int> made = std::make_shared<int>(0);
    jukebox::WriteCalls calls() const
    {
        // Takes copies instead of capturing this, which would dangle once the temporary is
        // destroyed.
        auto count = made;
        const int limit = allowed;
        return { [count, limit](int fd, const void* data, std::size_t size) -> long {
                    // The count is compared before it is raised: with a limit of 0 the first write
                    // fails, with 1 the first goes through and the second fails. Later writes go
                    // on failing, so a retry does not succeed.
                    if ((*count)++ >= limit) {
                        // The code under test reads the reason from errno, and the fault test
                        // expects the text belonging to ENOSPC.
                        errno = ENOSPC;
                        return -1;
                    }
                    return ::write(fd, data, size);
                },
            nullptr };
    }
};

struct FaultCase {
    const char* name;
    bool fullListExists;
    bool failCopy; ///< the second copy fails; else the save fails
};

class AddFault : public ::testing::TestWithParam<FaultCase> { };

TEST_P(AddFault, FailedCopyOrSaveLeavesTheFolderAndTheListAsTheyWere)
{
    const FaultCase& c = GetParam();
    ProgramCatalogue f;
    if (c.fullListExists) {
        f.put("MIDI/fulllist.txt", "Old\r\nold.mid\r\n\r\n");
    }
    // The two files hold the same bytes under different names, and each gets a copy of its own.
    // That makes the second write the second copy's.
    const Strings paths = { f.put("x/first.mid", melody(1'000)), f.put("x/second.mid", melody(1'000)) };
    // The state is taken after the files are laid out and before the adding, so any difference
    // later comes from the failed run.
    const Strings folderBefore = f.midiFolderExtras();
    const std::string listBefore = c.fullListExists ? readAll(f.fullList()) : "";
    const Strings titlesBefore = f.titles.items(), filesBefore = f.files.items();

    jukebox::AddCalls calls;
    if (c.failCopy)
        calls.copy = FailingWrites { 1 }.calls();
    else
        calls.save = FailingWrites { 0 }.calls();
    try {
        f.add(paths, calls);
        // Reached only if add() returned normally; without it a swallowed failure would pass the
        // test.
        ADD_FAILURE() << "the failure was not reported";
    } catch (const jukebox::FileError& error) {
        // The reason is the system's text for the error, and what() also has to name a path in the
        // MIDI folder.
        EXPECT_EQ(error.reason(), "No space left on device");
        EXPECT_NE(std::string(error.what()).find(f.folder.midi()), std::string::npos) << error.what();
    }

    // When the second copy fails, first.mid has already been copied, so this also checks that a
    // finished copy is taken back. When the save fails, both copies have to go.
    EXPECT_EQ(f.midiFolderExtras(), folderBefore) << "no copy, no temporary file left";
    // A failed save must not create a list file where there was none, nor lose the one that was
    // there.
    EXPECT_EQ(fs::exists(f.fullList()), c.fullListExists);
    EXPECT_EQ(c.fullListExists ? readAll(f.fullList()) : "", listBefore);
    EXPECT_EQ(f.titles.items(), titlesBefore);
    EXPECT_EQ(f.files.items(), filesBefore);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, AddFault,
    ::testing::Values(FaultCase { "CopyFailsNoListFile", false, true },
        FaultCase { "CopyFailsWithListFile", true, true }, FaultCase { "SaveFailsNoListFile", false, false },
        FaultCase { "SaveFailsWithListFile", true, false }),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// Killed while a copy is written: the copy's temporary file is what the next adding removes first, and
// only it (a file a running copy holds, other temporary names and the user's files stay).
TEST_F(Catalogue, ACopyCutShortLeavesATemporaryFileTheNextAddingRemoves)
{
    const std::string outside = put("x/cut.mid", melody(1'000));
    // The adding runs in a child process because it is going to be killed. The child works in the
    // same folder on disk, so the parent can look at what it left.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        jukebox::AddCalls calls;
        // The kill comes when the copy is synced, after its bytes were written and before it gets
        // its final name. SIGKILL cannot be caught, so no clean-up runs.
        calls.copy.fsync = [](int) { return ::raise(SIGKILL); };
        // Should this return, the child leaves by _exit, which skips destructors; otherwise it
        // would tear down the fixture whose folder the parent still uses.
        add({ outside }, calls);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Makes sure the child died from the kill. A normal exit would mean that the sync function was
    // not called and the rest proves nothing.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    const Strings leftovers = midiFolderExtras();
    ASSERT_EQ(leftovers.size(), 1u);
    EXPECT_TRUE(leftovers[0].starts_with("cut.mid.") && leftovers[0].ends_with(".tmp")) << leftovers[0];

    // Only Song.MID.77.tmp has the form of a leftover: a MIDI file name, a number and ".tmp". The
    // others lack the number, have "12a" for one, belong to a text file or end in ".bak";
    // held.mid.9.tmp fits the form but will be locked.
    const Strings others = { "Song.MID.77.tmp", "cut.mid.tmp", "cut.mid.12a.tmp", "notes.txt.5.tmp",
        "cut.mid.bak", "held.mid.9.tmp" };
    for (const std::string& name : others)
        put("MIDI/" + name, "keep");
    const std::string held = folder.midi() + "held.mid.9.tmp";
    const int fd = ::open(held.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // An flock belongs to the opened file, not to the process, so the adding below finds the file
    // locked although it runs in this same process. The descriptor must stay open until add()
    // returns.
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);

    add({ put("x/next.mid", melody(1'000)) });
    ::close(fd);

    // Two names are gone: Song.MID.77.tmp and the killed child's own leftover. There is no cut.mid
    // either, as that copy never got its final name.
    Strings expected = { "cut.mid.12a.tmp", "cut.mid.bak", "cut.mid.tmp", "fulllist.txt", "held.mid.9.tmp",
        "next.mid", "notes.txt.5.tmp" };
    EXPECT_EQ(midiFolderExtras(), expected) << "a MIDI file's copy leftover of any case goes, others stay";
}

// The user removed the MIDI folder: adding makes a new one for the copies, and a failed adding
// removes it again.
TEST_F(Catalogue, WithoutAMidiFolderAddingMakesOne)
{
    fs::remove_all(folder.midi());
    const std::string outside = put("x/found.mid", melody(1'000, "Found"));

    // The first write already fails, so the folder has been created but holds no finished copy.
    EXPECT_THROW(add({ outside }, { FailingWrites { 0 }.calls(), {} }), jukebox::FileError);
    EXPECT_FALSE(fs::exists(folder.midi())) << "the failed copy's new folder is gone too";
    EXPECT_EQ(titles.count(), 10);

    // The same file is added again on the same object, which also shows that the failed attempt
    // left nothing in the lists that would make it count as already listed.
    const AddReport report = add({ outside });
    EXPECT_EQ(report.added, 1);
    EXPECT_EQ(addedEntries(), (std::vector<Entry> { { "Found", "found.mid" } }));
    EXPECT_EQ(readAll(folder.midi() + "found.mid"), readAll(outside));
    EXPECT_EQ(jukebox::parseListFile(readAll(fullList())).fileNames, files.items());
}

TEST_F(Catalogue, UnlistedFilesAreTheMidiFolderOwnMidiFilesTheCatalogueLacks)
{
    put("MIDI/extra.MID", melody(1'000));
    put("MIDI/notes.txt", "text");
    put("MIDI/sub/inner.mid", melody(1'000));
    // The upper-case extension counts; the text file, the file in a subfolder and the listed
    // built-ins do not. The result holds full paths, ready to be passed to add().
    EXPECT_EQ(jukebox::unlistedMidiFiles(files, folder.dir()), (Strings { folder.midi() + "extra.MID" }));
}

// A file of the MIDI folder whose name no list file can hold is unlisted until its copy under a name
// one can hold is listed; then it is not offered again.
TEST_F(Catalogue, AnUnlistableNameIsUnlistedUntilItsCopyIsListed)
{
    const std::string odd = put("MIDI/odd\\name.mid", melody(1'000));
    EXPECT_EQ(jukebox::unlistedMidiFiles(files, folder.dir()), (Strings { odd }));
    add(jukebox::unlistedMidiFiles(files, folder.dir()));
    EXPECT_EQ(addedEntries(), (std::vector<Entry> { { "odd name", "odd_name.mid" } }));
    // The odd file still lies in the folder beside odd_name.mid, so the search has to recognise
    // that its copy is listed. Otherwise each use of the command would offer it again.
    EXPECT_TRUE(jukebox::unlistedMidiFiles(files, folder.dir()).empty());
    const AddReport again = add({ odd });
    EXPECT_EQ(again.added, 0);
    EXPECT_EQ(again.alreadyListed, 1);
}

struct TitleCase {
    const char* name;
    std::optional<std::string> trackName;
    std::string fileName;
    std::string title;
};

class TitleRules : public ::testing::TestWithParam<TitleCase> { };

TEST_P(TitleRules, OwnNameWhenItIsOneElseTheFileName)
{
    const TitleCase& c = GetParam();
    const std::string bytes = melody(1'000, c.trackName);
    const smf::MidiFile file
        = smf::readMidi({ reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size() }, c.fileName);
    // An empty result means that the track name is missing or no real title, and the file name
    // then decides.
    std::string title = jukebox::ownTrackName(file);
    if (title.empty())
        title = jukebox::titleFromFileName(c.fileName);
    EXPECT_EQ(title, c.title);
}

// In "op.27.no.2.mid" only the last extension is cut off. "__.mid" would leave nothing but blanks,
// so its whole file name stands as the title. The C1 case is U+0085 in UTF-8, a control character
// that rules the name out just as a line break does.
INSTANTIATE_TEST_SUITE_P(Catalogue, TitleRules,
    ::testing::Values(
        TitleCase { "TrackNameTrimmed", "  Moonlight Sonata \t", "op27.mid", "Moonlight Sonata" },
        TitleCase { "Utf8Name", "F\xc3\xbcr Elise", "x.mid", "F\xc3\xbcr Elise" },
        TitleCase { "Latin1NameKeepsItsBytes", "F\xfcr Elise", "x.mid", "F\xfcr Elise" },
        TitleCase { "TrackNumber", "Track 1", "my_first_song.mid", "my first song" },
        TitleCase { "Untitled", "UNTITLED", "song.kar", "song" },
        TitleCase { "Sequence", "Sequence", "a_b.midi", "a b" },
        TitleCase { "TempoTrack", "Tempo Track", "waltz.mid", "waltz" },
        TitleCase { "ControlCharacter", "Two\nLines", "lines.mid", "lines" },
        TitleCase { "C1Control", "Odd\xc2\x85Name", "odd.mid", "odd" },
        TitleCase { "OnlyBlanks", "   ", "blank.mid", "blank" },
        TitleCase { "NoName", std::nullopt, "night_music.rmi", "night music" },
        TitleCase { "DotsInTheFileName", std::nullopt, "op.27.no.2.mid", "op.27.no.2" },
        TitleCase { "NameOfUnderscoresOnly", std::nullopt, "__.mid", "__.mid" }),
    [](const ::testing::TestParamInfo<TitleCase>& info) { return std::string(info.param.name); });

TEST(MidiFileNames, TheFiveExtensionsInAnyCase)
{
    for (const char* name : { "a.mid", "b.MIDI", "c.Kar", "d.smf", "e.RMI" })
        EXPECT_TRUE(jukebox::isMidiFileName(name)) << name;
    // ".mid" is refused because nothing stands before the extension, and "a.mid.txt" because only
    // the last extension counts.
    for (const char* name : { "mid", ".mid", "a.mid.txt", "a.midx", "a.sf2", "a" })
        EXPECT_FALSE(jukebox::isMidiFileName(name)) << name;
}

} // namespace

// An adding killed before its list is saved: the copies it made stay in the folder, in no list, and
// the next start learns which from the journal the adding kept as they landed, once.
TEST_F(Catalogue, AnAddingKilledMidwayLeavesTheNextStartTheCopiesNoListHolds)
{
    Strings paths;
    for (const char* name : { "one", "two", "three", "four" })
        paths.push_back(put(std::string("x/") + name + ".mid", melody(1'000, name)));
    put("MIDI/byhand.mid", melody(1'000)); // put there by hand: no adding's business
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        add(paths, {}, [](int done, int) {
            if (done == 3)
                ::raise(SIGKILL);
            return true;
        });
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(fs::exists(folder.midi() + jukebox::kAddingJournal));

    // The catalogue the next start reads is the one before the adding.
    const Strings cutShort = jukebox::copiesCutShort(files, folder.dir());
    EXPECT_EQ(cutShort, (Strings { "one.mid", "two.mid", "three.mid" }));
    EXPECT_FALSE(fs::exists(folder.midi() + jukebox::kAddingJournal)) << "said once";
    EXPECT_EQ(jukebox::copiesCutShort(files, folder.dir()), Strings {});
    EXPECT_EQ(jukebox::copiesCutShortNotice(cutShort),
        "An adding of files was cut short: 3 files copied into the MIDI folder are in no list (one.mid, "
        "two.mid, three.mid). The composer's \"Add the MIDI folder's unlisted files\" lists them.");
    // Listed meanwhile (the composer's own command), a copy is not said again.
    files.add("two.mid");
    titles.add("two");
    put(std::string("MIDI/") + jukebox::kAddingJournal, "one.mid\ntwo.mid\nhalf-writt");
    EXPECT_EQ(jukebox::copiesCutShort(files, folder.dir()), (Strings { "one.mid" }));
}

TEST(AddingJournalNotice, SaysOneAndNamesTheFirstTenOfMany)
{
    EXPECT_EQ(jukebox::copiesCutShortNotice({ "a.mid" }),
        "An adding of files was cut short: 1 file copied into the MIDI folder is in no list (a.mid). The "
        "composer's \"Add the MIDI folder's unlisted files\" lists them.");
    Strings many;
    for (int i = 1; i <= 12; ++i)
        many.push_back(std::to_string(i) + ".mid");
    const std::string text = jukebox::copiesCutShortNotice(many);
    EXPECT_NE(text.find("12 files copied into the MIDI folder are in no list (the first ten: 1.mid, "),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("10.mid)."), std::string::npos) << text;
    EXPECT_EQ(text.find("11.mid"), std::string::npos) << text;
}
