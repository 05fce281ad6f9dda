/*
 * Exercises CBulkOpRow and FormatBulkDouble. CBulkOpRow collects column values by one-based column
 * number, and on PrepareRow joins columns 1 to GetColumnCount into one wide text with "|~" between
 * fields. FormatBulkDouble writes a double's text into a buffer and returns its length. Each row
 * test sets a count, stores values with SetValue, calls PrepareRow and compares GetRowText. The
 * expectations show several rules: the text reflects values only after PrepareRow; Clear drops
 * only the rendered text; Reset empties the columns within the current count. Values stored
 * outside the count are kept for a later, larger count.
 */
#include "engine/foundation/bulk_op_row.h"

#include "abi/bridge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// Every unset column inside the count still renders as an empty field, so three columns always
// give exactly two separators, with nothing between them where a value is missing.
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
    // The null measure is stored in column 1 but renders as an empty field, so only column 2's "5"
    // follows the separator.
    row.SetValue(BRIDGE_NULL_MEASURE, 1);
    row.SetValue(5, 2);
    row.PrepareRow();
    EXPECT_EQ(row.GetRowText(), L"|~5");
}

TEST(BulkOpRow, ValueTexts)
{
    // Each case pairs a setter with the text a single-column row must render; one column has no
    // separator, so the text is the value alone.
    struct Case {
        void (*set)(CBulkOpRow&);
        const wchar_t* text;
    };
    // Doubles print up to 20 significant digits, so 0.1 shows its binary error at the 18th digit,
    // while the exact 2.5 prints short. 0.1f renders the float's own value, whose error appears at
    // the 9th digit. A null text pointer gives an empty field.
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
        // A fresh row for every case, so no value from an earlier case can appear in the text.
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
    // A second PrepareRow rebuilds the same text rather than appending to the first.
    row.PrepareRow();
    EXPECT_EQ(row.GetRowText(), L"x|~y");
    row.Clear();
    EXPECT_EQ(row.GetRowText(), L"");
    row.PrepareRow();
    EXPECT_EQ(row.GetRowText(), L"x|~y");   // Clear keeps the columns
    // Reset empties the stored values but keeps the count of 2, so the next PrepareRow renders two
    // empty fields and one separator.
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
    // Column 0 lies outside 1..4 and is never rendered; column 4, stored while the count was still
    // 0, now appears last.
    EXPECT_EQ(row.GetRowText(), L"|~|~|~four");
    EXPECT_EQ(row.GetColumnCount(), 4u);
}

TEST(BulkOpRow, ASeparatorInsideATextCannotShiftTheColumns)
{
    CBulkOpRow row;
    row.SetColumnCount(3);
    // A space is inserted between the two characters of every "|~" inside a value, so the only
    // real separators are those PrepareRow adds; the lone trailing "|" of "c|" is left as it is.
    row.SetValue(L"a|~b", 1);
    row.SetValue(L"|~|~", 2);
    row.SetValue(L"c|", 3);
    row.PrepareRow();
    EXPECT_EQ(row.GetRowText(), L"a| ~b|~| ~| ~|~c|");
}

} // namespace

namespace {

// The double's text exactly as the C library's wide printf gives it.
TEST(BulkOpRow, DoubleTextsAreThoseOfTheCLibrary)
{
    // The fixed values cover signed zero, the smallest subnormal, the largest double, the smallest
    // normal double, and values near 1e20, where %1.20g switches from fixed to exponent form;
    // infinities are included.
    std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 0.5, 1e-5, 1.5e-4, 123456789012345678.0,
                                  1e20, 1e21, 99999999999999999999.0, 1e-300, 5e-324,
                                  1.7976931348623157e308, 2.2250738585072014e-308, 3.0 / 7.0,
                                  -2.0 / 3.0, 1e15 + 0.3, 4096.0, 1.618e299,
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity()};
    // A fixed seed gives the same 2,000 draws on every run, so a failing value can be reproduced.
    std::mt19937_64 random(20240611);
    for (int i = 0; i < 2000; ++i) {
        double value = 0;
        const uint64_t bits = random();
        // The raw 64 bits reinterpreted as a double reach every exponent; draws that are infinite
        // or NaN are skipped.
        std::memcpy(&value, &bits, sizeof value);
        if (std::isfinite(value))
            values.push_back(value);
        // Also adds a value with at most three decimals: the top 44 bits, always non-negative,
        // divided by 1000, covering ordinary magnitudes that raw bit patterns rarely produce.
        values.push_back(static_cast<double>(static_cast<int64_t>(bits >> 20)) / 1000.0);
    }
    for (double value : values) {
        wchar_t expected[64];
        // The reference is the C library's %1.20g output; the result is compared through the
        // returned length, so FormatBulkDouble need not write a terminator.
        std::swprintf(expected, 64, L"%1.20g", value);
        wchar_t text[64];
        const size_t length = FormatBulkDouble(value, text);
        EXPECT_EQ(std::wstring(text, length), expected) << value;
    }
}

TEST(BulkOpRow, ValuesSetBeyondTheCountMoveIntoTheirColumnsWhenItGrows)
{
    CBulkOpRow row;
    row.SetColumnCount(2);
    row.SetValue(1L, 1);
    row.SetValue(3L, 3);
    // Column 9 is beyond the count of 2 when it is set, yet it is stored.
    row.SetValue(9L, 9);
    // Shrinking the count to 1 hides columns 3 and 9 without discarding them, as the later growth
    // shows.
    row.SetColumnCount(1);
    row.PrepareRow();
    EXPECT_EQ(row.GetRowText(), L"1");
    row.SetColumnCount(3);
    row.PrepareRow();
    EXPECT_EQ(row.GetRowText(), L"1|~|~3");
    // Reset empties only columns 1 to 3, the current count, so column 9 keeps its value and
    // appears once the count reaches 9.
    row.Reset();
    row.SetColumnCount(9);
    row.PrepareRow();
    EXPECT_EQ(row.GetRowText(), L"|~|~|~|~|~|~|~|~9");
}

} // namespace
