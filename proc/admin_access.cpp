/*
 * Builds the administrator login texts and runs database work outside pass-through. GetSchema and
 * GetAdminDSN fill fields the caller provides, and CreateAdminDBView passes the connection text
 * into CreateViewOver. ExecuteSQL wraps one statement in a temporary library assignment and hands
 * it to Submit. The user id and pool come from State(), and memory and logging go through
 * HostBlock().
 */
#include "proc/admin_access.h"

#include "proc/frame.h"
#include "proc/host_access.h"
#include "proc/pass_through.h"

#include <cstring>

namespace proc {
namespace {

constexpr int kSubmitOverhead = 1024;
constexpr size_t kLoginField = 32;

// A login value the assignment statement can carry: one without ";".
bool FitsAssignment(const char* value) { return std::strchr(value, ';') == nullptr; }

} // namespace

void GetSchema(char* dst)
{
    const ProcState* state = State();
    // strnlen caps the copy at 32 bytes, so dst needs room for 33; with no state the schema is
    // empty.
    const size_t n = state ? strnlen(state->userId, kLoginField) : 0;
    if (n > 0)
        std::memcpy(dst, state->userId, n);
    dst[n] = '\0';
}

void GetAdminDSN(char* dst) { std::memcpy(dst, kAdminDsn, sizeof kAdminDsn); }

bool GetAdminConnectionString(char* out, int size) { return ConnectionStringFor(kAdminDsn, out, size); }

int CreateAdminDBView(const char* sql)
{
    // A connection text longer than these 1024 bytes makes the helper return false, which is
    // reported as ORVIK_RC_TEXT_TOO_LONG.
    char connection[kSubmitOverhead];
    if (!GetAdminConnectionString(connection, sizeof connection))
        return ORVIK_RC_TEXT_TOO_LONG;
    return CreateViewOver(connection, sql);
}

void FreeMemory(void** p)
{
    if (!p || !*p)
        return;
    // The slot is cleared after the release, so a second call on the same pointer does nothing.
    HostBlock()->memory.xymheap(*p);
    *p = nullptr;
}

void InitDataSetContext(StagingContext* context, const char* name)
{
    std::memset(context, 0, sizeof *context);
    // The copy stops one byte short of the field, so the memset's zero stays as the terminator.
    if (name)
        std::memcpy(context->table, name, strnlen(name, sizeof context->table - 1));
}

void InitDBContext(DBContext* record)
{
    record->rowBufferSize = 0;
    record->columnCount = 0;
    record->columns = nullptr;
    record->row = nullptr;
    record->rowBytesUsed = 0;
}

int ExecuteSQL(const char* sql)
{
    char dsn[kLoginField + 1];
    char uid[kLoginField + 1];
    char pwd[kLoginField + 1];
    LoginOf(dsn, uid, pwd);
    ProcState* state = State();
    if (!state)
        return ORVIK_RC_INVALID;
    if (!FitsAssignment(dsn) || !FitsAssignment(uid) || !FitsAssignment(pwd)) {
        HostBlock()->log.xpslog("ERROR: A data source, user id or password holding \";\" cannot be given to a "
                                "library assignment; the statement is not run.");
        return ORVIK_RC_INVALID;
    }
    // The buffer holds the statement plus 1024 bytes for the fixed PROC SQL and libname pieces and
    // the three login values; FitText refuses whatever still overflows.
    const int size = wzstlen(sql) + kSubmitOverhead;
    auto* text = static_cast<char*>(HostBlock()->memory.wmtpc(state->pool, size));
    if (!text)
        return kOutOfMemory;
    int code = ORVIK_RC_TEXT_TOO_LONG;
    if (FitText(text, size, "library statement",
                {Piece(" PROC SQL; libname sqlConn odbc "), Piece(" dsn="), Piece(dsn), Piece(" uid="), Piece(uid),
                 Piece(" pwd="), Piece(pwd), Piece("; "), Piece(sql), Piece(" ; libname sqlConn CLEAR ; QUIT; ")}))
        code = Submit(text, wzstlen(text));
    HostBlock()->memory.xymheap(text);
    return code;
}

} // namespace proc
