// The media controls' presses between the bus and the window: what a run of calls folds into, what
// gives way when too many wait, and when the window is told.

#include "mpris/PressQueue.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using jukebox::mpris::Press;
using jukebox::mpris::PressQueue;
using Kind = Press::Kind;

// The defaults let a case name just the fields its kind uses; count is not set here and keeps
// whatever Press gives it.
Press make(Kind kind, std::int64_t micros = 0, const char* track = "", QStringList files = {})
{
    Press press;
    press.kind = kind;
    press.micros = micros;
    press.track = QString::fromLatin1(track);
    press.files = std::move(files);
    return press;
}

// Only the fields that matter to the kind are printed. A Seek of 300 without a track gives "Seek
// 300", a SetPosition to 2 on /b gives "SetPosition /b 2", and files are joined with commas in
// their queue order.
std::string text(const Press& press)
{
    // Indexed by the integer value of the kind, so the names must stand in the order of the
    // enumerators; a kind added to Press needs its name at the same place here.
    static const char* const names[] = { "Raise", "Quit", "Play", "Pause", "PlayPause", "Stop", "Next",
        "Previous", "Seek", "SetPosition", "OpenUri" };
    std::string out = names[int(press.kind)];
    if (press.kind == Kind::Seek || press.kind == Kind::SetPosition)
        out += " " + press.track.toStdString() + (press.track.isEmpty() ? "" : " ")
            + std::to_string(press.micros);
    if (press.kind == Kind::OpenUri)
        out += " " + press.files.join(QLatin1Char(',')).toStdString();
    return out;
}

// Everything the window takes, one press at a time.
std::vector<std::string> drain(PressQueue& queue)
{
    std::vector<std::string> taken;
    // Starts true so that the first take happens even on an empty queue, which then ends the loop
    // by returning no press.
    bool more = true;
    while (more) {
        const auto press = queue.take(more);
        if (!press)
            break;
        // text() leaves the count out, so a run of Nexts handed over as one press with a count of
        // 3 would be caught here.
        EXPECT_EQ(press->count, 1);
        taken.push_back(text(*press));
    }
    return taken;
}

TEST(PressQueueTest, RunsOfTheSameKindFoldAndOtherKindsKeepTheirOrder)
{
    // Adding this to itself would overflow the signed 64-bit sum, so the saturating case expects
    // the total to stay here, even after one more microsecond.
    const std::int64_t most = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char* what;
        std::vector<Press> pushed;
        std::vector<std::string> taken;
    };
    const Case cases[] = {
        { "each Next of a run is a press", { make(Kind::Next), make(Kind::Next), make(Kind::Next) },
            { "Next", "Next", "Next" } },
        { "a second Play, Pause or Stop right after the first changes nothing",
            { make(Kind::Play), make(Kind::Play), make(Kind::Pause), make(Kind::Pause), make(Kind::Stop),
                make(Kind::Stop), make(Kind::Raise), make(Kind::Raise) },
            { "Play", "Pause", "Stop", "Raise" } },
        { "seeks in a row add up", { make(Kind::Seek, 100), make(Kind::Seek, 250), make(Kind::Seek, -50) },
            { "Seek 300" } },
        { "and saturate", { make(Kind::Seek, most), make(Kind::Seek, most), make(Kind::Seek, 1) },
            { "Seek " + std::to_string(most) } },
        { "the last position wins", { make(Kind::SetPosition, 1, "/a"), make(Kind::SetPosition, 2, "/b") },
            { "SetPosition /b 2" } },
        { "files join, each once, in the order last asked",
            { make(Kind::OpenUri, 0, "", { "/x" }), make(Kind::OpenUri, 0, "", { "/y" }),
                make(Kind::OpenUri, 0, "", { "/x" }) },
            { "OpenUri /y,/x" } },
        { "only a run folds",
            { make(Kind::Seek, 10), make(Kind::Next), make(Kind::Seek, 20), make(Kind::PlayPause),
                make(Kind::PlayPause) },
            { "Seek 10", "Next", "Seek 20", "PlayPause", "PlayPause" } },
    };
    for (const Case& c : cases) {
        // A fresh queue for each case, with everything pushed before the first take, since presses
        // can fold only while they wait.
        PressQueue queue;
        for (const Press& press : c.pushed)
            queue.push(press);
        EXPECT_EQ(drain(queue), c.taken) << c.what;
        EXPECT_EQ(queue.waiting(), 0) << c.what;
    }
}

