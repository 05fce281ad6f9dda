/*
 * Checks CCALCVariant's construction, copying, member-wise assignment, reading conversions and
 * ChangeType, including the cases where a read or an assignment touches only part of the value
 * word or leaves the text alone.
 */
#include "engine/foundation/variant.h"

#include <gtest/gtest.h>

namespace {

TEST(CCALCVariant, Construction)
{
    // A default variant has type empty and a value word of zero, so every numeric read gives 0.
    const CCALCVariant empty;
    EXPECT_EQ(empty.Type(), VT_EMPTY);
    EXPECT_EQ(static_cast<long>(empty), 0);

    // The text type code alone gives an empty text.
    EXPECT_EQ(CCALCVariant(VT_WSTR).Type(), VT_WSTR);
    EXPECT_EQ(CCALCVariant(VT_WSTR).Text(), L"");
    const CCALCVariant flag(VT_BOOL);
    EXPECT_EQ(flag.Type(), VT_BOOL);
    EXPECT_EQ(static_cast<short>(flag), 0);
    // Any integer code is stored as given, not only the listed ones.
    EXPECT_EQ(CCALCVariant(static_cast<VARTYPE>(42)).Type(), 42);

    // Construction from int widens to a long variant, unlike assignment from int further below.
    const CCALCVariant fromInt(70000);
    EXPECT_EQ(fromInt.Type(), VT_LONG);
    EXPECT_EQ(static_cast<long>(fromInt), 70000);
    EXPECT_EQ(CCALCVariant(static_cast<short>(-3)).Type(), VT_SHORT);
    EXPECT_EQ(static_cast<int>(CCALCVariant(static_cast<short>(-3))), -3);
    // An unsigned int constructs a type-19 variant holding the full unsigned value.
    const CCALCVariant fromUnsigned(4000000000u);
    EXPECT_EQ(fromUnsigned.Type(), VT_ULONG);
    EXPECT_EQ(static_cast<unsigned long>(fromUnsigned), 4000000000UL);
    EXPECT_EQ(CCALCVariant(1.5f).Type(), VT_FLOAT);
    EXPECT_EQ(static_cast<float>(CCALCVariant(1.5f)), 1.5f);
    EXPECT_EQ(static_cast<double>(CCALCVariant(2.25)), 2.25);
    // The buffer is changed after construction to show that the variant keeps its own copy of the
    // characters.
    wchar_t text[] = L"abc";
    wchar_t* pointer = text;
    const CCALCVariant fromPointer(pointer);
    text[0] = L'x';
    EXPECT_EQ(fromPointer.Text(), L"abc");   // a copy
    EXPECT_STREQ(static_cast<const wchar_t*>(CCALCVariant(std::wstring(L"w"))), L"w");
}

TEST(CCALCVariant, CopiesKeepTypeAndValue)
{
    const CCALCVariant yes(true);
    const CCALCVariant copy(yes);
    EXPECT_EQ(copy.Type(), VT_BOOL);
    // A bool occupies only the first byte of the word, so only the low byte of the short read is
    // checked.
    EXPECT_EQ(static_cast<short>(copy) & 0xFF, 1);

    // The largest unsigned long survives a copy, since CopyValue copies all eight bytes for this
    // type.
    const CCALCVariant big(18446744073709551615UL);
    const CCALCVariant bigCopy(big);
    EXPECT_EQ(bigCopy.Type(), VT_ULONG);
    EXPECT_EQ(static_cast<unsigned long>(bigCopy), 18446744073709551615UL);

    CCALCVariant target(std::wstring(L"old"));
    target = CCALCVariant(5L);
    EXPECT_EQ(target.Type(), VT_LONG);
    EXPECT_EQ(static_cast<long>(target), 5);
    EXPECT_EQ(target.Text(), L"old");        // an assigned non-text value leaves the text

    const CCALCVariant longCopy(target);
    EXPECT_EQ(longCopy.Text(), L"");         // a copy of a non-text value has no text
    // Assigning a variant to itself returns early and keeps the long 5.
    CCALCVariant& self = target;
    target = self;
    EXPECT_EQ(static_cast<long>(target), 5);
}

TEST(CCALCVariant, AssignmentWritesOnlyItsMember)
{
    CCALCVariant v(std::wstring(L"t"));
    v = 70000;                               // an int assigns a short: the low 16 bits
    EXPECT_EQ(v.Type(), VT_SHORT);
    // 70000 is 65536 + 4464, so its low 16 bits are 4464.
    EXPECT_EQ(static_cast<short>(v), 4464);
    v = -1L;
    // The long -1 sets every byte of the word; the short 0 then overwrites only its first two.
    v = static_cast<short>(0);
    EXPECT_EQ(static_cast<long>(v), 0xFFFFFFFFFFFF0000L);   // the upper bytes stay
    v = 2.0;
    EXPECT_EQ(v.Type(), VT_DOUBLE);
    v = true;
    EXPECT_EQ(v.Type(), VT_BOOL);
    v = 0.5f;
    EXPECT_EQ(v.Type(), VT_FLOAT);
    v = std::wstring(L"new");
    EXPECT_EQ(v.Type(), VT_WSTR);
    EXPECT_EQ(static_cast<std::wstring>(v), L"new");
    // Init resets the type, the value word and the text.
    v.Init();
    EXPECT_EQ(v.Type(), VT_EMPTY);
    EXPECT_EQ(v.Text(), L"");
}

TEST(CCALCVariant, ReadingConversions)
{
    const CCALCVariant minusOne(static_cast<short>(-1));
    // int reads the short member, so -1 stays -1.
    EXPECT_EQ(static_cast<int>(minusOne), -1);
    // The same two bytes read unsigned give 0xFFFF, 65535; unsigned int also reads only an
    // unsigned short, so it gives 65535 too.
    EXPECT_EQ(static_cast<unsigned short>(minusOne), 65535);
    EXPECT_EQ(static_cast<unsigned int>(minusOne), 65535u);
    // Unsigned long reads the double member, except for an unsigned variant.
    EXPECT_EQ(static_cast<unsigned long>(CCALCVariant(7.9)), 7u);
    // -7.9 is not above 0 and saturates to 0.
    EXPECT_EQ(static_cast<unsigned long>(CCALCVariant(-7.9)), 0u);
    // 1e30 is beyond 2^64 and saturates to the largest unsigned long.
    EXPECT_EQ(static_cast<unsigned long>(CCALCVariant(1e30)), 18446744073709551615UL);
    EXPECT_EQ(static_cast<unsigned long>(CCALCVariant(12UL)), 12u);
}

// One ChangeType case: the starting variant, the requested type, the type expected afterwards, the
// number its member should read and the text it should hold.
struct ChangeCase {
    CCALCVariant from;
    VARTYPE target;
    VARTYPE type;
    double number;         // the value read by the target's member
    const wchar_t* text;
};

TEST(CCALCVariant, ChangeTypeGoesThroughThePrintedForm)
{
    // Doubles are printed with 20 significant digits and parsed back: 3.99 prints as
    // 3.99000000000000021..., which _wtol cuts at the point to 3; 1e21 prints as 1e+21, read only
    // up to the e, giving 1. A float prints with six decimals, 1.500000. Targets bool and unsigned
    // long leave the variant as it was.
    const ChangeCase cases[] = {
        {CCALCVariant(static_cast<short>(42)), VT_LONG, VT_LONG, 42, L""},
        {CCALCVariant(7L), VT_DOUBLE, VT_DOUBLE, 7.0, L""},
        {CCALCVariant(3.99), VT_LONG, VT_LONG, 3, L""},
        {CCALCVariant(-3.99), VT_LONG, VT_LONG, -3, L""},
        {CCALCVariant(1e21), VT_LONG, VT_LONG, 1, L""},
        {CCALCVariant(std::wstring(L"123")), VT_SHORT, VT_SHORT, 123, L"123"},
        {CCALCVariant(std::wstring(L"3.7")), VT_LONG, VT_LONG, 3, L"3.7"},
        {CCALCVariant(2.5), VT_FLOAT, VT_FLOAT, 2.5, L""},
        {CCALCVariant(1.25f), VT_DOUBLE, VT_DOUBLE, 1.25, L""},
        {CCALCVariant(0.5), VT_WSTR, VT_WSTR, 0, L"0.5"},
        {CCALCVariant(12L), VT_WSTR, VT_WSTR, 0, L"12"},
        {CCALCVariant(1.5f), VT_WSTR, VT_WSTR, 0, L"1.500000"},
        {CCALCVariant(static_cast<short>(9)), VT_BOOL, VT_SHORT, 9, L""},
        {CCALCVariant(5L), VT_ULONG, VT_LONG, 5, L""},
        {CCALCVariant(5L), VT_LONG, VT_LONG, 5, L""},
    };
    for (const ChangeCase& c : cases) {
        // A fresh copy per case, so each change starts from its own starting variant.
        CCALCVariant v(c.from);
        v.ChangeType(c.target);
        EXPECT_EQ(v.Type(), c.type) << c.target;
        // Reads the member that matches the resulting type; text results are checked only by their
        // text.
        switch (v.Type()) {
        case VT_SHORT: EXPECT_EQ(static_cast<short>(v), c.number); break;
        case VT_LONG: EXPECT_EQ(static_cast<long>(v), c.number); break;
        case VT_FLOAT: EXPECT_EQ(static_cast<float>(v), c.number); break;
        case VT_DOUBLE: EXPECT_EQ(static_cast<double>(v), c.number); break;
        default: break;
        }
        // Numeric sources leave the text empty, while a text source keeps its text after a numeric
        // change.
        EXPECT_EQ(v.Text(), c.text) << c.target;
    }
}

TEST(CCALCVariant, ChangeToNullDropsTheValue)
{
    // Each variant is taken by value, so the change works on a copy.
    for (CCALCVariant v : {CCALCVariant(3.5), CCALCVariant(std::wstring(L"x")), CCALCVariant(7L)}) {
        v.ChangeType(VT_NULL);
        EXPECT_EQ(v.Type(), VT_NULL);
        // Changing to null zeroes the value word and clears the text, whatever the source type.
        EXPECT_EQ(static_cast<long>(v), 0);
        EXPECT_EQ(v.Text(), L"");
    }
    CCALCVariant e(4L);
    e.ChangeType(VT_EMPTY);
    EXPECT_EQ(e.Type(), VT_EMPTY);
}

} // namespace
