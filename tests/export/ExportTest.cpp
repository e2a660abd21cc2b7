// Sound files of the offline render: names made from titles, and midirender exporting the built-in
// melodies through real FluidSynth into WAV, FLAC and Ogg Vorbis, read back by the formats' own tools.

#include "SoundFiles.h"
#include "core/AudioExport.h"
#include "core/DefaultList.h"
#include "core/LoudnessCache.h"
#include "sequencer/Loudness.h"
#include "sequencer/Output.h"
#include "sequencer/SystemEngine.h"
#include "smf/MidiFile.h"
#include "smf/MidiWriter.h"
#include "support/BuiltMelodies.h"
#include "support/ExecArguments.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

// Checks the offline render at three depths: naming, format, gain and cache functions called
// directly, exportSongs run in process with its callbacks, and the midirender program started as a
// child. For the program, a test writes or picks MIDI files in a temporary folder, runs a shell
// command, then judges exit status, printed text, folder listing and decoded sound. Expected
// lengths come from a separate render of the same song, and expected names from the same naming
// function the exporter uses. writeTune and loudnessOf serve the levelling tests: one makes a song
// of chosen velocity, the other measures what came out. Each test that writes files has its own
// temporary folder, so whole listings can be compared.
extern char** environ;

namespace {

using jukebox::test::TempFolder;
using seq::AudioFormat;
using namespace export_test;

// The arguments are joined in as shell text, so callers quote every path themselves and may end
// with a redirection.
std::string midirender(const std::string& arguments)
{
    return std::string(MIDIRENDER_PATH) + " --soundfont " + kSoundFont + " " + arguments;
}

TEST(ExportFileName, NumberedInOrderAndSafeForAnyFileSystem)
{
    // Longer than the 120 bytes a title may keep, so the expected name holds the first 120.
    const std::string e200(200, 'e');
    std::string accents; // 100 two-byte characters: the bound falls inside none
    // With one "x" in front, 59 whole characters make 119 bytes; a cut at exactly 120 would split
    // the sixtieth and leave invalid UTF-8. Hence the 118 bytes of accents expected below.
    for (int i = 0; i < 100; ++i)
        accents += "\xC3\xA9";
    struct Case {
        std::string title;
        std::size_t index, count;
        AudioFormat format;
        std::string expected;
    };
    // The number is index + 1, padded to the digits of count but to two at least: index 4 of 1000
    // gives 0005, index 0 of 1 gives 01. Forbidden characters become underscores, while dots and
    // spaces at either end are dropped, so "/.." ends as "_". A title with nothing in it becomes
    // "track".
    const std::vector<Case> cases {
        { "Ode to Joy", 0, 10, AudioFormat::Flac, "01 Ode to Joy.flac" },
        { "Ode to Joy", 9, 10, AudioFormat::Ogg, "10 Ode to Joy.ogg" },
        { "Ode to Joy", 4, 1000, AudioFormat::Wav, "0005 Ode to Joy.wav" },
        { "AC/DC: Back?", 0, 1, AudioFormat::Wav, "01 AC_DC_ Back_.wav" },
        { "..hidden", 0, 1, AudioFormat::Flac, "01 hidden.flac" },
        { "  . Dots .. ", 0, 1, AudioFormat::Flac, "01 Dots.flac" },
        { "a\tb\nc\\d*e\"f<g>h|i", 0, 1, AudioFormat::Ogg, "01 a_b_c_d_e_f_g_h_i.ogg" },
        { "", 2, 3, AudioFormat::Wav, "03 track.wav" },
        { "/..", 0, 1, AudioFormat::Wav, "01 _.wav" },
        { "Fr\xE8re Jacques", 0, 1, AudioFormat::Wav, "01 Fr\xC3\xA8re Jacques.wav" }, // Latin-1 read as such
        { e200, 0, 1, AudioFormat::Wav, "01 " + e200.substr(0, 120) + ".wav" },
        { "x" + accents, 0, 1, AudioFormat::Wav, "01 x" + accents.substr(0, 118) + ".wav" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(jukebox::exportFileName(c.title, c.index, c.count, c.format), c.expected) << c.title;
}

TEST(ExportFormat, NamedOrTakenFromTheExtension)
{
    // The extension is matched whatever its case.
    EXPECT_EQ(seq::audioFormatOfPath("/a/b.FLAC"), AudioFormat::Flac);
    EXPECT_EQ(seq::audioFormatOfPath("song.ogg"), AudioFormat::Ogg);
    EXPECT_EQ(seq::audioFormatOfPath("song.wav"), AudioFormat::Wav);
    // An unknown extension gives no format instead of falling back to WAV, so a caller can tell
    // the two apart.
    EXPECT_EQ(seq::audioFormatOfPath("song.mp3"), std::nullopt);
    EXPECT_EQ(seq::audioFormatOfPath("song"), std::nullopt);
    EXPECT_EQ(seq::audioFormatOfPath(".ogg"), std::nullopt); // a hidden file's name, not an extension
    // The codec's name is accepted for Ogg too, again whatever its case.
    EXPECT_EQ(seq::audioFormatNamed("Vorbis"), AudioFormat::Ogg);
    EXPECT_EQ(seq::audioFormatNamed("aiff"), std::nullopt);
}

// The ten built-in melodies into a folder, several at once: each file decodes with its format's own
// tool, lasts exactly as long as the render, carries the melody's title, and is named by its place.
TEST(MidiRenderOutDir, TheTenMelodiesDecodeWholeWithTheirTitles)
{
    const std::vector<std::string> melodies = jukebox::test::builtInMelodies();
    // Keyed by bare file name, because the melodies come as full paths while the built-in list
    // holds names alone.
    std::map<std::string, std::string> titles; // file name to the built-in list's title
    for (const auto& track : jukebox::defaultTracks())
        titles[std::string(track.fileName)] = std::string(track.title);
    for (const AudioFormat format : { AudioFormat::Flac, AudioFormat::Ogg }) {
        // A fresh folder for each format, so the listing at the end cannot contain files of the
        // other one.
        TempFolder dir;
        std::string files;
        for (const std::string& m : melodies)
            files += " " + quoted(m);
        // The first run comes before the folder exists and has to fail: midirender does not make
        // the folder for --out-dir. The same command succeeds once the folder is there.
        const Ran render = run(midirender(std::string("--format ") + seq::audioExtension(format)
            + " --out-dir " + quoted(dir.path() + "out") + files));
        ASSERT_NE(render.status, 0) << "no such folder yet";
        std::filesystem::create_directory(dir.path() + "out");
        const Ran done = run(midirender(std::string("--format ") + seq::audioExtension(format) + " --out-dir "
            + quoted(dir.path() + "out") + files));
        ASSERT_EQ(done.status, 0) << done.out;

        // The expected standard output, one full path a line. It is gathered in argument order,
        // which is the order the program must print even when its jobs finish in another.
        std::string listed;
        std::vector<std::string> expectedNames;
        for (std::size_t i = 0; i < melodies.size(); ++i) {
            // at() throws for a melody the built-in list does not know, so a missing title ends
            // the test instead of passing as an empty one.
            const std::string title = titles.at(std::filesystem::path(melodies[i]).filename().string());
            const std::string name = jukebox::exportFileName(title, i, melodies.size(), format);
            expectedNames.push_back(name);
            listed += dir.path() + "out/" + name + "\n";
            const Decoded decoded = decode(dir.path() + "out/" + name, format, dir);
            // Equal to the frame, for Ogg Vorbis as well: no padding from the encoder may remain.
            EXPECT_EQ(decoded.frames, renderFrames(melodies[i])) << name;
            EXPECT_EQ(decoded.title, title) << name;
        }
        std::sort(expectedNames.begin(), expectedNames.end());
        EXPECT_EQ(namesIn(dir.path() + "out"), expectedNames) << "nothing but the whole files";
        EXPECT_EQ(done.out, listed) << "each file written, in the order given";
    }
}

// A song that cannot be read costs its own file, named in the message, and no other.
TEST(MidiRenderOutDir, ABrokenSongIsNamedAndTheOthersAreWritten)
{
    TempFolder dir;
    const std::string broken = dir.write("broken.mid", "MThd not a MIDI file");
    const std::string out = dir.makeFolder("out");
    const std::string good = jukebox::test::builtMelody("minuet.mid");
    // Standard error is merged into the captured output, since the message naming the broken song
    // is searched for there.
    const Ran render = run(midirender("--out-dir " + quoted(out) + " " + quoted(good) + " " + quoted(broken)
        + " " + quoted(good) + " 2>&1"));
    // Status 1 means that some song failed; a command line that is refused gives 2.
    EXPECT_EQ(render.status, 1) << render.out;
    EXPECT_NE(render.out.find(broken), std::string::npos) << render.out;
    // The broken song keeps its number, so the third argument is still 03. The same melody given
    // twice makes two files, because the numbers tell them apart.
    EXPECT_EQ(namesIn(out), (std::vector<std::string> { "01 Minuet in G.wav", "03 Minuet in G.wav" }));
}

TEST(MidiRenderOneFile, TheFormatComesFromTheExtensionOrTheOption)
{
    TempFolder dir;
    const std::string midi = jukebox::test::builtMelody("saints.mid");
    ASSERT_EQ(run(midirender(quoted(midi) + " " + quoted(dir.path() + "s.ogg"))).status, 0);
    EXPECT_EQ(decode(dir.path() + "s.ogg", AudioFormat::Ogg, dir).frames, renderFrames(midi));
    // "snd" names none of the formats, so --format alone decides here. --title replaces the title
    // taken from the song.
    ASSERT_EQ(
        run(midirender("--format flac --title 'My own' " + quoted(midi) + " " + quoted(dir.path() + "s.snd")))
            .status,
        0);
    const Decoded flac = decode(dir.path() + "s.snd", AudioFormat::Flac, dir);
    EXPECT_EQ(flac.frames, renderFrames(midi));
    EXPECT_EQ(flac.title, "My own");
    EXPECT_EQ(run(midirender("--format mp3 " + quoted(midi) + " " + quoted(dir.path() + "s.mp3"))).status, 2);
    // The refused mp3 run left no file behind. The decoding above was handed this same folder, so
    // it must leave nothing there either.
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string> { "s.ogg", "s.snd" }));
}

TEST(MidiRenderOneFile, HelpNamesTheFormatsTheFolderAndTheLevel)
{
    // Run without the helper, so that help is shown to work with no SoundFont given.
    const Ran help = run(std::string(MIDIRENDER_PATH) + " --help");
    EXPECT_EQ(help.status, 0);
    for (const char* word : { "--format", "flac", "ogg", "--out-dir", "--level", "--jobs", "--title" })
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
}

// Interrupted, midirender stops: the files it finished stay whole, the ones it was writing are gone.
TEST(MidiRenderOutDir, AnInterruptLeavesOnlyWholeFiles)
{
    TempFolder dir;
    const std::string out = dir.makeFolder("out");
    std::vector<std::string> args { MIDIRENDER_PATH, "--soundfont", kSoundFont, "--format", "flac", "--jobs",
        "2", "--out-dir", out };
    // Forty songs for two jobs, so that plenty is left to do when the signal arrives.
    for (int i = 0; i < 4; ++i)
        for (const std::string& m : jukebox::test::builtInMelodies())
            args.push_back(m);
    std::vector<char*> argv = jukebox::test::execArray(args);
    pid_t pid = 0;
    // Started directly and not through a shell, so pid is midirender itself and the signal reaches
    // it. posix_spawn returns 0 on success and an error number otherwise.
    ASSERT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    // Once the first file is whole, the next ones are being written.
    auto visible = [&] {
        // Files still being written have names that begin with a dot, so these are left out of the
        // count.
        std::size_t n = 0;
        for (const std::string& name : namesIn(out))
            n += name[0] != '.';
        return n;
    };
    // waitpid with WNOHANG gives 0 while the child runs. The second condition ends the wait if
    // midirender stops without ever finishing a file, which would otherwise loop forever.
    while (visible() == 0 && ::waitpid(pid, nullptr, WNOHANG) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ::kill(pid, SIGINT);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // midirender has to catch the signal and exit by itself; a process killed by SIGINT would not
    // count as exited, and could not have removed its unfinished files.
    ASSERT_TRUE(WIFEXITED(status));
    // The shell's convention for an interrupt: 128 plus SIGINT, which is 2.
    EXPECT_EQ(WEXITSTATUS(status), 130);
    const std::vector<std::string> names = namesIn(out);
    EXPECT_GE(names.size(), 1u);
    // Nine arguments come before the songs, so this is the number of songs, 40. Fewer files than
    // that shows the interrupt cut the work short. Adding an option to args means changing the 9.
    EXPECT_LT(names.size(), args.size() - 9);
    for (const std::string& name : names) {
        ASSERT_NE(name[0], '.') << "an unfinished file stayed: " << name;
        EXPECT_GE(decode(out + name, AudioFormat::Flac, dir).frames, 0) << name;
    }
}

// A cancel while songs are being written: the songs finished before it stay whole, each song it stopped
// says it was cancelled (not failed) and leaves nothing behind, hidden or not.
TEST(ExportSongs, ACancelKeepsTheWholeFilesAndLeavesNoHalfWrittenOne)
{
    TempFolder dir;
    const std::string out = dir.makeFolder("out");
    const std::vector<std::string> melodies = jukebox::test::builtInMelodies();
    std::vector<jukebox::ExportJob> jobs;
    for (std::size_t i = 0; i < melodies.size(); ++i)
        jobs.push_back({ melodies[i], "Song " + std::to_string(i),
            out + jukebox::exportFileName("Song " + std::to_string(i), i, melodies.size(), AudioFormat::Flac),
            {} });
    // Atomic because it is set in a callback while the workers read it. The options keep a pointer
    // to it, so it must outlive the export.
    std::atomic<bool> cancel { false };
    jukebox::ExportOptions options;
    options.format = AudioFormat::Flac;
    options.threads = 3;
    options.cancel = &cancel;
    std::vector<std::size_t> started;
    // Pushed without a lock, which relies on the calls to started not overlapping.
    options.started = [&](std::size_t i) { started.push_back(i); };
    const auto outcomes = jukebox::exportSongs(
        jobs, { kSoundFont }, options, [&](std::size_t, const jukebox::ExportOutcome& outcome) {
            // A song that failed does not trigger the cancel, so at least one whole file is
            // certain to exist whenever the cancel was set.
            if (outcome.done)
                cancel = true; // the other two workers are in the middle of a song
        });
    std::vector<std::string> whole;
    std::size_t cancelled = 0;
    // Outcomes are matched to jobs by index, in the order the jobs were given and not the order
    // they finished.
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (outcomes[i].done) {
            whole.push_back(std::filesystem::path(jobs[i].outPath).filename().string());
            EXPECT_EQ(decode(jobs[i].outPath, AudioFormat::Flac, dir).frames, renderFrames(melodies[i]));
        } else {
            EXPECT_TRUE(outcomes[i].cancelled) << outcomes[i].error;
            cancelled += outcomes[i].cancelled;
        }
    }
    std::sort(whole.begin(), whole.end());
    EXPECT_FALSE(whole.empty());
    EXPECT_GE(cancelled, 2u) << "at least the two songs being written when the cancel came";
    // Three workers can have two other songs open at the moment one finishes. With one finished
    // and two stopped, started is 3, which equals 1 + 2; a song that still finishes after the
    // cancel raises both sides alike.
    EXPECT_LE(started.size(), whole.size() + 2) << "no song begun after the cancel";
    EXPECT_EQ(namesIn(out), whole) << "nothing but the whole files";
}

// A name already taken gets the first free number after it; a folder is made when missing, and one
// that cannot be is named with the reason.
TEST(ExportFolder, NamesNeverTakeAnEarlierFilesPlaceAndAnUnusableFolderIsNamed)
{
    TempFolder dir;
    const std::string out = dir.makeFolder("out");
    // A free path comes back unchanged.
    EXPECT_EQ(jukebox::unusedPath(out + "01 Song.flac"), out + "01 Song.flac");
    dir.write("out/01 Song.flac", "x");
    dir.write("out/01 Song (2).flac", "x");
    // The plain name and (2) are both taken, so counting goes on to 3.
    EXPECT_EQ(jukebox::unusedPath(out + "01 Song.flac"), out + "01 Song (3).flac");

    // Neither folder exists yet, so the missing parent has to be made as well.
    jukebox::prepareExportFolder(dir.path() + "new/deeper");
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() + "new/deeper"));
    EXPECT_TRUE(dir.entries("new/deeper").empty()) << "the probe file is gone";
    // A path below a plain file cannot become a folder for any user, whereas a folder closed by
    // permissions would still open for root.
    const std::string file = dir.write("plain", "not a folder");
    try {
        jukebox::prepareExportFolder(file + "/sub");
        ADD_FAILURE() << "a folder under a file";
    } catch (const std::runtime_error& e) {
        // Checked up to the opening bracket only, since the reason inside it is the system's own
        // text.
        EXPECT_NE(std::string(e.what()).find(file + "/sub: the folder cannot be made ("), std::string::npos)
            << e.what();
    }
}

