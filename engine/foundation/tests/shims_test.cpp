/*
 * Checks the portability shims that stand in for Windows and Microsoft C runtime calls: number and
 * text conversions, bounded formatting, temp paths, files, clocks, variants and fixed-result
 * stubs. Most assertions pin where a shim differs from the call it replaces, such as itoa ignoring
 * its radix, formatting returning the count actually written, or stubs leaving their outputs as
 * they were.
 */
#include "engine/foundation/shims.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace {

TEST(Shims, NumberConversions)
{
    // Leading blanks are skipped and parsing stops at the first non-digit; text with no number
    // gives 0.
    EXPECT_EQ(_wtoi(L" 42abc"), 42);
    EXPECT_EQ(_wtoi(L"x"), 0);
    // The result keeps a value beyond the range of a 32-bit int.
    EXPECT_EQ(_wtol(L"-9876543210"), -9876543210L);
    EXPECT_EQ(_wtod(L"2.5e3"), 2500.0);
    EXPECT_EQ(_wtol(L"12Größe"), 12);          // characters past the number do not matter
    EXPECT_EQ(_wtol((std::wstring(300, L'0') + L"7").c_str()), 7);   // no 256-byte limit

    char buffer[24];
    EXPECT_STREQ(itoa(INT_MIN, buffer, 16), "-2147483648");   // every digit, radix unused
    EXPECT_STREQ(itoa(1234567890, buffer, 10), "1234567890");
    wchar_t wide[24] = L"xxxxxxxxxxxxxxxxxxxxxx";
    EXPECT_STREQ(_ultow(3066, wide, 10), L"3066");
    // Radix 2 is ignored too: the largest unsigned long comes out in decimal.
    EXPECT_STREQ(_ultoa(18446744073709551615UL, buffer, 2), "18446744073709551615");
    EXPECT_STREQ(itow(-5, wide, 10), L"-5");
    EXPECT_EQ(LongToStr(-7), "-7");
    EXPECT_EQ(IntToStr(12), "12");
    EXPECT_EQ(DoubleToStr(2.5), "2.500000");
}

TEST(Shims, TextShims)
{
    wchar_t* copy = _wcsdup(L"Copy");
    EXPECT_STREQ(copy, L"Copy");
    std::free(copy);
    char* narrow = _strdup("copy");
    EXPECT_STREQ(_strupr(narrow), "COPY");
    EXPECT_STREQ(_strlwr(narrow), "copy");
    std::free(narrow);
    wchar_t text[] = L"AbC";
    EXPECT_STREQ(_wcslwr(text), L"abc");
    EXPECT_STREQ(_wcsupr(text), L"ABC");
    EXPECT_STREQ(_tcsrev(text), L"CBA");
    wchar_t empty[] = L"";
    EXPECT_STREQ(_tcsrev(empty), L"");

    char out[8];
    EXPECT_EQ(strtombs(out, "abc", 0), 0);
    EXPECT_STREQ(out, "abc");
    wchar_t wout[8];
    EXPECT_EQ(AfxA2WHelper(wout, "abcdef", 3), wout);
    EXPECT_STREQ(wout, L"abc");
    EXPECT_EQ(AfxA2WHelper(wout, "", 3), nullptr);
    EXPECT_EQ(AfxA2WHelper(nullptr, "a", 3), nullptr);
    EXPECT_EQ(AfxW2AHelper(out, L"xyz", 2), out);
    EXPECT_STREQ(out, "xy");
    EXPECT_EQ(AfxW2AHelper(out, nullptr, 2), nullptr);
    BRIXFreeStringA(new char[3]);
    BRIXFreeStringW(nullptr);
}

