// The echo of a job's lines in the log: each line once, with its number, as the statements
// that end on it are read, and the characters of their secrets hidden.
#ifndef ORVIK_HOST_ORVIK_JOB_ECHO_H
#define ORVIK_HOST_ORVIK_JOB_ECHO_H

#include "host/orvik/job_text.h"

#include <functional>
#include <string_view>
#include <utility>

namespace orvik::host {

class JobEcho {
public:
    using Sink = std::function<void(std::string_view)>;

    JobEcho(JobText& job, Sink log) : m_job(job), m_log(std::move(log)) {}

    // Echoes the lines through the statement's last one. Hidden are the statement's secrets
    // and, on its last line, those written in the statements that begin there.
    void Statement(JobStatement& statement);
    // What was read of a statement that cannot be read to its end: its secrets are hidden in
    // the lines still to be echoed.
    void Partial(JobStatement& statement);
    // Echoes the lines through line n.
    void Through(int n);

private:
    void Hide(JobStatement& statement);

    JobText& m_job;
    Sink m_log;
    EchoMasks m_masks;
    int m_echoed = 0;
};

} // namespace orvik::host

#endif // ORVIK_HOST_ORVIK_JOB_ECHO_H
