#pragma once
// The program started inside a test as its main() starts it: in a program folder, on an engine the
// test owns, the boxes and notices it raises handed to the test instead of waiting for a user.

#include "services/MessageBox.h"
#include "services/Notices.h"

#include <string>

namespace seq {
class Engine;
}
namespace jukebox {
class LoudnessMeasurer;
}

namespace jukebox::test {

class RunningJukebox {
public:
    struct Options {
        /// The program file in its program folder (ProgramFolder::programFile()).
        std::string programPath = {};
        /// What the windows play through; it must outlive the program.
        seq::Engine* engine = nullptr;
        /// Where the sound choices are remembered; empty: the user's settings file.
        std::string settingsFile = {};
        /// Takes the message boxes while the program runs; empty: they are real boxes.
        MessageHook boxes = {};
        /// Takes the notices while the program runs; empty: they are shown.
        NoticeHook notices = {};
        /// Measures the songs' loudness for levelling; it must outlive the program. Null: every
        /// song plays at its own level.
        LoudnessMeasurer* measurer = nullptr;
    };

    /// The hooks set, then the four windows made as a start makes them; none is shown yet.
    explicit RunningJukebox(Options options);
    /// stop().
    ~RunningJukebox();
    RunningJukebox(const RunningJukebox&) = delete;
    RunningJukebox& operator=(const RunningJukebox&) = delete;

    /// The windows deleted and the globals cleared (as at the program's end, the settings saved),
    /// the hooks taken away, and a wait cursor left over by a test that stopped midway restored.
    /// Once; nothing the second time.
    void stop();

private:
    bool running_ = true;
    bool boxHook_ = false;
    bool noticeHook_ = false;
};

} // namespace jukebox::test
