// The equation error codes and the kinds of formula. Code 1 is the formula language's null
// value, not a failure; codes above 1 are errors. Inside plain doubles an error travels as a
// tiny encoded value (CEqnError::GetEncodedValue), and any double in the half-open band
// [1e-129, 2e-129) counts as one (InEqnErrorBand).
#ifndef ORVIK_ENGINE_FOUNDATION_EQN_ERROR_CODES_H
#define ORVIK_ENGINE_FOUNDATION_EQN_ERROR_CODES_H

enum EEqnError : int {
    eErrNoError = 0,
    eErrNotApplicable = 1,
    eErrInternal = 2,
    eErrInvalidEquation = 3,
    eErrSyntaxError = 4,
    eErrDivideByZero = 5,
    eErrInvalidProperty = 6,
    eErrMissingData = 7,
    eErrOperandMismatch = 8,
    eErrInvalidOperandType = 9,
    eErrInvalidArgumentType = 10,
    eErrArgumentOutOfRange = 11,
    eErrCircularReference = 12,
    eErrInvalidDerivedSourceProp = 13,
    eErrInvalidDerivedDestProp = 14,
    eErrCalcRequired = 15,
    eErrAttrEvalError = 16,
    eErrIdentifierCompound = 17,
    eErrIdentifierDim = 18,
    eErrIdentifierQualifier = 19,
    eErrInvalidContext = 20,
    eErrMismatchedReturnType = 21,
    eErrOperandRelop = 22,
    eErrUnexpectedEnd = 23,
    eErrEmptyEquation = 24,
};

// The kind of formula.
enum EEvalType : int {
    eEvalCalcAttribute = 0,
    eEvalCalcDriverQty = 1,
    eEvalDriverRule = 2,
};

// True when the double lies in the band that carries encoded equation errors. This is the
// wide test of the value conversions and item measures; CEqnError::IsError is the exact one.
constexpr bool InEqnErrorBand(double x)
{
    return x >= 1e-129 && x < 2e-129;
}

#endif // ORVIK_ENGINE_FOUNDATION_EQN_ERROR_CODES_H
