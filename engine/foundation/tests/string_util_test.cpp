/*
 * Tests case-insensitive comparison, XML and SQL escaping, the library name and database type read
 * from the fake host, and CStringUtil, which holds one text in narrow and wide forms. Escaping
 * cases run through both the narrow and the wide function, so the two forms must agree.
 */
#include "engine/foundation/string_util.h"

#include "testing/fake_host_test.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace orvik::test {
namespace {

TEST(CompareNoCase, FoldsSingleByteLetters)
{
    EXPECT_EQ(CompareNoCase(L"xyz", L"XYZ"), 0);
    // A null string compares as empty.
    EXPECT_EQ(CompareNoCase(static_cast<const wchar_t*>(nullptr), L""), 0);
    // Letters are folded to upper case before subtracting: the terminator 0 against z gives -'Z'.
    EXPECT_EQ(CompareNoCase(L"xy", L"xyz"), -static_cast<int>(L'Z'));
    EXPECT_GT(CompareNoCase(L"b", L"A"), 0);
    EXPECT_EQ(CompareNoCase(std::wstring(L"Abc"), L"aBC"), 0);
    EXPECT_EQ(CompareNoCase(L"abc", std::wstring(L"ABD")), L'C' - L'D');
    EXPECT_EQ(CompareNoCase(std::wstring(L"a"), std::wstring(L"A")), 0);
    // Codes above 255 are compared as they are.
    EXPECT_NE(CompareNoCase(L"\u0101", L"\u0100"), 0);

    EXPECT_EQ(CompareNoCaseA("xyz", "XYZ"), 0);
    EXPECT_EQ(CompareNoCaseA(nullptr, ""), 0);
    EXPECT_LT(CompareNoCaseA(std::string("xy"), "xyz"), 0);
    EXPECT_EQ(CompareNoCaseA("Q", std::string("q")), 0);
    EXPECT_EQ(CompareNoCaseA(std::string("m"), std::string("M")), 0);
}

TEST(WStringLessNoCase, OrdersNamesCaseInsensitively)
{
    const WStringLessNoCase less;
    EXPECT_TRUE(less(L"Alpha", L"beta"));
    EXPECT_FALSE(less(L"beta", L"Alpha"));
    EXPECT_FALSE(less(L"ALPHA", L"alpha"));
    // With this comparator the map finds Cost under any casing.
    std::map<std::wstring, int, WStringLessNoCase> names{{L"Cost", 1}};
    EXPECT_EQ(names.count(L"COST"), 1u);
}

// An input text and its expected result after one escaping call.
struct EscapeCase {
    const char* in;
    const char* out;
};

// Widens each byte to one wide character, so it fits ASCII input only.
std::wstring Wide(const char* ascii) { return std::wstring(ascii, ascii + std::strlen(ascii)); }

// Runs each case through the narrow and the wide form of one escaping operation.
template <size_t N>
void CheckBothForms(const EscapeCase (&cases)[N], void (*narrowForm)(std::string&),
                    void (*wideForm)(std::wstring&))
{
    for (const EscapeCase& c : cases) {
        std::string narrow = c.in;
        narrowForm(narrow);
        EXPECT_EQ(narrow, c.out);
        std::wstring wide = Wide(c.in);
        wideForm(wide);
        EXPECT_EQ(wide, Wide(c.out));
    }
}

TEST(XmlEscaping, EncodesTheFiveCharacters)
{
    // & is encoded every time, so an existing &amp; becomes &amp;amp;.
    const EscapeCase cases[] = {
        {"a<b & \"c\"", "a&lt;b &amp; &quot;c&quot;"},
        {"&amp;", "&amp;amp;"},
        {"", ""},
        {"it's > 1", "it&apos;s &gt; 1"},
        {"plain", "plain"},
    };
    CheckBothForms(cases, &EncodeXmlStringA, &EncodeXmlStringW);
}

TEST(XmlEscaping, DecodesInTheSameOrder)
{
    // &amp;lt; decodes to <: &amp; is replaced first, and the &lt; it leaves is then replaced too.
    const EscapeCase cases[] = {
        {"&lt;x&gt;", "<x>"},
        {"&amp;lt;", "<"},
        {"no entities", "no entities"},
        {"&quot;&apos;", "\"'"},
        {"", ""},
    };
    CheckBothForms(cases, &DecodeXmlStringA, &DecodeXmlStringW);
}

TEST(SqlQuoting, DoublesEveryApostropheOnce)
{
    std::wstring text = L"O'Brien's";
    EncodeStringW(text);
    EXPECT_EQ(text, L"O''Brien''s");
    // A pair becomes four: each apostrophe is doubled once and the result is not rescanned.
    std::wstring pair = L"''";
    EncodeStringW(pair);
    EXPECT_EQ(pair, L"''''");
}

using HostTexts = FakeHostTest;

TEST_F(HostTexts, LibraryNameAndDatabaseType)
{
    // The fake host's library name with a period appended.
    EXPECT_STREQ(GetLibName(), "foo.");
    host.SetLibName(std::string(40, 'n'));
    // Names are cut to 30 characters before the period.
    EXPECT_EQ(std::string(GetLibName()), std::string(30, 'n') + ".");
    host.SetDatabaseType(2);
    // Host database type 2 maps to eDbSQLServer.
    EXPECT_EQ(GetDbType(), eDbSQLServer);
}

TEST(CStringUtil, OneTextInTwoForms)
{
    CStringUtil fromNarrow("model");
    EXPECT_STREQ(fromNarrow.A(), "model");
    EXPECT_STREQ(fromNarrow.W(), L"model");
    EXPECT_STREQ(static_cast<const char*>(fromNarrow), "model");

    CStringUtil fromWide(L"Period");
    EXPECT_STREQ(fromWide.A(), "Period");
    // Upper-casing one form leaves the other as it was.
    fromWide.ToUpperW();
    EXPECT_STREQ(fromWide.W(), L"PERIOD");
    EXPECT_STREQ(fromWide.A(), "Period");
    fromWide.ToUpperA();
    EXPECT_STREQ(fromWide.A(), "PERIOD");

    CStringUtil copy;
    // A default CStringUtil holds no text, so A returns null.
    EXPECT_EQ(copy.A(), nullptr);
    copy = fromNarrow;
    EXPECT_STREQ(copy.W(), L"model");
    // Assignment copies into its own buffer rather than sharing the source's pointer.
    EXPECT_NE(copy.A(), fromNarrow.A());
    // Self-assignment keeps the text.
    copy = copy;
    EXPECT_STREQ(copy.A(), "model");

    CStringUtil empty("");
    EXPECT_STREQ(empty.W(), L"");
}

} // namespace
} // namespace orvik::test
