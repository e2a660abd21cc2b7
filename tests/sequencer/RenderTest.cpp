// Real sound: FluidSynth rendering offline with a real General MIDI SoundFont.

#include "Fixtures.h"

#include "sequencer/FluidSynthOutput.h"
#include "sequencer/OfflineEngine.h"
#include "sequencer/Output.h"
#include "sequencer/Scheduler.h"
#include "sequencer/SequencerDevice.h"
#include "sequencer/SoundFont.h"
#include "sequencer/SystemEngine.h"
#include "smf/MidiFile.h"
#include "smf/MidiWriter.h"
#include "support/BuiltMelodies.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

namespace {

// The tests name this file outright instead of searching for a SoundFont, so preset numbers such
// as {0, 40} and the sound levels they expect refer to one known bank. It has to be installed on
// the machine that runs them.
const std::string kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// A 16-bit recording as read back from disk. One that could not be read keeps zero channels, so
// its frames() is 0 and a length check on it fails instead of dividing by zero.
struct Wav {
    int channels = 0, rate = 0, bits = 0;
    std::vector<std::int16_t> samples; // interleaved
    std::int64_t frames() const { return channels ? std::int64_t(samples.size()) / channels : 0; }
    // Pools both channels over frames [from, to) and scales by 32768, so 1.0 is full scale. The
    // range must not be empty and must lie inside the recording: neither is checked here.
    double rms(std::int64_t from, std::int64_t to) const
    {
        double sum = 0;
        for (std::int64_t i = from * channels; i < to * channels; ++i)
            sum += double(samples[i]) * samples[i];
        return std::sqrt(sum / double((to - from) * channels)) / 32768.0;
    }
};

// Gives back an empty Wav when the file is missing, shorter than 44 bytes, or has no RIFF, format
// or data chunk where expected. Callers see that through the channel or frame count, not through
// an exception.
Wav readWav(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), {});
    // WAV numbers are little-endian, so they are put together byte by byte: 44 AC 00 00 (hex)
    // reads as 0xAC44, or 44100. Neither helper checks its offset; the size tests around the calls
    // do.
    auto u16 = [&](std::size_t o) { return b[o] | b[o + 1] << 8; };
    auto u32 = [&](std::size_t o) { return std::uint32_t(u16(o)) | std::uint32_t(u16(o + 2)) << 16; };
    Wav w;
    if (b.size() < 44 || std::string(b.begin(), b.begin() + 4) != "RIFF"
        || std::string(b.begin() + 12, b.begin() + 16) != "fmt ")
        return w;
    w.channels = u16(22);
    w.rate = int(u32(24));
    w.bits = u16(34);
    // The chunks after the format (a title's LIST chunk) up to the sound, which ends the file.
    std::size_t data = 20 + u32(16);
    // Each step skips a chunk's 8-byte header and its content, rounded up to an even size because
    // RIFF pads odd chunks: a size of 5 advances by 8 + 6 bytes, a size of 6 also by 8 + 6. The
    // bound keeps the name and size fields being read inside the file.
    while (data + 8 <= b.size() && std::string(b.begin() + long(data), b.begin() + long(data) + 4) != "data")
        data += 8 + ((u32(data + 4) + 1) & ~1u);
    if (data + 8 > b.size())
        return Wav {};
    // The size in the header must reach exactly to the end of the file, which catches a writer
    // that never went back to fill it in. The samples below are taken up to the end of the file
    // whatever this size says.
    const std::uint32_t bytes = u32(data + 4);
    EXPECT_EQ(data + 8 + bytes, b.size());
    for (std::size_t o = data + 8; o + 1 < b.size(); o += 2)
        w.samples.push_back(std::int16_t(u16(o)));
    return w;
}

// Rounds to the nearest frame: at 44,100 Hz, 5 ms is 220.5 frames and gives 221. Lengths made of
// several parts are converted part by part in the checks below, so each part is rounded by itself.
std::int64_t framesOf(std::int64_t millis)
{
    return (millis * seq::kSampleRate + 500) / 1000;
}

// Takes microseconds, where framesOf takes milliseconds, and rounds down to the frame that is
// sounding at that moment: 600,000 us is frame 26,460.
std::int64_t frameOf(std::int64_t micros)
{
    return micros * seq::kSampleRate / 1'000'000;
}

