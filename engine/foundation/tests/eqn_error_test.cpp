/*
 * Tests CEqnError, which encodes each EEqnError code as a tiny double ((1 + code / 32) × 1e-129),
 * decodes such doubles back to a code and a precedence, and maps codes to message ids and host
 * texts. The kCodes table is the reference: row i must hold code i, and the tests walk it to check
 * round trips, the bounds of the encoded range and how values between two codes decode. The text
 * tests run on a fake host whose catalogue answers "m" plus the id, so each returned text shows
 * which message id was used.
 */
#include "engine/foundation/eqn_error.h"

#include "testing/fake_host_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace orvik::test {
namespace {

// Every code with its precedence and the literal of its encoded value.
const struct {
    EEqnError code;
    short precedence;
    // The decimal literal of the encoding; the round-trip test compares it with == against
    // GetEncodedValue, so the literal must round to exactly the double the code returns.
    double encoded;
} kCodes[] = {
    {eErrNoError, 0, 1.0e-129},
    {eErrNotApplicable, 0, 1.03125e-129},
    {eErrInternal, 8, 1.0625e-129},
    {eErrInvalidEquation, 8, 1.09375e-129},
    {eErrSyntaxError, 9, 1.125e-129},
    {eErrDivideByZero, 3, 1.15625e-129},
    {eErrInvalidProperty, 7, 1.1875e-129},
    {eErrMissingData, 2, 1.21875e-129},
    {eErrOperandMismatch, 4, 1.25e-129},
    {eErrInvalidOperandType, 4, 1.28125e-129},
    {eErrInvalidArgumentType, 4, 1.3125e-129},
    {eErrArgumentOutOfRange, 4, 1.34375e-129},
    {eErrCircularReference, 5, 1.375e-129},
    {eErrInvalidDerivedSourceProp, 7, 1.40625e-129},
    {eErrInvalidDerivedDestProp, 7, 1.4375e-129},
    {eErrCalcRequired, 9, 1.46875e-129},
    {eErrAttrEvalError, 1, 1.5e-129},
    {eErrIdentifierCompound, 6, 1.53125e-129},
    {eErrIdentifierDim, 6, 1.5625e-129},
    {eErrIdentifierQualifier, 6, 1.59375e-129},
    {eErrInvalidContext, 6, 1.625e-129},
    {eErrMismatchedReturnType, 4, 1.65625e-129},
    {eErrOperandRelop, 4, 1.6875e-129},
    {eErrUnexpectedEnd, 9, 1.71875e-129},
    {eErrEmptyEquation, 2, 1.75e-129},
};

TEST(CEqnError, EveryEncodedErrorRoundTrips)
{
    // The static_assert ties the table length to kEqnErrorCount, and the ASSERT below checks row
    // order, so later tests may index kCodes by code value.
    static_assert(std::size(kCodes) == kEqnErrorCount);
    int index = 0;
    for (const auto& c : kCodes) {
        ASSERT_EQ(static_cast<int>(c.code), index++);
        const double encoded = CEqnError::GetEncodedValue(c.code);
        EXPECT_EQ(encoded, c.encoded) << "code " << c.code;
        EXPECT_EQ(CEqnError::GetPrecidence(c.code), c.precedence) << "code " << c.code;

        // A sentinel of -1 makes the EXPECT_EQ fail if IsError returned true without writing the
        // code.
        EEqnError decoded = static_cast<EEqnError>(-1);
        EXPECT_TRUE(CEqnError::IsError(encoded, &decoded));
        EXPECT_EQ(decoded, c.code);
        // A null code pointer is accepted; only the boolean result is checked then.
        EXPECT_TRUE(CEqnError::IsError(encoded, static_cast<EEqnError*>(nullptr)));
        short precedence = -1;
        // The short* overload of IsError writes the precedence instead of the code, and must agree
        // with both GetPrecidence overloads.
        EXPECT_TRUE(CEqnError::IsError(encoded, &precedence));
        EXPECT_EQ(precedence, c.precedence);
        EXPECT_EQ(CEqnError::GetPrecidence(encoded), c.precedence);
    }
}

TEST(CEqnError, ProductsComputedAtRunTimeAreNotTheStoredValues)
{
    // The reason producers must take the stored value: for several codes the product is a
    // different, smaller double, which decodes to the code below.
    int differing = 0;
    for (const auto& c : kCodes) {
        // volatile makes the multiplication happen at run time on a value read back from memory.
        // For code 1 the factor is 1.03125, and the product is compared with the literal
        // 1.03125e-129.
        const volatile double factor = 1.0 + static_cast<double>(c.code) / 32.0;
        const double product = factor * 1e-129;
        if (product == c.encoded)
            continue;
        // A product that misses the literal lands just below it, so IsError must decode it to the
        // preceding code, e.g. a short product for code 6 reads as code 5.
        ++differing;
        EEqnError decoded = eErrNoError;
        EXPECT_TRUE(CEqnError::IsError(product, &decoded));
        EXPECT_EQ(decoded + 1, c.code);
    }
    // Exactly 13 of the 25 codes give a product different from the stored value; this count pins
    // down the rounding the encoding depends on.
    EXPECT_EQ(differing, 13);
}

TEST(CEqnError, DoublesOutsideTheTableAreNoErrors)
{
    // The first and last encodings bound the table; nextafter below steps one representable double
    // outside each bound.
    const double first = CEqnError::GetEncodedValue(eErrNoError);
    const double last = CEqnError::GetEncodedValue(eErrEmptyEquation);
    // The cases cover values just outside both ends, a value past the last code, zero, a negated
    // code, ordinary numbers, the null measure, NaN and infinity.
    const double cases[] = {
        std::nextafter(first, 0.0),
        std::nextafter(last, 1.0),
        2e-129,
        0.0,
        -1.0625e-129,
        1.0,
        1.618e300,
        std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(),
    };
    for (const double x : cases) {
        EEqnError code = eErrSyntaxError;
        EXPECT_FALSE(CEqnError::IsError(x, &code)) << x;
        // On a non-error, the code overload leaves its output untouched, but the precedence
        // overload writes 0, so the two preset values behave differently.
        EXPECT_EQ(code, eErrSyntaxError);
        short precedence = 7;
        EXPECT_FALSE(CEqnError::IsError(x, &precedence));
        EXPECT_EQ(precedence, 0);
        EXPECT_EQ(CEqnError::GetPrecidence(x), 0);
    }
}

TEST(CEqnError, ADoubleBetweenTwoCodesDecodesToTheLower)
{
    // Stopping at i + 1 < count keeps kCodes[i + 1] in range; every double in [code i, code i+1)
    // must decode to code i, checked just above low, at the midpoint and just below high.
    for (int i = 0; i + 1 < kEqnErrorCount; ++i) {
        const double low = kCodes[i].encoded;
        const double high = kCodes[i + 1].encoded;
        for (const double x : {std::nextafter(low, 1.0), (low + high) / 2,
                               std::nextafter(high, 0.0)}) {
            EEqnError code = eErrNoError;
            ASSERT_TRUE(CEqnError::IsError(x, &code));
            EXPECT_EQ(code, kCodes[i].code);
        }
    }
}

TEST(CEqnError, CodesOutsideTheTable)
{
    // 25 is one past the last code and -1 is below the first.
    const EEqnError outside[] = {static_cast<EEqnError>(25), static_cast<EEqnError>(-1)};
    for (const EEqnError code : outside) {
        EXPECT_EQ(CEqnError::GetCellErrorResId(code), 0);
        EXPECT_EQ(CEqnError::GetErrorStringResId(code), 0);
        EXPECT_EQ(CEqnError::GetDetailStringResId(code), 0);
        EXPECT_EQ(CEqnError::GetPrecidence(code), 0);
        // Unknown codes encode as eErrInternal, while their ids and precedence are 0 and their
        // error text is the placeholder "<eEqnError>".
        EXPECT_EQ(CEqnError::GetEncodedValue(code), CEqnError::GetEncodedValue(eErrInternal));
        EXPECT_STREQ(CEqnError::getEqnErrorString(code), L"<eEqnError>");
        EXPECT_EQ(CEqnError::getEqnDetailString(code), nullptr);
    }
}

// eErrNoError stores -1 for all three ids, which sets it apart from the 0 returned for codes
// outside the table.
TEST(CEqnError, StoredMessageIds)
{
    const struct {
        EEqnError code;
        int cell;
        int error;
        int detail;
    } cases[] = {
        {eErrNoError, -1, -1, -1},
        {eErrInternal, 3342, 3248, 3345},
        {eErrDivideByZero, 3, 3157, 3350},
        {eErrIdentifierCompound, 1, 3372, 3373},
        {eErrMismatchedReturnType, 1, 3380, 3381},
        {eErrEmptyEquation, 3, 3387, 3388},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CEqnError::GetCellErrorResId(c.code), c.cell);
        EXPECT_EQ(CEqnError::GetErrorStringResId(c.code), c.error);
        EXPECT_EQ(CEqnError::GetDetailStringResId(c.code), c.detail);
    }
}

