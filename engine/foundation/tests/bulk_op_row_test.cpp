#include "engine/foundation/bulk_op_row.h"

#include "abi/bridge.h"

#include <gtest/gtest.h>

namespace {

TEST(BulkOpRow, UnsetColumnsRenderAsEmptyFields)
{
    CBulkOpRow row;
    row.SetColumnCount(3);
    row.SetValue(L"a", 1);
    row.SetValue(L"c", 3);
    row.PrepareRow();
    EXPECT_EQ(row.GetRowText(), L"a|~|~c");

    CBulkOpRow second;
    second.SetColumnCount(3);
    second.SetValue(L"b", 2);
    second.SetValue(L"c", 3);
    second.PrepareRow();
    EXPECT_EQ(second.GetRowText(), L"|~b|~c");
}

TEST(BulkOpRow, TheNullMeasureIsAnEmptyField)
{
    CBulkOpRow row;
    row.SetColumnCount(2);
    row.SetValue(BRIDGE_NULL_MEASURE, 1);
    row.SetValue(5, 2);
    row.PrepareRow();
    EXPECT_EQ(row.GetRowText(), L"|~5");
}

TEST(BulkOpRow, ValueTexts)
{
    struct Case {
        void (*set)(CBulkOpRow&);
        const wchar_t* text;
    };
    const Case cases[] = {
        {[](CBulkOpRow& r) { r.SetValue(2.5, 1); }, L"2.5"},
        {[](CBulkOpRow& r) { r.SetValue(0.1, 1); }, L"0.10000000000000000555"},
        {[](CBulkOpRow& r) { r.SetValue(0.1f, 1); }, L"0.10000000149011611938"},
        {[](CBulkOpRow& r) { r.SetValue(true, 1); }, L"1"},
        {[](CBulkOpRow& r) { r.SetValue(false, 1); }, L"0"},
        {[](CBulkOpRow& r) { r.SetValue(static_cast<short>(-7), 1); }, L"-7"},
        {[](CBulkOpRow& r) { r.SetValue(-42, 1); }, L"-42"},
        {[](CBulkOpRow& r) { r.SetValue(9876543210L, 1); }, L"9876543210"},
        {[](CBulkOpRow& r) { r.SetValue(18446744073709551615UL, 1); }, L"18446744073709551615"},
        {[](CBulkOpRow& r) { r.SetValue(static_cast<const wchar_t*>(nullptr), 1); }, L""},
    };
    for (const Case& c : cases) {
        CBulkOpRow row;
        row.SetColumnCount(1);
        c.set(row);
        row.PrepareRow();
        EXPECT_EQ(row.GetRowText(), c.text);
    }
}

TEST(BulkOpRow, ResetEmptiesEveryColumnAndPrepareIsRepeatable)
{
    CBulkOpRow row;
    row.SetColumnCount(2);
    row.SetValue(L"x", 1);
    row.SetValue(L"y", 2);
    row.PrepareRow();
    row.PrepareRow();
    EXPECT_EQ(row.GetRowText(), L"x|~y");
    row.Clear();
    EXPECT_EQ(row.GetRowText(), L"");
    row.PrepareRow();
    EXPECT_EQ(row.GetRowText(), L"x|~y");   // Clear keeps the columns
    row.Reset();
    EXPECT_EQ(row.GetRowText(), L"");
    row.PrepareRow();
    EXPECT_EQ(row.GetRowText(), L"|~");
}

TEST(BulkOpRow, ColumnsOutsideTheCountAreKeptButNotRendered)
{
    CBulkOpRow row;
    row.SetValue(L"zero", 0);
    row.SetValue(L"four", 4);
    row.PrepareRow();
    EXPECT_EQ(row.GetRowText(), L"");       // n = 0
    row.SetColumnCount(4);
    row.PrepareRow();
    EXPECT_EQ(row.GetRowText(), L"|~|~|~four");
    EXPECT_EQ(row.GetColumnCount(), 4u);
}

TEST(BulkOpRow, ASeparatorInsideATextCannotShiftTheColumns)
{
    CBulkOpRow row;
    row.SetColumnCount(3);
    row.SetValue(L"a|~b", 1);
    row.SetValue(L"|~|~", 2);
    row.SetValue(L"c|", 3);
    row.PrepareRow();
    EXPECT_EQ(row.GetRowText(), L"a| ~b|~| ~| ~|~c|");
}

} // namespace
