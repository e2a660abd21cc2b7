// The device's operations on the manual clock: modes, positions, the natural end, seeking, errors.

#include "../smf/SmfBytes.h"
#include "Fixtures.h"

#include "sequencer/Engine.h"
#include "sequencer/RecordingOutput.h"
#include "sequencer/SequencerDevice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <sys/stat.h>

using seq::Mode;

namespace {

// Gives each test a freshly written band file, already open in a stopped device at position 0, and
// a clock that stands still until advanceMillis moves it.
class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        seqtest::writeBand(band);
        seqtest::openFile(device, band);
    }

    // Order matters here: band needs dir, and device holds on to the engine, so the engine is
    // built before it and destroyed after it.
    jukebox::test::TempFolder dir;
    std::string band = dir.path() + "band.mid";
    std::unique_ptr<seq::Engine> engine = seq::Engine::createManual();
    seq::SequencerDevice device { *engine };
};

TEST_F(DeviceTest, PlaysPausesAndResumes)
{
    EXPECT_EQ(device.length(), 11000);
    EXPECT_EQ(device.mode(), Mode::Stopped);
    EXPECT_TRUE(device.autoRewind());
    device.play();
    EXPECT_EQ(device.mode(), Mode::Playing);
    engine->advanceMillis(1234);
    EXPECT_EQ(device.position(), 1234);

    device.pause();
    EXPECT_EQ(device.mode(), Mode::Paused);
    // The clock runs on while the device is paused; these 500 ms must not count, so the 7 ms after
    // the resume give 1234 + 7 = 1241.
    engine->advanceMillis(500);
    EXPECT_EQ(device.position(), 1234);

    device.resume();
    EXPECT_EQ(device.mode(), Mode::Playing);
    engine->advanceMillis(7);
    EXPECT_EQ(device.position(), 1241);

    // Pause and resume leave a device in any other mode alone.
    device.stop();
    device.resume();
    EXPECT_EQ(device.mode(), Mode::Stopped);
    device.pause();
    EXPECT_EQ(device.mode(), Mode::Stopped);
}

TEST_F(DeviceTest, StopKeepsThePositionAndPlayGoesOnFromIt)
{
    device.play();
    engine->advanceMillis(3001);
    device.stop();
    EXPECT_EQ(device.mode(), Mode::Stopped);
    engine->advanceMillis(1000);
    EXPECT_EQ(device.position(), 3001);
    device.play();
    engine->advanceMillis(1);
    EXPECT_EQ(device.position(), 3002);
}

TEST_F(DeviceTest, NaturalEndStopsExactlyAtTheLength)
{
    device.play();
    std::int64_t last = 0;
    int polls = 0;
    // About 1100 polls of 10 ms reach the end; the cap of 2000 makes a device that never stops
    // fail the test instead of hanging it.
    while (device.mode() == Mode::Playing && polls < 2000) {
        engine->advanceMillis(10);
        const std::int64_t p = device.position();
        ASSERT_GE(p, last);
        last = p;
        ++polls;
    }
    EXPECT_EQ(device.mode(), Mode::Stopped);
    EXPECT_EQ(device.position(), device.length());
    // Integer division reaches the last of 20 steps only at the exact length: 10999 * 20 / 11000
    // is 19, 11000 * 20 / 11000 is 20.
    EXPECT_EQ(device.position() * 20 / device.length(), 20);
    engine->advanceMillis(1000);
    EXPECT_EQ(device.position(), 11000);
}

TEST_F(DeviceTest, PlayAtTheEndRewindsOnlyWithAutoRewind)
{
    device.setPosition(device.length());
    // Auto-rewind is on by default, so play at 11000 begins again from 0 and the clock's 100 ms
    // read as position 100.
    device.play();
    engine->advanceMillis(100);
    EXPECT_EQ(device.position(), 100);
    EXPECT_EQ(device.mode(), Mode::Playing);

    device.setAutoRewind(false);
    device.setPosition(device.length());
    device.play();
    engine->advanceMillis(100);
    EXPECT_EQ(device.position(), device.length());
    EXPECT_EQ(device.mode(), Mode::Stopped);
}

TEST_F(DeviceTest, SeekStopsAndPlayFollowsFromThere)
{
    device.play();
    engine->advanceMillis(500);
    // A seek during play leaves the device stopped, so the next 100 ms pass without effect and
    // only a new play moves on to 5100.
    device.setPosition(5000);
    EXPECT_EQ(device.mode(), Mode::Stopped);
    EXPECT_EQ(device.position(), 5000);
    engine->advanceMillis(100);
    EXPECT_EQ(device.position(), 5000);
    device.play();
    engine->advanceMillis(100);
    EXPECT_EQ(device.position(), 5100);

    // Positions outside the song are clamped to its ends rather than refused.
    device.setPosition(-20);
    EXPECT_EQ(device.position(), 0);
    device.setPosition(99999);
    EXPECT_EQ(device.position(), 11000);
}

TEST_F(DeviceTest, ClosedDeviceReadsZeroAndNotReady)
{
    device.play();
    engine->advanceMillis(300);
    device.close();
    EXPECT_FALSE(device.isOpen());
    EXPECT_EQ(device.position(), 0);
    EXPECT_EQ(device.mode(), Mode::NotReady);
    device.close(); // nothing happens
    device.open(); // the file name stays
    EXPECT_EQ(device.position(), 0);
    EXPECT_EQ(device.mode(), Mode::Stopped);
}

