// The media player control over a real device on the manual clock, with a real MIDI file.

#include "widgets/MediaPlayerControl.h"

#include "sequencer/Engine.h"
#include "sequencer/SequencerDevice.h"
#include "services/MessageBox.h"
#include "smf/MidiWriter.h"
#include "support/TempFolder.h"

#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

using jukebox::MediaPlayerControl;
using Button = MediaPlayerControl::Button;
using seq::Mode;

// Length of the fixture's tune: 4 * 480 ticks at 480 ticks and 500,000 microseconds per quarter
// make 2000 ms.
constexpr std::int64_t trackMillis = 2000;

// Writes a one-note tune, opens it in a device and hands that device to the control. Tests press
// buttons on the control, move time with engine->advanceMillis() and then check the device's mode
// and position, so playing time does not depend on how fast the test runs.
class MediaPlayerControlTest : public ::testing::Test {
protected:
    MediaPlayerControlTest()
    {
        // 120 bpm at 480 ticks a quarter: four quarters of one note last two seconds.
        smf::MidiWriter writer(480, 1);
        const int track = writer.addTrack();
        writer.tempo(track, 0, 500000);
        writer.program(track, 0, 0, 0);
        writer.note(track, 0, 0, 60, 100, 4 * 480);
        const std::string path = folder.path() + "tune.mid";
        writer.save(path);
        device.setFileName(path);
        device.open();
        // The positions the tests compare, such as 300 after advanceMillis(300), are in
        // milliseconds because of this call.
        device.setTimeFormatMilliseconds();
        control.setDevice(&device);
    }

    // Records each OnClick with the device's mode at that moment.
    void recordClicks()
    {
        control.setOnClick([this](Button button, bool& doDefault) {
            // The default action is on unless the handler turns it off; this recorder leaves it
            // on, so the press still acts on the device.
            EXPECT_TRUE(doDefault);
            seen.push_back({ button, device.mode() });
        });
    }

    struct Seen {
        Button button;
        Mode mode;
    };

    // Members are destroyed in reverse order: the control goes before the device it points to, the
    // device before the engine it refers to, and the folder with the tune last.
    jukebox::test::TempFolder folder;
    std::unique_ptr<seq::Engine> engine = seq::Engine::createManual();
    seq::SequencerDevice device { *engine };
    MediaPlayerControl control;
    std::vector<Seen> seen;
};

// The recorded mode proves the order: had the action come first, the Play handler would have seen
// Playing and the Stop handler Stopped.
TEST_F(MediaPlayerControlTest, HandlerRunsBeforeTheButtonsOwnAction)
{
    control.setAutoEnable(false);
    control.setEnabledButtons(
        MediaPlayerControl::PlayFlag | MediaPlayerControl::PauseFlag | MediaPlayerControl::StopFlag);
    recordClicks();

    control.click(MediaPlayerControl::btPlay);
    EXPECT_EQ(device.mode(), Mode::Playing);
    engine->advanceMillis(300);
    control.click(MediaPlayerControl::btStop);
    EXPECT_EQ(device.mode(), Mode::Stopped);
    // Stop leaves the position where playing ended instead of rewinding to 0.
    EXPECT_EQ(device.position(), 300);

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].button, MediaPlayerControl::btPlay);
    EXPECT_NE(seen[0].mode, Mode::Playing) << "the handler ran after the play";
    EXPECT_EQ(seen[1].button, MediaPlayerControl::btStop);
    EXPECT_EQ(seen[1].mode, Mode::Playing) << "the handler ran after the stop";
}

// Two ways for a handler to keep the button from acting: an exception, which click() passes on to
// its caller, and setting doDefault to false, which ends the press quietly.
TEST_F(MediaPlayerControlTest, ThrowingOrDecliningHandlerSuppressesTheAction)
{
    control.setOnClick([](Button, bool&) { throw std::runtime_error("List index out of bounds (-1)"); });
    EXPECT_THROW(
        {
            try {
                control.click(MediaPlayerControl::btPlay);
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "List index out of bounds (-1)");
                // The inner catch checks the text; rethrowing lets EXPECT_THROW check the type as
                // well.
                throw;
            }
        },
        std::runtime_error);
    EXPECT_NE(device.mode(), Mode::Playing);

    control.setOnClick([](Button, bool& doDefault) { doDefault = false; });
    control.click(MediaPlayerControl::btPlay);
    EXPECT_NE(device.mode(), Mode::Playing);
}

