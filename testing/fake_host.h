// The fake host: a real BridgeCallbackTable whose 49 slots are served by a C++ object, for
// tests of the engine without the host procedure.
//
// It behaves as the host procedure does towards the engine:
// - Scripted result sets are served as real DBContext records laid out as the host lays them:
//   values in column order, a number as an 8-byte double (a missing number as 1.618e300), a
//   text without trailing blanks and terminated, in a slot of floor(n/8)*8+8 bytes; at the end
//   of the data a record with the descriptors and a null row buffer.
// - One view is open at a time: slots 0 and 5 replace it, slot 1 ends it whichever context is
//   passed. Every move frees the previous record (descriptors, row buffer, record) before the
//   next one is made, so an engine that keeps a row across a move reads freed memory and
//   AddressSanitizer reports it.
// - Every SQL text of slots 0, 5 and 6 is recorded; log lines of slots 7, 8 and 33 (and the
//   host's own lines) are captured; files live in memory (13 to 20); message texts are served
//   by number (31, 32); transcoding is UTF-8 <-> UTF-32 (34, 35); the database type is set by
//   the test (37); slot 44 fills BRIXErrInfo from the host's code-to-kind table; staged bulk
//   rows (38 to 41, 45) are recorded per batch.
//
// Serving the database goes through the protected virtual seam (RunQuery, RunSchemaQuery,
// RunStatement, DatabaseType, ErrorText, DescribeTable, InsertBatch, and OnOpenTableForBI to
// OnCloseDataSet for the staging): a derived host can serve slots 0 to 6, 37, 38 to 41, 44 and
// 45 from a real database and keep everything else (testing/db_host.h serves them from the
// private MariaDB server).
#ifndef ORVIK_TESTING_FAKE_HOST_H
#define ORVIK_TESTING_FAKE_HOST_H

#include "abi/bridge.h"
#include "abi/requests.h"
#include "host/odbc/row_record.h"
#include "testing/solver_module.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace orvik::test {

// Slot numbers of the callback table.
namespace slot {
enum : int {
    Open = 0, CloseContext, MoveFirst, MoveNext, MoveLast, GetTableSchema, ExecuteSQL, LogText,
    LogNonFormatMessage, GetLibName, GetLoginId, GetPassword, GetDSN, CreateFile, FileExists,
    TempFileCreate, CloseFile, FlushFile, DeleteFile, Write, LineWrite, GetTempFilePath,
    GetBenchmarkDataPath, Get2TempFilePath, Get2BenchmarkDataPath, ExecuteCommand,
    IsBenchMarkingNeeded, DoBCP, LoadSimulEqnPackage, UnLoadSimulEqnPackage, SimulEqnSolve,
    GetMessage, GetMessageWide, WriteMessageToLog, ConvertStringToWide, ConvertStringToNarrow,
    IsAlphaString, GetDatabaseType, OpenTableForBI, InsertDSRow, InsertDblDSRow, CommitToDS,
    AllocMem, FreeMem, GetErrorInfo, CloseDataSet, GetEnableStatusForFastLoad, GetDataSource,
    GetCatalog,
};
} // namespace slot

// The host's codes the fake host produces itself.
inline constexpr int kEndOfData = BRIDGE_END_OF_DATA;  // 2049
inline constexpr int kFileNotFound = 4102;

// One value of a row: a number, a narrow (UTF-8) text or a missing value.
class Cell {
public:
    Cell(double number) : m_kind(Kind::Number), m_number(number) {}
    Cell(int number) : Cell(static_cast<double>(number)) {}
    Cell(long number) : Cell(static_cast<double>(number)) {}
    Cell(const char* text) : m_kind(Kind::Text), m_text(text ? text : "") {}
    Cell(std::string text) : m_kind(Kind::Text), m_text(std::move(text)) {}
    static Cell Missing() { return Cell(); }

    bool IsMissing() const { return m_kind == Kind::Missing; }
    bool IsNumber() const { return m_kind == Kind::Number; }
    bool IsText() const { return m_kind == Kind::Text; }
    double Number() const { return m_number; }
    const std::string& Text() const { return m_text; }
    bool operator==(const Cell& other) const;

private:
    enum class Kind { Missing, Number, Text };
    Cell() = default;
    Kind m_kind = Kind::Missing;
    double m_number = 0.0;
    std::string m_text;
};