// The same tune at one velocity throughout: an organ melody over held chords, eight bars.
void writeTune(const std::string& path, int velocity)
{
    // 480 ticks to the beat, so a bar of four beats is 1920.
    smf::MidiWriter w(480, 0);
    const int t = w.addTrack();
    // Without another title this name becomes the exported file's name, such as "01 Tune at
    // 127.wav", which the levelling test looks for.
    w.trackName(t, "Tune at " + std::to_string(velocity));
    w.program(t, 0, 0, 19);
    w.program(t, 0, 1, 48);
    const std::array<int, 8> melody { 72, 74, 76, 77, 79, 77, 76, 74 };
    for (std::uint32_t bar = 0; bar < 8; ++bar) {
        // Odd bars stand five semitones higher. Each chord lasts 1900 of the bar's 1920 ticks, so
        // it is released just before the next one starts.
        for (const int key : { 48, 55, 64 })
            w.note(t, bar * 1920, 1, key + (bar % 2 ? 5 : 0), velocity, 1900);
        // Each bar starts one step further into the melody: bar 0 plays 72 74 76 77, bar 1 plays
        // 74 76 77 79. The remainder wraps it round after eight steps.
        for (std::uint32_t beat = 0; beat < 4; ++beat)
            w.note(t, bar * 1920 + beat * 480, 0, melody[(bar + beat) % 8], velocity, 460);
    }
    w.endOfTrack(t, 8 * 1920);
    w.save(path);
}

