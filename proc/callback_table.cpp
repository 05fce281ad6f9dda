/*
 * Builds the constant callback table the engine receives and implements its slots, most of them
 * one-line forwarders to the procedure's view, file, message, solver and bulk-load services. Row
 * slots turn the end-of-data code into 0, so reading past the last row succeeds. Error info maps a
 * host code to an error kind by scanning a fixed range table, then asks the host log for the
 * code's text. Engine memory comes from a pool created in g_memreb on the first allocation of a
 * step. ReleaseStepResources closes the view and the staging batch, resets the staging context,
 * unloads the solver and deletes that pool, so no engine block may be used after it.
 */
#include "proc/callback_table.h"

#include "proc/bulk_load.h"
#include "proc/catalogue_lookups.h"
#include "proc/engine_services.h"
#include "proc/frame.h"
#include "proc/host_access.h"
#include "proc/module_binding.h"
#include "proc/pass_through.h"

#include <cstdarg>
#include <cstring>

namespace proc {

// Null between steps. The first vekAllocMem of a step sets it, and ReleaseEngineMemory sets it
// back to null, so each step builds a fresh pool.
void* g_memreb = nullptr;

namespace {

// Values of BRIXErrInfo::source: a non-negative code is a return code and a negative one is a
// status code.
constexpr int kErrorSourceReturnCode = 1;
constexpr int kErrorSourceStatusCode = 2;

// Error kinds of slot 44 and the codes that map to them; every other code is 3262.
struct CodeRange {
    // Both bounds are inclusive and compared as unsigned 32-bit values; a single code is written
    // as a range of one.
    uint32_t first;
    uint32_t last;
    int64_t kind;
};
// Scanned in order and the first range holding the code wins. For example, 0x8000100C lies in
// {0x8000100B, 0x8000100D} and gives 3259. No two ranges overlap, so the result does not depend on
// their order.
constexpr CodeRange kErrorKinds[] = {
    {2, 2, 3016},
    {0x8012B801, 0x8012B801, 3257}, {0x8012B803, 0x8012B803, 3257},
    {0x8000382D, 0x8000382D, 3258}, {0x8001F83A, 0x8001F83A, 3258}, {0x8001F88B, 0x8001F88B, 3258},
    {0x80403809, 0x80403809, 3258}, {0x80403827, 0x80403827, 3258}, {0x8041F806, 0x8041F806, 3258},
    {0x8041F820, 0x8041F820, 3258}, {0x8041F82A, 0x8041F82A, 3258}, {0x8041F898, 0x8041F898, 3258},
    {4323400, 4323400, 3258}, {4323431, 4323431, 3258},
    {0x80000804, 0x80000804, 3259}, {0x80000807, 0x80000808, 3259}, {0x8000080B, 0x8000080B, 3259},
    {0x80001002, 0x80001002, 3259}, {0x80001004, 0x80001004, 3259}, {0x80001006, 0x80001006, 3259},
    {0x8000100B, 0x8000100D, 3259}, {0x8000100F, 0x8000100F, 3259}, {0x80001011, 0x80001011, 3259},
    {0x80001013, 0x80001013, 3259}, {0x80001019, 0x80001019, 3259}, {0x8000101C, 0x8000101F, 3259},
    {0x80001021, 0x80001024, 3259}, {0x8000102F, 0x8000102F, 3259}, {4102, 4102, 3259}, {4105, 4105, 3259},
    {0x80000803, 0x80000803, 3260}, {1, 1, 3260}, {3260, 3260, 3260},
};
constexpr int64_t kOtherErrorKind = 3262;

// Only the end-of-data code becomes 0, so a slot reports a clean finish. Every other code,
// failures included, passes through unchanged.
int EndAsZero(int code) { return code == kEndOfData ? 0 : code; }

// Copies a login value of the state (a 32-byte field) with its terminator.
char* CopyStateText(char (ProcState::*field)[32], char* out)
{
    // A null output is returned as is. Without a state the field reads as empty, so out becomes an
    // empty text. strnlen caps the copy at the 32-byte field even when the field holds no
    // terminator, so out needs 33 bytes in that case.
    if (!out)
        return out;
    const ProcState* state = State();
    const char* text = state ? state->*field : "";
    const size_t n = strnlen(text, sizeof(ProcState::userId));
    std::memcpy(out, text, n);
    out[n] = '\0';
    return out;
}

// Null when there is no state or no request in progress; the path slots below then return null.
const CommandData* CurrentRequest()
{
    const ProcState* state = State();
    return state ? state->currentRequest : nullptr;
}

// ---- Slots ------------------------------------------------------------------------------------------

int vekOpen(const char* sql, DBContext** ctx)
{
    // A failure to create the view is returned unchanged. Otherwise the first row is read into ctx
    // at once, and an empty result also gives 0.
    if (const int code = CreateView(sql))
        return code;
    return EndAsZero(GetNextRow(ctx));
}

int vekCloseContext(DBContext** ctx) { return FreeContext(ctx); }
int vekMoveFirst(DBContext** ctx) { return GetFirstRow(ctx); }
int vekMoveNext(DBContext** ctx) { return EndAsZero(GetNextRow(ctx)); }
// The context is not passed on: GetLastRow takes no argument and works without it.
int vekMoveLast(DBContext**) { return GetLastRow(); }

int vekGetTableSchema(const char* sql, DBContext** ctx)
{
    // Creates the view the same way as Open, but describes it into ctx instead of reading a row.
    if (const int code = CreateView(sql))
        return code;
    return GetTableSchema(ctx);
}

int vekExecuteSQL(const char* sql) { return ExecutePassThroughSQL(sql); }

void vekLogText(const char* format, ...)
{
    // The engine formats its line first and hands it over as the argument of "%s".
    va_list args;
    va_start(args, format);
    // Only the exact format "%s" is taken to carry a text argument. Any other format, even one
    // with conversions, is logged literally and its arguments are never read. Passing the text
    // back through "%s" keeps percent signs in it from being read as conversions by the host log.
    const char* text = format && std::strcmp(format, "%s") == 0 ? va_arg(args, const char*) : format;
    va_end(args);
    HostBlock()->log.xpslog("%s", text ? text : "");
}

void vekLogNonFormatMessage(int catalogue, int message) { LogNonFormatMessage(catalogue, message); }

char* vekGetLibName(char* out)
{
    // Copies the whole array with its terminator, so out must hold sizeof kLibName bytes.
    if (out)
        std::memcpy(out, kLibName, sizeof kLibName);
    return out;
}

char* vekGetLoginId(char* out) { return CopyStateText(&ProcState::userId, out); }
char* vekGetPassword(char* out) { return CopyStateText(&ProcState::password, out); }
char* vekGetDSN(char* out) { return CopyStateText(&ProcState::dsn, out); }

const char* vekGetTempFilePath(int kind)
{
    const CommandData* request = CurrentRequest();
    if (!request)
        return nullptr;
    // Kinds 1 to 3 choose a path of the current request. Any other kind, like a missing request,
    // gives null.
    switch (kind) {
    case 1: return request->tempPath1;
    case 2: return request->tempPath2;
    case 3: return request->parserFileDir;
    default: return nullptr;
    }
}

const char* vekGetBenchmarkDataPath(int kind)
{
    const CommandData* request = CurrentRequest();
    if (!request)
        return nullptr;
    // Uses the same kind numbering and null rules as vekGetTempFilePath, but for the benchmark,
    // trace and memory-statistics files.
    switch (kind) {
    case 1: return request->benchmarkFile;
    case 2: return request->traceFile;
    case 3: return request->memoryStatsFile;
    default: return nullptr;
    }
}

int vekCreateFile(const char* path, const char* mode, __FILE** handle) { return CreateFile(path, mode, handle); }
int vekFileExists(const char* path) { return FileExists(path); }
int vekTempFileCreate(const char* path, __FILE** handle) { return TempFileCreate(path, handle); }
int vekCloseFile(__FILE** handle) { return CloseFile(handle); }
int vekFlushFile(__FILE** handle) { return FlushFile(handle); }
int vekDeleteFile(const char* path) { return DeleteFile(path); }
int vekWrite(const char* text, __FILE** handle) { return Write(text, handle); }
int vekLineWrite(const char* text, __FILE** handle) { return LineWrite(text, handle); }
const char* vekGet2TempFilePath(int16_t flag) { return Get2TempFilePath(flag); }
const char* vekGet2BenchmarkDataPath(int16_t flag) { return Get2BenchmarkDataPath(flag); }

int vekExecuteCommand(const char* command) { return ExecuteCommand(command); }
// Benchmarking is always reported as off, and the BCP slot ignores its arguments and returns 0.
int vekIsBenchMarkingNeeded() { return 0; }
int vekDoBCP(const char*, const char*) { return 0; }
int vekLoadSimulEqnPackage() { return LoadSimulEqnPackage(); }
int vekUnLoadSimulEqnPackage() { return UnLoadSimulEqnPackage(); }
int vekSimulEqnSolve(double tolerance, int iterations, int rows, int columns, const double* values,
                     const int* rowIndexes, const int* columnStarts, const double* rhs, double* solution, int* report,
                     double* reportValue)
{
    return SimulEqnSolve(tolerance, iterations, rows, columns, values, rowIndexes, columnStarts, rhs, solution,
                         report, reportValue);
}
const char* vekGetMessage(int number, int* length) { return GetMessage(number, length); }
void vekGetMessageWide(int number, wchar_t* buffer, int* size) { GetMessageWide(number, buffer, size); }
void vekWriteMessageToLog(int level, const wchar_t* text, int length) { WriteMessageToLog(level, text, length); }
void vekConvertStringToWide(const char* text, int length, wchar_t* buffer, int* capacity)
{
    ConvertStringToWide(text, length, buffer, capacity);
}
void vekConvertStringToNarrow(const wchar_t* text, int length, char* buffer, int* capacity)
{
    ConvertStringToNarrow(text, length, buffer, capacity);
}
int vekIsAlphaString(const char* text, int length) { return IsAlphaString(text, length); }
int vekGetDatabaseType() { return GetDatabaseType(); }
int vekOpenTableForBI(const char* table, DBContext** ctx) { return OpenTableForBI(table, ctx); }
int vekInsertDSRow(const wchar_t* row) { return AddRowForBulk(row); }
int vekInsertDblDSRow(double* values) { return AddDblRowForBulk(values); }
int vekCommitToDS(int dbType, const char* table, int16_t lastBatch) { return CommitToDS(dbType, table, lastBatch); }
int vekCloseDataSet(int16_t flag) { return CloseDataSetForEngine(flag); }
int vekGetEnableStatusForFastLoad() { return GetEnableStatusForFastLoad(); }
int vekGetDataSource(char* out) { return GetDataSource(out); }
int vekGetCatalog(char* out) { return GetCatalog(out); }

BridgeCallbackTable MakeTable()
{
    // Value-initialising t leaves any slot not assigned below as null.
    BridgeCallbackTable t{};
    t.Open = &vekOpen;
    t.CloseContext = &vekCloseContext;
    t.MoveFirst = &vekMoveFirst;
    t.MoveNext = &vekMoveNext;
    t.MoveLast = &vekMoveLast;
    t.GetTableSchema = &vekGetTableSchema;
    t.ExecuteSQL = &vekExecuteSQL;
    t.LogText = &vekLogText;
    t.LogNonFormatMessage = &vekLogNonFormatMessage;
    t.GetLibName = &vekGetLibName;
    t.GetLoginId = &vekGetLoginId;
    t.GetPassword = &vekGetPassword;
    t.GetDSN = &vekGetDSN;
    t.CreateFile = &vekCreateFile;
    t.FileExists = &vekFileExists;
    t.TempFileCreate = &vekTempFileCreate;
    t.CloseFile = &vekCloseFile;
    t.FlushFile = &vekFlushFile;
    t.DeleteFile = &vekDeleteFile;
    t.Write = &vekWrite;
    t.LineWrite = &vekLineWrite;
    t.GetTempFilePath = &vekGetTempFilePath;
    t.GetBenchmarkDataPath = &vekGetBenchmarkDataPath;
    t.Get2TempFilePath = &vekGet2TempFilePath;
    t.Get2BenchmarkDataPath = &vekGet2BenchmarkDataPath;
    t.ExecuteCommand = &vekExecuteCommand;
    t.IsBenchMarkingNeeded = &vekIsBenchMarkingNeeded;
    t.DoBCP = &vekDoBCP;
    t.LoadSimulEqnPackage = &vekLoadSimulEqnPackage;
    t.UnLoadSimulEqnPackage = &vekUnLoadSimulEqnPackage;
    t.SimulEqnSolve = &vekSimulEqnSolve;
    t.GetMessage = &vekGetMessage;
    t.GetMessageWide = &vekGetMessageWide;
    t.WriteMessageToLog = &vekWriteMessageToLog;
    t.ConvertStringToWide = &vekConvertStringToWide;
    t.ConvertStringToNarrow = &vekConvertStringToNarrow;
    t.IsAlphaString = &vekIsAlphaString;
    t.GetDatabaseType = &vekGetDatabaseType;
    t.OpenTableForBI = &vekOpenTableForBI;
    t.InsertDSRow = &vekInsertDSRow;
    t.InsertDblDSRow = &vekInsertDblDSRow;
    t.CommitToDS = &vekCommitToDS;
    t.AllocMem = &vekAllocMem;
    t.FreeMem = &vekFreeMem;
    t.GetErrorInfo = &vekGetErrorInfo;
    t.CloseDataSet = &vekCloseDataSet;
    t.GetEnableStatusForFastLoad = &vekGetEnableStatusForFastLoad;
    t.GetDataSource = &vekGetDataSource;
    t.GetCatalog = &vekGetCatalog;
    return t;
}

// Built once during static initialisation. CallbackTable returns a reference to this same object
// every time.
const BridgeCallbackTable kTable = MakeTable();

} // namespace

const BridgeCallbackTable& CallbackTable() { return kTable; }

int64_t ErrorKindOf(int32_t code)
{
    // The cast lets negative status codes meet the high hex bounds. For example, -1 becomes
    // 0xFFFFFFFF, matches no range and yields 3262, while 2 yields 3016.
    const auto value = static_cast<uint32_t>(code);
    for (const CodeRange& range : kErrorKinds) {
        if (value >= range.first && value <= range.last)
            return range.kind;
    }
    return kOtherErrorKind;
}

// The narrowing keeps every value, because each kind in the table and the default fit in an int.
int GetCPPErrCodeFromRC(int code) { return static_cast<int>(ErrorKindOf(code)); }

int vekGetErrorInfo(int code, BRIXErrInfo* info)
{
    // A null info is skipped. The slot returns 0 on every path, so the kind and text carry the
    // outcome.
    if (!info)
        return 0;
    info->kind = ErrorKindOf(code);
    // Codes with the top bit set, such as the hex entries of the table, are negative as int and so
    // are marked as status codes.
    info->source = static_cast<int16_t>(code >= 0 ? kErrorSourceReturnCode : kErrorSourceStatusCode);
    // The field is emptied first so that it holds a terminated text before xprlstr fills it,
    // within sizeof info->text bytes.
    info->text[0] = '\0';
    HostBlock()->log.xprlstr(code, info->text, sizeof info->text);
    return 0;
}

void* vekAllocMem(void*, int size)
{
    // The first argument is ignored and a negative size gives null. If the pool cannot be created,
    // null is returned and the next call tries again.
    if (size < 0)
        return nullptr;
    if (!g_memreb)
        g_memreb = HostBlock()->memory.xytrcrt(kPoolName, kPoolBlockSize, nullptr);
    return g_memreb ? HostBlock()->memory.wmtpc(g_memreb, size) : nullptr;
}

int vekFreeMem(void* block)
{
    // Returns 0 in every case; a null block is skipped.
    if (block)
        HostBlock()->memory.xymheap(block);
    return 0;
}

void ReleaseEngineMemory()
{
    if (g_memreb)
        HostBlock()->memory.wmpoold(g_memreb);
    // Resetting to null after deleting the pool makes a second call do nothing and lets
    // vekAllocMem build a new pool.
    g_memreb = nullptr;
}

void ReleaseStepResources()
{
    CloseDataSetContext();
    // CloseDataSet runs before gDSContext is reset, so it still sees the open batch's state. The
    // pool is deleted last.
    CloseDataSet();
    // Value-initialises every field, nulling the data set, definition and column pointers, so a
    // later step starts with no batch.
    gDSContext = StagingContext{};
    UnLoadSimulEqnPackage();
    ReleaseEngineMemory();
}

} // namespace proc