void PrintTo(const Cell& cell, std::ostream* out);

// One column of a result set or a staged table.
struct Column {
    std::string name;
    short type = BRIDGE_COLUMN_NUMERIC;   // BRIDGE_COLUMN_NUMERIC or BRIDGE_COLUMN_CHARACTER
    long width = 8;                       // a text column's declared width in bytes
};

Column Num(std::string name);
Column Text(std::string name, long width = 255);

// A result set to serve, or a failure code for the query.
// Serves the rows of a result one at a time as row records laid out by the host: 0 and the
// record of the next row (valid until the next call), kEndOfData at the end, or a host code.
using RowSource = std::function<int(const DBContext*& record)>;

struct ResultSet {
    ResultSet() = default;
    explicit ResultSet(std::vector<Column> columns) : columns(std::move(columns)) {}
    // Appends a row; a row of the wrong length or a text in a numeric column throws
    // std::invalid_argument (a number or a missing value fits any column).
    ResultSet& Row(std::vector<Cell> cells);
    // The query fails with this host code (positive: a host failure; negative: a failure of
    // the submission machinery).
    static ResultSet Failure(int code);

    std::vector<Column> columns;
    std::vector<std::vector<Cell>> rows;
    int code = 0;
    // Rows served after the listed ones, each read when the engine moves to it (a database
    // cursor); none when empty.
    RowSource more;
};

struct SqlCall {
    int slot;            // 0, 5 or 6
    std::string text;    // the narrow text as the host received it
};

struct LogLine {
    int slot;            // 7, 8, 33, or the slot whose host function wrote its own line
    std::string text;    // the line as printed (slot 33 with its indent)
    int catalogue = 0;   // slot 8 and transcoder failures: the message's catalogue and number
    int message = 0;
    int level = 0;       // slot 33
};

// One staging batch of the bulk insert (slot 38 or a commit that opens the next one).
struct BulkBatch {
    int number = 0;                       // n of the host's BULKLOAD_n
    std::string table;
    std::vector<Column> columns;
    std::vector<std::wstring> textRows;   // slot 39 rows as received
    std::vector<std::vector<Cell>> rows;  // every staged row, one cell per column
    bool committed = false;               // slot 41 closed it
    bool inserted = false;                // it held rows and InsertBatch ran
    int dbType = 0;                       // slot 41's database type
    bool closedByCloseDataSet = false;    // slot 45 closed it without a commit
};

class FakeHost {
public:
    using Solver = std::function<int(double, int, int, int, const double*, const int*,
                                     const int*, const double*, double*, int*, double*)>;

    FakeHost();
    virtual ~FakeHost();
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    // Makes this the host that the slots serve and hands the table to the engine
    // (register_funcs). One host is installed at a time; installing a second throws.
    void Install();
    // Takes the table back from the engine (register_funcs(nullptr)).
    void Uninstall();
    const BridgeCallbackTable& Table() const { return m_table; }
    // The installed host; aborts when none is.
    static FakeHost& Current();

    // ---- the database (slots 0 to 6, 37, 44) ------------------------------------------------
    // A query whose text equals sql exactly is served this result, every time.
    void Script(const std::string& sql, ResultSet result);
    // A query in which the ECMAScript pattern is found is served this result, every time; a
    // later pattern wins over an earlier one, an exact script over every pattern.
    void ScriptMatching(const std::string& pattern, ResultSet result);
    // The next query, whatever its text, is served this result (before any script). Queued
    // results are served in order, once each.
    void Queue(ResultSet result);
    // A query nothing scripts gets an empty result without columns.
    // The columns of a table staged by slot 38 (otherwise "SELECT * from <table>" is queried).
    void DefineTable(const std::string& table, std::vector<Column> columns);
    void SetDatabaseType(int type) { m_databaseType = type; }
    // The host's text for a code (slot 44); without one the text is "host code <code>".
    void SetErrorText(int code, std::string text) { m_errorTexts[code] = std::move(text); }