TEST_F(DeviceTest, ZeroLengthFileEndsAtOnce)
{
    // The count of 26 is given because the data holds zero bytes, which would end a plain string:
    // 14 bytes of header, then a track whose only event is its end. The temporary stream closes
    // with the statement, so the file is complete before the device opens it.
    std::ofstream(dir.path() + "empty.mid", std::ios::binary)
        .write("MThd\0\0\0\6\0\0\0\1\1\xE0MTrk\0\0\0\4\0\xFF\x2F\0", 26);
    device.setFileName(dir.path() + "empty.mid");
    device.open();
    EXPECT_EQ(device.length(), 0);
    // Start and end coincide at 0 here, and auto-rewind is on; play must still stop rather than
    // begin again without end.
    device.play();
    engine->advanceMillis(10);
    EXPECT_EQ(device.mode(), Mode::Stopped);
    EXPECT_EQ(device.position(), 0);
}

// A song whose deltas add up past 2^32 ticks lasts past 2^31 ms: length, seeking, the position and
// the time of its last event keep every millisecond.
TEST(LongSongTest, MillisecondsPastTwoToThe31KeepTheirValue)
{
    jukebox::test::TempFolder dir;
    const std::string path = dir.path() + "long.mid";
    // Program changes 0 to 16, each 2^28 - 1 ticks after the one before, at 96 ticks a quarter, 120 bpm.
    const smftest::Bytes bytes = smftest::longDeltas(96, 500000, 17);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    auto recorder = std::make_shared<seq::RecordingOutput>();
    auto engine = seq::Engine::createManual(recorder);
    seq::SequencerDevice device(*engine);
    seqtest::openFile(device, path);
    // 17 deltas of 268,435,455 ticks at 500/96 ms each make 23,767,722,578.125 ms, with the
    // fraction dropped.
    const std::int64_t length = 23'767'722'578; // about 275 days
    ASSERT_EQ(device.length(), length);

    // Cut to 32 bits, this position would read back as 705,032,704.
    device.setPosition(5'000'000'000);
    EXPECT_EQ(device.position(), 5'000'000'000);
    device.setPosition(length - 1500);
    // Cleared between seek and play, so that the entries hold only what this start and the events
    // after it send.
    recorder->clear();
    device.play();
    engine->advanceMillis(1000);
    EXPECT_EQ(device.position(), length - 500);
    EXPECT_EQ(device.mode(), Mode::Playing);
    // Only 500 ms are left, so the position stops at the length instead of running 500 ms past it.
    engine->advanceMillis(1000);
    EXPECT_EQ(device.mode(), Mode::Stopped);
    EXPECT_EQ(device.position(), length);

    // The start restores the program of the sixteenth change; the last change comes at the end.
    std::vector<int> programs;
    for (const auto& e : recorder->entries())
        if (e.isChannel() && e.type() == 0xC0)
            programs.push_back(e.bytes[1]);
    EXPECT_EQ(programs, (std::vector<int> { 15, 16 }));
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct ClosedCase {
    const char* name;
    std::function<void(seq::SequencerDevice&)> act;
};

class ClosedDeviceTest : public ::testing::TestWithParam<ClosedCase> { };

TEST_P(ClosedDeviceTest, RaisesNoDeviceOpen)
{
    auto engine = seq::Engine::createManual();
    seq::SequencerDevice device(*engine);
    try {
        GetParam().act(device);
        // Reached only if the operation returned without throwing; an exception of another type
        // escapes the catch and fails the test as well.
        FAIL() << "no error";
    } catch (const seq::DeviceError& e) {
        EXPECT_STREQ(e.what(), "No MCI device open");
    }
    // Mode and position are the queries that still answer on a closed device, which is why they
    // are missing from the cases below. After the seek case the position is 0, not 10.
    EXPECT_EQ(device.mode(), Mode::NotReady);
    EXPECT_EQ(device.position(), 0);
}

INSTANTIATE_TEST_SUITE_P(Operations, ClosedDeviceTest,
    ::testing::Values(ClosedCase { "play", [](auto& d) { d.play(); } },
        ClosedCase { "stop", [](auto& d) { d.stop(); } },
        ClosedCase { "seek", [](auto& d) { d.setPosition(10); } },
        ClosedCase { "length", [](auto& d) { (void)d.length(); } },
        ClosedCase { "pause", [](auto& d) { d.pause(); } },
        ClosedCase { "resume", [](auto& d) { d.resume(); } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DeviceOpenTest, UnreadableFilesNameTheFileAndTheReason)
{
    jukebox::test::TempFolder dir;
    // The header announces 6 bytes of content, but the file ends after 2 of them.
    std::ofstream(dir.path() + "broken.mid", std::ios::binary).write("MThd\0\0\0\6\0\1", 10);
    // A pipe would keep the open waiting for a writer that never comes.
    ASSERT_EQ(mkfifo((dir.path() + "pipe.mid").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.path() + "folder.mid");
    auto engine = seq::Engine::createManual();
    seq::SequencerDevice device(*engine);
    // One device goes through all four names, so each failed open must also leave it fit for the
    // next try.
    for (const std::string& name : { dir.path() + "missing.mid", dir.path() + "broken.mid",
             dir.path() + "pipe.mid", dir.path() + "folder.mid" }) {
        device.setFileName(name);
        try {
            device.open();
            FAIL() << name << " opened";
        } catch (const seq::DeviceError& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find(name), std::string::npos) << text;
            // More than five characters beyond the name are required, so that the name with a
            // little punctuation around it does not pass for a reason.
            EXPECT_GT(text.size(), name.size() + 5) << "no reason in: " << text;
        }
        EXPECT_FALSE(device.isOpen());
        EXPECT_EQ(device.mode(), Mode::NotReady);
    }
}

} // namespace
