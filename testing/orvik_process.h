// The orvik executable of this build run as a user runs it: a command line, its exit status and
// what it wrote to standard output and standard error. The test's build defines
// ORVIK_BUILD_DIR, the folder of orvik.
#ifndef ORVIK_TESTING_ORVIK_PROCESS_H
#define ORVIK_TESTING_ORVIK_PROCESS_H

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace orvik::test {

struct ProcessResult {
    int status = -1;    // the exit status, -1 when orvik did not exit
    std::string output; // standard output and standard error
};

// Runs orvik with the arguments (shell words, quoted by the caller) after `environment` (an
// "env ..." prefix or nothing).
inline ProcessResult RunOrvik(const std::string& arguments, const std::string& environment = "")
{
    const std::string command = environment + " '" ORVIK_BUILD_DIR "/orvik' " + arguments + " 2>&1";
    ProcessResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, n);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace orvik::test

#endif // ORVIK_TESTING_ORVIK_PROCESS_H
