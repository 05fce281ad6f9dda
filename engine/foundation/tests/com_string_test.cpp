/*
 * Tests CComString, a wide-character string class, by building values through its constructors,
 * extraction, search, editing and formatting methods. The resulting text is read back through the
 * const wchar_t* conversion and compared. The cases record its boundary rules: out-of-range
 * positions and counts are clamped or give an empty result or -1, and null text pointers act as
 * empty text. The streaming operator replaces the text rather than appending to it. The
 * FormatMessage family fills numbered %1 to %8 placeholders with optional !kind! suffixes, and the
 * host tests load message texts whose %s comes back as %ls.
 */
#include "engine/foundation/com_string.h"

#include "testing/fake_host_test.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace orvik::test {
namespace {

// Converts to std::wstring so that EXPECT_EQ compares whole texts rather than pointers.
std::wstring Text(const CComString& s) { return static_cast<const wchar_t*>(s); }

TEST(CComString, ConstructorsPrintTheirValue)
{
    // Built from x and a count, the string holds x's first character that many times, as "xxx"
    // shows; a count of zero or below gives an empty string.
    wchar_t x[] = L"xyz";
    // Integers print in decimal up to the full unsigned 64-bit range, a float prints in fixed form
    // with six decimals, and a double prints with 20 significant digits.
    const struct {
        CComString value;
        const wchar_t* text;
    } cases[] = {
        {CComString(), L""},
        {CComString(static_cast<const wchar_t*>(nullptr)), L""},
        {CComString(L"hello"), L"hello"},
        {CComString(x, 3), L"xxx"},
        {CComString(x, 0), L""},
        {CComString(x, -2), L""},
        {CComString('A'), L"A"},
        {CComString(static_cast<unsigned char>('z')), L"z"},
        {CComString(static_cast<short>(-7)), L"-7"},
        {CComString(static_cast<unsigned short>(65535)), L"65535"},
        {CComString(INT_MIN), L"-2147483648"},
        {CComString(4000000000u), L"4000000000"},
        {CComString(-9000000000L), L"-9000000000"},
        {CComString(18446744073709551615UL), L"18446744073709551615"},
        {CComString(1.5f), L"1.500000"},
        {CComString(0.1), L"0.10000000000000000555"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text(c.value), c.text);
}

TEST(CComString, EmptyStringFindsNothing)
{
    CComString empty;
    // Both length getters agree at zero, and every kind of search on an empty string returns -1.
    EXPECT_EQ(empty.GetLength(), 0);
    EXPECT_EQ(empty.GetCharLength(), 0);
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.Find(L'a'), -1);
    EXPECT_EQ(empty.Find(L"a"), -1);
    EXPECT_EQ(empty.ReverseFind(L'a'), -1);
    EXPECT_EQ(empty.FindOneOf(L"abc"), -1);
}

TEST(CComString, Extraction)
{
    // Mid clamps a negative start to 0 and keeps the count, so Mid(-3, 2) is "he"; a start past
    // the end or a zero count gives an empty string. The SubStr cases fit a count first and a
    // zero-based start second: (2, 1) takes two characters from index 1, and (3, 3) is cut to the
    // two characters left after index 3.
    CComString hello(L"hello");
    const struct {
        CComString result;
        const wchar_t* text;
    } cases[] = {
        {hello.Mid(2, 100), L"llo"},
        {hello.Mid(-3, 2), L"he"},
        {hello.Mid(10, 2), L""},
        {hello.Mid(1, 0), L""},
        {hello.Mid(0, 5), L"hello"},
        {hello.Mid(1), L"ello"},
        {hello.Mid(-2), L"hello"},
        {hello.Left(0), L""},
        {hello.Left(-1), L""},
        {hello.Left(2), L"he"},
        {hello.Left(9), L"hello"},
        {hello.Right(2), L"lo"},
        {hello.Right(0), L""},
        {hello.Right(5), L"hello"},
        {hello.SubStr(2, 1), L"el"},
        {hello.SubStr(3, 3), L"lo"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text(c.result), c.text);
}

TEST(CComString, StringCopyFillsThePartThatIsMissing)
{
    CComString hello(L"hello");
    CComString target(L"old");
    // Four characters from index 3 are cut to the two that remain, and they replace target's old
    // text.
    hello.StringCopy(&target, 4, 3);
    EXPECT_EQ(Text(target), L"lo");
    // A count of 0 copies nothing and leaves target as it was rather than emptying it.
    hello.StringCopy(&target, 0, 1);
    EXPECT_EQ(Text(target), L"lo");
    // The one-argument form given a null pointer empties the string.
    target.StringCopy(static_cast<const wchar_t*>(nullptr));
    EXPECT_TRUE(target.IsEmpty());
}

TEST(CComString, Search)
{
    // A start beyond the last character finds no character, but an empty needle is found at
    // exactly the length (5), and one past it (6) gives -1. FindOneOf returns the first position
    // holding any listed character, so "zol" matches the 'l' at 2 before the 'o' at 4.
    CComString hello(L"hello");
    const struct {
        int found;
        int expected;
    } cases[] = {
        {hello.Find(L'l'), 2},
        {hello.Find(L'l', 3), 3},
        {hello.Find(L'l', 4), -1},
        {hello.Find(L'h', 5), -1},
        {hello.Find(L'h', 9), -1},
        {hello.Find(L"lo"), 3},
        {hello.Find(L"l", 5), -1},
        {hello.Find(L"", 5), 5},
        {hello.Find(L"l", 6), -1},
        {hello.Find(static_cast<const wchar_t*>(nullptr)), -1},
        {hello.ReverseFind(L'l'), 3},
        {hello.ReverseFind(L'z'), -1},
        {hello.FindOneOf(L"zol"), 2},
        {hello.FindOneOf(L"xyz"), -1},
        {hello.FindOneOf(nullptr), -1},
    };
    // The index is streamed because every result was computed when the array was built, so the
    // failing case could not be named otherwise.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].found, cases[i].expected) << "case " << i;
}

TEST(CComString, Comparison)
{
    // Compare and Collate are case-sensitive and CompareNoCase is not; each takes a raw text or
    // another CComString, and only the sign of a non-zero result is checked.
    CComString abc(L"abc");
    EXPECT_EQ(abc.Compare(L"abc"), 0);
    EXPECT_LT(abc.Compare(CComString(L"abd")), 0);
    EXPECT_NE(abc.Compare(L"ABC"), 0);
    EXPECT_EQ(abc.CompareNoCase(L"ABC"), 0);
    EXPECT_GT(abc.CompareNoCase(CComString(L"ABB")), 0);
    EXPECT_LT(abc.Collate(L"abd"), 0);
    EXPECT_EQ(abc.Collate(CComString(L"abc")), 0);
}

TEST(CComString, ReplaceAndRemove)
{
    // Replace scans left to right without overlapping matches and never rescans inserted text:
    // "aaa" gives "ba" with one replacement, and "abab" grows to "abababab" with a count of 2. An
    // empty search text replaces nothing and returns 0.
    const struct {
        const wchar_t* text;
        const wchar_t* oldText;
        const wchar_t* newText;
        int count;
        const wchar_t* result;
    } cases[] = {
        {L"aaaa", L"aa", L"b", 2, L"bb"},
        {L"aaa", L"aa", L"b", 1, L"ba"},
        {L"aba", L"a", L"aa", 2, L"aabaa"},
        {L"abc", L"", L"x", 0, L"abc"},
        {L"abc", L"x", L"y", 0, L"abc"},
        {L"a-b-c", L"-", L"", 2, L"abc"},
        {L"abab", L"ab", L"abab", 2, L"abababab"},
    };
    for (const auto& c : cases) {
        CComString s(c.text);
        EXPECT_EQ(s.Replace(c.oldText, c.newText), c.count) << c.text;
        EXPECT_EQ(Text(s), c.result);
    }

    CComString chars(L"banana");
    EXPECT_EQ(chars.Replace(L'a', L'o'), 3);
    EXPECT_EQ(Text(chars), L"bonono");
    // Replacing a character with itself reports 0 even though 'o' occurs three times.
    EXPECT_EQ(chars.Replace(L'o', L'o'), 0);

    CComString hello(L"hello");
    EXPECT_EQ(hello.Remove(L'l'), 2);
    EXPECT_EQ(Text(hello), L"heo");
    EXPECT_EQ(hello.Remove(L'z'), 0);
}

TEST(CComString, TrimmingAndCase)
{
    // With no argument, TrimLeft and TrimRight strip blanks including tab and newline, and an
    // all-blank string becomes empty. Given a character, they strip only that character from their
    // own end.
    CComString blanks(L" \t\n ");
    blanks.TrimLeft();
    EXPECT_TRUE(blanks.IsEmpty());
    blanks = L"   ";
    blanks.TrimRight();
    EXPECT_TRUE(blanks.IsEmpty());

    CComString padded(L"  a b  ");
    padded.TrimLeft();
    EXPECT_EQ(Text(padded), L"a b  ");
    padded.TrimRight();
    EXPECT_EQ(Text(padded), L"a b");

    CComString number(L"002.500");
    number.TrimRight(L'0');
    EXPECT_EQ(Text(number), L"002.5");
    number.TrimLeft(L'0');
    EXPECT_EQ(Text(number), L"2.5");

    CComString word(L"MixEd");
    word.MakeUpper();
    EXPECT_EQ(Text(word), L"MIXED");
    word.MakeLower();
    EXPECT_EQ(Text(word), L"mixed");
    word.MakeReverse();
    EXPECT_EQ(Text(word), L"dexim");
    word.Clear();
    EXPECT_TRUE(word.IsEmpty());
}

TEST(CComString, AssignmentAndConcatenation)
{
    CComString s(L"text");
    // Self-assignment, both as an object and through its own text pointer, must keep the text;
    // assigning a null pointer empties it.
    s = s;
    EXPECT_EQ(Text(s), L"text");
    s = static_cast<const wchar_t*>(s);
    EXPECT_EQ(Text(s), L"text");
    s = static_cast<const wchar_t*>(nullptr);
    EXPECT_TRUE(s.IsEmpty());

    s = L"ab";
    s += CComString(L"cd");
    s += L'e';
    s += static_cast<const wchar_t*>(nullptr);
    // Appending the string's own text doubles it from "abcde" to "abcdeabcde", so the append has
    // to read its source before the buffer changes.
    s += static_cast<const wchar_t*>(s);  // its own text
    EXPECT_EQ(Text(s), L"abcdeabcde");
    EXPECT_EQ(Text(CComString(L"x") + CComString(L"y")), L"xy");
    EXPECT_EQ(Text(CComString(L"x") + L"z"), L"xz");
    EXPECT_EQ(Text(L"w" + CComString(L"x")), L"wx");

    // ConcatCopy replaces the whole text with the two parts joined, discarding "abcdeabcde".
    s.ConcatCopy(L"1", L"2");
    EXPECT_EQ(Text(s), L"12");
    s.SetAt(0, L'9');
    s[1] = L'8';
    EXPECT_EQ(s.GetAt(0), L'9');
    EXPECT_EQ(Text(s), L"98");
}

TEST(CComString, StreamingReplacesTheText)
{
    CComString s(L"text");
    // operator<< replaces the text with the value's text and returns the string, so both s and
    // copy hold "5".
    const CComString copy = s << 5;
    EXPECT_EQ(Text(s), L"5");
    EXPECT_EQ(Text(copy), L"5");
    EXPECT_EQ(Text(s << 2.5), L"2.5");
    EXPECT_EQ(Text(s << 'c'), L"c");
    EXPECT_EQ(Text(s << L"wide"), L"wide");
    EXPECT_EQ(Text(s << static_cast<const wchar_t*>(nullptr)), L"");
    CComString other(L"other");
    EXPECT_EQ(Text(s << other), L"other");
}

TEST(CComString, BufferOperations)
{
    CComString s;
    // AllocString(3) reserves three characters while the string still reads empty, and the writes
    // through [] fill them. ReAllocString(2) shortens the text to "ab", and growing it again keeps
    // "ab".
    s.AllocString(3);
    EXPECT_TRUE(s.IsEmpty());
    s[0] = L'a';
    s[1] = L'b';
    s[2] = L'c';
    EXPECT_EQ(Text(s), L"abc");
    s.ReAllocString(2);
    EXPECT_EQ(Text(s), L"ab");
    s.ReAllocString(6);
    EXPECT_EQ(Text(s), L"ab");
    s.allocate(0);
    EXPECT_TRUE(s.IsEmpty());
}

TEST(CComString, FromFloat)
{
    // fromFloat replaces the text and keeps at least one decimal digit, so 3.0 gives "3.0"; 1/3
    // stops at twelve decimals, and 1.618e300 gives an empty text.
    const struct {
        double x;
        const wchar_t* text;
    } cases[] = {
        {2.5, L"2.5"},
        {3.0, L"3.0"},
        {-0.125, L"-0.125"},
        {100.0, L"100.0"},
        {1.0 / 3.0, L"0.333333333333"},
        {1.618e300, L""},
    };
    for (const auto& c : cases) {
        CComString s(L"old");
        EXPECT_EQ(Text(s.fromFloat(c.x)), c.text);
    }
}

TEST(CComString, FormatKeepsLongResultsWhole)
{
    // A 300-character argument and a 5,000-character result both come back whole, so Format has to
    // grow its buffer past whatever size it starts with.
    const std::wstring word(300, L'w');
    CComString s;
    s.Format(L"<%s|%d>", word.c_str(), 42);
    EXPECT_EQ(Text(s), L"<" + word + L"|42>");
    const std::wstring longer(5000, L'q');
    s.Format(L"%s", longer.c_str());
    EXPECT_EQ(s.GetLength(), 5000);
}

TEST(CComString, FormatStopsAtAnEncodingError)
{
    CComString s(L"old");
    // A byte that the locale cannot widen: no larger buffer helps, so the text printed before
    // the failing conversion is kept.
    s.Format(L"ab%cd", 0xE9);
    // Only "ab" survives: the %c conversion of 0xE9 fails, and the "d" after it is never printed.
    EXPECT_EQ(Text(s), L"ab");
    // %hs given a narrow byte that cannot be converted stops in the same way, leaving "x".
    s.Format(L"x%hsy", "\xff");
    EXPECT_EQ(Text(s), L"x");
}

TEST(CComString, FormatMessageWithNumberedPlaceholders)
{
    const std::wstring longText(100, L't');
    const std::wstring longRun(40, L'r');
    const std::wstring longResult(700, L'z');
    // Each case carries a lambda because the calls differ in argument count and type. A
    // placeholder numbered past the supplied arguments becomes empty, as "%2 is %1" with one
    // argument shows, and plain %d or %s without a digit are filled from the arguments in order.
    const struct {
        std::wstring format;
        std::wstring expected;
        void (*format_with)(CComString&, const wchar_t*);
    } cases[] = {
        {L"%1!d! of %2!d!", L"3 of 7",
         [](CComString& s, const wchar_t* f) { s.FormatMessage(f, 3, 7); }},
        {L"%1 is %2", L"first is second",
         [](CComString& s, const wchar_t* f) { s.FormatMessage(f, L"first", L"second"); }},
        {L"%2 is %1", L" is first",
         [](CComString& s, const wchar_t* f) { s.FormatMessage(f, L"first"); }},
        {L"%2 is %1 and %2", L"second is first and second",
         [](CComString& s, const wchar_t* f) { s.FormatMessage(f, L"first", L"second"); }},
        // The last placeholder of a number sets its kind; "u" prints signed.
        {L"%1 and %1!u!", L"-1 and -1",
         [](CComString& s, const wchar_t* f) { s.FormatMessage(f, -1); }},
        {L"%1!s!/%2!x!", L"a/b",
         [](CComString& s, const wchar_t* f) { s.FormatMessage(f, L"a", L"b"); }},
        {L"%d items", L"5 items",
         [](CComString& s, const wchar_t* f) { s.FormatMessage(f, 5); }},
        {L"%s has %d", L"model has 2",
         [](CComString& s, const wchar_t* f) { s.FormatMessage(f, L"model", 2); }},
        // Arguments 1 and 3 only: argument 2 still takes its place.
        {L"%1 then %3", L"a then c",
         [](CComString& s, const wchar_t* f) { s.FormatMessage(f, L"a", L"b", L"c"); }},
        // A "%" without a digit 1 to 8 after it is literal text.
        {L"%9, %0, 100% and %1", L"%9, %0, 100% and x",
         [](CComString& s, const wchar_t* f) { s.FormatMessage(f, L"x"); }},
        // A malformed suffix makes a text placeholder; cut off by the end of the format, it
        // ends the text there.
        {L"%1!d", L"4", [](CComString& s, const wchar_t* f) { s.FormatMessage(f, L"4"); }},
        {L"%1!", L"t", [](CComString& s, const wchar_t* f) { s.FormatMessage(f, L"t"); }},
        // A null text argument is empty.
        {L"[%1]", L"[]",
         [](CComString& s, const wchar_t* f) {
             // The null pointer is cast so that it is passed as a text argument.
             s.FormatMessage(f, static_cast<const wchar_t*>(nullptr));
         }},
        // Nothing is cut: long arguments, long literal runs, long results.
        {L"%1", longText,
         [](CComString& s, const wchar_t* f) {
             // The argument is built inside the lambda; its 100 characters equal longText.
             s.FormatMessage(f, std::wstring(100, L't').c_str());
         }},
        {longRun + L"%1" + longRun, longRun + L"-" + longRun,
         [](CComString& s, const wchar_t* f) { s.FormatMessage(f, L"-"); }},
        {L"%1%1", longResult + longResult,
         [](CComString& s, const wchar_t* f) {
             // Two substitutions of 700 characters give a 1,400-character result.
             s.FormatMessage(f, std::wstring(700, L'z').c_str());
         }},
    };
    // Every format starts from "old", so each case also checks that FormatMessage replaces the
    // whole text.
    for (const auto& c : cases) {
        CComString s(L"old");
        c.format_with(s, c.format.c_str());
        EXPECT_EQ(Text(s), c.expected) << c.format;
    }
}

TEST(CComString, FormatMessageReturnsTheLength)
{
    CComString s;
    // The return value is the result's length: "one of two" is 10 characters and "12345" is 5, and
    // an empty format gives 0 whatever the arguments.
    EXPECT_EQ(s.FormatMessage(L"%1 of %2", L"one", L"two"), 10u);
    EXPECT_EQ(s.FormatMessage(L"%d", 12345), 5u);
    EXPECT_EQ(s.FormatMessage(L"", 1), 0u);
}

TEST(CComString, FormatMessage2TakesAnyPercentAsNumbered)
{
    CComString s;
    // FormatMessage2 fills numbered placeholders and returns the length, 5 for "b / a", but leaves
    // printf-style %d as literal text.
    EXPECT_EQ(s.FormatMessage2(L"%2 / %1", L"a", L"b"), 5u);
    EXPECT_EQ(Text(s), L"b / a");
    s.FormatMessage2(L"%d items", 5);
    EXPECT_EQ(Text(s), L"%d items");
    s.FormatMessage2(L"plain");
    EXPECT_EQ(Text(s), L"plain");
}

TEST(CComString, FormatMessageFromAnArray)
{
    // The array holds each argument as a void*: a text pointer for %1 and an integer carried in
    // the pointer for %2!d!, read back as 12. A null array is accepted when the format has no
    // placeholders.
    void* args[] = {const_cast<wchar_t*>(L"name"), reinterpret_cast<void*>(intptr_t{12})};
    CComString s;
    s.FormatMessageArray(L"%1 has %2!d! rows", args);
    EXPECT_EQ(Text(s), L"name has 12 rows");
    s.FormatMessageArray(L"no inserts", nullptr);
    EXPECT_EQ(Text(s), L"no inserts");
}

// An '&' that already begins one of the five entities, name and ';' included, is left alone;
// "&ampx" lacks the semicolon, so its '&' is escaped. The characters <, ', " and > map to their
// entities.
TEST(CComString, EncodeXMLStringSparesEntities)
{
    const struct {
        const wchar_t* in;
        const wchar_t* out;
    } cases[] = {
        {L"&lt;", L"&lt;"},
        {L"a & b", L"a &amp; b"},
        {L"&amp;&gt;&apos;&quot;", L"&amp;&gt;&apos;&quot;"},
        {L"&ampx", L"&amp;ampx"},
        {L"<'\">", L"&lt;&apos;&quot;&gt;"},
        {L"", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text(CComString::EncodeXMLString(CComString(c.in))), c.out) << c.in;
}

// Fixture for the tests that need the host object to supply message texts.
class CComStringHostTest : public FakeHostTest {};

TEST_F(CComStringHostTest, LoadsMessageTexts)
{
    // Message 3001 is stored with %s; LoadResource returns it with %s rewritten as %ls while %d is
    // unchanged, and an unknown id empties the string.
    host.SetMessage(3001, L"Account %s has %d flows");
    CComString s(L"old");
    s.LoadResource(3001);
    EXPECT_EQ(Text(s), L"Account %ls has %d flows");
    s.LoadResource(3999);
    EXPECT_TRUE(s.IsEmpty());
    // LoadCommonString with the same id gives the same text; its second argument does not change
    // the result here.
    s.LoadCommonString(3001, 77);
    EXPECT_EQ(Text(s), L"Account %ls has %d flows");

    // A message longer than the buffer of 1,024 characters is cut to 1,023.
    host.SetMessage(3002, std::wstring(1500, L'm'));
    s.LoadResource(3002);
    EXPECT_EQ(s.GetLength(), 1023);
}

} // namespace
} // namespace orvik::test
