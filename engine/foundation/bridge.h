// The engine's side of the host callback table: the registration entry, one C wrapper per slot
// (converting the engine's wide text into the host's narrow text where a slot takes text), the
// wide-format adjustment, and CBridgeCPPProxy, through which the rest of the engine calls the
// wrappers and which turns a failed host call into CZELTProcException.
//
// Host codes: 0 success; positive a failure that the proxy (and the database command layer)
// throws as CZELTProcException with the error kind and text of slot 44; negative a failure of
// the host's own services, which the proxy drops.
#ifndef ORVIK_ENGINE_FOUNDATION_BRIDGE_H
#define ORVIK_ENGINE_FOUNDATION_BRIDGE_H

#include "abi/bridge.h"

#include <cstdarg>
#include <string>

#define ORVIK_EXPORT __attribute__((visibility("default")))

extern "C" {

// The host's callback table, stored by register_funcs; the host owns it.
extern const BridgeCallbackTable* context;

// Stores the table and returns it. The host calls it once after loading the engine.
ORVIK_EXPORT const BridgeCallbackTable* register_funcs(const BridgeCallbackTable* table);

// The wrappers that hand the host a statement or a table name (slots 0, 6, 38 and 41) send it
// whole or not at all: a text that the locale (for slot 6 also the host's transcoder) cannot
// convert whole throws CZELTProcException(kSqlRefused) and no slot is called.
int cppOpen(const wchar_t* sql, DBContext** ctx);                                      // 0
int cppCloseContext(DBContext** ctx);                                                  // 1
int cppMoveFirst(DBContext** ctx);                                                     // 2
int cppMoveNext(DBContext** ctx);                                                      // 3
int cppMoveLast(DBContext** ctx);                                                      // 4
int cppGetTableSchema(const char* table, DBContext** ctx);                             // 5
int cppExecuteSQL(const wchar_t* sql);                                                 // 6
// Formats the line (at most 1,023 bytes) and hands it to the host as the argument of "%s".
void cppLogText(const char* format, ...);                                              // 7
void cppLogNonFormatMessage(int catalogue, int message);                               // 8
void cppGetLibName(char* out);                                                         // 9
void cppGetLoginId(char* out);                                                         // 10
void cppGetPassword(char* out);                                                        // 11
void cppGetDSN(char* out);                                                             // 12
int cppCreateFile(const char* path, const char* mode, __FILE** out);                   // 13
bool cppFileExists(const char* path);                                                  // 14
int cppTempFileCreate(const char* path, __FILE** out);                                 // 15
int cppCloseFile(__FILE** file);                                                       // 16
int cppFlushFile(__FILE** file);                                                       // 17
int cppDeleteFile(const char* path);                                                   // 18
int cppWrite(const char* text, __FILE** file);                                         // 19
int cppLineWrite(const char* text, __FILE** file);                                     // 20
const char* cppGetTempFilePath(int kind);                                              // 21
const char* cppGetBenchmarkDataPath(int kind);                                         // 22
const char* cppGet2TempFilePath(bool flag);                                            // 23
const char* cppGet2BenchmarkDataPath(bool flag);                                       // 24
int cppExecuteCommand(const char* command);                                            // 25
int cppIsBenchMarkingNeeded(void);                                                     // 26
int cppDoBCP(const char* a, const char* b);                                            // 27
int cppLoadSimulEqnPackage(void);                                                      // 28
int cppUnLoadSimulEqnPackage(void);                                                    // 29
int cppSimulEqnSolve(const double tolerance, const int iterations, const int rows,     // 30
                     const int columns, const double* values, const int* rowIndexes,
                     const int* columnStarts, const double* rhs, double* solution,
                     int* report, double* reportValue);
// Copies the message's text for its length and terminates it; returns id.
int cppGetMessage(int id, char* out);                                                  // 31
// Fetches message id into buffer (capacity in wide characters, read and left as it is) and
// inserts "l" after the "%" of every "%s"; true when the text was adjusted.
bool cppGetMessageWide(int id, wchar_t* buffer, int* capacity);                        // 32
void cppWriteMessageToLog(int level, const wchar_t* text, int length);                 // 33
void cppConvertStringToWide(const char* text, int length, wchar_t* out, int* capacity);  // 34
void cppConvertStringToNarrow(const wchar_t* text, int length, char* out,              // 35
                              int* capacity);
int cppIsAlphaString(const wchar_t* text);                                             // 36
int cppGetDatabaseType(void);                                                          // 37
int cppOpenTableForBI(const wchar_t* table);                                           // 38
int cppOpenTableForBI2(const wchar_t* table, DBContext** ctx);                         // 38
int cppInsertDSRow(wchar_t* row);                                                      // 39
int cppInsertDblDSRow(double* values);                                                 // 40
// lastBatch true: the host inserts the batch and opens no further one.
int cppCommitToDS(int dbType, const wchar_t* table, bool lastBatch);                   // 41
void* cppAllocMem(void* p, int size);                                                  // 42
int cppFreeMem(void* p);                                                               // 43
int cppGetErrorInfo(int code, BRIXErrInfo* info);                                      // 44
int cppCloseDataSet(bool flag);                                                        // 45
int cppGetEnableStatusForFastLoad(void);                                               // 46
int cppGetDataSource(char* out);                                                       // 47
int cppGetCatalog(char* out);                                                          // 48

// The wide twin of cppLogText: adjusts the format, formats at most 1,023 wide characters,
// narrows the line through slot 35 and writes it through slot 7.
void cppLogTextW(const wchar_t* format, ...);

// The bounded form of cppGetMessage: the message's text of slot 31 copied into out, cut to
// capacity - 1 bytes and terminated; returns the number of bytes copied. A capacity of 0 or
// less, or no buffer, copies nothing and returns 0.
int cppGetMsg2(int id, char* out, int capacity);

} // extern "C"

