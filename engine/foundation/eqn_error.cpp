/*
 * Maps equation error codes to their metadata and catalogue texts, and decodes doubles back into
 * codes. InRange checks each code before it indexes EqnErrorMetaTable or kTexts, so an unchecked
 * enum value never reads past either table. The numeric lookups read EqnErrorMetaTable. The error
 * and detail texts read kTexts instead, and each message comes through Fetch into that operation's
 * own static buffer. Both precedence lookups by value, and the decoding itself, rest on IsError.
 */
#include "engine/foundation/eqn_error.h"

#include "engine/foundation/bridge.h"

namespace {

// The message numbers of the texts: getEqnErrorString and getEqnDetailString (0 = none).
struct EqnErrorTexts {
    int text;
    int detail;
};

// getEqnErrorString and getEqnDetailString take their message numbers from this table, not from
// the errorStringResId and detailStringResId columns of EqnErrorMetaTable, so editing one table
// does not change the other.
const EqnErrorTexts kTexts[kEqnErrorCount] = {
    {3343, 0},    {3344, 0},    {3342, 3386}, {3346, 3347}, {3348, 3349},
    {3157, 3350}, {3351, 3352}, {3169, 3353}, {3354, 3357}, {3356, 3357},
    {3358, 3359}, {3360, 3361}, {3362, 3363}, {3364, 3365}, {3366, 3367},
    {3185, 0},    {3370, 0},    {3372, 3373}, {3374, 3375}, {3376, 3377},
    {3378, 3379}, {3380, 3381}, {3382, 3383}, {3384, 3385}, {3387, 3388},
};

constexpr int kMessageCapacity = 1024;

// Casting to int rejects negative values as well as those at or past the count.
bool InRange(EEqnError code)
{
    return static_cast<int>(code) >= 0 && static_cast<int>(code) < kEqnErrorCount;
}

// Fetches message id into buffer (kMessageCapacity characters) and returns the buffer.
const wchar_t* Fetch(wchar_t* buffer, int id)
{
    return GetMessageText(id, buffer, kMessageCapacity);
}

} // namespace

// Rows must stay in code order with encodedValue strictly rising, because IsError's downward
// search relies on both.
const EqnErrorMeta EqnErrorMetaTable[kEqnErrorCount] = {
    {0, -1, -1, -1, 1.0e-129},          // eErrNoError
    {0, -1, -1, -1, 1.03125e-129},      // eErrNotApplicable
    {8, 3342, 3248, 3345, 1.0625e-129}, // eErrInternal
    {8, 3, 3346, 3347, 1.09375e-129},   // eErrInvalidEquation
    {9, 3, 3348, 3349, 1.125e-129},     // eErrSyntaxError
    {3, 3, 3157, 3350, 1.15625e-129},   // eErrDivideByZero
    {7, 3, 3351, 3352, 1.1875e-129},    // eErrInvalidProperty
    {2, 3, 3169, 3353, 1.21875e-129},   // eErrMissingData
    {4, 3, 3354, 3355, 1.25e-129},      // eErrOperandMismatch
    {4, 3, 3356, 3357, 1.28125e-129},   // eErrInvalidOperandType
    {4, 3, 3358, 3359, 1.3125e-129},    // eErrInvalidArgumentType
    {4, 3, 3360, 3361, 1.34375e-129},   // eErrArgumentOutOfRange
    {5, 3, 3362, 3363, 1.375e-129},     // eErrCircularReference
    {7, 3, 3364, 3365, 1.40625e-129},   // eErrInvalidDerivedSourceProp
    {7, 3, 3366, 3367, 1.4375e-129},    // eErrInvalidDerivedDestProp
    {9, 3, 3368, 3369, 1.46875e-129},   // eErrCalcRequired
    {1, 3, 3370, 3371, 1.5e-129},       // eErrAttrEvalError
    {6, 1, 3372, 3373, 1.53125e-129},   // eErrIdentifierCompound
    {6, 1, 3374, 3375, 1.5625e-129},    // eErrIdentifierDim
    {6, 1, 3376, 3377, 1.59375e-129},   // eErrIdentifierQualifier
    {6, 1, 3378, 3379, 1.625e-129},     // eErrInvalidContext
    {4, 1, 3380, 3381, 1.65625e-129},   // eErrMismatchedReturnType
    {4, 3, 3382, 3383, 1.6875e-129},    // eErrOperandRelop
    {9, 3, 3384, 3385, 1.71875e-129},   // eErrUnexpectedEnd
    {2, 3, 3387, 3388, 1.75e-129},      // eErrEmptyEquation
};

