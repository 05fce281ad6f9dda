/*
 * Implements the value helpers: variants read as numbers with a default for the other types,
 * doubles turned into variants with the null measure and the equation error band mapped to copies
 * of the shared _vtNull and _vtZero, clamped double-to-integer conversions, the one-at-a-time id
 * hashes, and comparisons of doubles by significant digits with a tolerance of 10 to the minus
 * digits.
 */
#include "engine/foundation/value_conversions.h"

#include "abi/bridge.h"

#include <algorithm>
#include <climits>
#include <cmath>

// Shared constants that the variant-returning functions copy for their special cases.
const CCALCVariant _vtNull(VT_NULL);
const CCALCVariant _vtZero(0.0);

namespace {

// tolerance[k] = 10^-k; entry 0 is 0.0.
const double tolerance[16] = {0.0,   1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
                              1e-8,  1e-9,  1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15};

// The clamp means digits of 0 or less use 1e-1 and digits above 15 use 1e-15; for example digits
// 20 gives 1e-15.
double Tolerance(int digits) { return tolerance[std::clamp(digits, 1, 15)]; }

// One mixing step of the hash, applied per id.
unsigned long Mix(unsigned long h)
{
    h += h << 10;
    h ^= h >> 6;
    return h;
}

unsigned long Finish(unsigned long h)
{
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    return h;
}

// Each id is added to the running value before it is mixed; the final steps run once, so an empty
// list gives Finish of the start.
unsigned long HashFrom(unsigned long h, const std::vector<long>& ids)
{
    for (const long id : ids)
        h = Mix(h + static_cast<unsigned long>(id));
    return Finish(h);
}

} // namespace

double Null2Zero(const CCALCVariant& value)
{
    switch (value.Type()) {
    case VT_DOUBLE: return static_cast<double>(value);
    // A long reads as its double value, so the long 4 gives 4.0.
    case VT_LONG: return static_cast<double>(static_cast<long>(value));
    default: return 0.0;
    }
}

double Null2One(const CCALCVariant& value)
{
    return value.Type() == VT_DOUBLE ? static_cast<double>(value) : 1.0;
}

double Null2Null(const CCALCVariant& value)
{
    switch (value.Type()) {
    case VT_DOUBLE: return static_cast<double>(value);
    case VT_NULL: return BRIDGE_NULL_MEASURE;
    default: return 0.0;
    }
}

long Null2NegativeOne(const CCALCVariant& value)
{
    return value.Type() == VT_LONG ? static_cast<long>(value) : -1;
}

double DoubleNull2Zero(const double value) { return value == BRIDGE_NULL_MEASURE ? 0.0 : value; }
double DoubleError2Zero(const double value) { return InEqnErrorBand(value) ? 0.0 : value; }

int DoubleToInt(const double value)
{
    // Converting a double outside the int range is undefined, so NaN and the bounds are checked
    // first; 2147483647.0 itself also takes this branch and gives the same INT_MAX.
    if (std::isnan(value) || value >= 2147483647.0)
        return INT_MAX;
    if (value <= -2147483648.0)
        return INT_MIN;
    return static_cast<int>(value);
}

long DoubleToLong(const double value)
{
    if (std::isnan(value) || value >= 9223372036854775808.0)
        return LONG_MAX;
    // -2^63 itself converts exactly, so only values below it saturate.
    if (value < -9223372036854775808.0)
        return LONG_MIN;
    return static_cast<long>(value);
}

CCALCVariant Null2Zero(const double value)
{
    return value == BRIDGE_NULL_MEASURE ? _vtZero : CCALCVariant(value);
}

CCALCVariant Null2Null(const double value)
{
    return value == BRIDGE_NULL_MEASURE ? _vtNull : CCALCVariant(value);
}

CCALCVariant Null2Null_Error2Zero(const double value)
{
    if (value == BRIDGE_NULL_MEASURE)
        return _vtNull;
    return InEqnErrorBand(value) ? _vtZero : CCALCVariant(value);
}

CCALCVariant Zero2Null(const long value) { return value == 0 ? _vtNull : CCALCVariant(value); }
CCALCVariant Zero2Null(const double value) { return value == 0.0 ? _vtNull : CCALCVariant(value); }

CCALCVariant NoError2Null(const EEqnError code)
{
    return code == eErrNoError ? _vtNull : CCALCVariant(static_cast<short>(code));
}

CCALCVariant Error2Null(const double value)
{
    return InEqnErrorBand(value) ? _vtNull : CCALCVariant(value);
}

unsigned long HashIdPair(const long a, const long b) { return HashFrom(0, {a, b}); }
unsigned long HashIdVector(const std::vector<long>& ids) { return HashFrom(0x9e3779b9UL, ids); }

unsigned long HashIdVector(const std::vector<long>& ids, unsigned long start)
{
    // The start is mixed before the ids; since mixing 0 gives 0, a start of 0 hashes like
    // HashIdPair.
    return HashFrom(Mix(start), ids);
}

bool is_close(const double a, const double b, int digits)
{
    if (a == b)
        return true;
    const double tol = Tolerance(digits);
    // Against an exact zero no mantissas can be compared, so the other value must lie within the
    // tolerance of zero.
    if (a == 0.0)
        return std::fabs(b) <= tol;
    if (b == 0.0)
        return std::fabs(a) <= tol;
    int ea = 0;
    int eb = 0;
    // frexp gives mantissas in [0.5, 1) with binary exponents: 1.0 is 0.5 times 2^1.
    double ma = std::frexp(a, &ea);
    double mb = std::frexp(b, &eb);
    // Exponents two or more apart mean a ratio beyond 2, never close: 1.0 and 4.0 have exponents 1
    // and 3.
    if (std::abs(ea - eb) > 1)
        return false;
    // Doubling the mantissa of the larger exponent puts both on the smaller exponent: 1.0 becomes
    // 1.0 against 0.9999999, a difference of 1e-7.
    if (ea > eb)
        ma *= 2.0;
    else if (eb > ea)
        mb *= 2.0;
    return std::fabs(ma - mb) <= tol;
}

bool is_zero(const double a, const double b, int digits)
{
    const double tol = Tolerance(digits);
    // Equal arguments would divide by a zero distance, so they count as zero only when both are 0.
    if (a == b)
        return a == 0.0;
    // The size of a relative to its distance from b: a = 1e-9, b = 1 gives about 1e-9.
    return std::fabs(a) / std::fabs(a - b) < tol;
}
