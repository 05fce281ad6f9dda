/*
 * Starts costproc's state on the host's control block and copies the login into it. The destructor
 * releases what the step holds and clears the block's procedure slot. Each login value goes into a
 * fixed 32-byte field of the state, and CopyField keeps at least one byte free for the terminating
 * zero.
 */
#include "testing/proc_session.h"

#include "proc/callback_table.h"
#include "proc/frame.h"
#include "proc/host_access.h"

#include <cstring>
#include <stdexcept>

namespace orvik::test {

namespace {

void CopyField(const std::string& value, char (&field)[32])
{
    // 31 bytes fit and leave the last byte zero; 32 or more throw before the field is touched.
    if (value.size() >= sizeof field)
        throw std::runtime_error("a login value longer than 31 bytes");
    // Zeroing the whole field first terminates the copy and clears the tail of any longer value
    // stored earlier.
    std::memset(field, 0, sizeof field);
    std::memcpy(field, value.data(), value.size());
}

} // namespace

ProcSession::ProcSession(const std::string& dsn, const std::string& uid, const std::string& pwd)
{
    if (!proc::HostBlock() || proc::StartState() != 0)
        throw std::runtime_error("the procedure state could not be started");
    SetLogin(dsn, uid, pwd);
}

ProcSession::~ProcSession()
{
    proc::ReleaseStepResources();
    proc::HostBlock()->procedureSlot = nullptr;
}

void ProcSession::SetLogin(const std::string& dsn, const std::string& uid, const std::string& pwd)
{
    proc::ProcState* state = proc::State();
    CopyField(dsn, state->dsn);
    CopyField(uid, state->userId);
    CopyField(pwd, state->password);
}

void ProcSession::SetDatabaseType(int type) { proc::State()->databaseType = type; }

const BridgeCallbackTable& ProcSession::Table() const { return proc::CallbackTable(); }

} // namespace orvik::test