    // ---- failures ----------------------------------------------------------------------------
    // The next `times` calls of an int-returning slot fail with `code` without doing their work
    // (the moves and the schema slot still release the record passed in, as the host does; the
    // file-open slot stores a null handle and returns 0; the solver's load answers 0).
    void FailNext(int slotNumber, int code, int times = 1);
    void FailAlways(int slotNumber, int code);
    void ClearFailures() { m_failures.clear(); }
    // The calls of the slots that can fail (every slot that FailNext can fail), counted since
    // the last ClearRecords, in both modes of the database-backed host.
    long FailableCalls() const { return m_failableCalls; }
    // The call-th of those calls (counted as FailableCalls counts them) fails with code, once;
    // 0 fails none. For the fault sweep (testing/fault_sweep.h).
    void FailCall(long call, int code);
    // The slot of the call that FailCall failed, -1 while none was.
    int FailedSlot() const { return m_failedSlot; }

    // ---- other services ------------------------------------------------------------------------
    // The text of message id of the engine's catalogue (806); unknown ids give the empty text.
    void SetMessage(int id, std::wstring text) { m_messages[id] = std::move(text); }
    void PutFile(const std::string& path, std::string content) { m_files[path] = std::move(content); }
    std::optional<std::string> File(const std::string& path) const;
    bool HasFile(const std::string& path) const { return m_files.count(path) != 0; }
    void SetLibName(std::string name) { m_libName = std::move(name); }
    void SetLoginId(std::string text) { m_loginId = std::move(text); }
    void SetPassword(std::string text) { m_password = std::move(text); }
    void SetDSN(std::string text) { m_dsn = std::move(text); }
    // The request whose paths slots 21 and 22 serve (null: none, the slots return null).
    void SetCurrentRequest(const CommandData* request) { m_request = request; }

    // ---- the solver module (slots 28 to 30) ---------------------------------------------------
    // Slot 28 loads the built eqsolver module and asks it for its solver object (once: while
    // an object is held it answers 1 without loading); slot 29 releases the object, then the
    // module; slot 30 forwards to the object's solve, and answers -99 with the host's log line
    // when no object is held.
    // False: the module cannot be loaded (slot 28 answers 0).
    void SetSolverLoadable(bool loadable) { m_solverLoadable = loadable; }
    // The module file slot 28 loads; a path to no module makes the module missing.
    void SetSolverModulePath(std::string path) { m_solverModule.SetPath(std::move(path)); }
    // What slot 30 runs instead of the module's solve while an object is held: a chosen answer.
    void SetSolver(Solver solver) { m_solver = std::move(solver); }
    // Modules loaded by slot 28 and released by slot 29, and solves slot 30 handed on.
    int SolverLoads() const { return m_solverModule.Loads(); }
    int SolverReleases() const { return m_solverModule.Releases(); }
    int SolverSolves() const { return m_solverSolves; }
    // The time spent in the solver slots (load, solve, unload), in seconds.
    double SolverSeconds() const { return m_solverSeconds; }

    // ---- inspection --------------------------------------------------------------------------
    const std::vector<SqlCall>& SqlCalls() const { return m_sql; }
    // The SQL texts of one slot, or of slots 0, 5 and 6 together (-1), in order.
    std::vector<std::string> Sql(int slotNumber = -1) const;
    const std::vector<LogLine>& Log() const { return m_log; }
    std::vector<std::string> LogTexts(int slotNumber = -1) const;
    const std::vector<BulkBatch>& Batches() const { return m_batches; }
    const std::vector<std::string>& Commands() const { return m_commands; }
    // How often a slot was called.
    int Calls(int slotNumber) const;
    // Records made and not yet released.
    size_t LiveContexts() const { return m_liveContexts.size(); }
    bool ViewOpen() const { return m_view.has_value(); }
    void ClearRecords();

protected:
    // ---- the serving seam ----------------------------------------------------------------------
    // Runs a query for a view (slots 0 and 5): 0 and the result, or a host code.
    virtual int RunQuery(const std::string& sql, ResultSet& result);
    // The columns of a query without its rows (slot 5): 0 and the result, or a host code. Runs
    // the query through RunQuery unless a derived host can describe it without running it.
    virtual int RunSchemaQuery(const std::string& sql, ResultSet& result);
    // Runs a statement without rows (slot 6): the host code.
    virtual int RunStatement(const std::string& sql);
    virtual int DatabaseType() { return m_databaseType; }
    // The host's text for a failing code (slot 44).
    virtual std::string ErrorText(int code);
    // The columns of a table for staging (slot 38): 0, or a host code.
    virtual int DescribeTable(const std::string& table, std::vector<Column>& columns);
    // Inserts a committed batch that holds rows (slot 41): the insert's code.
    virtual int InsertBatch(int dbType, const BulkBatch& batch);