TEST(Shims, FormattingAdjustsWideTextAndStaysBounded)
{
    wchar_t buffer[16];
    // %s takes a wide string here, and the return is the count written without the terminator.
    EXPECT_EQ(_vswprintf(buffer, 16, L"%s=%d", L"id", 7), 4);
    EXPECT_STREQ(buffer, L"id=7");
    // A buffer of 6 holds five characters and the terminator; the return is 5, the count written,
    // not the full length 10.
    EXPECT_EQ(_vswprintf(buffer, 6, L"%s", L"0123456789"), 5);
    EXPECT_STREQ(buffer, L"01234");
    char narrow[8];
    // Likewise abc-1234 is cut to seven characters and 7 is returned.
    EXPECT_EQ(_vsprintf(narrow, 8, "%s-%d", "abc", 1234), 7);
    EXPECT_STREQ(narrow, "abc-123");
}

TEST(Shims, TempPathHonoursTheBufferSize)
{
    wchar_t buffer[16] = L"untouched";
    // The fixed path has eight characters, and its length is returned.
    EXPECT_EQ(GetTempPath(16, buffer), 8u);
    EXPECT_STREQ(buffer, L"c:/temp/");
    wchar_t small[8] = L"keep";
    // Eight slots cannot hold eight characters and a terminator: the size needed, 9, is returned
    // and the buffer is left as it was.
    EXPECT_EQ(GetTempPath(8, small), 9u);
    EXPECT_STREQ(small, L"keep");

    wchar_t name[300];
    // A nonzero unique value is returned as given, and the name starts with the path, the prefix
    // and an underscore.
    EXPECT_EQ(GetTempFileName(L"/tmp/", L"calc", 17, name), 17u);
    EXPECT_EQ(std::wstring(name).rfind(L"/tmp/calc_", 0), 0u);
    const std::wstring longPath(400, L'p');
    GetTempFileName(longPath.c_str(), L"x", 0, name);
    // A 400-character path is cut so the name stays at 259 characters.
    EXPECT_EQ(std::wcslen(name), 259u);
}