TEST_F(MediaPlayerControlTest, PauseTogglesBetweenPausedAndPlayingAndLeavesOtherModesAlone)
{
    // With automatic enabling off, Pause can be pressed in modes where the row would otherwise
    // disable it, so the test reaches the device's own answer.
    control.setAutoEnable(false);
    control.setEnabledButtons(
        MediaPlayerControl::PlayFlag | MediaPlayerControl::PauseFlag | MediaPlayerControl::StopFlag);

    control.click(MediaPlayerControl::btPause);
    EXPECT_NE(device.mode(), Mode::Playing) << "pause started a device that was not playing";
    EXPECT_NE(device.mode(), Mode::Paused);

    control.click(MediaPlayerControl::btPlay);
    engine->advanceMillis(300);
    control.click(MediaPlayerControl::btPause);
    EXPECT_EQ(device.mode(), Mode::Paused);
    // Time passing while paused must not count: the position stays at 300, and the 200 ms after
    // resuming bring it to 500, not 1000.
    engine->advanceMillis(500);
    EXPECT_EQ(device.position(), 300);

    control.click(MediaPlayerControl::btPause);
    EXPECT_EQ(device.mode(), Mode::Playing);
    engine->advanceMillis(200);
    EXPECT_EQ(device.position(), 500);

    control.click(MediaPlayerControl::btStop);
    // Pausing after a stop must not resume the tune, although its position is still inside it.
    control.click(MediaPlayerControl::btPause);
    EXPECT_EQ(device.mode(), Mode::Stopped);
}

TEST_F(MediaPlayerControlTest, ClosedOrMissingDeviceRaisesNoDeviceOpen)
{
    recordClicks();
    control.setAutoEnable(false);
    control.setEnabledButtons(
        MediaPlayerControl::PlayFlag | MediaPlayerControl::PauseFlag | MediaPlayerControl::StopFlag);
    // Closing the device leaves the buttons enabled, as the test set them by hand, so each press
    // gets as far as the device.
    device.close();
    for (Button button :
        { MediaPlayerControl::btPlay, MediaPlayerControl::btPause, MediaPlayerControl::btStop }) {
        try {
            control.click(button);
            // Reached only when click() returned without throwing.
            ADD_FAILURE() << "no error for button " << button;
        } catch (const seq::DeviceError& error) {
            EXPECT_STREQ(error.what(), "No MCI device open");
        }
    }
    EXPECT_EQ(seen.size(), 3u) << "the handler runs before the device complains";

    // A control without a device raises the same error type as one whose device is closed.
    control.setDevice(nullptr);
    EXPECT_THROW(control.click(MediaPlayerControl::btPlay), seq::DeviceError);
}

// Presses made through Qt events have no caller to catch an exception, so the errors are expected
// in the message hook, unlike those of a direct click().
TEST_F(MediaPlayerControlTest, ErrorsOfARealPressReachTheApplicationsErrorBox)
{
    std::vector<QString> boxes;
    jukebox::setMessageHook([&](jukebox::MessageKind kind, const QString& text) {
        EXPECT_EQ(kind, jukebox::MessageKind::Error);
        boxes.push_back(text);
    });
    control.resize(85, 30);
    control.show();
    device.close();
    // The device is closed, so the press on Play fails with the first of the two expected
    // messages.
    QTest::mouseClick(control.buttonWidget(MediaPlayerControl::btPlay), Qt::LeftButton);

    control.setOnClick([](Button, bool&) { throw std::runtime_error("List index out of bounds (-1)"); });
    device.open();
    control.setFocus();
    // The device is open again, so this failure comes from the handler alone, and the throw must
    // keep the tune from starting.
    QTest::keyClick(&control, Qt::Key_Space);
    EXPECT_NE(device.mode(), Mode::Playing);

    // The row is still usable after both failures.
    control.setOnClick({});
    QTest::mouseClick(control.buttonWidget(MediaPlayerControl::btPlay), Qt::LeftButton);
    EXPECT_EQ(device.mode(), Mode::Playing);
    // The hook holds a reference to the local boxes, so it has to go before the test returns.
    jukebox::setMessageHook({});
    EXPECT_EQ(boxes,
        (std::vector<QString> {
            QStringLiteral("No MCI device open"), QStringLiteral("List index out of bounds (-1)") }));
}

