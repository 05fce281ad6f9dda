// Database access beside the procedure's own path: the schema name, the administrator data
// source "BRIXADMINDSN" and a query view over it, the initialisers of the row record and the
// staging context, a block release through the host's heap, and one statement run through a
// temporary library assignment of the ODBC engine (the "libname" form) instead of
// pass-through:
//
//   " PROC SQL; libname sqlConn odbc  dsn=D uid=U pwd=P; " SQL " ; libname sqlConn CLEAR ; QUIT; "
//
// The assignment statement ends at the first ";", so a login value holding one is refused.
#ifndef ORVIK_PROC_ADMIN_ACCESS_H
#define ORVIK_PROC_ADMIN_ACCESS_H

#include "abi/bridge.h"
#include "proc/bulk_load.h"

namespace proc {

inline constexpr char kAdminDsn[] = "BRIXADMINDSN";

// The schema of the database login: the state's user id (at most 32 bytes and a terminator).
void GetSchema(char* dst);
// "BRIXADMINDSN" and its terminator.
void GetAdminDSN(char* dst);
// The ODBC connection text "(dsn=BRIXADMINDSN uid=%s pwd=%s DBMAX_TEXT=32766); " with the
// state's user id and password, into a field of `size` bytes; false (a log line, the field
// emptied) when it does not fit.
bool GetAdminConnectionString(char* out, int size);
// A query view "BRIXData_%d" over the administrator data source, opened for reading as
// CreateView does: 0 or the host's code.
int CreateAdminDBView(const char* sql);

// Frees *p through the host's heap and clears it; nothing when *p is null.
void FreeMemory(void** p);
// Resets the staging context's counters, handles and descriptors and copies `name` into its
// table field (at most 255 bytes).
void InitDataSetContext(StagingContext* context, const char* name);
// A row record without columns or row: its five header fields 0.
void InitDBContext(DBContext* record);

// Runs one statement through the "libname" form: the host's code, ORVIK_RC_INVALID (and a
// log line) for a login value holding ";", ORVIK_RC_TEXT_TOO_LONG when the text does not fit,
// 3260 when memory runs out.
int ExecuteSQL(const char* sql);

} // namespace proc

#endif // ORVIK_PROC_ADMIN_ACCESS_H