TEST(Shims, Files)
{
    char path[] = "/tmp/orvik_shims_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    const std::wstring wide(path, path + std::strlen(path));
    FILE* file = _wfopen(wide.c_str(), L"w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    // True only while the file exists; the second call fails.
    EXPECT_TRUE(DeleteFile(wide.c_str()));
    EXPECT_FALSE(DeleteFile(wide.c_str()));
    EXPECT_EQ(_wfopen(wide.c_str(), L"r"), nullptr);
}

TEST(Shims, Clock)
{
    const unsigned long start = GetTickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const unsigned long elapsed = GetTickCount() - start;
    // Ticks are milliseconds; the upper bound catches a clock that is far off.
    EXPECT_GE(elapsed, 50u);
    EXPECT_LT(elapsed, 5000u);

    std::tm thursday{};
    thursday.tm_year = 109;
    thursday.tm_mon = 2;
    thursday.tm_mday = 5;
    thursday.tm_wday = 4;
    thursday.tm_hour = 14;
    thursday.tm_min = 7;
    thursday.tm_sec = 9;
    _SYSTEMTIME t{};
    // tm_year counts from 1900 and tm_mon from 0, so 109 and 2 become 2009 and 3.
    FillSystemTime(thursday, &t);
    // The record is compared as eight 16-bit fields in order: year, month, weekday, day, hour,
    // minute, second, milliseconds.
    const uint16_t expected[] = {2009, 3, 4, 5, 14, 7, 9, 0};
    EXPECT_EQ(std::memcmp(&t, expected, sizeof expected), 0);

    _SYSTEMTIME now{};
    GetLocalTime(&now);
    EXPECT_GE(now.wYear, 2024);
    // Milliseconds are not filled and read 0.
    EXPECT_EQ(now.wMilliseconds, 0);
}

TEST(Shims, StubsHaveFixedResults)
{
    _MEMORYSTATUS status;
    std::memset(&status, 0xAB, sizeof status);
    status.dwLength = 64;
    // Only dwLength survives the call.
    GlobalMemoryStatus(&status);
    EXPECT_EQ(status.dwLength, 64u);
    EXPECT_EQ(status.dwAvailVirtual, 0u);   // a record the caller did not clear is defined
    EXPECT_EQ(status.dwTotalPhys, 0u);
    static_assert(sizeof(_MEMORYSTATUS) == 64);
    unsigned long low = 1, high = 2;
    // Returns false and leaves both outputs at 1 and 2.
    EXPECT_FALSE(GetProcessWorkingSetSize(GetCurrentProcess(), &low, &high));
    EXPECT_EQ(low + high, 3u);
    EXPECT_EQ(GetFileVersionInfoSize("x", nullptr), 0u);
    EXPECT_TRUE(GetFileVersionInfo("x", 0, 0, nullptr));
    EXPECT_TRUE(VerQueryValue(nullptr, "x", nullptr, nullptr));
    long counter = 5;
    InterlockedIncrement(&counter);
    // The increment and decrement bring the counter back to 5; the decrement's result is nonzero.
    EXPECT_TRUE(InterlockedDecrement(&counter));
    EXPECT_EQ(counter, 5);
    HKEY key = 9;
    // Succeeds with 0 and leaves the key handle unchanged.
    EXPECT_EQ(RegOpenKeyExA(0, "k", 0, 0, &key), 0);
    EXPECT_EQ(key, 9);
    EXPECT_EQ(RegCloseKey(key), 0);
    EXPECT_EQ(ReportError(L"x", 3), 0);
    EXPECT_NO_THROW(_CALC_com_issue_error(-1));
    char zeroed[4] = {1, 2, 3, 4};
    // Only the three bytes asked for are cleared.
    ZeroMemory(zeroed, 3);
    EXPECT_EQ(zeroed[2], 0);
    EXPECT_EQ(zeroed[3], 4);
    CThreadPriority priority(ePriorityUnchanged);
}

TEST(Shims, Variants)
{
    tagVARIANT a;
    a.vt = VT_DOUBLE;
    a.dblVal = 3.75;
    // Resets both the type and the value, whatever they held.
    VariantInit(&a);
    EXPECT_EQ(a.vt, VT_EMPTY);
    EXPECT_EQ(a.lVal, 0);

    a.vt = VT_LONG;
    a.lVal = 12;
    // Resets only the type, leaving lVal at 12.
    EXPECT_EQ(VariantClear(&a), 0);
    EXPECT_EQ(a.vt, VT_EMPTY);
    EXPECT_EQ(a.lVal, 12);

    wchar_t text[] = L"shared";
    tagVARIANT s;
    s.vt = VT_WSTR;
    s.bstrVal = text;
    tagVARIANT d;
    // The copy shares the string pointer rather than duplicating the text.
    VariantCopy(&d, &s);
    EXPECT_EQ(d.vt, VT_WSTR);
    EXPECT_EQ(d.bstrVal, text);

    tagVARIANT dbl;
    dbl.vt = VT_DOUBLE;
    dbl.dblVal = 3.99;
    tagVARIANT out;
    // Conversion to an integer type drops the fraction: 3.99 gives 3.
    VariantChangeType(&out, &dbl, 0, VT_LONG);
    EXPECT_EQ(out.vt, VT_LONG);
    EXPECT_EQ(out.lVal, 3);
    VariantChangeType(&out, &dbl, 0, VT_SHORT);
    EXPECT_EQ(out.iVal, 3);
    tagVARIANT sh;
    sh.vt = VT_SHORT;
    sh.iVal = -4;
    VariantChangeType(&out, &sh, 0, VT_DOUBLE);
    EXPECT_EQ(out.dblVal, -4.0);
    // Asking for VT_EMPTY gives an empty result.
    VariantChangeType(&out, &sh, 0, VT_EMPTY);
    EXPECT_EQ(out.vt, VT_EMPTY);
    VariantChangeType(&out, &dbl, 0, VT_DOUBLE);
    EXPECT_EQ(out.dblVal, 3.99);
}

} // namespace
