// The private database server paused with SIGSTOP for a scope: it keeps its sockets and takes
// connections into their backlog, but answers nothing until it is resumed.
#ifndef ORVIK_TESTING_PAUSED_SERVER_H
#define ORVIK_TESTING_PAUSED_SERVER_H

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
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

// The connections waiting to be accepted on the listening Unix socket at `path` (the kernel's
// accept queue, through the socket diagnostics of netlink), or -1 when that cannot be told. A
// paused server accepts nothing, so each login tried meanwhile stays there, also one whose
// client gave up.
inline int WaitingConnections(const std::string& path) {
    const int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0) return -1;
    struct {
        nlmsghdr header;
        unix_diag_req request;
    } ask{};
    ask.header.nlmsg_len = sizeof ask;
    ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    ask.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    ask.request.sdiag_family = AF_UNIX;
    ask.request.udiag_states = 1u << TCP_LISTEN;
    ask.request.udiag_show = UDIAG_SHOW_NAME | UDIAG_SHOW_RQLEN;
    int waiting = -1;
    bool done = send(fd, &ask, sizeof ask, 0) != static_cast<ssize_t>(sizeof ask);
    alignas(nlmsghdr) char buffer[32768];
    while (!done) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        int left = static_cast<int>(n);
        for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
            if (h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR) {
                done = true;
                break;
            }
            auto* message = static_cast<unix_diag_msg*>(NLMSG_DATA(h));
            int length = static_cast<int>(h->nlmsg_len - NLMSG_LENGTH(sizeof *message));
            std::string name;
            int queued = -1;
            for (auto* a = reinterpret_cast<rtattr*>(message + 1); RTA_OK(a, length); a = RTA_NEXT(a, length)) {
                if (a->rta_type == UNIX_DIAG_NAME)
                    name.assign(static_cast<const char*>(RTA_DATA(a)), RTA_PAYLOAD(a));
                else if (a->rta_type == UNIX_DIAG_RQLEN && RTA_PAYLOAD(a) >= sizeof(unix_diag_rqlen))
                    queued = static_cast<int>(static_cast<const unix_diag_rqlen*>(RTA_DATA(a))->udiag_rqueue);
            }
            if (std::strcmp(name.c_str(), path.c_str()) == 0) waiting = queued;  // the name may end in NUL
        }
    }
    close(fd);
    return waiting;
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
