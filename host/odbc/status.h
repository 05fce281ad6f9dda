// Outcome of an operation of the ODBC access layer.
#ifndef ORVIK_HOST_ODBC_STATUS_H
#define ORVIK_HOST_ODBC_STATUS_H

#include <string>

namespace orvik::odbc {

// Result codes: 0 success, every failure positive.
enum StatusCode : int {
    kOk = 0,
    kConnectFailed = 1,    // the data source could not be reached or refused the login
    kStatementFailed = 2,  // the database rejected a statement
    kFetchFailed = 3,      // reading a row failed
    kInsertFailed = 4,     // an array insert failed; its batch was rolled back
    kInvalidUse = 5,       // a call out of order or with values that do not fit
    kConnectionLost = 6,   // the connection broke or timed out (SQLSTATE class 08, the server
                           // gone away or lost during a query); whether the statement ran is
                           // unknown, so it is never repeated by the layer
};

struct Status {
    int code = kOk;
    std::string sqlstate;  // SQLSTATE of the first diagnostic record ("42S02"), or empty
    long nativeError = 0;  // the database's own error number of that record
    std::string message;   // what failed, then the driver's diagnostic texts
    int timedOut = 0;      // the seconds of the time-out that ended the wait, when one did

    bool ok() const { return code == kOk; }
    // "[SQLSTATE] message", or the message alone when there is no SQLSTATE.
    std::string Text() const;
};

}  // namespace orvik::odbc

#endif
