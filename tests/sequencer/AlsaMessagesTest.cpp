// A start without a sound card: the lines ALSA would print on standard error while FluidSynth tries
// its ALSA driver give way to one line of ours. CTest leaves ALSA no device (ALSA_CONFIG_PATH is
// /dev/null) and PulseAudio no server, as on a machine without sound.

#include "sequencer/Engine.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

namespace {

// Standard error goes to a file while it lives; text() is what was written there.
class CapturedStderr {
public:
    explicit CapturedStderr(std::string path)
        : path_(std::move(path))
    {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int file = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(file, STDERR_FILENO);
        ::close(file);
    }
    ~CapturedStderr() { restore(); }
    CapturedStderr(const CapturedStderr&) = delete;
    CapturedStderr& operator=(const CapturedStderr&) = delete;

    std::string text()
    {
        restore();
        std::ifstream in(path_);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    void restore()
    {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }

    std::string path_;
    int saved_ = -1;
};

TEST(AlsaMessages, OneLineOfOursInPlaceOfAlsasOwn)
{
    jukebox::test::TempFolder dir;
    CapturedStderr captured(dir.path() + "stderr.txt");
    std::string notice;
    {
        seq::Engine::Options options;
        options.soundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
        const auto engine = seq::Engine::createSystem(options);
        notice = engine->notice();
    }
    const std::string said = captured.text();

    EXPECT_EQ(
        notice, "No audio output could be opened (tried PulseAudio and ALSA): the jukebox plays silently.");
    EXPECT_EQ(said.find("ALSA lib"), std::string::npos) << said;
    std::istringstream lines(said);
    int alsaLines = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("ALSA") == std::string::npos)
            continue;
        ++alsaLines;
        EXPECT_EQ(line.rfind(std::string(program_invocation_short_name) + ": ALSA: ", 0), 0u) << line;
    }
    EXPECT_EQ(alsaLines, 1) << said;
}

} // namespace