TEST(RenderTest, RendersTheWholeSongWithSoundWhileNotesPlayAndAReleaseTail)
{
    jukebox::test::TempFolder dir;
    seqtest::writeBand(dir.path() + "band.mid");
    const std::int64_t written
        = seq::renderToWav(dir.path() + "band.mid", dir.path() + "band.wav", kSoundFont);
    const Wav wav = readWav(dir.path() + "band.wav");
    ASSERT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.rate, 44100);
    EXPECT_EQ(wav.bits, 16);
    EXPECT_EQ(wav.frames(), written);
    // The file holds the song's 11 seconds and then the fixed release tail, to the frame. The loop
    // after this stops with the window from 10,800 to 10,900 ms, so the song's last tenth of a
    // second is not held to the loudness limit.
    EXPECT_EQ(wav.frames(), framesOf(11000) + framesOf(seq::kReleaseTailMillis));
    // Something sounds in every tenth of a second of the song: the pedal holds the strings throughout.
    for (std::int64_t ms = 0; ms < 10900; ms += 100)
        EXPECT_GT(wav.rms(framesOf(ms), framesOf(ms + 100)), 1e-3) << "silence at " << ms << " ms";
    // The tail is measured against the song's own level, not a fixed one: its last 100 ms must be
    // at least 20 dB (a factor of ten) below seconds one to three.
    const double middle = wav.rms(framesOf(1000), framesOf(3000));
    const double lastTenth = wav.rms(wav.frames() - framesOf(100), wav.frames());
    EXPECT_LT(lastTenth, middle / 10) << "the tail dies away";
}

TEST(RenderTest, StopSilencesNotesThePedalHolds)
{
    jukebox::test::TempFolder dir;
    seqtest::writeBand(dir.path() + "band.mid");
    seq::OfflineEngine engine(kSoundFont);
    seq::SequencerDevice device(engine);
    device.setFileName(dir.path() + "band.mid");
    device.open();
    // One second of playing from here ends at 8900 ms, 150 ms after the keys went up, so the
    // voices counted next are held by the pedal.
    device.setPosition(7900);
    device.play();
    engine.advanceMillis(1000); // the strings' keys went up at 8750 ms: only the pedal holds them now
    // Without a sounding voice here, the zero after the stop would prove nothing.
    ASSERT_GT(engine.synth().activeVoices(), 0);
    device.stop();
    // The voices may take a moment to finish after the stop; half a second of rendering gives them
    // that time before they are counted.
    engine.advanceMillis(500);
    EXPECT_EQ(engine.synth().activeVoices(), 0);
}

// The second device plays on the synthesizer's second block of channels, as the composer's preview does.
std::vector<float> renderOnSecondDevice(const std::string& path, std::int64_t frames)
{
    seq::OfflineEngine engine(kSoundFont);
    // Never played. It is created first so that `preview` becomes the engine's second device;
    // without it the song would play on the first block of channels, and the drum test would no
    // longer cover the case it is for.
    seq::SequencerDevice main(engine);
    seq::SequencerDevice preview(engine);
    seqtest::openFile(preview, path);
    preview.play();
    std::vector<float> left(static_cast<std::size_t>(frames)), right(static_cast<std::size_t>(frames));
    engine.render(left.data(), right.data(), frames);
    return left;
}

// Volume scales the synthesizer's gain: half of it is 6 dB less, whatever the effects add.
TEST(RenderTest, HalfTheVolumeIsSixDecibelsQuieter)
{
    jukebox::test::TempFolder dir;
    seqtest::writeBand(dir.path() + "band.mid");
    // Each volume gets an engine of its own, so no reverb or voice of one render reaches the
    // other, and a file of its own, since the volume is part of the name.
    const auto renderAt = [&](double volume) {
        seq::OfflineEngine engine(kSoundFont);
        engine.setVolume(volume);
        const std::string wav = dir.path() + std::to_string(volume) + ".wav";
        seq::renderToWav(dir.path() + "band.mid", wav, engine);
        return readWav(wav);
    };
    const Wav full = renderAt(1.0), half = renderAt(0.5);
    ASSERT_EQ(full.frames(), half.frames());
    // Equal lengths are asserted first so that both levels average over the same stretch of song.
    // Half the amplitude is 20 * log10(0.5) = -6.02 dB.
    const double decibels = 20 * std::log10(half.rms(0, half.frames()) / full.rms(0, full.frames()));
    RecordProperty("half_volume_db", std::to_string(decibels));
    EXPECT_NEAR(decibels, -6.02, 0.3);
}