// Inserts "l" after the "%" of every two-character sequence "%s" so that a wide printf reads
// the argument as wide text; true when at least one was changed.
bool AdjustFormatSpecifiers(std::wstring& format);
std::wstring AdjustFormatSpecifiers2(std::wstring format);

// vswprintf with the format adjusted first, bounded by size (in wide characters) and always
// terminated; returns the length of the buffer's text. A text cut at the size is kept.
int FormatWideV(wchar_t* buffer, size_t size, const wchar_t* format, va_list args);

// vsnprintf bounded by size and always terminated; returns the length of the buffer's text.
int FormatNarrowV(char* buffer, size_t size, const char* format, va_list args);

// The text of message id of the engine's catalogue (slot 32, "%s" adjusted) in buffer, cut to
// capacity - 1 characters and terminated; the empty text when the host has none. Returns buffer.
const wchar_t* GetMessageText(int id, wchar_t* buffer, int capacity);

// The host's transcoders (slots 35 and 34) over a whole text.
std::string NarrowThroughHost(const wchar_t* text);
std::wstring WidenThroughHost(const char* text, size_t length);

// The narrow form of a log text for the host: the C library's
// conversion in the process locale; a text that the locale cannot represent goes through the
// host's own transcoder instead, so that no character is lost (without a host, the locale's
// text up to the first character it cannot convert). A null text is the empty text.
std::string NarrowForHost(const wchar_t* text);

// Static operations over the wrappers. Operations over status slots return nothing: a positive
// code throws CZELTProcException (CheckHostCode), zero and negative codes are dropped.
class CBridgeCPPProxy {
public:
    // The failure rule: a positive code fills a BRIXErrInfo through slot 44 and throws
    // CZELTProcException(error kind, the host's text widened); any other code returns.
    static void CheckHostCode(int code);
    // Throws CZELTProcException for the code as the failure rule does, whatever its sign.
    [[noreturn]] static void ThrowHostError(int code);

    static void Open(const wchar_t* sql, DBContext** ctx);
    static void CloseContext(DBContext** ctx);
    static void MoveFirst(DBContext** ctx);
    static void MoveNext(DBContext** ctx);
    static void MoveLast(DBContext** ctx);
    static void GetTableSchema(const char* table, DBContext** ctx);
    static void ExecuteSQL(const wchar_t* sql);
    // Trace lines handed to these two are written nowhere.
    static void LogText(const char* format, ...);
    static void LogTextW(const wchar_t* format, ...);
    static void LogNonFormatMessage(int catalogue, int message);
    static void GetLibName(char* out);
    static void GetLoginId(char* out);
    static void GetPassword(char* out);
    static void GetDSN(char* out);
    // A failed open shows as a null handle (the host returns 0).
    static void CreateFile(const char* path, const char* mode, __FILE** out);
    static bool FileExists(const char* path);
    static void TempFileCreate(const char* path, __FILE** out);
    static void CloseFile(__FILE** file);
    static void FlushFile(__FILE** file);
    static void DeleteFile(const char* path);
    static void Write(const char* text, __FILE** file);
    static void LineWrite(const char* text, __FILE** file);
    static const char* GetTempFilePath(int kind);
    static const char* GetBenchmarkDataPath(int kind);
    static const char* Get2TempFilePath(bool flag);
    static const char* Get2BenchmarkDataPath(bool flag);
    static int ExecuteCommand(const char* command);
    static bool IsBenchMarkingNeeded();
    static void DoBCP(const char* a, const char* b);
    static bool LoadSimulEqnPackage();
    static void UnLoadSimulEqnPackage();
    static int SimulEqnSolve(const double tolerance, const int iterations, const int rows,
                             const int columns, const double* values, const int* rowIndexes,
                             const int* columnStarts, const double* rhs, double* solution,
                             int* report, double* reportValue);
    // Does nothing.
    static void GetMessage(int id, char* out);
    static void GetMessageWide(int id, wchar_t* buffer, int* capacity);
    static void WriteMessageToLog(int level, const wchar_t* text, int length);
    static int GetDatabaseType();
    static void OpenTableForBI(const wchar_t* table);
    static void OpenTableForBI2(const wchar_t* table, DBContext** ctx);
    static void InsertDSRow(wchar_t* row);
    static void InsertDblDSRow(double* values);
    static void CommitToDS(int dbType, const wchar_t* table, bool lastBatch);
    static void* AllocMem(void* p, int size);
    static int FreeMem(void* p);
    static void GetErrorInfo(int code, BRIXErrInfo* info);
    static void CloseDataSet(bool flag);
};

#endif // ORVIK_ENGINE_FOUNDATION_BRIDGE_H
