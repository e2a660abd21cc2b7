// Where songs loop, read from the marks their files carry: one table of made files.
#include "smf/LoopPoints.h"
#include "smf/MidiFile.h"
#include "smf/MidiWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <span>
#include <string>

namespace {

using Mark = smf::LoopPoints::Mark;

// 480 ticks a quarter at 120 bpm: 960 ticks a second. The song ends at 8 s.
constexpr std::uint32_t kSecond = 960;
// Must match the end of track the test writes at 8 * kSecond ticks; rows that loop to the end
// expect this value.
constexpr std::int64_t kEndMicros = 8'000'000;

// Writes a marker, meta event 0x06, on track 0. The length comes from the string's size, so a NUL
// inside the text reaches the file.
void marker(smf::MidiWriter& w, std::uint32_t tick, const std::string& text)
{
    w.meta(0, tick, 0x06, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// `marks` adds events to a song that is otherwise the same for each row; an empty `loop` means
// that none may be found.
struct LoopCase {
    const char* name;
    std::function<void(smf::MidiWriter&)> marks; ///< on track 0, channel 0 unless said
    std::optional<smf::LoopPoints> loop;
};

// Lets GoogleTest print a row by name instead of dumping its bytes.
std::ostream& operator<<(std::ostream& out, const LoopCase& c)
{
    return out << c.name;
}

// The start is in whole seconds but the end in microseconds, so that kEndMicros can be passed as
// it is. A count of 0 is what rows without a repeat count expect.
smf::LoopPoints loop(Mark mark, std::int64_t startSeconds, std::int64_t endMicros, int count = 0)
{
    return { mark, startSeconds * 1'000'000, endMicros, count };
}

class LoopPointsTest : public ::testing::TestWithParam<LoopCase> { };

// Builds eight seconds of notes on the second track, lets the row add its marks, then reads the
// bytes back, so the marks pass through the real reader before findLoop sees them.
TEST_P(LoopPointsTest, FindsTheLoopTheFileMarks)
{
    smf::MidiWriter w(480, 1);
    w.addTrack();
    w.tempo(0, 0, 500000);
    const int notes = w.addTrack();
    for (std::uint32_t s = 0; s < 8; ++s)
        w.note(notes, s * kSecond, 0, 60, 90, kSecond / 2);
    // The last note stops at 7.5 s, so this event is what carries the song to 8 s.
    w.endOfTrack(notes, 8 * kSecond);
    GetParam().marks(w);
    const smf::MidiFile file = smf::readMidi(w.bytes(), "loop.mid");
    // Checked first because a mark that moved the song's end would make the expected loop ends
    // wrong.
    ASSERT_EQ(file.endMicros, kEndMicros);
    EXPECT_EQ(smf::findLoop(file), GetParam().loop);
}

INSTANTIATE_TEST_SUITE_P(Marks, LoopPointsTest,
    ::testing::Values(LoopCase { "none", [](smf::MidiWriter&) {}, std::nullopt },
        LoopCase { "other_markers_and_controllers",
            [](smf::MidiWriter& w) {
                // Near misses: a marker with other text, one with only part of the expected word,
                // and the controllers on either side of 111.
                marker(w, kSecond, "Chorus");
                marker(w, 2 * kSecond, "loop");
                w.controller(0, kSecond, 0, 110, 0);
                w.controller(0, kSecond, 0, 112, 0);
            },
            std::nullopt },
        LoopCase { "controller_111_loops_to_the_end",
            [](smf::MidiWriter& w) { w.controller(0, 2 * kSecond, 5, 111, 0); },
            loop(Mark::Controller111, 2, kEndMicros) },
        LoopCase { "the_first_controller_111_counts",
            [](smf::MidiWriter& w) {
                w.controller(0, 2 * kSecond, 0, 111, 0);
                w.controller(0, 3 * kSecond, 0, 111, 0);
            },
            loop(Mark::Controller111, 2, kEndMicros) },
        LoopCase { "markers",
            [](smf::MidiWriter& w) {
                marker(w, kSecond, "loopStart");
                marker(w, 5 * kSecond, "loopEnd");
            },
            loop(Mark::Markers, 1, 5'000'000) },
        LoopCase { "markers_in_any_case_with_a_nul_and_spaces",
            [](smf::MidiWriter& w) {
                // The explicit length 10 keeps the NUL after the nine letters; without it the
                // string would stop before the NUL.
                marker(w, kSecond, std::string("LOOPSTART\0", 10));
                marker(w, 5 * kSecond, " LoopEnd ");
            },
            loop(Mark::Markers, 1, 5'000'000) },
        LoopCase { "a_loop_end_alone_loops_from_the_start",
            [](smf::MidiWriter& w) { marker(w, 5 * kSecond, "loopend"); },
            loop(Mark::Markers, 0, 5'000'000) },
        LoopCase { "a_loop_start_alone_loops_to_the_end",
            [](smf::MidiWriter& w) { marker(w, 3 * kSecond, "loopstart"); },
            loop(Mark::Markers, 3, kEndMicros) },
        LoopCase { "an_end_before_the_start_is_not_its_end",
            [](smf::MidiWriter& w) {
                // The end at 1 s comes before the start at 2 s and is skipped, so the loop runs
                // from 2 s to 6 s.
                marker(w, kSecond, "loopEnd");
                marker(w, 2 * kSecond, "loopStart");
                marker(w, 6 * kSecond, "loopEnd");
            },
            loop(Mark::Markers, 2, 6'000'000) },
        LoopCase { "controllers_116_and_117_with_a_count",
            [](smf::MidiWriter& w) {
                // The value 4 of controller 116 becomes the loop's count; the 127 sent with 117
                // does not show in the result.
                w.controller(0, 2 * kSecond, 3, 116, 4);
                w.controller(0, 6 * kSecond, 3, 117, 127);
            },
            loop(Mark::Controllers116And117, 2, 6'000'000, 4) },
        LoopCase { "markers_come_before_controllers",
            [](smf::MidiWriter& w) {
                // The controllers come earlier in the song, yet the markers win: the kind of mark
                // decides, not its time.
                w.controller(0, kSecond, 0, 111, 0);
                w.controller(0, kSecond, 0, 116, 0);
                w.controller(0, 7 * kSecond, 0, 117, 0);
                marker(w, 3 * kSecond, "loopStart");
                marker(w, 4 * kSecond, "loopEnd");
            },
            loop(Mark::Markers, 3, 4'000'000) },
        LoopCase { "controllers_116_117_come_before_111",
            [](smf::MidiWriter& w) {
                // Controller 111 comes a second before 116 and still loses to the pair.
                w.controller(0, kSecond, 0, 111, 0);
                w.controller(0, 2 * kSecond, 0, 116, 0);
                w.controller(0, 7 * kSecond, 0, 117, 0);
            },
            loop(Mark::Controllers116And117, 2, 7'000'000) },
        LoopCase { "a_loop_too_short_to_hear_is_passed_over",
            [](smf::MidiWriter& w) {
                marker(w, 2 * kSecond, "loopStart");
                // 48 of 960 ticks a second are 0.05 s. Dropping this pair must not end the search:
                // controller 111 at 4 s is still found.
                marker(w, 2 * kSecond + 48, "loopEnd"); // 50 ms
                w.controller(0, 4 * kSecond, 0, 111, 0);
            },
            loop(Mark::Controller111, 4, kEndMicros) },
        LoopCase { "a_start_at_the_very_end_is_no_loop",
            [](smf::MidiWriter& w) { w.controller(0, 8 * kSecond, 0, 111, 0); }, std::nullopt }),
    [](const ::testing::TestParamInfo<LoopCase>& info) { return std::string(info.param.name); });

} // namespace