TEST(RenderTest, AGeneralMidiResetKeepsTheDrumsOfEveryDevice)
{
    // Songs often start with a GM, GS or XG reset; the synthesizer answers it by resetting all its
    // channels, and only its own tenth channel comes back as drums.
    const std::vector<std::vector<std::uint8_t>> resets = {
        {},
        { 0x7E, 0x7F, 0x09, 0x01, 0xF7 },
        { 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7 },
        { 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7 },
    };
    jukebox::test::TempFolder dir;
    const std::int64_t frames = framesOf(1200);
    std::vector<std::vector<float>> rendered;
    // Renders the same four snare hits once for each reset, the first time with none as the
    // reference. The notes start at tick 10, after the reset at tick 0, and end at tick 850, which
    // is about 885 ms at the default tempo and so inside the 1200 ms rendered.
    for (std::size_t r = 0; r < resets.size(); ++r) {
        smf::MidiWriter w(480, 0);
        const int t = w.addTrack();
        if (!resets[r].empty())
            w.sysex(t, 0, resets[r]);
        for (int i = 0; i < 4; ++i)
            w.note(t, 10 + i * 240, 9, 38, 120, 120);
        const std::string path = dir.path() + std::to_string(r) + ".mid";
        w.save(path);
        rendered.push_back(renderOnSecondDevice(path, frames));
    }
    const std::vector<float>& plain = rendered[0];
    for (std::size_t r = 1; r < rendered.size(); ++r) {
        // Compares by energy instead of sample by sample: the difference may hold at most a
        // ten-thousandth of the reference's energy, 40 dB below it. Another instrument in place of
        // the snare would differ by far more.
        double signal = 0, difference = 0;
        for (std::size_t i = 0; i < plain.size(); ++i) {
            signal += double(plain[i]) * plain[i];
            difference += double(rendered[r][i] - plain[i]) * (rendered[r][i] - plain[i]);
        }
        // Two silent renders would also agree, so the reference has to hold some sound.
        ASSERT_GT(signal, 0.0);
        EXPECT_LT(difference, signal * 1e-4) << "reset " << r << ": the snare drum became another instrument";
    }
}

TEST(RenderTest, LoadsTheSamplesASongSelectsBeforeItPlaysAndOnlyThose)
{
    // Samples load on demand; what a song selects is loaded (and kept) when it starts to play, not
    // when its program change is played in the audio callback, and let go when the next one plays.
    jukebox::test::TempFolder dir;
    // Writes a song with a melody note on channel 0 and a snare on channel 9. A negative `program`
    // leaves out the program change, so channel 0 plays the preset it has by default.
    auto write = [&](const std::string& name, int program) {
        smf::MidiWriter w(480, 0);
        const int t = w.addTrack();
        if (program >= 0)
            w.program(t, 0, 0, program);
        w.program(t, 0, 5, 60); // a channel that never plays loads nothing
        w.note(t, 0, 0, 60, 100, 240);
        w.note(t, 120, 9, 38, 100, 120);
        w.save(dir.path() + name);
        return dir.path() + name;
    };
    seq::OfflineEngine engine(kSoundFont);
    seq::SequencerDevice device(engine);
    // Each song is paired with the (bank, program) presets it must hold while it plays: {128, 0}
    // is the drum kit of channel 9, and {0, 60} is in none of them because channel 5 has no notes.
    // Engine and device are shared by all three songs, so a preset left over from the song before
    // also fails the comparison.
    const std::vector<std::pair<int, std::set<std::pair<int, int>>>> songs = {
        { 40, { { 0, 40 }, { 128, 0 } } },
        { -1, { { 0, 0 }, { 128, 0 } } },
        { 73, { { 0, 73 }, { 128, 0 } } },
    };
    for (const auto& [program, pinned] : songs) {
        seqtest::openFile(device, write(std::to_string(program) + ".mid", program));
        // Works only because neighbouring songs use different programs: the set still held from
        // the song before, or the empty one at the start, cannot equal the new song's.
        EXPECT_NE(engine.synth().pinnedPresets(), pinned) << "loaded on open, before anything plays";
        device.play();
        EXPECT_EQ(engine.synth().pinnedPresets(), pinned) << "program " << program;
        // 300 ms is enough for both notes to start: the melody at 0 and the snare at tick 120,
        // which is 125 ms.
        std::vector<float> left(framesOf(300)), right(left.size());
        engine.render(left.data(), right.data(), std::int64_t(left.size()));
        double energy = 0;
        for (float x : left)
            energy += double(x) * x;
        EXPECT_GT(energy, 1e-3) << "program " << program << ": the notes are silent";
        device.stop();
    }
}