TEST(PressQueueTest, BeyondTheBoundTheOldestGiveWay)
{
    PressQueue queue;
    std::vector<std::string> newest;
    for (int i = 0; i < 100; ++i) {
        // Alternating kinds never form a run, so nothing folds and each push adds one press until
        // the bound is reached.
        queue.push(make(i % 2 ? Kind::Previous : Kind::Next));
        EXPECT_LE(queue.waiting(), PressQueue::kMaxPresses);
    }
    // The survivors are the last kMaxPresses pushes; the loop keeps the parity of the push loop,
    // so the final entry, for 99, is "Previous".
    for (int i = 100 - PressQueue::kMaxPresses; i < 100; ++i)
        newest.push_back(i % 2 ? "Previous" : "Next");
    EXPECT_EQ(queue.dropped(), 100 - PressQueue::kMaxPresses);
    EXPECT_EQ(drain(queue), newest);

    // A run of Nexts is counted press by press: the bound holds for it too.
    for (int i = 0; i < 1000; ++i)
        queue.push(make(Kind::Next));
    // Arrives at a full queue, so one more Next has to give way and the Stop still comes out last.
    queue.push(make(Kind::Stop));
    EXPECT_EQ(queue.waiting(), PressQueue::kMaxPresses);
    const std::vector<std::string> taken = drain(queue);
    EXPECT_EQ(taken.size(), std::size_t(PressQueue::kMaxPresses));
    EXPECT_EQ(taken.back(), "Stop");
    // The queue has just been drained, so this is a peak that taking presses does not lower.
    EXPECT_EQ(queue.mostWaiting(), PressQueue::kMaxPresses);

    // Files of many calls: the latest ones.
    for (int i = 0; i < 100; ++i)
        queue.push(make(Kind::OpenUri, 0, "", { QStringLiteral("/f%1").arg(i) }));
    bool more = false;
    // One take is enough, as the hundred calls fold into a single press whose list keeps only its
    // newest kMaxFiles entries, ending with /f99.
    const auto files = queue.take(more);
    ASSERT_TRUE(files);
    ASSERT_EQ(files->files.size(), PressQueue::kMaxFiles);
    EXPECT_EQ(files->files.front(), QStringLiteral("/f%1").arg(100 - PressQueue::kMaxFiles));
    EXPECT_EQ(files->files.back(), QStringLiteral("/f99"));
}

TEST(PressQueueTest, TheWindowIsToldOnceUntilItHasTakenTheLastPress)
{
    PressQueue queue;
    EXPECT_TRUE(queue.push(make(Kind::Next)));
    EXPECT_FALSE(queue.push(make(Kind::Next)));
    EXPECT_FALSE(queue.push(make(Kind::Play)));
    bool more = false;
    // Four presses pass through in all: two Nexts, the Play and the Stop pushed below, hence the
    // four takes.
    ASSERT_TRUE(queue.take(more));
    EXPECT_TRUE(more);
    EXPECT_FALSE(queue.push(make(Kind::Stop))) << "the window takes the next one of its own accord";
    ASSERT_TRUE(queue.take(more));
    ASSERT_TRUE(queue.take(more));
    ASSERT_TRUE(queue.take(more));
    // The flag falls together with the last press, not at an empty take afterwards, so the window
    // knows at once to stop asking.
    EXPECT_FALSE(more);
    EXPECT_FALSE(queue.take(more));
    EXPECT_TRUE(queue.push(make(Kind::Pause))) << "emptied, the window must be told again";
}

} // namespace
