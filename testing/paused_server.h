// The private database server paused with SIGSTOP for a scope: it keeps its sockets and takes
// connections into their backlog, but answers nothing until it is resumed.
#ifndef ORVIK_TESTING_PAUSED_SERVER_H
#define ORVIK_TESTING_PAUSED_SERVER_H

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "testing/db_settings.h"

namespace orvik::testing {

// The private server's pid, from the pid file its start script names.
inline long ServerPid() {
    std::ifstream in(Database().pidFile);
    long pid = 0;
    in >> pid;
    return pid;
}

// True once every thread of the process is stopped. A stop signal takes hold of the threads
// only as the kernel gets round to them: a busy machine can let a thread answer a request
// sent after kill() returned.
inline bool AllThreadsStopped(long pid) {
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream in(task.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::size_t close = stat.rfind(')');  // the state follows the command name
        if (close == std::string::npos || close + 2 >= stat.size()) return false;
        const char state = stat[close + 2];
        if (state != 'T' && state != 't') return false;
    }
    return !error;
}

// Pauses the server for as long as it lives.
class PausedServer {
public:
    explicit PausedServer(long pid = ServerPid()) : pid_(pid) {
        paused_ = pid_ > 0 && kill(pid_, SIGSTOP) == 0;
        for (int i = 0; paused_ && i < 500 && !AllThreadsStopped(pid_); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~PausedServer() { Resume(); }
    PausedServer(const PausedServer&) = delete;
    PausedServer& operator=(const PausedServer&) = delete;
    bool Paused() const { return paused_; }
    void Resume() {
        if (paused_) kill(pid_, SIGCONT);
        paused_ = false;
    }

private:
    long pid_;
    bool paused_ = false;
};

}  // namespace orvik::testing

#endif