TEST(RenderTest, AChannelTheNextSongLeavesUnplayedLetsGoOfTheLastSongsInstrument)
{
    // The guitar on channel 3 is the first song's only: once the second song plays, nothing holds it,
    // so FluidSynth can unload its samples; a program held on a silent channel would keep them for
    // as long as the program runs.
    jukebox::test::TempFolder dir;
    smf::MidiWriter first(480, 0);
    int t = first.addTrack();
    // Two channels with a program and a note each. The second song uses only channel 0, so nothing
    // in it replaces the program on channel 3; that has to happen when it starts to play.
    first.program(t, 0, 0, 40);
    first.program(t, 0, 3, 24);
    first.note(t, 0, 0, 60, 100, 240);
    first.note(t, 0, 3, 64, 100, 240);
    first.save(dir.path() + "first.mid");
    smf::MidiWriter second(480, 0);
    t = second.addTrack();
    second.program(t, 0, 0, 73);
    second.note(t, 0, 0, 72, 100, 240);
    second.save(dir.path() + "second.mid");

    // One engine and one device play both songs in turn. A new engine for the second song would
    // start without the guitar and the test would pass for nothing.
    seq::OfflineEngine engine(kSoundFont);
    seq::SequencerDevice device(engine);
    std::vector<float> left(framesOf(300)), right(left.size());
    seqtest::openFile(device, dir.path() + "first.mid");
    device.play();
    engine.render(left.data(), right.data(), std::int64_t(left.size()));
    EXPECT_EQ(engine.synth().selectedPresets(), (std::set<std::pair<int, int>> { { 0, 24 }, { 0, 40 } }));
    device.stop();
    seqtest::openFile(device, dir.path() + "second.mid");
    device.play();
    engine.render(left.data(), right.data(), std::int64_t(left.size()));
    // The guitar {0, 24} must be gone from both sets: from the presets the channels have selected
    // and from those the engine keeps pinned.
    EXPECT_EQ(engine.synth().selectedPresets(), (std::set<std::pair<int, int>> { { 0, 73 } }));
    EXPECT_EQ(engine.synth().pinnedPresets(), (std::set<std::pair<int, int>> { { 0, 73 } }));
    double energy = 0;
    for (float x : left)
        energy += double(x) * x;
    EXPECT_GT(energy, 1e-3) << "the second song is silent";
}

// The sound of a render, block by block as the audio callback renders it, or with its quiet blocks in
// long spans and on several of FluidSynth's threads as a file render takes it.
std::vector<float> renderSamples(
    const std::string& midi, int spanLimit, int threads, const seq::PlaySettings& settings = {})
{
    // The vector picks the constructor that also takes a thread count. The engine is new for each
    // call, so renders that are compared start from the same state.
    seq::OfflineEngine engine(std::vector { kSoundFont }, threads);
    {
        // The span limit belongs to the scheduler and is set under its lock; the braces release
        // the lock again before renderSong starts.
        seq::Scheduler::Lock guard(engine.scheduler());
        engine.scheduler().setSpanLimit(spanLimit);
    }
    std::vector<float> sound;
    seq::RenderOptions options;
    options.settings = settings;
    seq::renderSong(
        midi, engine,
        [&](const float* left, const float* right, int frames) {
            // The callback is handed pieces whose length depends on the span limit. Joining them
            // into one interleaved vector leaves only the sound to compare, not how it was cut up.
            for (int i = 0; i < frames; ++i) {
                sound.push_back(left[i]);
                sound.push_back(right[i]);
            }
        },
        options);
    return sound;
}

