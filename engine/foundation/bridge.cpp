/*
 * Forwards the engine's calls to the host's callback table, which register_funcs stores in
 * context, and converts between the engine's wide text and the host's narrow text. Each extern "C"
 * wrapper calls one table slot. Wrappers that take a statement or table name narrow it first, and
 * message and log paths rewrite "%s" so that wide printf functions read wide arguments.
 * CBridgeCPPProxy's static members sit on top of the wrappers and pass status results to
 * CheckHostCode, which fetches the host's error text through cppGetErrorInfo and throws.
 * register_funcs must run before any wrapper that dereferences context.
 */
#include "engine/foundation/bridge.h"

#include "engine/foundation/exceptions.h"
#include "engine/foundation/text_conv.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <vector>

// Null until register_funcs stores the host's table; NarrowForHost is the only code here that
// tests it for null.
const BridgeCallbackTable* context = nullptr;

namespace {

// Room for one formatted log line, terminator included.
constexpr size_t kLogLineSize = 1024;

void LogFinishedLine(const char* line)
{
    // The finished line is passed as the argument of "%s", so any '%' inside it reaches the host
    // as plain text, not as a conversion.
    context->LogText("%s", line);
}

// Narrows a whole text (null: the empty text) through slot 35 into a terminated buffer of
// room for four bytes a character; returns the count of bytes that the host reports.
int NarrowInto(const wchar_t* text, std::vector<char>& buffer)
{
    if (!text)
        text = L"";
    const size_t length = std::wcslen(text);
    // Example: a 10-character text gets 41 bytes, four for each character plus the terminator.
    buffer.assign(4 * length + 1, '\0');
    // produced passes the room in and carries whatever count the host writes back, which is
    // returned as it is.
    int produced = static_cast<int>(buffer.size());
    cppConvertStringToNarrow(text, static_cast<int>(length), buffer.data(), &produced);
    // Terminates the buffer even if the host filled every byte, so buffer.data() is always a C
    // string for the callers.
    buffer.back() = '\0';
    return produced;
}

} // namespace

bool AdjustFormatSpecifiers(std::wstring& format)
{
    bool changed = false;
    // Searching again from pos + 1 skips the inserted 'l'; example: L"a %s b %s" becomes L"a %ls b
    // %ls" and changed is true, while an existing "%ls" has no "%s" inside it and is left alone.
    for (size_t pos = format.find(L"%s"); pos != std::wstring::npos;
         pos = format.find(L"%s", pos + 1)) {
        format.insert(pos + 1, 1, L'l');
        changed = true;
    }
    return changed;
}

// Takes a copy, for callers that want the adjusted text as a value and do not need to know whether
// anything changed.
std::wstring AdjustFormatSpecifiers2(std::wstring format)
{
    AdjustFormatSpecifiers(format);
    return format;
}

int FormatWideV(wchar_t* buffer, size_t size, const wchar_t* format, va_list args)
{
    // With no room, not even the terminator can be written, so nothing is touched and 0 is
    // returned.
    if (!buffer || size == 0)
        return 0;
    const std::wstring adjusted = AdjustFormatSpecifiers2(format ? format : L"");
    // vswprintf returns a negative value when the text does not fit, so the length comes from
    // wcslen over the terminated buffer rather than from its result.
    buffer[0] = L'\0';
    std::vswprintf(buffer, size, adjusted.c_str(), args);
    buffer[size - 1] = L'\0';
    return static_cast<int>(std::wcslen(buffer));
}

int FormatNarrowV(char* buffer, size_t size, const char* format, va_list args)
{
    if (!buffer || size == 0)
        return 0;
    buffer[0] = '\0';
    // vsnprintf cuts an over-long text; with size 1024, at most 1,023 bytes are kept.
    std::vsnprintf(buffer, size, format ? format : "", args);
    buffer[size - 1] = '\0';
    return static_cast<int>(std::strlen(buffer));
}

const wchar_t* GetMessageText(int id, wchar_t* buffer, int capacity)
{
    if (!buffer || capacity <= 0)
        return buffer;
    buffer[0] = L'\0';
    // room is a copy, so the host's write-back never changes capacity, and capacity - 1 stays the
    // last index to terminate.
    int room = capacity;
    // The result is not needed, because the text is in buffer whether or not any "%s" was
    // adjusted.
    cppGetMessageWide(id, buffer, &room);
    buffer[capacity - 1] = L'\0';
    return buffer;
}

