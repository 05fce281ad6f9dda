// The Windows run-time, Win32, ATL and COM functions that the engine calls, under their
// Windows names, with the behaviour the engine relies on. Services without meaning on this
// host are stubs with fixed results.
#ifndef ORVIK_ENGINE_FOUNDATION_SHIMS_H
#define ORVIK_ENGINE_FOUNDATION_SHIMS_H

#include "engine/foundation/exceptions.h"
#include "engine/foundation/variant.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

// Status codes of the command-and-rowset style interfaces.
inline constexpr long S_OK = 0;
inline constexpr long E_FAIL = 0x80004005L;

// ---- Run-time and conversion shims ---------------------------------------------------------

// The number at the start of the text (0 when there is none), as atoi, atol and atof read it.
int _wtoi(const wchar_t* text);
long _wtol(const wchar_t* text);
double _wtod(const wchar_t* text);
// Copies in memory from malloc; the caller frees them with free.
wchar_t* _wcsdup(const wchar_t* text);
char* _strdup(const char* text);
wchar_t* _wcslwr(wchar_t* text);
wchar_t* _wcsupr(wchar_t* text);
char* _strlwr(char* text);
char* _strupr(char* text);
wchar_t* _tcsrev(wchar_t* text);
// Decimal text whatever the radix; the buffer must hold the digits and the terminator.
wchar_t* _ultow(unsigned long value, wchar_t* buffer, int radix);
char* _ultoa(unsigned long value, char* buffer, int radix);
wchar_t* itow(int value, wchar_t* buffer, int radix);
// Every digit of the int (at most 11 characters and the terminator).
char* itoa(int value, char* buffer, int radix);
// Formats with the "%s" specifications adjusted for wide text, bounded by size; returns the
// length of the buffer's text.
int _vswprintf(wchar_t* buffer, unsigned long size, const wchar_t* format, ...);
int _vsprintf(char* buffer, unsigned long size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
wchar_t* AfxA2WHelper(wchar_t* destination, const char* source, int n);
char* AfxW2AHelper(char* destination, const wchar_t* source, int n);
int strtombs(char* destination, const char* source, unsigned long n);
void BRIXFreeStringA(char* text);
void BRIXFreeStringW(wchar_t* text);
std::string LongToStr(long value);
std::string IntToStr(int value);
std::string DoubleToStr(double value);

// ---- Win32 shims ---------------------------------------------------------------------------

struct _SYSTEMTIME {
    uint16_t wYear;
    uint16_t wMonth;        // 1 to 12
    uint16_t wDayOfWeek;    // 0 = Sunday
    uint16_t wDay;
    uint16_t wHour;
    uint16_t wMinute;
    uint16_t wSecond;
    uint16_t wMilliseconds; // always 0
};

struct _MEMORYSTATUS {
    unsigned long dwLength;
    unsigned long dwMemoryLoad;
    unsigned long dwTotalPhys;
    unsigned long dwAvailPhys;
    unsigned long dwTotalPageFile;
    unsigned long dwAvailPageFile;
    unsigned long dwTotalVirtual;
    unsigned long dwAvailVirtual;
};

struct _SECURITY_ATTRIBUTES;
struct _FILETIME;
using HANDLE = void*;
using HKEY = long;

// Milliseconds of a monotonic clock from a fixed origin; callers take differences.
unsigned long GetTickCount();
void GetLocalTime(_SYSTEMTIME* time);
// Fills the record from a broken-down local time.
void FillSystemTime(const std::tm& local, _SYSTEMTIME* time);
// Writes "c:/temp/" and returns 8 when the buffer holds 9 characters; otherwise writes nothing
// and returns the 9 characters needed.
unsigned long GetTempPath(unsigned long size, wchar_t* buffer);
// Writes path, prefix, "_" and a random number (at most 260 characters with the terminator).
unsigned int GetTempFileName(const wchar_t* path, const wchar_t* prefix, unsigned int unique,
                             wchar_t* output);
bool DeleteFile(const wchar_t* name);
FILE* _wfopen(const wchar_t* name, const wchar_t* mode);
void ZeroMemory(void* address, unsigned long n);
HANDLE GetCurrentProcess();
bool GetProcessWorkingSetSize(HANDLE process, unsigned long* minimum, unsigned long* maximum);
// Reports no figures: keeps the length word and sets every figure to 0.
void GlobalMemoryStatus(_MEMORYSTATUS* status);
unsigned long GetFileVersionInfoSize(const char* name, unsigned long* handle);
bool GetFileVersionInfo(const char* name, unsigned long handle, unsigned long length, void* data);
bool VerQueryValue(const void* block, const char* subBlock, void** buffer, unsigned int* length);
long InterlockedIncrement(long* counter);
bool InterlockedDecrement(long* counter);

// The registry: nothing is stored; every call succeeds with its outputs unchanged.
long RegCreateKeyExA(HKEY key, const char* subKey, unsigned long reserved, char* className,
                     unsigned long options, unsigned long access,
                     _SECURITY_ATTRIBUTES* security, HKEY* result, unsigned long* disposition);
long RegCreateKeyExW(HKEY key, const wchar_t* subKey, unsigned long reserved,
                     wchar_t* className, unsigned long options, unsigned long access,
                     _SECURITY_ATTRIBUTES* security, HKEY* result, unsigned long* disposition);
long RegDeleteKeyA(HKEY key, const char* subKey);
long RegDeleteKeyW(HKEY key, const wchar_t* subKey);
long RegQueryValueExA(HKEY key, const char* name, unsigned long* reserved, unsigned long* type,
                      unsigned char* data, unsigned long* size);
long RegQueryValueExW(HKEY key, const wchar_t* name, unsigned long* reserved,
                      unsigned long* type, unsigned char* data, unsigned long* size);
long RegOpenKeyExA(HKEY key, const char* subKey, unsigned long options, unsigned long access,
                   HKEY* result);
long RegOpenKeyExW(HKEY key, const wchar_t* subKey, unsigned long options,
                   unsigned long access, HKEY* result);
long RegSetValueExA(HKEY key, const char* name, unsigned long reserved, unsigned long type,
                    const unsigned char* data, unsigned long size);
long RegSetValueExW(HKEY key, const wchar_t* name, unsigned long reserved, unsigned long type,
                    const unsigned char* data, unsigned long size);
long RegCloseKey(HKEY key);
long RegEnumKeyA(HKEY key, unsigned long index, char* name, unsigned long size);
long RegEnumKeyW(HKEY key, unsigned long index, wchar_t* name, unsigned long size);
long RegQueryInfoKeyA(HKEY key, char* className, unsigned long* classSize,
                      unsigned long* reserved, unsigned long* subKeys,
                      unsigned long* maxSubKeyLength, unsigned long* maxClassLength,
                      unsigned long* values, unsigned long* maxValueNameLength,
                      unsigned long* maxValueLength, unsigned long* securityLength,
                      _FILETIME* lastWrite);
long RegQueryInfoKeyW(HKEY key, wchar_t* className, unsigned long* classSize,
                      unsigned long* reserved, unsigned long* subKeys,
                      unsigned long* maxSubKeyLength, unsigned long* maxClassLength,
                      unsigned long* values, unsigned long* maxValueNameLength,
                      unsigned long* maxValueLength, unsigned long* securityLength,
                      _FILETIME* lastWrite);

// ---- ATL and COM shims ---------------------------------------------------------------------

// Reports nothing.
long ReportError(const wchar_t* text, long code);
void ReportError(long a, long b, const _CALC_com_error& error, const wchar_t* text);
// Trace output is dropped.
void ATLTRACE(const wchar_t* format, ...);
void AtlTraceErrorRecords(long code);
// Raises nothing.
void _CALC_com_issue_error(long code);
void ZeltCheckError(long code);
void TestIt();
void test();

enum EPriority : int { ePriorityUnchanged = -1 };

// Keeps the thread priority for a scope; does nothing on this host.
class CThreadPriority {
public:
    explicit CThreadPriority(EPriority) {}
    ~CThreadPriority() = default;
    CThreadPriority(const CThreadPriority&) = delete;
    CThreadPriority& operator=(const CThreadPriority&) = delete;
};

// The record of the VARIANT shims: a type code and an 8-byte value word.
struct tagVARIANT {
    VARTYPE vt;
    union {
        short iVal;
        long lVal;
        double dblVal;
        wchar_t* bstrVal;
    };
};

void VariantInit(tagVARIANT* variant);
long VariantClear(tagVARIANT* variant);
// A type-8 source shares its text pointer with the copy.
long VariantCopy(tagVARIANT* destination, const tagVARIANT* source);
// Converts short, long and double sources through their printed form; flags are not used.
long VariantChangeType(tagVARIANT* destination, const tagVARIANT* source, unsigned short flags,
                       VARTYPE type);

#endif // ORVIK_ENGINE_FOUNDATION_SHIMS_H
