// A FIFO where the program expects a file it reads, as a careless machine or a hostile one leaves
// it: named as the SoundFont, or in the settings file's place. The jukebox starts as the desktop
// starts it (the system engine through a private PulseAudio server, the main window run by its own
// event loop): the main window comes up, one notice names the file, the defaults are taken. A
// watchdog opens the FIFO for writing after a while, so that a program stuck in its open fails the
// test instead of hanging it.

#include "PulseServer.h"
#include "support/ProgramFolder.h"
#include "support/RunningJukebox.h"
#include "support/TempFolder.h"

#include "sequencer/Engine.h"
#include "sequencer/SoundFont.h"
#include "sequencer/SystemEngine.h"
#include "services/MessageBox.h"
#include "services/Notices.h"
#include "services/SoundControl.h"
#include "windows/Globals.h"
#include "windows/Startup.h"
#include "windows/Umain.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opens the FIFO for writing (and closes it) unless stopped first: an open for reading waiting for
// a writer then returns.
class Watchdog {
public:
    explicit Watchdog(std::string fifo)
        : thread_([this, fifo = std::move(fifo)] {
            std::unique_lock lock(mutex_);
            if (stopped_.wait_for(lock, std::chrono::seconds(30), [this] { return stop_; }))
                return;
            fired_ = true;
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
        })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        stopped_.notify_all();
        thread_.join();
    }
    bool fired() const { return fired_; }

private:
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stop_ = false;
    std::atomic<bool> fired_ { false };
    std::thread thread_;
};

struct SpecialFileCase {
    const char* name;
    bool settingsFifo; // the settings file is a FIFO
    bool soundFontFifo; // the SoundFont named is a FIFO
    const char* notice; // a part of the one notice, before the FIFO's path
};

class SpecialFiles : public ::testing::TestWithParam<SpecialFileCase> {
protected:
    void SetUp() override
    {
        if (!pulse.start())
            GTEST_SKIP() << "no private PulseAudio server (is pulseaudio installed?)";
        setenv("PULSE_SERVER", pulse.server().c_str(), 1);
    }
    void TearDown() override { unsetenv("PULSE_SERVER"); }

    jukebox::test::TempFolder dir;
    seqtest::PulseServer pulse { dir };
};

TEST_P(SpecialFiles, TheMainWindowComesUpWithOneNoticeAndTheDefaults)
{
    const SpecialFileCase& c = GetParam();
    const std::string fifo = dir.path() + "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    startup_test::ProgramFolder folder;
    folder.writeMelody("a.mid", 3000);
    folder.writeList("mylist.txt", { { "Alpha", "a.mid" } });
    const std::vector<std::string> standard = seq::soundFontCandidates({});
    ASSERT_FALSE(standard.empty()) << "the test needs a system SoundFont";

    // Notices and boxes alike: the user is to be told once, however.
    std::vector<QString> boxes;
    Watchdog watchdog(fifo);
    seq::Engine::Options sound;
    sound.soundFont = c.soundFontFifo ? fifo : std::string();
    auto engine = seq::Engine::createSystem(sound);
    std::atomic<bool> settled = false;
    engine->whenSettled([&](const std::string&) { settled = true; });

    jukebox::test::RunningJukebox running({
        .programPath = folder.programFile(),
        .engine = engine.get(),
        .settingsFile = c.settingsFifo ? fifo : dir.path() + "jukebox.conf",
        .boxes = [&](jukebox::MessageKind, const QString& text) { boxes.push_back(text); },
        .notices = [&](const jukebox::ShownNotice& notice) { boxes.push_back(notice.text); },
    });
    // The program's own loop, until the sound has settled and what it had to say was said.
    // (Quitting closes the windows: whether the main window was up is taken before.)
    bool visible = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if ((settled && Form1->isVisible() && !boxes.empty()) || watchdog.fired()) {
            look.stop();
            visible = Form1->isVisible();
            QTest::qWait(300); // a second notice would come now
            QApplication::quit();
        }
    });
    look.start(50);
    QTimer::singleShot(60'000, [] { QApplication::quit(); });
    jukebox::runJukebox();
    const jukebox::SoundChoices choices = jukebox::sound().choices();
    const bool silent = dynamic_cast<seq::SystemEngine&>(*engine).silent();
    running.stop();

    EXPECT_FALSE(watchdog.fired()) << "the program waited in the FIFO's open";
    EXPECT_TRUE(visible);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].contains(QString::fromUtf8(c.notice) + QString::fromStdString(fifo)))
        << boxes[0].toStdString();
    EXPECT_EQ(choices, jukebox::SoundChoices {}) << "the default sound choices";
    EXPECT_FALSE(silent) << "the system's SoundFont plays";
    struct stat info { };
    ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "left as it was";
}

const SpecialFileCase specialFileCases[] = {
    { "SettingsFile", true, false, "The settings file " },
    { "SoundFont", false, true, "FluidSynth cannot load the SoundFont " },
};

INSTANTIATE_TEST_SUITE_P(Fifo, SpecialFiles, ::testing::ValuesIn(specialFileCases),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