    // ---- staged bulk rows (slots 38 to 41, 45) ---------------------------------------------------
    // What the slots do once the call is counted and no failure is scripted. The fake host records
    // every batch with its rows (Batches()), describing the table through DescribeTable and
    // inserting through InsertBatch; a derived host may stage the rows elsewhere instead.
    virtual int OnOpenTableForBI(const std::string& table);
    virtual int OnInsertDSRow(const wchar_t* row);
    virtual int OnInsertDblDSRow(const double* values);
    // lastBatch other than 1: the next batch is opened for the table after the insert.
    virtual int OnCommitToDS(int dbType, const std::string& table, int16_t lastBatch);
    virtual int OnCloseDataSet();

    // Appends a line to the captured log.
    void AddLog(LogLine line) { m_log.push_back(std::move(line)); }
    // Counts the call of a slot; true (and the code) when the slot is set to fail now.
    bool Enter(int slotNumber, int& code);
    // Records the SQL text of slots 0, 5 and 6.
    void RecordSql(int slotNumber, const char* text);

private:
    struct View {
        View(std::vector<Column> columns, std::vector<std::vector<Cell>> rows, RowSource more);
        std::vector<Column> columns;
        std::vector<std::vector<Cell>> rows;
        size_t next = 0;
        RowSource more;
        // The host's row record of the view's columns, in which each row is laid out before
        // it is copied into a record of its own.
        mutable odbc::RowRecord writer;
    };
    struct OpenFile {
        std::string path;
    };
    struct Failure {
        int code;
        int remaining;   // -1: always
    };

    static FakeHost* s_current;

    // The callback functions, one per slot.
    static int SlotOpen(const char* sql, DBContext** ctx);
    static int SlotCloseContext(DBContext** ctx);
    static int SlotMoveFirst(DBContext** ctx);
    static int SlotMoveNext(DBContext** ctx);
    static int SlotMoveLast(DBContext** ctx);
    static int SlotGetTableSchema(const char* sql, DBContext** ctx);
    static int SlotExecuteSQL(const char* sql);
    static void SlotLogText(const char* format, ...);
    static void SlotLogNonFormatMessage(int catalogue, int message);
    static char* SlotGetLibName(char* out);
    static char* SlotGetLoginId(char* out);
    static char* SlotGetPassword(char* out);
    static char* SlotGetDSN(char* out);
    static int SlotCreateFile(const char* path, const char* mode, __FILE** out);
    static int SlotFileExists(const char* path);
    static int SlotTempFileCreate(const char* path, __FILE** out);
    static int SlotCloseFile(__FILE** file);
    static int SlotFlushFile(__FILE** file);
    static int SlotDeleteFile(const char* path);
    static int SlotWrite(const char* text, __FILE** file);
    static int SlotLineWrite(const char* text, __FILE** file);
    static const char* SlotGetTempFilePath(int kind);
    static const char* SlotGetBenchmarkDataPath(int kind);
    static const char* SlotGet2TempFilePath(int16_t flag);
    static const char* SlotGet2BenchmarkDataPath(int16_t flag);
    static int SlotExecuteCommand(const char* command);
    static int SlotIsBenchMarkingNeeded();
    static int SlotDoBCP(const char* a, const char* b);
    static int SlotLoadSimulEqnPackage();
    static int SlotUnLoadSimulEqnPackage();
    static int SlotSimulEqnSolve(double tolerance, int iterations, int rows, int columns,
                                 const double* values, const int* rowIndexes,
                                 const int* columnStarts, const double* rhs, double* solution,
                                 int* report, double* reportValue);
    static const char* SlotGetMessage(int id, int* length);
    static void SlotGetMessageWide(int id, wchar_t* buffer, int* capacity);
    static void SlotWriteMessageToLog(int level, const wchar_t* text, int length);
    static void SlotConvertStringToWide(const char* text, int length, wchar_t* out,
                                        int* capacity);
    static void SlotConvertStringToNarrow(const wchar_t* text, int length, char* out,
                                          int* capacity);
    static int SlotIsAlphaString(const char* text, int length);
    static int SlotGetDatabaseType();
    static int SlotOpenTableForBI(const char* table, DBContext** ctx);
    static int SlotInsertDSRow(const wchar_t* row);
    static int SlotInsertDblDSRow(double* values);
    static int SlotCommitToDS(int dbType, const char* table, int16_t lastBatch);
    static void* SlotAllocMem(void* ignored, int size);
    static int SlotFreeMem(void* block);
    static int SlotGetErrorInfo(int code, BRIXErrInfo* info);
    static int SlotCloseDataSet(int16_t flag);
    static int SlotGetEnableStatusForFastLoad();
    static int SlotGetDataSource(char* out);
    static int SlotGetCatalog(char* out);