// The loudness of a sound file as it decodes.
seq::Loudness loudnessOf(const std::string& path)
{
    // libsndfile wants this cleared before a file is opened for reading.
    SF_INFO info {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    // EXPECT and an explicit return, because gtest's ASSERT macros do not work in a function that
    // returns a value. A file that does not open gives the result of a meter that was fed nothing.
    EXPECT_NE(file, nullptr) << path;
    seq::LoudnessMeter meter;
    if (!file)
        return meter.result();
    EXPECT_EQ(info.channels, 2);
    // Room for 4096 stereo frames, interleaved on reading and split into one array per channel for
    // the meter.
    std::vector<float> frames(8192), left(4096), right(4096);
    // The count is in frames, not samples, and is 0 at the end of the file. The last block may be
    // short, so n and not 4096 goes to the meter.
    for (sf_count_t n; (n = sf_readf_float(file, frames.data(), 4096)) > 0;) {
        for (sf_count_t i = 0; i < n; ++i) {
            left[std::size_t(i)] = frames[2 * std::size_t(i)];
            right[std::size_t(i)] = frames[2 * std::size_t(i) + 1];
        }
        meter.add(left.data(), right.data(), int(n));
    }
    sf_close(file);
    return meter.result();
}

TEST(LevellingGain, ReachesTheTargetUnlessThePeakWouldPassTheCeiling)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double lufs, peakDb, target, expectedDb;
    };
    // The expected gain is the smaller of target minus loudness and -1 minus peak. For -30 LUFS
    // with a peak of -5 these are 12 and 4 dB, so 4 wins; for -20 with a peak of 0.5 they are 2
    // and -1.5, so the result is a cut.
    for (const Case& c : std::vector<Case> {
             { -28, -12, -18, 10 }, // quiet: raised
             { -14, -2, -18, -4 }, // loud: lowered
             { -30, -5, -18, 4 }, // raised only until the true peak stands at -1 dBFS
             { -18, -1, -18, 0 },
             { -20, 0.5, -18, -1.5 }, // over full scale already: lowered below the ceiling though quiet
         }) {
        // The gain is a linear factor, so it is turned back into decibels: 10 dB is a factor of
        // about 3.16.
        const double gain = seq::levellingGain({ c.lufs, c.peakDb }, c.target);
        EXPECT_NEAR(20 * std::log10(gain), c.expectedDb, 1e-9) << c.lufs << " LUFS, peak " << c.peakDb;
    }
    // Silence measures as minus infinity, and the usual subtraction would ask for an infinite
    // gain.
    EXPECT_EQ(seq::levellingGain({ -inf, -inf }, -18), 1.0) << "silence stays as it is";
}

