/*
 * Checks, as tables of expected results, the conversions between variants, doubles and the null
 * measure, the half-open equation error band, the one-at-a-time id hashes, and the comparisons of
 * doubles by significant digits.
 */
#include "engine/foundation/value_conversions.h"

#include "abi/bridge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Taken from the bridge header, so each test compares against the same constant the conversions
// test for.
constexpr double kNull = BRIDGE_NULL_MEASURE;

TEST(ValueConversions, VariantsAsNumbers)
{
    // The null variant reads as the null measure through Null2Null but as 0.0 through Null2Zero.
    EXPECT_EQ(Null2Null(_vtNull), kNull);
    EXPECT_EQ(Null2Zero(_vtNull), 0.0);
    EXPECT_EQ(Null2Zero(CCALCVariant(4L)), 4.0);
    EXPECT_EQ(Null2Zero(CCALCVariant(2.5)), 2.5);
    // A short variant is neither a double nor a long, so Null2Zero gives 0.0 although it holds 3.
    EXPECT_EQ(Null2Zero(CCALCVariant(static_cast<short>(3))), 0.0);
    // Null2One reads only doubles, so the long 4 gives the default 1.0.
    EXPECT_EQ(Null2One(CCALCVariant(4L)), 1.0);
    EXPECT_EQ(Null2One(CCALCVariant(0.25)), 0.25);
    // Null2Null reads only doubles and nulls, so the long 4 gives 0.0 rather than 4.0.
    EXPECT_EQ(Null2Null(CCALCVariant(4L)), 0.0);
    EXPECT_EQ(Null2Null(CCALCVariant(0.75)), 0.75);
    // Null2NegativeOne reads only longs, so the double 2.0 gives -1.
    EXPECT_EQ(Null2NegativeOne(CCALCVariant(2.0)), -1);
    EXPECT_EQ(Null2NegativeOne(CCALCVariant(17L)), 17);
}

TEST(ValueConversions, DoublesAsNumbers)
{
    EXPECT_EQ(DoubleNull2Zero(kNull), 0.0);
    EXPECT_EQ(DoubleNull2Zero(3.0), 3.0);
    // The band runs from 1e-129 up to but not including 2e-129: its lower bound and 1.5e-129
    // become 0, while the upper bound and the null measure pass through.
    EXPECT_EQ(DoubleError2Zero(1.5e-129), 0.0);
    EXPECT_EQ(DoubleError2Zero(1e-129), 0.0);
    EXPECT_EQ(DoubleError2Zero(2e-129), 2e-129);
    EXPECT_EQ(DoubleError2Zero(kNull), kNull);
}

TEST(ValueConversions, TheEquationErrorBandIsHalfOpen)
{
    EXPECT_TRUE(InEqnErrorBand(1e-129));
    EXPECT_TRUE(InEqnErrorBand(1.75e-129));
    // nextafter toward zero gives the largest double below 2e-129, the last value inside the band;
    // below 1e-129 it gives the first value outside.
    EXPECT_TRUE(InEqnErrorBand(std::nextafter(2e-129, 0.0)));
    EXPECT_FALSE(InEqnErrorBand(2e-129));
    EXPECT_FALSE(InEqnErrorBand(std::nextafter(1e-129, 0.0)));
    // Zero, negative values and NaN all lie outside the band.
    EXPECT_FALSE(InEqnErrorBand(0.0));
    EXPECT_FALSE(InEqnErrorBand(-1.5e-129));
    EXPECT_FALSE(InEqnErrorBand(std::nan("")));
}