// The host knows every message of the catalogue as "m" and its number.
class CEqnErrorTexts : public FakeHostTest {
protected:
    // Fills the catalogue with "m<id>" for 3000 to 3499 and with "cell <id>" for 1 to 3, the range
    // the cell-error ids use.
    CEqnErrorTexts()
    {
        for (int id = 3000; id < 3500; ++id)
            host.SetMessage(id, L"m" + std::to_wstring(id));
        for (int id = 1; id <= 3; ++id)
            host.SetMessage(id, L"cell " + std::to_wstring(id));
    }

    // Rebuilds the fake text for an id, so expectations can be written as message numbers.
    static std::wstring M(int id) { return L"m" + std::to_wstring(id); }
};

// The ids used for texts need not match the stored ids: eErrInternal stores 3248 and 3345, yet its
// texts come from 3342 and 3386.
TEST_F(CEqnErrorTexts, ErrorAndDetailTextsComeFromTheirOwnMessages)
{
    const struct {
        EEqnError code;
        int text;
        // 0 means getEqnDetailString must return a null pointer.
        int detail;  // 0: none
    } cases[] = {
        {eErrNoError, 3343, 0},       {eErrNotApplicable, 3344, 0},
        {eErrInternal, 3342, 3386},   {eErrInvalidEquation, 3346, 3347},
        {eErrDivideByZero, 3157, 3350}, {eErrMissingData, 3169, 3353},
        {eErrOperandMismatch, 3354, 3357}, {eErrInvalidOperandType, 3356, 3357},
        {eErrCalcRequired, 3185, 0},  {eErrAttrEvalError, 3370, 0},
        {eErrOperandRelop, 3382, 3383}, {eErrUnexpectedEnd, 3384, 3385},
        {eErrEmptyEquation, 3387, 3388},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::wstring(CEqnError::getEqnErrorString(c.code)), M(c.text));
        const wchar_t* detail = CEqnError::getEqnDetailString(c.code);
        if (c.detail == 0)
            EXPECT_EQ(detail, nullptr) << c.code;
        else
            EXPECT_EQ(std::wstring(detail ? detail : L"(null)"), M(c.detail));
    }
}

