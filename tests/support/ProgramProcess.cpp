/*
 * Runs a program in a child process, polls for its end against a deadline and reads back the files
 * its output went to. The pid from startProgram goes to waitForExit, which reaps the child; after
 * that the output files are complete for readWholeFile.
 */
#include "support/ProgramProcess.h"

#include "support/ExecArguments.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <thread>

namespace jukebox::test {

pid_t startProgram(const std::string& program, const std::vector<std::string>& args,
    const std::string& workingFolder, const std::vector<std::string>& environment, const std::string& out,
    const std::string& err)
{
    std::vector<std::string> command { program };
    command.insert(command.end(), args.begin(), args.end());
    // Built before the fork: the child of a process with threads should not allocate.
    std::vector<char*> argv = execArray(command), envp = execArray(environment);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The folder changes first, so relative program, out and err paths are resolved inside
        // workingFolder. A failure leaves through _exit, which skips the exit handlers and stream
        // buffers copied from the parent.
        if (::chdir(workingFolder.c_str()) != 0)
            ::_exit(126);
        ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDOUT_FILENO);
        ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    return pid;
}

int waitForExit(pid_t pid, std::chrono::seconds patience)
{
    const auto giveUp = std::chrono::steady_clock::now() + patience;
    int status = 0;
    while (std::chrono::steady_clock::now() < giveUp) {
        // WNOHANG makes this a poll: 0 means still running. A child killed by signal 9 yields 128
        // + 9 = 137.
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGTERM);
    ::waitpid(pid, &status, 0);
    return -1;
}

std::string readWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace jukebox::test
