// The procedure's way to the database: generated source submitted to the host. A statement
// runs through a pass-through step; a query becomes a view in the library WORK, which the
// procedure reads observation by observation into row records (DBContext) for the engine.
//
// Codes: 0 success; positive a failure the engine raises (the host's database codes, 3260
// for memory, ORVIK_RC_TEXT_TOO_LONG for a generated text that does not fit its field);
// negative a failure of the host's submission machinery. Inside the procedure 2049 is the end
// of the data.
#ifndef ORVIK_PROC_PASS_THROUGH_H
#define ORVIK_PROC_PASS_THROUGH_H

#include "abi/bridge.h"
#include "abi/host.h"
#include "proc/kernel.h"

#include <cstdint>
#include <initializer_list>

namespace proc {

inline constexpr int kEndOfData = BRIDGE_END_OF_DATA;
inline constexpr int kOutOfMemory = 3260;
inline constexpr int kDbMaxText = 32766;
inline constexpr int kExpectedMajorVersion = 1;
inline constexpr int kExpectedMinorVersion = 108;
inline constexpr char kWorkLibrary[] = "WORK    ";

// The one open view of the process.
struct DataSetContext {
    char viewName[33];
    int32_t open;
    int64_t columnCount;
    int64_t observationLength;
    int64_t rowBufferSize;   // every value's slot in the row buffer, and one byte
    int64_t longestText;     // the longest text variable, in bytes
    void* dataSet;
    OrvikRecordDesc desc;
    void* pool;
};
extern DataSetContext gDataSetContext;
extern int bColumnsListFlag;

// ---- Text building ------------------------------------------------------------------------------

// A piece of a text from a terminated text.
inline TextPiece Piece(const char* text) { return TextPiece{text, wzstlen(text)}; }
// Concatenates the pieces into a terminated text in a field of `size` bytes. When they do not
// fit, writes a log line naming `what`, leaves the field empty and returns false.
bool FitText(char* field, int size, const char* what, std::initializer_list<TextPiece> pieces);
// Whether a table name may enter generated source; otherwise a log line and false.
bool CheckTableName(const char* table);
// The login of the procedure state, each value cut to its 32-byte field.
void LoginOf(char dsn[33], char uid[33], char pwd[33]);
// The ODBC connection text "(dsn=%s uid=%s pwd=%s DBMAX_TEXT=32766); ".
bool GetConnectionString(char* out, int size);
// The same text for another data source (null: the state's), with the state's login.
bool ConnectionStringFor(const char* dataSource, char* out, int size);
// " path=%s schema=%s user='%s' password='%s'; " with each single quote of the user id and
// password doubled (each doubled value at most 64 characters).
bool GetOracleConnectionString(char* out, int size);

// Submits a generated text: begin, hand over, set up, run (each only after a non-negative
// code), and end whenever begin succeeded. The code of the last step performed.
int Submit(const char* text, int length);

// ---- Statements and views -----------------------------------------------------------------------

int ExecutePassThroughSQL(const char* sql);
// Closes the open view, defines the next "BRIXData_%d" view over the query and opens it; its
// query is prepared here, so a faulty query fails here.
int CreateView(const char* sql);
// The same over a connection text of the ODBC form ("(dsn=... DBMAX_TEXT=...); ").
int CreateViewOver(const char* connection, const char* sql);
int OpenDataSet();
// The next row of the open view into a new row record (the old one freed): 0, 2049 at the end
// (a record with descriptors and no row), 3260 when memory runs out, or the host's code when
// the row cannot be read (*ctx null).
int GetNextRow(DBContext** ctx);
int GetFirstRow(DBContext** ctx);
int GetLastRow();
// A record with the open view's column names and types and no row: 0, -1 when the last
// column cannot be described, 3260.
int GetTableSchema(DBContext** ctx);
int FreeDBContext(DBContext** ctx);
int FreeContext(DBContext** ctx);
void CloseDataSetContext();
// Row records made and not yet freed.
int64_t LiveRowRecords();

// The value of a column of a record's current row.
double NumberOf(const DBContext* ctx, int64_t column);
const char* TextOf(const DBContext* ctx, int64_t column);

// Runs a query and reads its first row into *ctx: 0, 2049 without a row, or a failure code.
// The caller frees the record and closes the view (FreeContext).
int FirstRow(const char* sql, DBContext** ctx);

// ---- Scalar queries -----------------------------------------------------------------------------

int GetDatabaseType();
int GetCurrentDbMajorVersion();
int GetCurrentDbMinorVersion();
int GetExpectedDbMajorVersion();
int GetExpectedDbMinorVersion();
int CheckDatabaseConnection();
int ExecuteCommand(const char* command);

} // namespace proc

#endif // ORVIK_PROC_PASS_THROUGH_H
