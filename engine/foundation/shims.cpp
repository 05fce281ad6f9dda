/*
 * Gives the engine's Windows-named run-time, Win32, ATL and COM calls bodies built on the C
 * library and POSIX. Wide text that reaches a C conversion or a file call is first narrowed
 * through WideToLocale. Integers are turned into decimal text through std::to_string or snprintf,
 * and formatted output goes through FormatWideV and FormatNarrowV. The registry calls and error
 * reporting do nothing and return 0. VariantChangeType converts by printing the source value and
 * reading it back with this file's own _wtoi and _wtod.
 */
#include "engine/foundation/shims.h"

#include "engine/foundation/bridge.h"
#include "engine/foundation/text_conv.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <time.h>

namespace {

// The narrow text that a number conversion reads: the text up to the first character that the
// locale cannot represent, which can never be part of a number anyway.
std::string NumberText(const wchar_t* text)
{
    std::string narrow;
    WideToLocale(text, narrow);
    return narrow;
}

template <class Char>
Char* CopyToMalloc(const Char* text, size_t length)
{
    // Room for length + 1 characters so the terminator fits, e.g. 4 characters for "abc"; when
    // malloc fails nothing is copied and null is returned.
    auto* copy = static_cast<Char*>(std::malloc((length + 1) * sizeof(Char)));
    if (copy) {
        std::memcpy(copy, text, length * sizeof(Char));
        copy[length] = Char(0);
    }
    return copy;
}

// Copies the digits and their terminator into the caller's buffer.
template <class Char>
Char* CopyDigits(const std::basic_string<Char>& digits, Char* buffer)
{
    // Copies size() + 1 characters so the terminator of c_str() comes along; nothing bounds the
    // write, so the caller sizes the buffer, e.g. 12 characters for the int -2147483648.
    std::char_traits<Char>::copy(buffer, digits.c_str(), digits.size() + 1);
    return buffer;
}

template <class Char, class Fold>
Char* FoldInPlace(Char* text, Fold fold)
{
    // A null text is returned as it is; otherwise each character before the terminator is replaced
    // in place.
    if (text)
        for (Char* p = text; *p; ++p)
            *p = fold(*p);
    return text;
}

// Length of the temp path text without its terminator; GetTempPath copies one character more so
// the terminator comes along.
constexpr unsigned long kTempPathLength = 8;   // "c:/temp/"
// Bound of the GetTempFileName output, terminator included.
constexpr size_t kMaxPath = 260;

} // namespace

// ---- Run-time and conversion shims ---------------------------------------------------------

int _wtoi(const wchar_t* text) { return std::atoi(NumberText(text).c_str()); }
long _wtol(const wchar_t* text) { return std::atol(NumberText(text).c_str()); }
double _wtod(const wchar_t* text) { return std::atof(NumberText(text).c_str()); }

wchar_t* _wcsdup(const wchar_t* text)
{
    // wcslen leaves out the terminator, and CopyToMalloc adds it back.
    return text ? CopyToMalloc(text, std::wcslen(text)) : nullptr;
}

char* _strdup(const char* text) { return text ? CopyToMalloc(text, std::strlen(text)) : nullptr; }