TEST(RenderTest, LongSpansAndSeveralThreadsGiveTheSoundOfBlockByBlock)
{
    jukebox::test::TempFolder dir;
    seqtest::writeBand(dir.path() + "band.mid");
    // One note at the middle of a block after a second of nothing, then notes a frame apart.
    smf::MidiWriter sparse(480, 1);
    const int track = sparse.addTrack();
    sparse.tempo(track, 0, 500'000);
    sparse.note(track, 0, 0, 60, 100, 240);
    sparse.note(track, 1000, 0, 64, 90, 10);
    sparse.note(track, 1001, 0, 67, 80, 10);
    sparse.tempo(track, 1100, 350'000);
    sparse.note(track, 1200, 1, 72, 70, 480);
    sparse.endOfTrack(track, 2400);
    sparse.save(dir.path() + "sparse.mid");
    seq::PlaySettings practice;
    practice.tempoPercent = 137;
    practice.transpose = 3;
    practice.muted = 1u << 1;

    struct Case {
        std::string midi;
        seq::PlaySettings settings;
    };
    const Case cases[] = { { dir.path() + "band.mid", {} }, { dir.path() + "sparse.mid", {} },
        { dir.path() + "sparse.mid", practice }, { jukebox::test::builtMelody("turkish.mid"), {} } };
    for (const Case& c : cases) {
        // The reference: spans of a single block on one thread. The renders below must equal it
        // float for float, with no tolerance, so a change that alters even the last bit of a
        // sample fails.
        const std::vector<float> blocks = renderSamples(c.midi, seq::kBlockFrames, 1, c.settings);
        // Two empty renders would count as equal.
        ASSERT_FALSE(blocks.empty()) << c.midi;
        EXPECT_TRUE(blocks == renderSamples(c.midi, 4096, 1, c.settings)) << c.midi << ": spans";
        EXPECT_TRUE(blocks == renderSamples(c.midi, 4096, 4, c.settings)) << c.midi << ": threads";
        EXPECT_TRUE(blocks == renderSamples(c.midi, 1000, 2, c.settings)) << c.midi << ": odd span";
    }
}

TEST(RenderTest, ErrorsNameTheFile)
{
    jukebox::test::TempFolder dir;
    seqtest::writeBand(dir.path() + "band.mid");
    // The first pair has a good song but a folder that does not exist for the output, the second a
    // song that does not exist. The message may name either path of its pair.
    const std::string cases[][2] = {
        { dir.path() + "band.mid", dir.path() + "no-such-folder/out.wav" },
        { dir.path() + "missing.mid", dir.path() + "out.wav" },
    };
    for (const auto& c : cases) {
        try {
            seq::renderToWav(c[0], c[1], kSoundFont);
            // Reached only when nothing was thrown. It records a failure without throwing, so the
            // handler below does not swallow it.
            ADD_FAILURE() << "rendered " << c[0];
        } catch (const std::exception& e) {
            const std::string text = e.what();
            EXPECT_TRUE(text.find(c[0]) != std::string::npos || text.find(c[1]) != std::string::npos) << text;
        }
    }
    EXPECT_THROW(seq::OfflineEngine(dir.path() + "none.sf2"), std::runtime_error);
}

TEST(MidiRenderToolTest, RendersAndReportsErrors)
{
    jukebox::test::TempFolder dir;
    seqtest::writePlainMelody(dir.path() + "plain.mid");
    const std::string tool = MIDIRENDER_PATH;
    // Sending stderr to a file does two things: the tool sees that it is not on a terminal, and
    // the file shows afterwards whether it wrote anything there.
    const std::string ok = tool + " --soundfont " + kSoundFont + " " + dir.path() + "plain.mid" + " "
        + dir.path() + "plain.wav" + " 2>" + dir.path() + "err.txt";
    ASSERT_EQ(std::system(ok.c_str()), 0);
    EXPECT_EQ(readWav(dir.path() + "plain.wav").frames(), framesOf(2000) + framesOf(seq::kReleaseTailMillis));
    std::ifstream err(dir.path() + "err.txt");
    EXPECT_EQ(err.peek(), std::char_traits<char>::eof()) << "no progress line when stderr is not a terminal";

    const std::string bad = tool + " --soundfont " + kSoundFont + " " + dir.path() + "gone.mid" + " "
        + dir.path() + "x.wav" + " 2>" + dir.path() + "err2.txt";
    EXPECT_NE(std::system(bad.c_str()), 0);
    std::ifstream err2(dir.path() + "err2.txt");
    std::string text((std::istreambuf_iterator<char>(err2)), {});
    EXPECT_NE(text.find(dir.path() + "gone.mid"), std::string::npos) << text;
}

using jukebox::test::builtMelody;

// `flags` goes into the command as it is and can hold several options or none. When the tool
// fails, the failure is recorded with its command and the test goes on with whatever readWav makes
// of the output file.
Wav renderWithTool(const std::string& midi, const std::string& wav, const std::string& flags)
{
    const std::string command
        = std::string(MIDIRENDER_PATH) + " --soundfont " + kSoundFont + " " + flags + " " + midi + " " + wav;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return readWav(wav);
}

// The strongest frequency between 60 Hz and 4 kHz over frames [from, from + 8192) of the left
// channel: a plain DFT under a Hann window, refined between its neighbouring bins.
double mainPeak(const Wav& wav, std::int64_t from)
{
    // 8192 frames at 44,100 Hz give bins 5.38 Hz wide and cover 186 ms. The caller must make sure
    // that many frames follow `from`.
    constexpr int n = 8192;
    std::vector<double> x(n);
    // The index times two picks the left sample of each stereo pair. The window fades both ends to
    // zero, so a tone that does not fit a whole number of periods spreads less into other bins.
    for (int i = 0; i < n; ++i)
        x[i] = wav.samples[std::size_t(from + i) * 2] * (0.5 - 0.5 * std::cos(2 * M_PI * i / (n - 1)));
    const double binHz = double(wav.rate) / n;
    std::vector<double> power(n / 2);
    // Only bins 11 to 742 are worked out at this rate; the rest of `power` stays zero and cannot
    // win the search for the maximum.
    for (int k = int(60 / binHz); k < int(4000 / binHz); ++k) {
        double re = 0, im = 0;
        for (int i = 0; i < n; ++i) {
            re += x[i] * std::cos(2 * M_PI * k * i / n);
            im -= x[i] * std::sin(2 * M_PI * k * i / n);
        }
        power[k] = re * re + im * im;
    }
    // Leaving out the first and last entry means that k - 1 and k + 1 below are always valid.
    const int k = int(std::max_element(power.begin() + 1, power.end() - 1) - power.begin());
    // Fits a parabola through the logarithms of the peak and its two neighbours and takes its top.
    // With a = 1, b = 3 and c = 2 the shift is 0.5 * -1 / -3, a sixth of a bin or about 0.9 Hz
    // upwards. The small constant keeps log away from the bins that are exactly zero.
    const double a = std::log(power[k - 1] + 1e-9), b = std::log(power[k] + 1e-9),
                 c = std::log(power[k + 1] + 1e-9);
    return (k + 0.5 * (a - c) / (a - 2 * b + c)) * binHz;
}

TEST(PracticeRenderTest, AtTwiceTheTempoABuiltInMelodyLastsHalfAsLong)
{
    jukebox::test::TempFolder dir;
    const std::string melody = builtMelody("odetojoy.mid");
    const std::int64_t length = smf::readMidiFile(melody).lengthMillis();
    const std::int64_t tail = framesOf(seq::kReleaseTailMillis);
    const Wav plain = renderWithTool(melody, dir.path() + "plain.wav", "");
    const Wav fast = renderWithTool(melody, dir.path() + "fast.wav", "--tempo 200");
    ASSERT_EQ(plain.frames(), framesOf(length) + tail);
    // The release tail has the same length at every tempo, so it is taken off both renders before
    // halving. One frame is allowed for rounding.
    EXPECT_NEAR(double(fast.frames() - tail), double(plain.frames() - tail) / 2, 1);
    // The whole song is in the shorter sound, not its first half: its last second sounds in both.
    const std::int64_t end = fast.frames() - tail;
    // `end` counts frames of the fast render; the same frames of the plain one end near the middle
    // of the song and serve as a level to compare with. The fixed limit in the next check still
    // catches the case where both are silent.
    EXPECT_GT(fast.rms(end - framesOf(1000), end), plain.rms(end - framesOf(1000), end) / 10);
    EXPECT_GT(fast.rms(end - framesOf(1000), end), 1e-3);
}

TEST(PracticeRenderTest, TransposedAnOctaveASustainedNotesMainPeakDoubles)
{
    // The recorder's first long note of Greensleeves, alone: the other three parts muted.
    const std::string melody = builtMelody("greensle.mid");
    const smf::MidiFile file = smf::readMidiFile(melody);
    std::int64_t from = -1, to = -1;
    int key = -1;
    // Maps a key to the time it was last struck, so that its release can be measured against it.
    std::map<int, std::int64_t> struck;
    for (const smf::Event& e : file.events) {
        if (e.channel() != 0 || (e.type() != 0x90 && e.type() != 0x80) || !e.isChannel())
            continue;
        // A note-on with velocity 0 is a release in MIDI, so it falls through to the other branch
        // along with real note-offs. The first note held for at least 600 ms ends the search.
        if (e.type() == 0x90 && e.data2 > 0) {
            struck[e.data1] = e.micros;
        } else if (struck.contains(e.data1) && e.micros - struck[e.data1] >= 600'000) {
            from = struck[e.data1];
            to = e.micros;
            key = e.data1;
            break;
        }
    }
    ASSERT_GE(key, 0) << "no long recorder note";
    jukebox::test::TempFolder dir;
    // The tool counts channels from 1, so this leaves only channel 0, the one searched above.
    const std::string mutes = "--mute 2,3,4";
    const Wav plain = renderWithTool(melody, dir.path() + "plain.wav", mutes);
    const Wav up = renderWithTool(melody, dir.path() + "up.wav", mutes + " --transpose=+12");
    // Over the middle of the note, well after its attack.
    const std::int64_t at = frameOf(from + (to - from) / 4);
    // The whole analysis window must lie inside the note. For the shortest one accepted, 600 ms or
    // 26,460 frames, it starts 6,615 frames in and ends at 14,807.
    ASSERT_LT(at + 8192, frameOf(to));
    const double low = mainPeak(plain, at), high = mainPeak(up, at);
    // Equal temperament with key 69 at 440 Hz: key 81 gives 880 Hz.
    const double pitch = 440 * std::pow(2.0, (key - 69) / 12.0);
    // Differences are in octaves, so 1/24 is half a semitone. The plain render is checked against
    // the written key first; otherwise a wrong peak that merely doubled would pass.
    EXPECT_NEAR(std::log2(low / pitch), 0, 1.0 / 24) << low << " Hz for key " << key;
    EXPECT_NEAR(std::log2(high / low), 1, 1.0 / 24) << low << " Hz up to " << high << " Hz";
}

TEST(MidiRenderToolTest, RefusesPracticeValuesOutOfRange)
{
    jukebox::test::TempFolder dir;
    seqtest::writePlainMelody(dir.path() + "plain.mid");
    // Several of these lie one step outside what is accepted: 201 and 13 come right after the 200
    // and +12 the tests above render with. The others are not numbers, have a gap in the list or
    // lack the value.
    for (const char* flags : { "--tempo 20", "--tempo 201", "--tempo fast", "--transpose 13",
             "--transpose -13", "--mute 0", "--mute 17", "--mute 1,,2", "--mute" }) {
        const std::string command = std::string(MIDIRENDER_PATH) + " " + flags + " " + dir.path()
            + "plain.mid " + dir.path() + "x.wav 2>/dev/null";
        EXPECT_NE(std::system(command.c_str()), 0) << flags;
    }
}

TEST(MidiRenderToolTest, LoopsASongThatMarksALoopAndFadesItOut)
{
    jukebox::test::TempFolder dir;
    const std::string loop = dir.path() + "loop.mid", plain = dir.path() + "plain.mid";
    seqtest::writeLoopSong(loop, seqtest::LoopMark::Markers, true);
    seqtest::writePlainMelody(plain);
    constexpr std::int64_t body = seqtest::kLoopEndMillis - seqtest::kLoopStartMillis;
    // The expected length is the part before the loop, the loop body as often as asked, and the
    // fade: 5 seconds when --fade is not given, none with --fade 0. No release tail is added. The
    // tolerance of one block leaves room for a render that ends on a block boundary.
    for (const auto& [flags, millis] :
        { std::pair { "--loops 2", seqtest::kLoopStartMillis + 2 * body + 5000 },
            { "--loops=3 --fade 1.5", seqtest::kLoopStartMillis + 3 * body + 1500 },
            { "--fade 0 --loops 1", seqtest::kLoopStartMillis + body } }) {
        const Wav wav = renderWithTool(loop, dir.path() + "loop.wav", flags);
        EXPECT_NEAR(double(wav.frames()), double(framesOf(millis)), seq::kBlockFrames) << flags;
    }
    // A song without a loop renders as it is, its release tail and all.
    EXPECT_EQ(renderWithTool(plain, dir.path() + "plain.wav", "--loops 2").frames(),
        framesOf(2000) + framesOf(seq::kReleaseTailMillis));
    // Besides values out of range, --fade without --loops must be refused.
    for (const char* flags : { "--loops 0", "--loops 10", "--loops x", "--loops 2 --fade -1",
             "--loops 2 --fade 61", "--loops 2 --fade soon", "--fade 3" }) {
        const std::string command = std::string(MIDIRENDER_PATH) + " --soundfont " + kSoundFont + " " + flags
            + " " + plain + " " + dir.path() + "x.wav 2>/dev/null";
        EXPECT_NE(std::system(command.c_str()), 0) << flags;
    }
    // Its help lists every option.
    const std::string help = dir.path() + "help.txt";
    ASSERT_EQ(std::system((std::string(MIDIRENDER_PATH) + " --help >" + help).c_str()), 0);
    std::ifstream in(help);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    for (const char* option : { "--soundfont", "--tempo", "--transpose", "--mute", "--loops", "--fade",
             "--format", "--level", "--title", "--out-dir", "--jobs" })
        EXPECT_NE(text.find(option), std::string::npos) << option;
}

TEST(SoundFontTest, BrokenOnesInTheMidiFolderGiveWayToTheNextThatLoads)
{
    // A truncated download and a file that only has the name: FluidSynth loads neither.
    jukebox::test::TempFolder midi;
    seqtest::writeBand(midi.path() + "band.mid");
    std::ifstream good(kSoundFont, std::ios::binary);
    // The first 4096 bytes of a real SoundFont begin like a good file but lack nearly all of its
    // content, so it fails in another way than the text file below.
    std::string head(4096, '\0');
    good.read(head.data(), std::streamsize(head.size()));
    std::ofstream(midi.path() + "A-truncated.sf2", std::ios::binary) << head;
    std::ofstream(midi.path() + "b-not-one.SF3", std::ios::binary) << "no SoundFont at all";
    const std::vector<std::string> candidates = seq::soundFontCandidates(midi.path());
    // Asserted because index 2 is read below: entries 0 and 1 must be the two broken files, in
    // name order, and entry 2 the first system SoundFont.
    ASSERT_GE(candidates.size(), 3u) << "the test needs a system SoundFont";

    // The tool tries them as the jukebox does, says once which failed and which plays, and sounds.
    const std::string command = std::string(MIDIRENDER_PATH) + " " + midi.path() + "band.mid " + midi.path()
        + "band.wav 2>" + midi.path() + "err.txt";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream err(midi.path() + "err.txt");
    const std::string said((std::istreambuf_iterator<char>(err)), {});
    // (libinstpatch, which FluidSynth reads SoundFonts through, adds lines of its own about the broken one.)
    const std::string notice = "midirender: FluidSynth cannot load the SoundFonts " + candidates[0] + " and "
        + candidates[1] + "; " + candidates[2] + " plays instead.\n";
    EXPECT_NE(said.find(notice), std::string::npos) << said;
    // The first and the last place where the prefix occurs are the same, so the tool wrote it
    // exactly once.
    EXPECT_EQ(said.find("midirender:"), said.rfind("midirender:")) << "one notice: " << said;
    const Wav wav = readWav(midi.path() + "band.wav");
    EXPECT_GT(wav.rms(framesOf(1000), framesOf(3000)), 1e-2);

    // Only broken ones: no engine, and the error names them all.
    try {
        seq::OfflineEngine engine(std::vector { candidates[0], candidates[1] });
        ADD_FAILURE() << "an engine without a SoundFont";
    } catch (const std::runtime_error& e) {
        // The whole message is compared, so it must end after the second name and promise no
        // replacement.
        EXPECT_EQ(std::string(e.what()),
            "FluidSynth cannot load the SoundFonts " + candidates[0] + " and " + candidates[1]);
    }
}

TEST(SoundFontTest, AFileInTheMidiFolderComesFirstByName)
{
    jukebox::test::TempFolder dir;
    // The files are made in another order than the expected one, and hold a single letter: the
    // choice goes by name and extension, ignoring case, and never looks at the content.
    for (const char* name : { "b.sf2", "A.SF3", "c.txt" })
        std::ofstream(dir.path() + name) << "x";
    EXPECT_EQ(seq::findSoundFont(dir.path()), dir.path() + "A.SF3");

    jukebox::test::TempFolder empty;
    std::string expected;
    // Works out the expected answer on the machine itself: the first standard path that opens. If
    // none does, `expected` stays empty and findSoundFont must return the same, for a folder
    // without SoundFonts as well as for one that does not exist.
    for (const std::string& p : seq::standardSoundFonts())
        if (expected.empty() && std::ifstream(p))
            expected = p;
    EXPECT_EQ(seq::findSoundFont(empty.path()), expected);
    EXPECT_EQ(seq::findSoundFont(empty.path() + "not-there"), expected);
}

} // namespace
