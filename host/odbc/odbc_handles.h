// Internal helpers of the ODBC access layer: owned handles and diagnostics.
#ifndef ORVIK_HOST_ODBC_ODBC_HANDLES_H
#define ORVIK_HOST_ODBC_ODBC_HANDLES_H

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <string_view>

#include "host/odbc/status.h"

namespace orvik::odbc::detail {

// One ODBC handle, freed with its owner.
class Handle {
public:
    Handle() = default;
    Handle(SQLSMALLINT type, SQLHANDLE handle) : m_type(type), m_handle(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& other) noexcept { *this = std::move(other); }
    Handle& operator=(Handle&& other) noexcept;
    ~Handle() { Reset(); }

    SQLHANDLE Get() const { return m_handle; }
    SQLSMALLINT Type() const { return m_type; }
    explicit operator bool() const { return m_handle != SQL_NULL_HANDLE; }
    void Reset();

private:
    SQLSMALLINT m_type = 0;
    SQLHANDLE m_handle = SQL_NULL_HANDLE;
};

// Counts a checked call; true when the test switch (host/odbc/fault_switch.h) fails it. A
// build without the test switches has none: no call is counted or failed.
#if ORVIK_TEST_SWITCHES
bool FailThisCall();
#else
constexpr bool FailThisCall() { return false; }
#endif

// Makes a checked ODBC call, or fails it with SQL_ERROR when the test switch says so.
template <class Fn, class... Args>
SQLRETURN Call(Fn fn, Args... args) {
    return FailThisCall() ? SQL_ERROR : fn(args...);
}

inline bool Succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// The process's ODBC environment (ODBC 3 behaviour), created on first use.
SQLHENV Environment();

// A status with `code` built from the diagnostic records of `handle`: the message is
// `what`, a colon and the records' texts. Every occurrence of `secret` (when not empty)
// is masked in the texts, so that a password never travels in an error.
Status Diagnose(int code, SQLSMALLINT type, SQLHANDLE handle, std::string_view what,
                const std::string& secret);

// A status without diagnostic records.
Status Failure(int code, std::string message);

// True when a failure means that the connection is gone: SQLSTATE class 08, a timeout
// (HYT00, HYT01), or the MySQL client's "server has gone away" (2006), "lost connection
// during query" (2013, 2055) and its read and write errors on the socket (5013, 5014: a
// statement sent on a connection that the server closed).
bool IsConnectionLoss(const Status& status);

// True when the first diagnostic record of `handle` has SQLSTATE `state`.
bool HasState(SQLSMALLINT type, SQLHANDLE handle, const char* state);

// `text` with every occurrence of `secret` replaced by asterisks.
std::string Mask(std::string text, const std::string& secret);

}  // namespace orvik::odbc::detail

#endif
