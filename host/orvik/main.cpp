// orvik: the stand-in host. Runs one job file of procedure steps, loads the procedure
// modules and serves them. Exit status: 0 every statement published 0; 1 some statement
// published another code; 2 job errors; 3 the host could not start.
#include "host/orvik/command_line.h"
#include "host/orvik/host.h"

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

using namespace orvik::host;

std::string ExecutableFolder()
{
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    path[n] = '\0';
    std::string folder(path);
    const size_t slash = folder.rfind('/');
    return slash == std::string::npos ? "." : folder.substr(0, slash);
}

LineSink SinkTo(std::FILE* stream)
{
    return [stream](std::string_view line) {
        std::fwrite(line.data(), 1, line.size(), stream);
        std::fputc('\n', stream);
    };
}

std::FILE* OpenOutput(const std::string& path, std::FILE* fallback)
{
    return path.empty() ? fallback : std::fopen(path.c_str(), "w");
}

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_CTYPE, "C.UTF-8");
    CommandLine command;
    std::string error;
    if (!ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), command, error)) {
        std::fprintf(stderr, "orvik: %s\n%s", error.c_str(), Usage());
        return kExitHostFailed;
    }
    if (command.help) {
        std::fputs(Usage(), stdout);
        return kExitOk;
    }
    const std::string folder = ExecutableFolder();
    if (command.config.modulePath.empty())
        command.config.modulePath = folder;
    if (command.config.catalogDir.empty())
        command.config.catalogDir = folder + "/catalog";

    std::FILE* log = OpenOutput(command.logPath, stderr);
    std::FILE* list = OpenOutput(command.listPath, stdout);
    if (!log || !list) {
        std::fprintf(stderr, "orvik: cannot write %s: %s\n",
                     (!log ? command.logPath : command.listPath).c_str(), std::strerror(errno));
        return kExitHostFailed;
    }
    int status = kExitHostFailed;
    {
        Host host(command.config, SinkTo(log), SinkTo(list));
        if (!host.Start(error))
            std::fprintf(stderr, "orvik: %s\n", error.c_str());
        else
            status = host.RunFile(command.jobFile);
    }
    if (log != stderr)
        std::fclose(log);
    if (list != stdout)
        std::fclose(list);
    std::fflush(stdout);
    return status;
}