std::string NarrowThroughHost(const wchar_t* text)
{
    std::vector<char> buffer;
    NarrowInto(text, buffer);
    // The string ends at the first terminator in the buffer, not at the count the host reported.
    return std::string(buffer.data());
}

std::wstring WidenThroughHost(const char* text, size_t length)
{
    if (!text || length == 0)
        return std::wstring();
    // Allows one wide character for each input byte, plus the terminator.
    std::vector<wchar_t> buffer(length + 1, L'\0');
    int capacity = static_cast<int>(buffer.size());
    cppConvertStringToWide(text, static_cast<int>(length), buffer.data(), &capacity);
    buffer.back() = L'\0';
    return std::wstring(buffer.data());
}

std::string NarrowForHost(const wchar_t* text)
{
    std::string narrow;
    // A locale conversion that succeeds is returned as it is; without a registered table, the text
    // that WideToLocale left is returned, because the host's transcoder cannot be reached.
    if (WideToLocale(text, narrow) || !context)
        return narrow;
    return NarrowThroughHost(text);
}

extern "C" {

const BridgeCallbackTable* register_funcs(const BridgeCallbackTable* table)
{
    // Only the pointer is kept, so the table must outlive every later wrapper call; a second call
    // replaces it.
    context = table;
    return table;
}

int cppOpen(const wchar_t* sql, DBContext** ctx)
{
    // The narrowed temporary lives until the end of the full expression, so the pointer stays
    // valid while the slot runs.
    return context->Open(SqlNarrow(sql).c_str(), ctx);
}

int cppCloseContext(DBContext** ctx) { return context->CloseContext(ctx); }
int cppMoveFirst(DBContext** ctx) { return context->MoveFirst(ctx); }
int cppMoveNext(DBContext** ctx) { return context->MoveNext(ctx); }
int cppMoveLast(DBContext** ctx) { return context->MoveLast(ctx); }

int cppGetTableSchema(const char* table, DBContext** ctx)
{
    // A null table name still sends "SELECT * FROM " with no name after it.
    std::string sql = "SELECT * FROM ";
    if (table)
        sql += table;
    return context->GetTableSchema(sql.c_str(), ctx);
}

int cppExecuteSQL(const wchar_t* sql)
{
    // The host's transcoder must give the statement whole, as the locale does; a transcoder
    // that stopped early (and logged it) would otherwise send the start of the statement.
    const std::string whole = SqlNarrow(sql);
    std::vector<char> buffer;
    // Example: a 20-character statement that SqlNarrow turns into 20 bytes goes through only if
    // the host also reports 20 bytes; any other count throws before slot 6 is called.
    if (NarrowInto(sql, buffer) != static_cast<int>(whole.size()))
        throw CZELTProcException(kSqlRefused, L"The host cannot convert a statement whole");
    // The host receives the bytes from its own transcoder, not the locale's text in whole.
    return context->ExecuteSQL(buffer.data());
}

void cppLogText(const char* format, ...)
{
    // Formats into 1,024 bytes on the stack; longer output is cut at 1,023 bytes.
    char line[kLogLineSize];
    va_list args;
    va_start(args, format);
    FormatNarrowV(line, sizeof line, format, args);
    va_end(args);
    LogFinishedLine(line);
}

void cppLogTextW(const wchar_t* format, ...)
{
    wchar_t line[kLogLineSize];
    va_list args;
    va_start(args, format);
    // Here kLogLineSize counts wide characters, which is the unit vswprintf expects.
    FormatWideV(line, kLogLineSize, format, args);
    va_end(args);
    // The narrowed temporary lives until LogFinishedLine returns.
    LogFinishedLine(NarrowThroughHost(line).c_str());
}

void cppLogNonFormatMessage(int catalogue, int message)
{
    context->LogNonFormatMessage(catalogue, message);
}

void cppGetLibName(char* out) { context->GetLibName(out); }
void cppGetLoginId(char* out) { context->GetLoginId(out); }
void cppGetPassword(char* out) { context->GetPassword(out); }
void cppGetDSN(char* out) { context->GetDSN(out); }

int cppCreateFile(const char* path, const char* mode, __FILE** out)
{
    return context->CreateFile(path, mode, out);
}

bool cppFileExists(const char* path) { return context->FileExists(path) != 0; }

int cppTempFileCreate(const char* path, __FILE** out)
{
    return context->TempFileCreate(path, out);
}

int cppCloseFile(__FILE** file) { return context->CloseFile(file); }
int cppFlushFile(__FILE** file) { return context->FlushFile(file); }
int cppDeleteFile(const char* path) { return context->DeleteFile(path); }
int cppWrite(const char* text, __FILE** file) { return context->Write(text, file); }
int cppLineWrite(const char* text, __FILE** file) { return context->LineWrite(text, file); }
const char* cppGetTempFilePath(int kind) { return context->GetTempFilePath(kind); }
const char* cppGetBenchmarkDataPath(int kind) { return context->GetBenchmarkDataPath(kind); }

const char* cppGet2TempFilePath(bool flag)
{
    // The slot takes a 16-bit flag, so the bool is passed as 1 or 0.
    return context->Get2TempFilePath(static_cast<int16_t>(flag ? 1 : 0));
}

const char* cppGet2BenchmarkDataPath(bool flag)
{
    return context->Get2BenchmarkDataPath(static_cast<int16_t>(flag ? 1 : 0));
}

int cppExecuteCommand(const char* command) { return context->ExecuteCommand(command); }
int cppIsBenchMarkingNeeded(void) { return context->IsBenchMarkingNeeded(); }
int cppDoBCP(const char* a, const char* b) { return context->DoBCP(a, b); }
int cppLoadSimulEqnPackage(void) { return context->LoadSimulEqnPackage(); }
int cppUnLoadSimulEqnPackage(void) { return context->UnLoadSimulEqnPackage(); }

int cppSimulEqnSolve(const double tolerance, const int iterations, const int rows,
                     const int columns, const double* values, const int* rowIndexes,
                     const int* columnStarts, const double* rhs, double* solution,
                     int* report, double* reportValue)
{
    return context->SimulEqnSolve(tolerance, iterations, rows, columns, values, rowIndexes,
                                  columnStarts, rhs, solution, report, reportValue);
}

int cppGetMessage(int id, char* out)
{
    int length = 0;
    const char* text = context->GetMessage(id, &length);
    // The host is asked even when out is null; only the copy is skipped.
    if (!out)
        return id;
    // A null text or a negative length copies nothing, so out becomes the empty text.
    if (!text || length < 0)
        length = 0;
    if (length > 0)
        std::memcpy(out, text, static_cast<size_t>(length));
    // out must hold length + 1 bytes, with length as the host reports it.
    out[length] = '\0';
    return id;
}

int cppGetMsg2(int id, char* out, int capacity)
{
    if (!out || capacity <= 0)
        return 0;
    int length = 0;
    const char* text = context->GetMessage(id, &length);
    if (!text || length < 0)
        length = 0;
    // Example: a 40-byte message with capacity 16 copies 15 bytes, terminates at out[15] and
    // returns 15.
    length = std::min(length, capacity - 1);
    if (length > 0)
        std::memcpy(out, text, static_cast<size_t>(length));
    out[length] = '\0';
    return length;
}

bool cppGetMessageWide(int id, wchar_t* buffer, int* capacity)
{
    if (!buffer || !capacity || *capacity <= 0)
        return false;
    // room keeps the caller's capacity, because slot 32 receives the pointer and may rewrite
    // *capacity.
    const size_t room = static_cast<size_t>(*capacity);
    context->GetMessageWide(id, buffer, capacity);
    // Terminates at the last slot in case the host filled the whole buffer.
    buffer[room - 1] = L'\0';
    std::wstring text(buffer);
    // With no "%s", the host's text stays as written and false is returned.
    if (!AdjustFormatSpecifiers(text))
        return false;
    // Each insert adds one character, so the text is cut back to room - 1; example: with room 8,
    // "a %s bc" (7) becomes "a %ls bc" (8) and is kept as "a %ls b".
    const size_t kept = std::min(text.size(), room - 1);
    std::wmemcpy(buffer, text.data(), kept);
    buffer[kept] = L'\0';
    return true;
}

void cppWriteMessageToLog(int level, const wchar_t* text, int length)
{
    context->WriteMessageToLog(level, text, length);
}

void cppConvertStringToWide(const char* text, int length, wchar_t* out, int* capacity)
{
    context->ConvertStringToWide(text, length, out, capacity);
}

void cppConvertStringToNarrow(const wchar_t* text, int length, char* out, int* capacity)
{
    context->ConvertStringToNarrow(text, length, out, capacity);
}

int cppIsAlphaString(const wchar_t* text)
{
    std::vector<char> buffer;
    const int produced = NarrowInto(text, buffer);
    // The clamp keeps the length between 0 and size - 1 whatever count the host reports; example:
    // a 3-character text gets a 13-byte buffer, so the length is at most 12.
    return context->IsAlphaString(buffer.data(),
                                  std::clamp(produced, 0, static_cast<int>(buffer.size()) - 1));
}

int cppGetDatabaseType(void) { return context->GetDatabaseType(); }

int cppOpenTableForBI(const wchar_t* table)
{
    // The handle the host writes is dropped when the call returns; cppOpenTableForBI2 passes it
    // back to the caller instead.
    DBContext* ignored = nullptr;
    return context->OpenTableForBI(SqlNarrow(table).c_str(), &ignored);
}

int cppOpenTableForBI2(const wchar_t* table, DBContext** ctx)
{
    return context->OpenTableForBI(SqlNarrow(table).c_str(), ctx);
}

int cppInsertDSRow(wchar_t* row) { return context->InsertDSRow(row); }
int cppInsertDblDSRow(double* values) { return context->InsertDblDSRow(values); }

int cppCommitToDS(int dbType, const wchar_t* table, bool lastBatch)
{
    return context->CommitToDS(dbType, SqlNarrow(table).c_str(),
                               static_cast<int16_t>(lastBatch ? 1 : 0));
}

void* cppAllocMem(void* p, int size) { return context->AllocMem(p, size); }
int cppFreeMem(void* p) { return context->FreeMem(p); }
int cppGetErrorInfo(int code, BRIXErrInfo* info) { return context->GetErrorInfo(code, info); }

int cppCloseDataSet(bool flag)
{
    return context->CloseDataSet(static_cast<int16_t>(flag ? 1 : 0));
}

int cppGetEnableStatusForFastLoad(void) { return context->GetEnableStatusForFastLoad(); }
int cppGetDataSource(char* out) { return context->GetDataSource(out); }
int cppGetCatalog(char* out) { return context->GetCatalog(out); }

} // extern "C"

