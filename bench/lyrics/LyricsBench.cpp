// The mixer and lyrics window, shown, playing a song on the manual clock in steps of 250 ms: each
// step is what the window's thread does between two looks of the user (the song moved on, the
// window refreshed, laid out and painted). Reports the longest step and the song's opening (the
// file read and its words laid out), for songs whose words are one giant text event and, as the
// peer on the same path, an ordinary karaoke song.

#include "support/TempFolder.h"

#include "sequencer/Engine.h"
#include "sequencer/RecordingOutput.h"
#include "sequencer/SequencerDevice.h"
#include "services/Practice.h"
#include "smf/MidiWriter.h"
#include "windows/MixerWindow.h"

#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

std::string repeated(const std::string& piece, std::size_t times)
{
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

struct Song {
    const char* fileName;
    int type; // 0x01 text, 0x05 lyric
    std::vector<std::string> texts; // a second apart
};

// 0: an ordinary karaoke song; 1: one karaoke text of 10 MB; 2: one lyric of 10 MB; 3: a word of 1 MB.
Song song(std::int64_t which)
{
    switch (which) {
    case 1:
        return { "giant.kar", 0x01, { "@KMIDI KARAOKE FILE", "/" + repeated("ab ", 3'500'000), "/short" } };
    case 2:
        return { "giant.mid", 0x05, { repeated("ab ", 3'500'000), "\rshort" } };
    case 3:
        return { "word.mid", 0x05, { std::string(1'000'000, 'x'), "\rshort" } };
    default: {
        Song s { "plain.kar", 0x01, { "@KMIDI KARAOKE FILE" } };
        for (int i = 0; i < 28; ++i)
            s.texts.push_back((i % 4 == 0 ? "/Twin" : "kle ") + std::to_string(i));
        return s;
    }
    }
}

std::string writeSong(const std::string& folder, const Song& s)
{
    smf::MidiWriter w(480, 1);
    const int music = w.addTrack();
    w.tempo(music, 0, 480'000); // a millisecond a tick
    for (std::uint32_t at = 0; at < 30'000; at += 500)
        w.note(music, at, 0, 60, 90, 400);
    const int words = w.addTrack();
    std::uint32_t at = 0;
    for (const std::string& text : s.texts) {
        w.meta(words, at, s.type, std::vector<std::uint8_t>(text.begin(), text.end()));
        at += 1000;
    }
    const std::string path = folder + s.fileName;
    w.save(path);
    return path;
}

double millisSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_PlayWithTheLyricsShown(benchmark::State& state)
{
    jukebox::test::TempFolder dir;
    const std::string path = writeSong(dir.path(), song(state.range(0)));
    auto engine = seq::Engine::createManual(std::make_shared<seq::RecordingOutput>());
    seq::SequencerDevice device(*engine);
    jukebox::Practice practice(device);
    MixerWindow window(device, practice);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        state.SkipWithError("the window never showed");
    double longest = 0, opening = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        device.close();
        device.setFileName(path);
        device.open();
        window.refresh();
        window.grab();
        opening = std::max(opening, millisSince(start));
        device.play();
        for (int step = 0; step < 30'000 / 250; ++step) {
            start = std::chrono::steady_clock::now();
            engine->advanceMillis(250);
            window.refresh();
            QCoreApplication::processEvents();
            window.grab();
            longest = std::max(longest, millisSince(start));
        }
    }
    state.counters["open_ms"] = opening;
    state.counters["longest_step_ms"] = longest;
}
BENCHMARK(BM_PlayWithTheLyricsShown)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
