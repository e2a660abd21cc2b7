// The built program, copied into a program folder of its own and started from another working
// folder, reads its list file and melodies from beside the program file and nothing from the
// working folder. What it reads is seen through inotify, so the program needs no test hook.

#include "support/ProgramFolder.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>

using startup_test::ProgramFolder;

namespace {

class Inotify {
public:
    Inotify()
        : fd_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK))
    {
    }
    ~Inotify()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Inotify(const Inotify&) = delete;
    Inotify& operator=(const Inotify&) = delete;

    int watch(const std::string& folder) { return inotify_add_watch(fd_, folder.c_str(), IN_OPEN); }
    bool ok() const { return fd_ >= 0; }

    /// Waits up to the given time for events; adds each opened file's name, by watch, to opened.
    void collect(std::set<std::pair<int, std::string>>& opened, int waitMillis)
    {
        pollfd p { fd_, POLLIN, 0 };
        if (::poll(&p, 1, waitMillis) <= 0)
            return;
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got <= 0)
                return;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0)
                    opened.emplace(event->wd, std::string(event->name));
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int fd_;
};

pid_t startIn(const std::string& program, const std::string& workingFolder)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(workingFolder.c_str()) != 0)
            ::_exit(126);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

TEST(ProgramRun, FindsItsFilesBesideTheProgramFromAnotherWorkingFolder)
{
    ProgramFolder home;
    home.writeBuiltIns();
    home.writeList("mylist.txt", { { "A", "canon.mid" }, { "B", "saints.mid" } });
    std::filesystem::copy_file(JUKEBOX_PROGRAM_FILE, home.programFile());
    std::filesystem::permissions(home.programFile(), std::filesystem::perms::owner_all);

    // The working folder looks like a program folder too, with other files: none may be read.
    ProgramFolder elsewhere;
    elsewhere.writeMelody("decoy.mid", 1'000);
    elsewhere.writeList("mylist.txt", { { "Decoy", "decoy.mid" } });

    Inotify inotify;
    ASSERT_TRUE(inotify.ok());
    const int homeWatch = inotify.watch(home.midi());
    const int elsewhereWatch = inotify.watch(elsewhere.midi());
    ASSERT_GE(homeWatch, 0);
    ASSERT_GE(elsewhereWatch, 0);

    const pid_t pid = startIn(home.programFile(), elsewhere.dir());
    ASSERT_GT(pid, 0);
    const std::set<std::pair<int, std::string>> wanted { { homeWatch, "mylist.txt" },
        { homeWatch, "canon.mid" }, { homeWatch, "saints.mid" } };
    std::set<std::pair<int, std::string>> opened;
    // A bound on the wait so a broken program fails the test instead of hanging it.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    bool exited = false;
    while (std::chrono::steady_clock::now() < giveUp) {
        inotify.collect(opened, 100);
        if (std::includes(opened.begin(), opened.end(), wanted.begin(), wanted.end()))
            break;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
            break;
        }
    }
    // Let any read of the working folder that would come right after show up too.
    inotify.collect(opened, 200);
    if (!exited) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, &status, 0);
    }

    EXPECT_FALSE(exited) << "the program ended by itself, status " << status;
    for (const auto& file : wanted)
        EXPECT_TRUE(opened.count(file)) << "never read " << file.second;
    for (const auto& [watch, name] : opened)
        EXPECT_NE(watch, elsewhereWatch) << "read " << name << " from the working folder";
}

} // namespace
