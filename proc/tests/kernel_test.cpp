// The procedure's text kernel: padded fields, terminated texts, comparisons and the uniform
// generator. Buffers are exactly as large as the capacity allows, so that a write past it
// shows under AddressSanitizer.
#include "proc/kernel.h"

#include "abi/host.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace proc {
namespace {

// A heap field of exactly n bytes.
std::unique_ptr<char[]> Field(size_t n) { return std::make_unique<char[]>(n); }

// A non-negative capacity makes a blank-padded field of exactly that many bytes. The complement ~n
// is negative and makes a terminated text of at most n characters, so it needs n + 1 bytes: here
// ~10 needs Field(11). Each call returns the number of characters placed.
TEST(Kernel, ConcatenatesIntoBlankPaddedOrTerminatedFields)
{
    auto fixed = Field(10);
    // After the separator comes the piece count, then each piece as text and length. Four
    // characters land and the other six bytes are blanks.
    EXPECT_EQ(wzstcat(fixed.get(), 10, kNoSeparator, 2, "ab", 2, "cd", 2), 4);
    EXPECT_EQ(std::string(fixed.get(), 10), "abcd      ");

    auto terminated = Field(11);
    EXPECT_EQ(wzstcat(terminated.get(), ~10, kNoSeparator, 2, "ab", 2, "cd", 2), 4);
    EXPECT_STREQ(terminated.get(), "abcd");

    // The separator stands only between pieces; a piece that fills the field ends it.
    auto separated = Field(8);
    // Trace: "abc" takes bytes 1 to 3, ',' byte 4, "de" bytes 5 and 6, ',' byte 7, and the 'f' of
    // "fgh" fills byte 8. The rest is dropped and 8 is returned.
    EXPECT_EQ(wzstcat(separated.get(), 8, ',', {{"abc", 3}, {"de", 2}, {"fgh", 3}}), 8);
    EXPECT_EQ(std::string(separated.get(), 8), "abc,de,f");
    auto full = Field(4);
    // "abcdef" is cut to "abc", which fills all three characters, so neither the separator nor "x"
    // is written.
    EXPECT_EQ(wzstcat(full.get(), ~3, ',', {{"abcdef", 6}, {"x", 1}}), 3);
    EXPECT_STREQ(full.get(), "abc");

    // A null piece or a negative length is empty; a zero capacity writes nothing.
    auto odd = Field(6);
    // The empty pieces still get separators between them: "" + '-' + "" + '-' + "c" gives "--c", 3
    // characters.
    EXPECT_EQ(wzstcat(odd.get(), ~5, '-', {{nullptr, 4}, {"ab", -1}, {"c", 1}}), 3);
    EXPECT_STREQ(odd.get(), "--c");
    EXPECT_EQ(wzstcat(odd.get(), 0, kNoSeparator, {{"abc", 3}}), 0);
}

TEST(Kernel, WideConcatenationFollowsTheSameRules)
{
    std::vector<wchar_t> fixed(6);
    // Capacities count wide characters: "ab" and "c" take 3 of the 6, and 3 wide blanks follow.
    EXPECT_EQ(quixzscat(fixed.data(), 6, kNoWideSeparator, 2, L"ab", 2, L"c", 1), 3);
    EXPECT_EQ(std::wstring(fixed.data(), 6), L"abc   ");
    std::vector<wchar_t> terminated(5);
    // "ab", '|' and the 'c' of "cdef" fill the 4 characters, so "def" is dropped.
    EXPECT_EQ(quixzscat(terminated.data(), ~4, L'|', {{L"ab", 2}, {L"cdef", 4}}), 4);
    EXPECT_EQ(std::wstring(terminated.data()), L"ab|c");
}

TEST(Kernel, MovesIntoFieldsWithoutOverrun)
{
    auto work = Field(8);
    // The source comes first and the destination second. A shorter source is padded with blanks
    // and a longer one is cut at the capacity. A zero length leaves the whole field blank.
    vzmp("WORK", 4, work.get(), 8);
    EXPECT_EQ(std::string(work.get(), 8), "WORK    ");
    vzmp("0123456789", 10, work.get(), 8);
    EXPECT_EQ(std::string(work.get(), 8), "01234567");
    vzmp("abc", 0, work.get(), 8);
    EXPECT_EQ(std::string(work.get(), 8), "        ");

    auto text = Field(4);
    // The destination takes 3 characters plus the terminator in its 4 bytes.
    EXPECT_EQ(wzstmov("abcdef", 6, text.get(), ~3), 3);
    EXPECT_STREQ(text.get(), "abc");
    EXPECT_EQ(wzstmov(nullptr, 5, text.get(), ~3), 0);
    EXPECT_STREQ(text.get(), "");

    // Overlapping source and destination.
    char overlap[] = "abcdef";
    // The first 4 bytes are copied 2 places on, so the source must be read before it is
    // overwritten. The result is "ab" + "abcd"; a plain forward byte copy would give "ababab".
    EXPECT_EQ(wzstmov(overlap, 4, overlap + 2, 4), 4);
    EXPECT_EQ(std::string(overlap, 6), "ababcd");
}

TEST(Kernel, ComparesAsBlankPadded)
{
    EXPECT_EQ(wzstcom("abc", 3, "abc  ", 5), 0);
    EXPECT_LT(wzstcom("abc", 3, "abd", 3), 0);
    // 0x80 is above 'a' only when bytes are taken as unsigned.
    EXPECT_GT(wzstcom("ab\x80", 3, "aba", 3), 0); // bytes compare unsigned
    EXPECT_EQ(wzstcom(nullptr, 0, "   ", 3), 0);
    // With another pad byte, the magnitude is the position of the first difference.
    EXPECT_EQ(wzbcomp("a+", 2, "a+", 2, ' '), 0);
    EXPECT_EQ(wzbcomp("r ", 2, "r", 1, ' '), 0);
    // "abX" and "abY" first differ at the third byte, and 'X' < 'Y', so the result is -3.
    EXPECT_EQ(wzbcomp("abX", 3, "abY", 3, ' '), -3);
    // The missing second byte of "a" counts as the pad ' ', which is below 'b', so the result is
    // +2.
    EXPECT_EQ(wzbcomp("ab", 2, "a", 1, ' '), 2);
    EXPECT_EQ(wzbcup("Load", "LOAD", 4), 0);
    EXPECT_NE(wzbcup("LOAD", "LIST", 4), 0);
}

TEST(Kernel, SearchesAndStrips)
{
    EXPECT_EQ(wzstndx("abcabc", 6, "", 0), 0);
    EXPECT_EQ(wzstndx("abcabc", 6, "ca", 2), 2);
    // A length of -1 takes the pattern's length from its terminator.
    EXPECT_EQ(wzstndx("abcabc", 6, "cab", -1), 2); // a terminated pattern
    EXPECT_EQ(wzstndx("abc", 3, "abcd", 4), -1);
    EXPECT_EQ(wzstndx("abc", 0, "a", 1), -1);
    EXPECT_EQ(wzstpos(nullptr, 3, 'a'), -1);
    EXPECT_EQ(wzstpos("abc", 3, 'c'), 2);
    // Only the first 2 bytes are searched, so the 'c' at index 2 is not found.
    EXPECT_EQ(vzsetl("abc", 2, 'c'), -1);
    EXPECT_EQ(wzbstrp("ab  ", 4, ' '), 2);
    // The result is 1 when every byte equals the given byte, including for an empty text.
    EXPECT_EQ(vzatl(' ', "   ", 3), 1);
    EXPECT_EQ(vzatl(' ', "", 0), 1);
    EXPECT_EQ(vzatl(' ', " x ", 3), 0);
    EXPECT_EQ(quixzsndx(L"a|~b|~", 6, L"|~", 2), 1);
    EXPECT_EQ(quixzsndx(L"ab", 2, L"|~", 2), -1);
    EXPECT_EQ(quixzsndx(L"ab", 2, nullptr, 2), 0);
}

TEST(Kernel, StripsQuotesAndDoubledQuotes)
{
    char token[] = "'it''s'";
    // The outer quotes go and each doubled quote becomes one, in place. The result is terminated
    // and its length returned: 7 bytes become "it's", 4.
    EXPECT_EQ(wzstrpq(token, 7), 4);
    EXPECT_STREQ(token, "it's");
    char dq[] = "\"a\"\"\"";
    EXPECT_EQ(wzstrpq(dq, 5), 2);
    EXPECT_STREQ(dq, "a\"");
    char empty[] = "''";
    EXPECT_EQ(wzstrpq(empty, 2), 0);
    EXPECT_STREQ(empty, "");
}

TEST(Kernel, TranslatesLetterCase)
{
    char out[4];
    // The first argument picks the translation, 2 for upper case and 3 for lower case; digits pass
    // unchanged and 0 means success.
    EXPECT_EQ(wztxxlt(2, "aB1", out, 3), 0);
    EXPECT_EQ(std::string(out, 3), "AB1");
    EXPECT_EQ(wztxxlt(3, "aB1", out, 3), 0);
    EXPECT_EQ(std::string(out, 3), "ab1");
    EXPECT_EQ(wztxxlt(5, "a", out, 1), static_cast<int>(0x8000200A));
    char mixed[] = "MiXeD";
    skStrLow(mixed, 5);
    EXPECT_STREQ(mixed, "mixed");
    // Only the first 2 bytes are raised.
    skStrUp(mixed, 2);
    EXPECT_STREQ(mixed, "MIxed");
}

TEST(Kernel, MemoryRoutines)
{
    const unsigned char bytes[] = {7, 7, 7, 9};
    EXPECT_EQ(skMemScan(bytes, 4, 9), 3);
    EXPECT_EQ(skMemScan(bytes, 0, 9), -1);
    EXPECT_EQ(skMemNScan(bytes, 4, 7), 3);
    // The result is 1 only when all n bytes equal the value; the 9 at index 3 makes the 4-byte
    // call 0.
    EXPECT_EQ(skMemNot(7, bytes, 3), 1);
    EXPECT_EQ(skMemNot(7, bytes, 4), 0);
    uint32_t units[3];
    skMemTSet(units, 0x20, 3);
    EXPECT_EQ(skMemTNot(0x20, units, 3), 1);
    units[2] = 5;
    EXPECT_EQ(skMemTNScan(units, 3, 0x20), 2);
    EXPECT_EQ(skMemCmp("ab", "ac", 2), -1);
    // 0x90 compares above 'a' as unsigned, and the result is clamped to -1, 0 or 1.
    EXPECT_EQ(skMemCmp("\x90", "a", 1), 1);
    EXPECT_EQ(skWMemCmp(L"ab", L"ab", 2), 0);
    const double values[] = {1.0, std::numeric_limits<double>::quiet_NaN()};
    EXPECT_EQ(skMissArray(values, 1), 0);
    // The quiet NaN at index 1 counts only once the count of 2 reaches it.
    EXPECT_EQ(skMissArray(values, 2), 1);
    EXPECT_EQ(skUnsup(), ORVIK_RC_UNSUPPORTED);
    char copy[4] = "xyz";
    EXPECT_EQ(skStrCpy(nullptr, copy), nullptr);
    EXPECT_STREQ(copy, "");
    EXPECT_EQ(skStrLen(nullptr), 0);
    EXPECT_EQ(skStrTLen(L"abc"), 3);
}

TEST(Kernel, UniformGeneratorOnTheLowWordOfItsSeed)
{
    int64_t seed = 1;
    // From seed 1 the stored seed becomes 397204094, and the value is that seed divided by 2^31 -
    // 1.
    EXPECT_DOUBLE_EQ(zranuni(&seed), 397204094.0 / 2147483647.0);
    EXPECT_EQ(seed, 397204094);
    int64_t zero = 0;
    // A zero seed stays zero and yields 0.0 on every call.
    EXPECT_EQ(zranuni(&zero), 0.0);
    EXPECT_EQ(zero, 0);
    // The high word of the seed stays; the value stays below 2^31 - 1.
    int64_t high = (int64_t{5} << 32) | 2147483646;
    const double u = zranuni(&high);
    EXPECT_EQ(high >> 32, 5);
    EXPECT_LT(high & 0xFFFFFFFF, 2147483647);
    EXPECT_GE(u, 0.0);
    EXPECT_LT(u, 1.0);
}

} // namespace
} // namespace proc