TEST_F(MediaPlayerControlTest, DisabledAndHiddenButtonsTakeNoPresses)
{
    recordClicks();
    control.setAutoEnable(false);
    control.setEnabledButtons(MediaPlayerControl::PlayFlag);
    control.resize(85, 30);
    control.show();

    // Being disabled stops a press from code as well as one from the mouse, and the handler is not
    // called for either.
    control.click(MediaPlayerControl::btStop);
    QTest::mouseClick(control.buttonWidget(MediaPlayerControl::btPause), Qt::LeftButton);
    EXPECT_TRUE(seen.empty());

    QTest::mouseClick(control.buttonWidget(MediaPlayerControl::btPlay), Qt::LeftButton);
    EXPECT_EQ(device.mode(), Mode::Playing);
    ASSERT_EQ(seen.size(), 1u);

    // Next is enabled here but not shown, which separates the two conditions: being hidden is
    // enough to refuse the press.
    control.setEnabledButtons(
        MediaPlayerControl::PlayFlag | MediaPlayerControl::StopFlag | MediaPlayerControl::NextFlag);
    control.click(MediaPlayerControl::btNext);
    EXPECT_EQ(seen.size(), 1u) << "a hidden button was pressed";
    EXPECT_FALSE(control.buttonWidget(MediaPlayerControl::btNext)->isVisible());
}

TEST_F(MediaPlayerControlTest, KeyboardMovesBetweenButtonsAndSpacePresses)
{
    recordClicks();
    control.setAutoEnable(false);
    control.setEnabledButtons(
        MediaPlayerControl::PlayFlag | MediaPlayerControl::PauseFlag | MediaPlayerControl::StopFlag);
    // Pause is enabled but hidden between Play and Stop, so moving right from Play has to skip it.
    control.setVisibleButtons(MediaPlayerControl::PlayFlag | MediaPlayerControl::StopFlag);
    control.show();
    control.setFocus();

    QTest::keyClick(&control, Qt::Key_Space);
    EXPECT_EQ(device.mode(), Mode::Playing);
    QTest::keyClick(&control, Qt::Key_Right);
    EXPECT_EQ(control.focusedButton(), MediaPlayerControl::btStop) << "focus landed on a hidden button";
    QTest::keyClick(&control, Qt::Key_Space);
    EXPECT_EQ(device.mode(), Mode::Stopped);
    // Focus wraps at both ends: right from Stop reaches Play, and left from Play goes back to
    // Stop.
    QTest::keyClick(&control, Qt::Key_Right);
    EXPECT_EQ(control.focusedButton(), MediaPlayerControl::btPlay);
    QTest::keyClick(&control, Qt::Key_Left);
    EXPECT_EQ(control.focusedButton(), MediaPlayerControl::btStop);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].button, MediaPlayerControl::btStop);
}

// Walks the device through its modes and checks the enabled set after each: stopped gives Play,
// playing gives Pause and Stop, paused gives all three.
TEST_F(MediaPlayerControlTest, AutoEnableFollowsTheDevice)
{
    using C = MediaPlayerControl;
    EXPECT_EQ(control.enabledButtons(), C::Buttons(C::PlayFlag)) << "open, not playing";

    control.click(C::btPlay);
    EXPECT_EQ(control.enabledButtons(), C::PauseFlag | C::StopFlag);
    control.click(C::btPause);
    EXPECT_EQ(control.enabledButtons(), C::PlayFlag | C::PauseFlag | C::StopFlag);
    control.click(C::btPause);
    EXPECT_EQ(control.enabledButtons(), C::PauseFlag | C::StopFlag);
    control.click(C::btStop);
    EXPECT_EQ(control.enabledButtons(), C::Buttons(C::PlayFlag));

    // The track ends by itself: the row notices without any press.
    control.click(C::btPlay);
    // Ten milliseconds past the 2000 ms of the tune, so the device has stopped by itself.
    engine->advanceMillis(trackMillis + 10);
    ASSERT_EQ(device.mode(), Mode::Stopped);
    // No press triggers this update, so the test waits with Qt's events running until the row has
    // caught up.
    EXPECT_TRUE(QTest::qWaitFor([&] { return control.enabledButtons() == C::Buttons(C::PlayFlag); }));

    // A failing handler still leaves the row matching the device.
    control.setOnClick([this](Button, bool&) {
        // The tune had ended, so the handler changes the device by closing it before it throws;
        // the enabled set must still be right once the exception has left click().
        device.close();
        throw seq::DeviceError("cannot open");
    });
    EXPECT_THROW(control.click(C::btPlay), seq::DeviceError);
    EXPECT_EQ(control.enabledButtons(), C::Buttons(C::PlayFlag));
}

TEST_F(MediaPlayerControlTest, WithoutAutoEnableOnlyTheOwnerChangesTheButtons)
{
    using C = MediaPlayerControl;
    control.setAutoEnable(false);
    control.setEnabledButtons(C::PlayFlag);
    control.click(C::btPlay);
    EXPECT_EQ(device.mode(), Mode::Playing);
    // With automatic enabling this would now be Pause and Stop; the set given by the owner stays
    // even though the device is playing.
    EXPECT_EQ(control.enabledButtons(), C::Buttons(C::PlayFlag));
}

} // namespace