// The same tune at velocity 40 and at 127 plays about 10 dB apart; levelled, each file decodes within
// 1 LU of the target and of the other, its true peak at most -1 dBFS.
TEST(MidiRenderLevel, TheSameTuneSoftAndLoudComesOutEquallyLoud)
{
    TempFolder dir;
    writeTune(dir.path() + "soft.mid", 40);
    writeTune(dir.path() + "loud.mid", 127);
    ASSERT_EQ(
        run(midirender(quoted(dir.path() + "soft.mid") + " " + quoted(dir.path() + "soft-plain.wav"))).status,
        0);
    ASSERT_EQ(
        run(midirender(quoted(dir.path() + "loud.mid") + " " + quoted(dir.path() + "loud-plain.wav"))).status,
        0);
    // Both plain files were rendered without --level, so this is the difference that levelling has
    // to remove.
    const double plainGap = loudnessOf(dir.path() + "loud-plain.wav").integratedLufs
        - loudnessOf(dir.path() + "soft-plain.wav").integratedLufs;
    ASSERT_GT(plainGap, 6) << "the fixture must differ in loudness to show levelling";
    // The bare option must give the default target, and the form with a value must follow that
    // value.
    for (const double target : { seq::kDefaultTargetLufs, -23.0 }) {
        const std::string level = target == seq::kDefaultTargetLufs ? "--level" : "--level=-23";
        // The soft tune goes through the single-file form as FLAC and the loud one through
        // --out-dir as WAV, so both ways of writing are levelled.
        ASSERT_EQ(run(midirender(level + " " + quoted(dir.path() + "soft.mid") + " "
                          + quoted(dir.path() + "soft.flac")))
                      .status,
            0);
        // One folder per target, named by its number without the sign, for instance levelled23.
        const std::string out = dir.makeFolder("levelled" + std::to_string(int(-target)));
        ASSERT_EQ(run(midirender(level + " --out-dir " + quoted(out) + " " + quoted(dir.path() + "loud.mid")))
                      .status,
            0);
        const seq::Loudness soft = loudnessOf(dir.path() + "soft.flac");
        const seq::Loudness loud = loudnessOf(out + "01 Tune at 127.wav");
        EXPECT_NEAR(soft.integratedLufs, target, 1.0);
        EXPECT_NEAR(loud.integratedLufs, target, 1.0);
        EXPECT_NEAR(soft.integratedLufs, loud.integratedLufs, 1.0);
        // The small allowance covers the difference between the peak measured while rendering and
        // the one measured from the decoded file.
        EXPECT_LE(soft.truePeakDb, seq::kTruePeakCeilingDb + 0.05);
        EXPECT_LE(loud.truePeakDb, seq::kTruePeakCeilingDb + 0.05);
        std::printf(
            "target %.0f LUFS (plain, loud minus soft: %.1f LU): soft %.2f LUFS peak %.2f dBTP, loud %.2f "
            "LUFS peak %.2f dBTP\n",
            target, plainGap, soft.integratedLufs, soft.truePeakDb, loud.integratedLufs, loud.truePeakDb);
    }
    // A target above 0 LUFS is refused as a wrong command line, with status 2.
    EXPECT_EQ(
        run(midirender("--level=+5 " + quoted(dir.path() + "soft.mid") + " x.wav 2>/dev/null")).status, 2);
}

