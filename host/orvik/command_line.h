// The command line of orvik:
//   orvik [--set NAME=VALUE | --set NAME]... [--log FILE] [--lst FILE] [--module-path DIR]
//         [--catalog-dir DIR] [--allow-oscmd] [--dump-work DIR] JOBFILE
// "--set NAME" copies the environment variable NAME into the macro variable NAME, so that a
// secret never stands in the job or on the command line.
#ifndef ORVIK_HOST_ORVIK_COMMAND_LINE_H
#define ORVIK_HOST_ORVIK_COMMAND_LINE_H

#include "host/orvik/host.h"

#include <string>
#include <vector>

namespace orvik::host {

struct CommandLine {
    HostConfig config;
    std::string logPath;  // empty: standard error
    std::string listPath; // empty: standard output
    std::string jobFile;
    bool help = false;
};

// Reads the arguments (without the program name); false with the reason for a bad one.
// Folders not given are left empty.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& out, std::string& error);

const char* Usage();

} // namespace orvik::host

#endif // ORVIK_HOST_ORVIK_COMMAND_LINE_H
