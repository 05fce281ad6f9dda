// orvik: the stand-in host. Runs one job file of procedure steps, loads the procedure
// modules and serves them. Exit status: 0 every statement published 0; 1 some statement
// published another code; 2 job errors; 3 the host could not start.
#include "host/orvik/command_line.h"
#include "host/orvik/files.h"
#include "host/orvik/host.h"

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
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

// An output of the job: the log or the printed output, a file or a standard stream. A failed
// write is kept and ends the job; the first one is reported on standard error at the end.
struct Output {
    std::FILE* stream = nullptr;
    std::string name;
    bool owned = false;
    int error = 0; // errno of the first failed write or close; 0 when every one succeeded

    void Failed()
    {
        if (error == 0)
            error = errno != 0 ? errno : EIO;
    }

    // Opens the file (line-buffered, so that a failed write shows at its line), or takes the stream.
    bool Open(const std::string& path, std::FILE* fallback)
    {
        if (path.empty()) {
            stream = fallback;
            return true;
        }
        name = path;
        stream = std::fopen(path.c_str(), "w");
        if (!stream)
            return false;
        owned = true;
        std::setvbuf(stream, nullptr, _IOLBF, 0);
        return true;
    }

    // Flushes and, for a file, closes it; false when that or an earlier write failed.
    bool Close()
    {
        if (!stream)
            return error == 0;
        errno = 0;
        if (std::fflush(stream) != 0 || std::ferror(stream))
            Failed();
        if (owned && std::fclose(stream) != 0)
            Failed();
        stream = nullptr;
        return error == 0;
    }
};

LineSink SinkTo(Output& output, Host*& host)
{
    return [&output, &host](std::string_view line) {
        if (output.error != 0)
            return;
        errno = 0;
        if (std::fwrite(line.data(), 1, line.size(), output.stream) != line.size() ||
            std::fputc('\n', output.stream) == EOF) {
            output.Failed();
            if (host)
                host->OutputFailed();
        }
    };
}

// Why the output at `path` may not be written: it is the job file or the other output.
std::string OutputConflict(const std::string& path, const std::string& jobFile, const std::string& other)
{
    if (path.empty() || !RegularOrMissing(path))
        return std::string();
    if (SameFile(path, jobFile))
        return "it is the job file";
    if (!other.empty() && SameFile(path, other))
        return "it is also the other output";
    return std::string();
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

    for (const auto& [option, path, other] : {std::tuple{"--log", command.logPath, command.listPath},
                                               std::tuple{"--lst", command.listPath, command.logPath}}) {
        std::string conflict = OutputConflict(path, command.jobFile, other);
        if (conflict.empty() && DumpCouldWrite(path, command.config.dumpWorkDir))
            conflict = "--dump-work can write its data sets there";
        if (!conflict.empty()) {
            std::fprintf(stderr, "orvik: %s %s is refused: %s\n", option, path.c_str(), conflict.c_str());
            return kExitHostFailed;
        }
    }
    if (DumpCouldWrite(command.jobFile, command.config.dumpWorkDir)) {
        std::fprintf(stderr, "orvik: --dump-work %s is refused: it can write its data sets over the job file\n",
                     command.config.dumpWorkDir.c_str());
        return kExitHostFailed;
    }
    command.config.outputPaths = {command.logPath, command.listPath};

    Output log;
    Output list;
    if (!log.Open(command.logPath, stderr) || !list.Open(command.listPath, stdout)) {
        std::fprintf(stderr, "orvik: cannot write %s: %s\n",
                     (!log.stream ? command.logPath : command.listPath).c_str(), std::strerror(errno));
        log.Close();
        return kExitHostFailed;
    }
    int status = kExitHostFailed;
    {
        Host* running = nullptr;
        Host host(command.config, SinkTo(log, running), SinkTo(list, running));
        running = &host;
        if (!host.Start(error))
            std::fprintf(stderr, "orvik: %s\n", error.c_str());
        else
            status = host.RunFile(command.jobFile);
        if (!host.OutputError().empty())
            std::fprintf(stderr, "orvik: %s\n", host.OutputError().c_str());
        running = nullptr;
    }
    for (auto [output, what] : {std::pair{&log, "the log"}, std::pair{&list, "the printed output"}}) {
        if (!output->Close()) {
            std::fprintf(stderr, "orvik: %s%s%s could not be written: %s\n", what,
                         output->name.empty() ? "" : " ", output->name.c_str(), std::strerror(output->error));
            status = kExitHostFailed;
        }
    }
    std::fflush(stdout);
    return status;
}