wchar_t* _wcslwr(wchar_t* text)
{
    return FoldInPlace(text, [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
}

wchar_t* _wcsupr(wchar_t* text)
{
    return FoldInPlace(text, [](wchar_t c) { return static_cast<wchar_t>(std::towupper(c)); });
}

char* _strlwr(char* text)
{
    return FoldInPlace(text, [](char c) {
        // The cast to unsigned char keeps a byte above 127 out of the negative range when char is
        // signed, because tolower is only defined for unsigned char values and EOF.
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    });
}

char* _strupr(char* text)
{
    return FoldInPlace(text, [](char c) {
        return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    });
}

wchar_t* _tcsrev(wchar_t* text)
{
    // Reverses the characters before the terminator in place; a null text is returned as it is.
    if (text)
        std::reverse(text, text + std::wcslen(text));
    return text;
}

wchar_t* _ultow(unsigned long value, wchar_t* buffer, int)
{
    // The radix argument is not read: to_wstring always gives decimal, so radix 16 still yields
    // "255" for 255.
    return CopyDigits(std::to_wstring(value), buffer);
}

char* _ultoa(unsigned long value, char* buffer, int)
{
    return CopyDigits(std::to_string(value), buffer);
}

wchar_t* itow(int value, wchar_t* buffer, int) { return CopyDigits(std::to_wstring(value), buffer); }
char* itoa(int value, char* buffer, int) { return CopyDigits(std::to_string(value), buffer); }

int _vswprintf(wchar_t* buffer, unsigned long size, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    // The variable list is started and ended here, and FormatWideV does the formatting and gives
    // the length.
    const int length = FormatWideV(buffer, size, format, args);
    va_end(args);
    return length;
}

int _vsprintf(char* buffer, unsigned long size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int length = FormatNarrowV(buffer, size, format, args);
    va_end(args);
    return length;
}

wchar_t* AfxA2WHelper(wchar_t* destination, const char* source, int n)
{
    if (!destination || !source)
        return nullptr;
    // Clearing the first character before converting leaves empty text in the buffer if mbstowcs
    // fails at once.
    destination[0] = L'\0';
    const size_t converted = std::mbstowcs(destination, source, static_cast<size_t>(n));
    // The terminator goes at index n, so the buffer needs n + 1 elements even when mbstowcs fills
    // all n.
    destination[n] = L'\0';
    // A conversion error ((size_t)-1) and an empty result both give null, so the caller cannot
    // tell empty input from failure.
    if (converted == static_cast<size_t>(-1) || converted == 0)
        return nullptr;
    return destination;
}

char* AfxW2AHelper(char* destination, const wchar_t* source, int n)
{
    if (!destination || !source)
        return nullptr;
    destination[0] = '\0';
    // Same steps as AfxA2WHelper in the other direction, with n counting bytes.
    const size_t converted = std::wcstombs(destination, source, static_cast<size_t>(n));
    destination[n] = '\0';
    if (converted == static_cast<size_t>(-1) || converted == 0)
        return nullptr;
    return destination;
}

int strtombs(char* destination, const char* source, unsigned long)
{
    // Copies the whole source with its terminator; the size argument is not read and the result is
    // always 0.
    std::strcpy(destination, source);
    return 0;
}

void BRIXFreeStringA(char* text) { delete[] text; }
void BRIXFreeStringW(wchar_t* text) { delete[] text; }

namespace {

template <class T>
std::string PrintThrough513(const char* format, T value)
{
    // %f of the largest double needs about 317 characters (309 integer digits, sign, point and 6
    // decimals), so 513 holds every value the three callers print.
    char buffer[513];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

} // namespace

std::string LongToStr(long value) { return PrintThrough513("%ld", value); }
std::string IntToStr(int value) { return PrintThrough513("%d", value); }
std::string DoubleToStr(double value) { return PrintThrough513("%f", value); }

// ---- Win32 shims ---------------------------------------------------------------------------

unsigned long GetTickCount()
{
    timespec now{};
    // CLOCK_MONOTONIC does not move when the wall clock is set; e.g. 12 s and 345678901 ns give
    // 12345 ms, and the sum wraps at the width of unsigned long.
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<unsigned long>(now.tv_sec) * 1000UL +
           static_cast<unsigned long>(now.tv_nsec / 1000000);
}

void FillSystemTime(const std::tm& local, _SYSTEMTIME* time)
{
    // tm_year counts from 1900 and tm_mon from 0, so both are shifted; tm_mon 0 gives month 1.
    time->wYear = static_cast<uint16_t>(local.tm_year + 1900);
    time->wMonth = static_cast<uint16_t>(local.tm_mon + 1);
    time->wDayOfWeek = static_cast<uint16_t>(local.tm_wday);
    time->wDay = static_cast<uint16_t>(local.tm_mday);
    time->wHour = static_cast<uint16_t>(local.tm_hour);
    time->wMinute = static_cast<uint16_t>(local.tm_min);
    time->wSecond = static_cast<uint16_t>(local.tm_sec);
    time->wMilliseconds = 0;
}

void GetLocalTime(_SYSTEMTIME* time)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r writes into the local record instead of the library's shared static one, so
    // concurrent callers do not overwrite each other's result.
    localtime_r(&now, &local);
    FillSystemTime(local, time);
}

unsigned long GetTempPath(unsigned long size, wchar_t* buffer)
{
    // A null or short buffer gets the size needed with its terminator, 9, and nothing is written.
    if (!buffer || size < kTempPathLength + 1)
        return kTempPathLength + 1;
    // Copies 9 characters with the terminator; on success the returned 8 excludes it.
    std::wmemcpy(buffer, L"c:/temp/", kTempPathLength + 1);
    return kTempPathLength;
}

unsigned int GetTempFileName(const wchar_t* path, const wchar_t* prefix, unsigned int unique,
                             wchar_t* output)
{
    std::wstring name = path ? path : L"";
    name += prefix ? prefix : L"";
    name += L"_";
    // The number comes from std::rand; the unique argument takes no part in the name and is only
    // returned.
    name += std::to_wstring(std::rand());
    // Longer names are cut to 259 characters so the terminator at index kept stays within 260;
    // output must hold 260 characters.
    const size_t kept = std::min(name.size(), kMaxPath - 1);
    std::wmemcpy(output, name.c_str(), kept);
    output[kept] = L'\0';
    return unique;
}

bool DeleteFile(const wchar_t* name)
{
    std::string narrow;
    // A null name or failed narrowing returns false before remove is called.
    return name && WideToLocale(name, narrow) && std::remove(narrow.c_str()) == 0;
}

FILE* _wfopen(const wchar_t* name, const wchar_t* mode)
{
    std::string narrowName;
    std::string narrowMode;
    // Both name and mode must narrow, otherwise null is returned and no file is opened.
    if (!name || !mode || !WideToLocale(name, narrowName) || !WideToLocale(mode, narrowMode))
        return nullptr;
    return std::fopen(narrowName.c_str(), narrowMode.c_str());
}

void ZeroMemory(void* address, unsigned long n) { std::memset(address, 0, n); }
HANDLE GetCurrentProcess() { return nullptr; }
bool GetProcessWorkingSetSize(HANDLE, unsigned long*, unsigned long*) { return false; }
void GlobalMemoryStatus(_MEMORYSTATUS* status)
{
    // No figures are reported: every figure is 0, so a caller that did not clear the record
    // reads a defined value.
    if (status) {
        // The length word is read first because the reset below would clear it too.
        const unsigned long length = status->dwLength;
        *status = _MEMORYSTATUS{};
        status->dwLength = length;
    }
}
unsigned long GetFileVersionInfoSize(const char*, unsigned long*) { return 0; }
bool GetFileVersionInfo(const char*, unsigned long, unsigned long, void*) { return true; }
bool VerQueryValue(const void*, const char*, void**, unsigned int*) { return true; }
long InterlockedIncrement(long* counter) { return counter ? *counter : 0; }
bool InterlockedDecrement(long*) { return true; }

long RegCreateKeyExA(HKEY, const char*, unsigned long, char*, unsigned long, unsigned long,
                     _SECURITY_ATTRIBUTES*, HKEY*, unsigned long*) { return 0; }
long RegCreateKeyExW(HKEY, const wchar_t*, unsigned long, wchar_t*, unsigned long,
                     unsigned long, _SECURITY_ATTRIBUTES*, HKEY*, unsigned long*) { return 0; }
long RegDeleteKeyA(HKEY, const char*) { return 0; }
long RegDeleteKeyW(HKEY, const wchar_t*) { return 0; }
long RegQueryValueExA(HKEY, const char*, unsigned long*, unsigned long*, unsigned char*,
                      unsigned long*) { return 0; }
long RegQueryValueExW(HKEY, const wchar_t*, unsigned long*, unsigned long*, unsigned char*,
                      unsigned long*) { return 0; }
long RegOpenKeyExA(HKEY, const char*, unsigned long, unsigned long, HKEY*) { return 0; }
long RegOpenKeyExW(HKEY, const wchar_t*, unsigned long, unsigned long, HKEY*) { return 0; }
long RegSetValueExA(HKEY, const char*, unsigned long, unsigned long, const unsigned char*,
                    unsigned long) { return 0; }
long RegSetValueExW(HKEY, const wchar_t*, unsigned long, unsigned long, const unsigned char*,
                    unsigned long) { return 0; }
long RegCloseKey(HKEY) { return 0; }
long RegEnumKeyA(HKEY, unsigned long, char*, unsigned long) { return 0; }
long RegEnumKeyW(HKEY, unsigned long, wchar_t*, unsigned long) { return 0; }
long RegQueryInfoKeyA(HKEY, char*, unsigned long*, unsigned long*, unsigned long*,
                      unsigned long*, unsigned long*, unsigned long*, unsigned long*,
                      unsigned long*, unsigned long*, _FILETIME*) { return 0; }
long RegQueryInfoKeyW(HKEY, wchar_t*, unsigned long*, unsigned long*, unsigned long*,
                      unsigned long*, unsigned long*, unsigned long*, unsigned long*,
                      unsigned long*, unsigned long*, _FILETIME*) { return 0; }

// ---- ATL and COM shims ---------------------------------------------------------------------

long ReportError(const wchar_t*, long) { return 0; }
void ReportError(long, long, const _CALC_com_error&, const wchar_t*) {}
void ATLTRACE(const wchar_t*, ...) {}
void AtlTraceErrorRecords(long) {}
void _CALC_com_issue_error(long) {}
void ZeltCheckError(long) {}
void TestIt() {}
void test() {}

void VariantInit(tagVARIANT* variant)
{
    // Besides the type code, the long member of the value word is set to 0.
    variant->vt = VT_EMPTY;
    variant->lVal = 0;
}

long VariantClear(tagVARIANT* variant)
{
    // Only the type code is reset; the value word is left as it was.
    variant->vt = VT_EMPTY;
    return 0;
}

long VariantCopy(tagVARIANT* destination, const tagVARIANT* source)
{
    if (destination != source)
        *destination = *source;   // a type-8 text pointer is shared, not duplicated
    return 0;
}

long VariantChangeType(tagVARIANT* destination, const tagVARIANT* source, unsigned short,
                       VARTYPE type)
{
    // When both point to one record, nothing changes and 0 is returned, whatever type is asked
    // for.
    if (destination == source)
        return 0;
    if (source->vt == type)
        return VariantCopy(destination, source);

    // The source is printed into 100 wide characters and parsed as the target type; a source other
    // than short, long or double leaves the text empty, so a numeric target gets 0.
    wchar_t printed[100];
    printed[0] = L'\0';
    switch (source->vt) {
    case VT_SHORT: std::swprintf(printed, 100, L"%d", static_cast<int>(source->iVal)); break;
    case VT_LONG: std::swprintf(printed, 100, L"%ld", source->lVal); break;
    // %1.20g prints up to 20 significant digits, more than the 17 a double needs to read back as
    // the same value.
    case VT_DOUBLE: std::swprintf(printed, 100, L"%1.20g", source->dblVal); break;
    default: break;
    }
    switch (type) {
    case VT_EMPTY: destination->lVal = 0; break;
    // _wtoi stops at the decimal point, so a double source of 2.75 becomes 2; a long too wide for
    // short is cut down by the cast.
    case VT_SHORT: destination->iVal = static_cast<short>(_wtoi(printed)); break;
    case VT_LONG: destination->lVal = _wtoi(printed); break;
    case VT_DOUBLE: destination->dblVal = _wtod(printed); break;
    default: break;
    }
    // The type code is set for every target, including those whose value word the switch left
    // unchanged.
    destination->vt = type;
    return 0;
}