TEST(LoudnessCache, KeepsEntriesOnlyForTheSameFileAndKeyAndIgnoresCorruptFiles)
{
    TempFolder dir;
    // The "cache" folder does not exist yet, so the first save has to make it.
    const std::string path = dir.path() + "cache/loudness";
    // The third number is the size and the fourth the time, as the failing lookups further down
    // vary them.
    const jukebox::FileStamp song { 1, 2, 300, 400 };
    const double inf = std::numeric_limits<double>::infinity();
    {
        jukebox::LoudnessCache cache(path);
        cache.load();
        // Both values are exact in binary, so the test can ask for equality after the trip through
        // text.
        cache.store(song, "soundfont 5 6 7 8 tempo 100", { -23.25, -3.5 });
        // Minus infinity has to survive being written and read back, or a silent song would be
        // lost from the cache.
        cache.store({ 1, 3, 10, 20 }, "soundfont 5 6 7 8 tempo 100", { -inf, -inf }); // a silent song
        ASSERT_TRUE(cache.save());
    }
    // A new object after the first one is gone, so whatever it finds was read from the file.
    jukebox::LoudnessCache cache(path);
    cache.load();
    ASSERT_EQ(cache.size(), 2u);
    const auto found = cache.find(song, "soundfont 5 6 7 8 tempo 100");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->integratedLufs, -23.25);
    EXPECT_EQ(found->truePeakDb, -3.5);
    EXPECT_EQ(cache.find({ 1, 3, 10, 20 }, "soundfont 5 6 7 8 tempo 100")->integratedLufs, -inf);
    EXPECT_FALSE(cache.find({ 1, 2, 301, 400 }, "soundfont 5 6 7 8 tempo 100")) << "another size";
    EXPECT_FALSE(cache.find({ 1, 2, 300, 401 }, "soundfont 5 6 7 8 tempo 100")) << "another time";
    EXPECT_FALSE(cache.find(song, "soundfont 5 6 7 9 tempo 100")) << "another SoundFont";
    EXPECT_FALSE(cache.find(song, "soundfont 5 6 7 8 tempo 50")) << "other settings";

    const std::string whole = jukebox::test::readBytes(path);
    // Each case spoils one thing: the header, the final newline, a number in the stamp, a loudness
    // that is not a number, a missing key. The last four still hold good entries, yet the size
    // must be 0: one bad line discards the whole file.
    for (const std::string& corrupt : { std::string("garbage\n"), whole.substr(0, whole.size() - 1),
             whole + "1 2 x 4 -20 -1 key\n", whole + "1 2 3 4 nan -1 key\n", whole + "1 2 3 4 -20 -1\n" }) {
        dir.write("cache/loudness", corrupt);
        jukebox::LoudnessCache again(path);
        again.load();
        EXPECT_EQ(again.size(), 0u) << corrupt;
        again.store(song, "k", { -20, -2 });
        EXPECT_TRUE(again.save()) << "a corrupt cache is written anew";
    }
    // The render settings are part of the key, so a loudness measured with one set is not used for
    // another.
    EXPECT_NE(
        jukebox::LoudnessCache::keyFor(kSoundFont, {}), jukebox::LoudnessCache::keyFor(kSoundFont, { 50 }));
}