// ------------------------------------------------------------------------------------------
// CBridgeCPPProxy

void CBridgeCPPProxy::CheckHostCode(int code)
{
    // Only positive codes throw; for example, 0 and -3 both return.
    if (code > 0)
        ThrowHostError(code);
}

void CBridgeCPPProxy::ThrowHostError(int code)
{
    BRIXErrInfo info;
    // Zeroing first means a slot that fills nothing leaves kind 0 and an empty text.
    std::memset(&info, 0, sizeof info);
    cppGetErrorInfo(code, &info);
    // strnlen stops at the array's end, so a host text with no terminator is still read only
    // within info.text.
    const size_t length = strnlen(info.text, sizeof info.text);
    // The widened temporary stays alive until the exception's constructor has returned.
    throw CZELTProcException(static_cast<long>(info.kind),
                             WidenThroughHost(info.text, length).c_str());
}

void CBridgeCPPProxy::Open(const wchar_t* sql, DBContext** ctx) { CheckHostCode(cppOpen(sql, ctx)); }
void CBridgeCPPProxy::CloseContext(DBContext** ctx) { CheckHostCode(cppCloseContext(ctx)); }
void CBridgeCPPProxy::MoveFirst(DBContext** ctx) { CheckHostCode(cppMoveFirst(ctx)); }
void CBridgeCPPProxy::MoveNext(DBContext** ctx) { CheckHostCode(cppMoveNext(ctx)); }
void CBridgeCPPProxy::MoveLast(DBContext** ctx) { cppMoveLast(ctx); }