    void Count(int slotNumber) { ++m_calls[slotNumber]; }
    // Counts the call and copies the text into out (slots 9 to 12, 47, 48).
    static char* ServeText(int slotNumber, const std::string FakeHost::*text, char* out);
    // Appends text and ending to the open file (slots 19, 20); routine names the slot in the
    // host's line for a null handle.
    int WriteFile(int slotNumber, const char* routine, const char* text, const char* ending,
                  __FILE** file);

    // Reads the next row of the view into a new record in *ctx (the old one is released):
    // 0 with a row, 2049 at the end of the data.
    int NextRow(DBContext** ctx);
    DBContext* MakeRecord(const View* view, const std::vector<Cell>* row);
    // A record of its own (context, descriptors and row in one block) copied from a laid-out
    // one; it lives until it is released.
    DBContext* CopyRecord(const DBContext& from);
    void Release(DBContext** ctx);
    void Release(DBContext* record);
    int StartBatch(const std::string& table);
    // Parses a text row into one cell per column as the host stages it.
    std::vector<Cell> StageTextRow(const BulkBatch& batch, const std::wstring& row);
    BulkBatch* ActiveBatch();
    std::string MessageNarrow(int id) const;
    void TranscoderFailure(int slotNumber);

    BridgeCallbackTable m_table{};

    // database
    std::deque<ResultSet> m_queue;
    std::map<std::string, ResultSet> m_exact;
    std::vector<std::pair<std::regex, ResultSet>> m_patterns;
    std::map<std::string, std::vector<Column>> m_tables;
    int m_databaseType = 5;
    std::map<int, std::string> m_errorTexts;
    std::optional<View> m_view;
    // The records handed out and not yet released, each laid out by the host's row record.
    std::map<DBContext*, std::unique_ptr<std::byte[]>> m_liveContexts;
    // The record of a view without columns.
    odbc::RowRecord m_noColumns;

    // failures and records
    std::map<int, Failure> m_failures;
    long m_failableCalls = 0;
    long m_failCall = 0;
    int m_failCallCode = 0;
    int m_failedSlot = -1;
    std::map<int, int> m_calls;
    std::vector<SqlCall> m_sql;
    std::vector<LogLine> m_log;
    std::vector<std::string> m_commands;

    // files and texts
    std::map<std::string, std::string> m_files;
    std::set<OpenFile*> m_openFiles;
    std::map<int, std::wstring> m_messages;
    std::string m_messageNarrow;   // slot 31's text, valid until the next call
    std::string m_libName = "foo";
    std::string m_loginId;
    std::string m_password;
    std::string m_dsn;
    std::string m_dataSource;
    std::string m_catalog;
    const CommandData* m_request = nullptr;

    // solver
    bool m_solverLoadable = true;
    SolverModule m_solverModule;
    Solver m_solver;
    int m_solverSolves = 0;
    double m_solverSeconds = 0.0;

    // staging
    std::vector<BulkBatch> m_batches;
    int m_bulkCount = 0;
    bool m_batchActive = false;
    bool m_openForBatchInsert = false;
    std::set<void*> m_blocks;
};

} // namespace orvik::test

#endif // ORVIK_TESTING_FAKE_HOST_H