// getEqnString has one overload for EEvalType and one for EDataType. Kinds outside 0 to 2 give
// "<EEvalType>". Unknown data types give "Unknown". Types 3, 5 and 131 share message 3394.
TEST_F(CEqnErrorTexts, KindAndTypeNames)
{
    const struct {
        int kindOrType;
        bool isKind;
        std::wstring text;
    } cases[] = {
        {0, true, M(3389)},       {1, true, M(3390)},      {2, true, M(3391)},
        {3, true, L"<EEvalType>"}, {-1, true, L"<EEvalType>"},
        {0, false, M(3398)},      {3, false, M(3394)},     {5, false, M(3394)},
        {131, false, M(3394)},    {8, false, M(3395)},     {10, false, M(3397)},
        {11, false, M(3396)},     {12, false, M(3399)},    {13, false, M(3400)},
        {132, false, L"Unknown"}, {2, false, L"Unknown"},
    };
    for (const auto& c : cases) {
        const wchar_t* text = c.isKind
                                  ? CEqnError::getEqnString(static_cast<EEvalType>(c.kindOrType))
                                  : CEqnError::getEqnString(static_cast<EDataType>(c.kindOrType));
        EXPECT_EQ(std::wstring(text), c.text) << c.kindOrType;
    }
}

TEST_F(CEqnErrorTexts, EachTextOperationHasItsOwnBuffer)
{
    // All four texts are fetched before any is read. If two of these functions shared one buffer,
    // a later call would overwrite an earlier text and the comparisons below would fail.
    const wchar_t* error = CEqnError::getEqnErrorString(eErrSyntaxError);
    const wchar_t* detail = CEqnError::getEqnDetailString(eErrSyntaxError);
    const wchar_t* kind = CEqnError::getEqnString(eEvalDriverRule);
    const wchar_t* type = CEqnError::getEqnString(eDtWString);
    EXPECT_EQ(std::wstring(error), M(3348));
    EXPECT_EQ(std::wstring(detail), M(3349));
    EXPECT_EQ(std::wstring(kind), M(3391));
    EXPECT_EQ(std::wstring(type), M(3395));
}

TEST_F(CEqnErrorTexts, CellErrorTextAndFormattedDetail)
{
    // GetCellErrorText looks up the cell id: 3 for eErrDivideByZero and 1 for eErrInvalidContext.
    // Code 30 is outside the table and yields an empty result.
    EXPECT_EQ(std::wstring(CEqnError::GetCellErrorText(eErrDivideByZero, 9)), L"cell 3");
    EXPECT_EQ(std::wstring(CEqnError::GetCellErrorText(eErrInvalidContext, 9)), L"cell 1");
    EXPECT_TRUE(CEqnError::GetCellErrorText(static_cast<EEqnError>(30), 0).IsEmpty());

    // %1 inserts a string and %2!d! an integer. The args array carries a wide-string pointer and
    // the integer 4 widened to a pointer-sized slot.
    host.SetMessage(3350, L"Division by zero in %1 at column %2!d!");
    void* args[] = {const_cast<wchar_t*>(L"Qty"), reinterpret_cast<void*>(intptr_t{4})};
    EXPECT_EQ(std::wstring(CEqnError::FormatDetailComString(eErrDivideByZero, args)),
              L"Division by zero in Qty at column 4");
    // eErrCalcRequired has no detail message, so formatting yields an empty string even with
    // arguments.
    EXPECT_TRUE(CEqnError::FormatDetailComString(eErrCalcRequired, args).IsEmpty());
}

} // namespace
} // namespace orvik::test