// midirender --level keeps what it measured: a second render takes the song's loudness from the
// cache (here made to say 6 LU louder, so the file comes out 6 LU quieter), a changed song or
// SoundFont is measured again, and a corrupt cache is ignored.
TEST(MidiRenderLevel, MeasuresASongOnceForItsSoundFont)
{
    TempFolder dir;
    const std::string song = dir.path() + "tune.mid";
    writeTune(song, 80);
    // midirender adds jukebox/loudness below the folder named by XDG_CACHE_HOME.
    const std::string cacheFile = dir.path() + "cache/jukebox/loudness";
    const auto render = [&](const std::string& soundFont) {
        const std::string out = dir.path() + "out.wav";
        // The variable is set for this one command, which keeps the user's own cache out of the
        // test. The midirender helper does not fit, as its command begins with the program and its
        // SoundFont is fixed.
        const Ran r = run("XDG_CACHE_HOME=" + quoted(dir.path() + "cache") + " " + MIDIRENDER_PATH
            + " --soundfont " + quoted(soundFont) + " --level " + quoted(song) + " " + quoted(out));
        EXPECT_EQ(r.status, 0);
        return loudnessOf(out).integratedLufs;
    };
    // The cache's one entry, its loudness claimed shiftLu louder than measured.
    const auto shiftCache = [&](double shiftLu) {
        std::string text = jukebox::test::readBytes(cacheFile);
        // Skips the header line, so the fields are counted from the start of the first entry.
        const std::size_t header = text.find('\n') + 1;
        std::size_t field = header;
        // Passes the four numbers of the file's stamp. In a line such as "1 2 3 4 -20 -1 key"
        // field then stands at -20, the loudness.
        for (int i = 0; i < 4; ++i)
            field = text.find(' ', field) + 1;
        const std::size_t end = text.find(' ', field);
        const double lufs = std::stod(text.substr(field, end - field));
        text.replace(field, end - field, std::to_string(lufs + shiftLu));
        dir.write("cache/jukebox/loudness", text);
    };

    EXPECT_NEAR(render(kSoundFont), seq::kDefaultTargetLufs, 1.0);
    jukebox::LoudnessCache cache(cacheFile);
    cache.load();
    ASSERT_EQ(cache.size(), 1u) << "measured and kept";
    shiftCache(6);
    // The gain is worked out from the claimed loudness. With a target of -18, a song of -20
    // claimed as -14 is lowered by 4 dB and comes out at -24, 6 below the target.
    EXPECT_NEAR(render(kSoundFont), seq::kDefaultTargetLufs - 6, 1.0) << "taken from the cache, not measured";

    // The same bytes under another path: the sound is identical, yet the copy counts as a
    // different SoundFont.
    std::filesystem::copy_file(kSoundFont, dir.path() + "other.sf2");
    EXPECT_NEAR(render(dir.path() + "other.sf2"), seq::kDefaultTargetLufs, 1.0)
        << "another SoundFont: measured";
    // The falsified entry still takes effect, which proves that measuring with the other SoundFont
    // did not replace it.
    EXPECT_NEAR(render(kSoundFont), seq::kDefaultTargetLufs - 6, 1.0) << "the first SoundFont's entry stays";

    writeTune(song, 81); // an edited song
    // Velocity 81 in place of 80 leaves the file's size as it was, so the time has to tell the
    // versions apart. Moving it by two seconds makes it differ even where file times are coarse.
    std::filesystem::last_write_time(song, std::filesystem::last_write_time(song) + std::chrono::seconds(2));
    EXPECT_NEAR(render(kSoundFont), seq::kDefaultTargetLufs, 1.0) << "a changed song: measured again";

    // The header is right but the entry breaks off before its loudness.
    dir.write("cache/jukebox/loudness", "jukebox loudness cache 1\n1 2 3");
    EXPECT_NEAR(render(kSoundFont), seq::kDefaultTargetLufs, 1.0) << "a corrupt cache: ignored";
    jukebox::LoudnessCache rewritten(cacheFile);
    rewritten.load();
    // The entries from before the corruption are gone, and the song just measured is the one that
    // was written.
    EXPECT_EQ(rewritten.size(), 1u);
}

} // namespace