void CBridgeCPPProxy::GetTableSchema(const char* table, DBContext** ctx)
{
    CheckHostCode(cppGetTableSchema(table, ctx));
}

void CBridgeCPPProxy::ExecuteSQL(const wchar_t* sql) { CheckHostCode(cppExecuteSQL(sql)); }
void CBridgeCPPProxy::LogText(const char*, ...) {}
void CBridgeCPPProxy::LogTextW(const wchar_t*, ...) {}

void CBridgeCPPProxy::LogNonFormatMessage(int catalogue, int message)
{
    cppLogNonFormatMessage(catalogue, message);
}

void CBridgeCPPProxy::GetLibName(char* out) { cppGetLibName(out); }
void CBridgeCPPProxy::GetLoginId(char* out) { cppGetLoginId(out); }
void CBridgeCPPProxy::GetPassword(char* out) { cppGetPassword(out); }
void CBridgeCPPProxy::GetDSN(char* out) { cppGetDSN(out); }

void CBridgeCPPProxy::CreateFile(const char* path, const char* mode, __FILE** out)
{
    CheckHostCode(cppCreateFile(path, mode, out));
}

bool CBridgeCPPProxy::FileExists(const char* path) { return cppFileExists(path); }

void CBridgeCPPProxy::TempFileCreate(const char* path, __FILE** out)
{
    CheckHostCode(cppTempFileCreate(path, out));
}