TEST(ValueConversions, DoublesAsVariants)
{
    // The double overloads return variants: the null measure becomes the zero variant, whose type
    // is double.
    EXPECT_EQ(Null2Zero(kNull).Type(), VT_DOUBLE);
    EXPECT_EQ(static_cast<double>(Null2Zero(kNull)), 0.0);
    EXPECT_EQ(static_cast<double>(Null2Zero(1.5)), 1.5);
    EXPECT_EQ(Null2Null(kNull).Type(), VT_NULL);
    EXPECT_EQ(Null2Null(2.0).Type(), VT_DOUBLE);
    // Null2Null_Error2Zero tests for the null measure first and only then for the band.
    EXPECT_EQ(Null2Null_Error2Zero(kNull).Type(), VT_NULL);
    EXPECT_EQ(static_cast<double>(Null2Null_Error2Zero(1.5e-129)), 0.0);
    EXPECT_EQ(Null2Null_Error2Zero(1.5e-129).Type(), VT_DOUBLE);
    EXPECT_EQ(static_cast<double>(Null2Null_Error2Zero(3.0)), 3.0);
    // A nonzero argument keeps its own type, long or double.
    EXPECT_EQ(Zero2Null(0L).Type(), VT_NULL);
    EXPECT_EQ(Zero2Null(5L).Type(), VT_LONG);
    EXPECT_EQ(Zero2Null(0.0).Type(), VT_NULL);
    EXPECT_EQ(Zero2Null(0.5).Type(), VT_DOUBLE);
    EXPECT_EQ(NoError2Null(eErrNoError).Type(), VT_NULL);
    EXPECT_EQ(NoError2Null(eErrDivideByZero).Type(), VT_SHORT);
    EXPECT_EQ(static_cast<short>(NoError2Null(eErrDivideByZero)), 5);
    EXPECT_EQ(Error2Null(1e-129).Type(), VT_NULL);
    EXPECT_EQ(Error2Null(1.0).Type(), VT_DOUBLE);
}

TEST(Hashes, OneAtATime)
{
    // An empty list runs only the start constant through the final steps.
    EXPECT_EQ(HashIdVector({}), 782469694962153UL);
    // Mixing a start of 0 gives 0 (0 plus 0 shifted, then xor 0), so an explicit start of 0 hashes
    // like HashIdPair.
    EXPECT_EQ(HashIdPair(3, 11), HashIdVector({3, 11}, 0));
    EXPECT_NE(HashIdVector({5}, 0), HashIdVector({5}));
    // Each id is mixed into the running value in turn, so order changes the hash.
    EXPECT_NE(HashIdPair(1, 2), HashIdPair(2, 1));
    EXPECT_NE(HashIdVector({1, 2}, 7), HashIdVector({1, 2}, 8));
    // Negative ids are converted to unsigned before mixing and hash the same each time.
    EXPECT_EQ(HashIdVector({-1}), HashIdVector({-1}));
}

struct CloseCase {
    double a;
    double b;
    int digits;
    bool close;
};

TEST(IsClose, BySignificantDigits)
{
    const CloseCase cases[] = {
        {1.0, 1.0000001, 6, true},
        {1.0, 1.01, 3, false},
        {0.0, 1e-16, 15, true},
        {1e-16, 0.0, 15, true},
        {0.0, 0.1, 2, false},
        {1.0, 4.0, 15, false},            // exponents 1 and 3
        {1.0, 0.9999999, 6, true},        // exponents 1 and 0
        {1.0, 1.15, 0, true},             // digits 0 is 1 (mantissas 0.5 and 0.575)
        {1.0, 1.15, 1, true},
        {1.0, 1.3, 1, false},
        {1.0, 1.0 + 1e-15, 20, true},     // digits 20 is 15
        {1.0, 1.0 + 1e-12, 20, false},
        {5.0, 5.0, -3, true},
        {-2.0, 2.0, 8, false},
        {123456.0, 123457.0, 8, false},
        {123456.0, 123456.0001, 8, true},
    };
    // A failure prints the case's numbers, since the table gives no other name to the failing row.
    for (const CloseCase& c : cases)
        EXPECT_EQ(is_close(c.a, c.b, c.digits), c.close) << c.a << " " << c.b << " " << c.digits;
}

TEST(IsZero, RelativeToTheDistance)
{
    // Equal arguments count as zero only when both are 0, which avoids dividing by a zero
    // distance.
    EXPECT_TRUE(is_zero(0.0, 0.0, 5));
    EXPECT_FALSE(is_zero(1.0, 1.0, 5));
    // 1e-9 over the distance 1 - 1e-9 is about 1e-9, below the tolerance 1e-5.
    EXPECT_TRUE(is_zero(1e-9, 1.0, 5));
    // 1e-3 over 0.999 is about 1.001e-3, not below 1e-5.
    EXPECT_FALSE(is_zero(1e-3, 1.0, 5));
    EXPECT_TRUE(is_zero(1e-3, 1.0, 0));     // digits 0 is 1: tolerance 0.1
    EXPECT_FALSE(is_zero(1e-15, 1.0, 20));  // digits 20 is 15: 1e-15 is not below 1e-15
}

} // namespace
