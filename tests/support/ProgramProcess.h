#pragma once
// The built program run as a user runs it, in a working folder of the test's choosing, with exactly
// the environment given, its output and errors into files.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace jukebox::test {

/// Starts `program` with `args` in `workingFolder`; -1 when it cannot.
pid_t startProgram(const std::string& program, const std::vector<std::string>& args,
    const std::string& workingFolder, const std::vector<std::string>& environment, const std::string& out,
    const std::string& err);
/// The exit code (128 + the signal when killed), or -1 when the program had to be stopped (SIGTERM)
/// after the time given.
int waitForExit(pid_t pid, std::chrono::seconds patience);
/// The whole of a file, empty when it cannot be read.
std::string readWholeFile(const std::string& path);

} // namespace jukebox::test
