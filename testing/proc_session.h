// costproc's own state on the stand-in host in this process, started as a step starts it, with a
// login: the procedure's database path, bulk loads and callback table then run on the host's
// services (submission, WORK, the ODBC layer). The host's services must be the procedure's
// (mcn_main called with the host's control block).
#ifndef ORVIK_TESTING_PROC_SESSION_H
#define ORVIK_TESTING_PROC_SESSION_H

#include "abi/bridge.h"

#include <string>

namespace orvik::test {

class ProcSession {
public:
    // Empty user id and password: the data source's own. Throws std::runtime_error when the
    // state cannot be started.
    explicit ProcSession(const std::string& dsn, const std::string& uid = "", const std::string& pwd = "");
    // Releases what the step holds (open view, staging batch, solver, engine memory) and
    // unhooks the state.
    ~ProcSession();
    ProcSession(const ProcSession&) = delete;
    ProcSession& operator=(const ProcSession&) = delete;

    void SetLogin(const std::string& dsn, const std::string& uid, const std::string& pwd);
    // The database type kept in the state, as the executor keeps it for a statement.
    void SetDatabaseType(int type);
    const BridgeCallbackTable& Table() const;
};

} // namespace orvik::test

#endif // ORVIK_TESTING_PROC_SESSION_H
