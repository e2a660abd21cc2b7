// Handlers connected through guardedConnect: what they throw is shown in the error box from inside
// the slot, so it never reaches Qt's signal delivery (nor the caller that emitted), the other
// receivers of the signal still run, and the next signal is handled as usual.

#include "services/ErrorHandler.h"
#include "services/MessageBox.h"

#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

// A window's handlers: the first call of each throws as a failed lookup does.
class Handlers : public QObject {
public:
    void Button2Click()
    {
        if (++clicks == 1)
            throw std::runtime_error("List index out of bounds (-1)");
    }
    void rowChanged(int row)
    {
        rows.push_back(row);
        if (row == 1)
            throw std::runtime_error("File b.mid not found!");
    }

    int clicks = 0;
    std::vector<int> rows;
};

class GuardedConnectTest : public ::testing::Test {
protected:
    GuardedConnectTest()
    {
        jukebox::setMessageHook([this](jukebox::MessageKind kind, const QString& text) {
            EXPECT_EQ(kind, jukebox::MessageKind::Error);
            boxes.push_back(text);
        });
    }
    ~GuardedConnectTest() override { jukebox::setMessageHook({}); }

    std::vector<QString> boxes;
};

TEST_F(GuardedConnectTest, AThrowingClickHandlerShowsTheErrorAndTheNextClickWorks)
{
    QPushButton button;
    Handlers handlers;
    int laterReceiver = 0;
    jukebox::guardedConnect(&button, &QPushButton::clicked, &handlers, &Handlers::Button2Click);
    jukebox::guardedConnect(&button, &QPushButton::clicked, &handlers, [&] { ++laterReceiver; });

    // Emitted from here, outside any event: an exception that left the slot would reach this test.
    EXPECT_NO_THROW(button.click());
    EXPECT_EQ(boxes, std::vector<QString> { QStringLiteral("List index out of bounds (-1)") });
    EXPECT_EQ(laterReceiver, 1) << "the signal's delivery ended with the throwing handler";

    boxes.clear();
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(handlers.clicks, 2);
    EXPECT_EQ(laterReceiver, 2);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(GuardedConnectTest, HandlersTakeTheSignalsArguments)
{
    QListWidget list;
    list.addItems({ QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") });
    Handlers handlers;
    jukebox::guardedConnect(&list, &QListWidget::currentRowChanged, &handlers, &Handlers::rowChanged);

    EXPECT_NO_THROW(list.setCurrentRow(1));
    EXPECT_NO_THROW(list.setCurrentRow(2));
    EXPECT_EQ(handlers.rows, (std::vector<int> { 1, 2 }));
    EXPECT_EQ(boxes, std::vector<QString> { QStringLiteral("File b.mid not found!") });
}

TEST_F(GuardedConnectTest, AThrowingPollKeepsPolling)
{
    QTimer poll;
    poll.setInterval(1);
    int ticks = 0;
    jukebox::guardedConnect(&poll, &QTimer::timeout, &poll, [&] {
        if (++ticks == 1)
            throw std::runtime_error("Cannot read c.mid: not a MIDI file");
    });
    int laterReceiver = 0;
    jukebox::guardedConnect(&poll, &QTimer::timeout, &poll, [&] { ++laterReceiver; });
    poll.start();
    QTRY_VERIFY(ticks >= 3);
    poll.stop();
    EXPECT_EQ(laterReceiver, ticks) << "a tick's delivery ended with the throwing handler";
    EXPECT_EQ(boxes, std::vector<QString> { QStringLiteral("Cannot read c.mid: not a MIDI file") });
}

TEST_F(GuardedConnectTest, TheConnectionEndsWithItsReceiver)
{
    QPushButton button;
    auto handlers = std::make_unique<Handlers>();
    jukebox::guardedConnect(&button, &QPushButton::clicked, handlers.get(), &Handlers::Button2Click);
    handlers.reset();
    EXPECT_NO_THROW(button.click());
    EXPECT_TRUE(boxes.empty());
}

} // namespace
