/*
 * Tests the runtime's string helpers and its counted handles. charName, trim, toUpperCase,
 * narrow-string widening and the + overloads of llk_string are checked against fixed cases. The
 * handle tests use DeleteCounter-backed nodes and tokens to count deletions as handles are copied,
 * reassigned, converted between base and derived types, or released.
 */
#include "engine/parser/llk_string.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/parser/ref_count.h"
#include "engine/parser/tests/fakes.h"

namespace llk {
namespace {

using testing::CountedNode;
using testing::CountedToken;
using testing::DeleteCounter;

// Traced from the table: only the low byte is named, so 321 (0x141) shows as 'A' and -2 as 0xFE.
// -1 is EOF, bytes 32 to 126 are quoted, including the quote character 39, and others such as 127
// print as two hex digits.
TEST(LlkString, CharNameShowsPrintableLowBytesQuotedAndOthersInHex)
{
    const struct {
        int c;
        const wchar_t* shown;
    } cases[] = {
        {-1, L"EOF"},  {65, L"'A'"},   {10, L"0x0A"}, {0, L"0x00"},   {255, L"0xFF"},
        {321, L"'A'"}, {-2, L"0xFE"},  {7, L"0x07"},  {32, L"' '"},   {126, L"'~'"},
        {127, L"0x7F"}, {39, L"'''"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(charName(c.c), c.shown) << c.c;
}

// For example, \fa keeps its leading form feed, and \va\v and the no-break space 0xA0 are left as
// they are.
TEST(LlkString, TrimDropsOnlyTabLineFeedCarriageReturnAndSpaceAtTheEnds)
{
    const struct {
        const wchar_t* in;
        const wchar_t* out;
    } cases[] = {
        {L"", L""},
        {L" \t\r\n ", L""},
        {L"abc", L"abc"},
        {L" a b\r\n", L"a b"},
        {L"\fa ", L"\fa"},
        {L"\va\v", L"\va\v"},
        {L"\x00A0x", L"\x00A0x"},
        {L"\tx\t", L"x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(llk_string(c.in).trim(), c.out) << llk_string(c.in).size();
}

TEST(LlkString, ToUpperCaseMapsAsciiLetters)
{
    EXPECT_EQ(llk_string(L"abc_1Z").toUpperCase(), L"ABC_1Z");
}

// Each narrow char becomes one wide char through signed char, so 0xE9 turns into -23 instead of
// 233; the size of 3 shows no multi-byte decoding takes place.
TEST(LlkString, NarrowTextIsWidenedBytewiseWithSignExtension)
{
    EXPECT_TRUE(llk_string("").empty());
    const llk_string s("a\xE9z");
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0], L'a');
    EXPECT_EQ(static_cast<int>(s[1]), -23);
    EXPECT_EQ(s[2], L'z');
}

// Numbers are appended in decimal, up to 18446744073709551615, a wide character is appended as
// itself, and + builds a new string, leaving a unchanged.
TEST(LlkString, ConcatenationAppendsNumbersAndCharacters)
{
    const llk_string a(L"n=");
    EXPECT_EQ(a + -7, L"n=-7");
    EXPECT_EQ(a + 0, L"n=0");
    EXPECT_EQ(a + 4294967296ul, L"n=4294967296");
    EXPECT_EQ(a + 18446744073709551615ul, L"n=18446744073709551615");
    EXPECT_EQ(a + L'x', L"n=x");
    EXPECT_EQ(L"<" + a, L"<n=");
    EXPECT_EQ(a + L">", L"n=>");
    EXPECT_EQ(a + a, L"n=n=");
    EXPECT_EQ(a, L"n=");
}

// Two handles built from the same raw pointer share one count, so releasing the first leaves the
// node alive and the second release deletes it once.
TEST(CountedHandles, TwoHandlesMadeFromOnePointerShareOneCount)
{
    DeleteCounter counter;
    auto* raw = new CountedNode(counter);
    auto first = std::make_unique<ASTRefCount<AST>>(raw);
    auto second = std::make_unique<ASTRefCount<AST>>(raw);
    first.reset();
    EXPECT_EQ(counter.deleted, 0);
    EXPECT_EQ((*second)->getType(), 0);
    second.reset();
    EXPECT_EQ(counter.deleted, 1);
}

// Assigning a handle to itself, from its own raw pointer, or to a copy that already holds it must
// not drop the count to zero; the node is deleted once, when the scope ends.
TEST(CountedHandles, SelfAssignmentKeepsTheNodeAlive)
{
    DeleteCounter counter;
    {
        ASTRefCount<AST> h(new CountedNode(counter));
        ASTRefCount<AST>& same = h;
        h = same;
        h = h.get();
        ASTRefCount<AST> copy = h;
        copy = h;
        EXPECT_EQ(counter.deleted, 0);
        EXPECT_NE(h.get(), nullptr);
    }
    EXPECT_EQ(counter.deleted, 1);
}

// Assigning a new pointer or nullAST releases the previous node at once.
TEST(CountedHandles, ReassigningReleasesTheOldObject)
{
    DeleteCounter counter;
    ASTRefCount<AST> h(new CountedNode(counter));
    h = new CountedNode(counter);
    EXPECT_EQ(counter.deleted, 1);
    h = nullAST;
    EXPECT_EQ(counter.deleted, 2);
    EXPECT_EQ(h.get(), nullptr);
}

// Converting a derived handle to a base handle and back keeps one shared count, so the node
// survives the inner scope and is deleted when derived lets go.
TEST(CountedHandles, HandlesOfDerivedAndBaseTypesShareTheRecord)
{
    DeleteCounter counter;
    ASTRefCount<CountedNode> derived(new CountedNode(counter));
    {
        ASTRefCount<AST> base = derived;
        ASTRefCount<CountedNode> back(base);
        EXPECT_EQ(back.get(), derived.get());
    }
    EXPECT_EQ(counter.deleted, 0);
    derived = nullAST;
    EXPECT_EQ(counter.deleted, 1);
}

// Token handles count the same way, and an empty handle converts to a null Token pointer.
TEST(CountedHandles, ReleasingTheLastTokenHandleDeletesTheToken)
{
    DeleteCounter counter;
    {
        TokenRefCount<Token> t(new CountedToken(counter));
        TokenRefCount<Token> u = t;
        t = nullToken;
        EXPECT_EQ(counter.deleted, 0);
    }
    EXPECT_EQ(counter.deleted, 1);
    const TokenRefCount<Token> empty;
    EXPECT_EQ(static_cast<Token*>(empty), nullptr);
}

// RefCount also works on a plain class: self-assignment and reassignment keep the count right, and
// a default-built RefCount reads as null.
TEST(CountedHandles, RefCountDeletesOnLastCopy)
{
    struct Counted {
        explicit Counted(int& d) : deleted(d) {}
        virtual ~Counted() { ++deleted; }
        int& deleted;
    };
    int deleted = 0;
    RefCount<Counted> a(new Counted(deleted));
    {
        RefCount<Counted> b = a;
        b = b;
        b = a;
        a = RefCount<Counted>();
        EXPECT_EQ(deleted, 0);
    }
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(a.get(), nullptr);
}

} // namespace
} // namespace llk