void CBridgeCPPProxy::CloseFile(__FILE** file) { CheckHostCode(cppCloseFile(file)); }
void CBridgeCPPProxy::FlushFile(__FILE** file) { CheckHostCode(cppFlushFile(file)); }
void CBridgeCPPProxy::DeleteFile(const char* path) { CheckHostCode(cppDeleteFile(path)); }
void CBridgeCPPProxy::Write(const char* text, __FILE** file) { CheckHostCode(cppWrite(text, file)); }

void CBridgeCPPProxy::LineWrite(const char* text, __FILE** file)
{
    CheckHostCode(cppLineWrite(text, file));
}

const char* CBridgeCPPProxy::GetTempFilePath(int kind) { return cppGetTempFilePath(kind); }
const char* CBridgeCPPProxy::GetBenchmarkDataPath(int kind) { return cppGetBenchmarkDataPath(kind); }
const char* CBridgeCPPProxy::Get2TempFilePath(bool flag) { return cppGet2TempFilePath(flag); }

const char* CBridgeCPPProxy::Get2BenchmarkDataPath(bool flag)
{
    return cppGet2BenchmarkDataPath(flag);
}

int CBridgeCPPProxy::ExecuteCommand(const char* command) { return cppExecuteCommand(command); }
// Any nonzero answer from slot 26 counts as true; LoadSimulEqnPackage reads slot 28 the same way.
bool CBridgeCPPProxy::IsBenchMarkingNeeded() { return cppIsBenchMarkingNeeded() != 0; }
void CBridgeCPPProxy::DoBCP(const char* a, const char* b) { CheckHostCode(cppDoBCP(a, b)); }
bool CBridgeCPPProxy::LoadSimulEqnPackage() { return cppLoadSimulEqnPackage() != 0; }
void CBridgeCPPProxy::UnLoadSimulEqnPackage() { CheckHostCode(cppUnLoadSimulEqnPackage()); }

int CBridgeCPPProxy::SimulEqnSolve(const double tolerance, const int iterations, const int rows,
                                   const int columns, const double* values,
                                   const int* rowIndexes, const int* columnStarts,
                                   const double* rhs, double* solution, int* report,
                                   double* reportValue)
{
    return cppSimulEqnSolve(tolerance, iterations, rows, columns, values, rowIndexes,
                            columnStarts, rhs, solution, report, reportValue);
}

void CBridgeCPPProxy::GetMessage(int, char*) {}

void CBridgeCPPProxy::GetMessageWide(int id, wchar_t* buffer, int* capacity)
{
    cppGetMessageWide(id, buffer, capacity);
}

void CBridgeCPPProxy::WriteMessageToLog(int level, const wchar_t* text, int length)
{
    cppWriteMessageToLog(level, text, length);
}

int CBridgeCPPProxy::GetDatabaseType() { return cppGetDatabaseType(); }
// The host's context handle is dropped inside cppOpenTableForBI; use OpenTableForBI2 to receive
// it.
void CBridgeCPPProxy::OpenTableForBI(const wchar_t* table) { CheckHostCode(cppOpenTableForBI(table)); }

void CBridgeCPPProxy::OpenTableForBI2(const wchar_t* table, DBContext** ctx)
{
    CheckHostCode(cppOpenTableForBI2(table, ctx));
}

// Each row goes to slot 39 as it is, with no narrowing and no separator handling here.
void CBridgeCPPProxy::InsertDSRow(wchar_t* row) { CheckHostCode(cppInsertDSRow(row)); }
void CBridgeCPPProxy::InsertDblDSRow(double* values) { CheckHostCode(cppInsertDblDSRow(values)); }

void CBridgeCPPProxy::CommitToDS(int dbType, const wchar_t* table, bool lastBatch)
{
    CheckHostCode(cppCommitToDS(dbType, table, lastBatch));
}

void* CBridgeCPPProxy::AllocMem(void* p, int size) { return cppAllocMem(p, size); }
int CBridgeCPPProxy::FreeMem(void* p) { return cppFreeMem(p); }
void CBridgeCPPProxy::GetErrorInfo(int code, BRIXErrInfo* info) { cppGetErrorInfo(code, info); }
void CBridgeCPPProxy::CloseDataSet(bool flag) { cppCloseDataSet(flag); }
