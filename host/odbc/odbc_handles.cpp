/*
 * Owns ODBC handles and turns driver diagnostics into Status values. Handle frees its handle when
 * reset, destroyed or assigned over, disconnecting a connection handle first; all handles hang off
 * the single environment that Environment creates once. Diagnose gathers the diagnostic records of
 * a handle into one message with the password masked, and IsConnectionLoss and HasState then
 * classify a failure by its SQLSTATE or native error.
 */
#include "host/odbc/odbc_handles.h"

#include <cstring>

namespace orvik::odbc::detail {

// Frees the handle held so far, then takes over the other one and empties the other, so that
// exactly one owner frees it; the self-check keeps a self-move from freeing the handle it keeps.
Handle& Handle::operator=(Handle&& other) noexcept {
    if (this != &other) {
        Reset();
        m_type = other.m_type;
        m_handle = other.m_handle;
        other.m_handle = SQL_NULL_HANDLE;
    }
    return *this;
}

void Handle::Reset() {
    if (m_handle != SQL_NULL_HANDLE) {
        // A connection handle still connected cannot be freed, so it is disconnected first.
        if (m_type == SQL_HANDLE_DBC) SQLDisconnect(m_handle);
        SQLFreeHandle(m_type, m_handle);
        m_handle = SQL_NULL_HANDLE;
    }
}

namespace {

SQLHENV MakeEnvironment() {
    SQLHANDLE env = SQL_NULL_HANDLE;
    if (!Succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) return SQL_NULL_HANDLE;
    // ODBC 3 behaviour has to be set on the environment before any connection handle is allocated
    // from it.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    return env;
}

}  // namespace

SQLHENV Environment() {
    // Kept for the life of the process: connections held by static objects may be closed
    // after any static destructor could have freed it.
    static const SQLHENV env = MakeEnvironment();
    return env;
}

std::string Mask(std::string text, const std::string& secret) {
    if (secret.empty()) return text;
    const std::string stars(8, '*');
    // The search resumes after the inserted stars, so they are never matched again: secret "ab" in
    // "xabab" gives "x" and sixteen stars.
    for (std::size_t at = text.find(secret); at != std::string::npos;
         at = text.find(secret, at + stars.size())) {
        text.replace(at, secret.size(), stars);
    }
    return text;
}

Status Diagnose(int code, SQLSMALLINT type, SQLHANDLE handle, std::string_view what,
                const std::string& secret) {
    Status status;
    status.code = code;
    status.message.assign(what);
    // Without a handle the message is `what` alone.
    if (handle == SQL_NULL_HANDLE) return status;
    // At most eight records are read; the loop stops at the first one that cannot be read, which
    // is where the records end. Only the first record gives the SQLSTATE and the native error; its
    // text follows a colon, and the later texts follow semicolons.
    for (SQLSMALLINT record = 1; record <= 8; ++record) {
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR text[2048] = {};
        SQLSMALLINT length = 0;
        SQLRETURN rc = SQLGetDiagRec(type, handle, record, state, &native, text,
                                     sizeof text, &length);
        if (!Succeeded(rc)) break;
        if (record == 1) {
            status.sqlstate = reinterpret_cast<const char*>(state);
            status.nativeError = native;
        }
        status.message += record == 1 ? ": " : "; ";
        status.message += reinterpret_cast<const char*>(text);
    }
    status.message = Mask(std::move(status.message), secret);
    return status;
}

Status Failure(int code, std::string message) {
    Status status;
    status.code = code;
    status.message = std::move(message);
    return status;
}

bool IsConnectionLoss(const Status& status) {
    const std::string& state = status.sqlstate;
    // rfind at 0 tests for the prefix, so every SQLSTATE of class 08 counts as a lost connection.
    return state.rfind("08", 0) == 0 || state == "HYT00" || state == "HYT01" ||
           status.nativeError == 2006 || status.nativeError == 2013 || status.nativeError == 2055 ||
           status.nativeError == 5013 || status.nativeError == 5014;
}

bool HasState(SQLSMALLINT type, SQLHANDLE handle, const char* state) {
    SQLCHAR found[6] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    // Only the SQLSTATE is wanted, so no message buffer is passed.
    if (!Succeeded(SQLGetDiagRec(type, handle, 1, found, &native, nullptr, 0, &length))) {
        return false;
    }
    return std::strcmp(reinterpret_cast<const char*>(found), state) == 0;
}

}  // namespace orvik::odbc::detail
