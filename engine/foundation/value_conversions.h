// Value conversions around the null measure (1.618e300, no value) and the encoded equation
// errors, the one-at-a-time hash of id lists, and comparison of doubles by significant digits.
#ifndef ORVIK_ENGINE_FOUNDATION_VALUE_CONVERSIONS_H
#define ORVIK_ENGINE_FOUNDATION_VALUE_CONVERSIONS_H

#include "engine/foundation/eqn_error_codes.h"
#include "engine/foundation/variant.h"

#include <vector>

// The null variant (type 1) and the zero variant (type 5 holding 0.0).
extern const CCALCVariant _vtNull;
extern const CCALCVariant _vtZero;

// Variants read as numbers.
double Null2Zero(const CCALCVariant& value);        // 5 the double, 3 the long, else 0.0
double Null2One(const CCALCVariant& value);         // 5 the double, else 1.0
double Null2Null(const CCALCVariant& value);        // 5 the double, 1 the null measure, else 0.0
long Null2NegativeOne(const CCALCVariant& value);   // 3 the long, else -1

// Doubles read as numbers.
double DoubleNull2Zero(const double value);          // the null measure gives 0.0
double DoubleError2Zero(const double value);         // an equation error gives 0.0
// Truncated toward zero; NaN and values beyond the range give the largest (smallest) value.
int DoubleToInt(const double value);
long DoubleToLong(const double value);

// Doubles (and longs, error codes) as variants.
CCALCVariant Null2Zero(const double value);          // the null measure gives _vtZero
CCALCVariant Null2Null(const double value);          // the null measure gives _vtNull
CCALCVariant Null2Null_Error2Zero(const double value);
CCALCVariant Zero2Null(const long value);            // 0 gives _vtNull, else a long variant
CCALCVariant Zero2Null(const double value);          // 0.0 gives _vtNull, else a double variant
CCALCVariant NoError2Null(const EEqnError code);     // 0 gives _vtNull, else a short variant
CCALCVariant Error2Null(const double value);         // an equation error gives _vtNull

// One-at-a-time hashes on unsigned 64-bit words.
unsigned long HashIdPair(const long a, const long b);
unsigned long HashIdVector(const std::vector<long>& ids);                      // start 0x9e3779b9
unsigned long HashIdVector(const std::vector<long>& ids, unsigned long start);  // start mixed first

// a and b agree to `digits` significant digits (clamped to 1..15).
bool is_close(const double a, const double b, int digits);
// a is zero relative to its distance from b, to `digits` digits (clamped to 1..15).
bool is_zero(const double a, const double b, int digits);

#endif // ORVIK_ENGINE_FOUNDATION_VALUE_CONVERSIONS_H