short CEqnError::GetPrecidence(EEqnError code)
{
    return InRange(code) ? EqnErrorMetaTable[code].precedence : 0;
}

short CEqnError::GetPrecidence(const double& x)
{
    short precedence = 0;
    IsError(x, &precedence);
    return precedence;
}

double CEqnError::GetEncodedValue(EEqnError code)
{
    // A code out of range falls back to the eErrInternal row, so producers always receive a value
    // that IsError decodes.
    return EqnErrorMetaTable[InRange(code) ? code : eErrInternal].encodedValue;
}

int CEqnError::GetCellErrorResId(EEqnError code)
{
    return InRange(code) ? EqnErrorMetaTable[code].cellErrorResId : 0;
}

int CEqnError::GetErrorStringResId(EEqnError code)
{
    return InRange(code) ? EqnErrorMetaTable[code].errorStringResId : 0;
}

int CEqnError::GetDetailStringResId(EEqnError code)
{
    return InRange(code) ? EqnErrorMetaTable[code].detailStringResId : 0;
}

CComString CEqnError::GetCellErrorText(EEqnError code, const unsigned long n)
{
    CComString text;
    text.LoadCommonString(GetCellErrorResId(code), n);
    return text;
}

bool CEqnError::IsError(const double& x, EEqnError* code)
{
    // The test is written as a negated conjunction so that NaN, which fails both comparisons,
    // counts as no error.
    if (!(x >= EqnErrorMetaTable[0].encodedValue &&
          x <= EqnErrorMetaTable[kEqnErrorCount - 1].encodedValue))
        return false;
    // Scans down from the last row to the first value not above x, and stops by row 0 at the
    // latest since x is at least that value. For example, 1.2e-129 passes 1.75e-129 down to
    // 1.21875e-129 and stops at 1.1875e-129, giving code 6 (eErrInvalidProperty).
    int found = kEqnErrorCount - 1;
    while (EqnErrorMetaTable[found].encodedValue > x)
        --found;
    if (code)
        *code = static_cast<EEqnError>(found);
    return true;
}

bool CEqnError::IsError(const double& x, short* out)
{
    EEqnError code = eErrNoError;
    const bool error = IsError(x, &code);
    if (out)
        *out = error ? GetPrecidence(code) : 0;
    return error;
}

const wchar_t* CEqnError::getEqnString(EEvalType kind)
{
    static wchar_t buffer[kMessageCapacity];
    // The switch has no default, so any other kind falls out to the placeholder below.
    switch (kind) {
    case eEvalCalcAttribute: return Fetch(buffer, 3389);
    case eEvalCalcDriverQty: return Fetch(buffer, 3390);
    case eEvalDriverRule: return Fetch(buffer, 3391);
    }
    return L"<EEvalType>";
}

const wchar_t* CEqnError::getEqnString(EDataType type)
{
    static wchar_t buffer[kMessageCapacity];
    switch (type) {
    case eDtEmpty: return Fetch(buffer, 3398);
    // The three numeric types share one catalogue message.
    case eDtInteger:
    case eDtDouble:
    case eDtNumber: return Fetch(buffer, 3394);
    case eDtWString: return Fetch(buffer, 3395);
    case eDtError: return Fetch(buffer, 3397);
    case eDtBoolean: return Fetch(buffer, 3396);
    case eDtAny: return Fetch(buffer, 3399);
    case eDtUnknown: return Fetch(buffer, 3400);
    default: return L"Unknown";
    }
}

const wchar_t* CEqnError::getEqnErrorString(EEqnError code)
{
    static wchar_t buffer[kMessageCapacity];
    return InRange(code) ? Fetch(buffer, kTexts[code].text) : L"<eEqnError>";
}

const wchar_t* CEqnError::getEqnDetailString(EEqnError code)
{
    static wchar_t buffer[kMessageCapacity];
    // A zero in the detail column marks a code without a detail message.
    if (!InRange(code) || kTexts[code].detail == 0)
        return nullptr;
    return Fetch(buffer, kTexts[code].detail);
}

CComString CEqnError::FormatDetailComString(EEqnError code, void** args)
{
    CComString text;
    // Without a detail message the text stays default-constructed and FormatMessageArray is not
    // called.
    if (const wchar_t* detail = getEqnDetailString(code))
        text.FormatMessageArray(detail, args);
    return text;
}
