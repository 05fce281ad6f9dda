// CEqnError: static operations over the catalogue of equation errors, EqnErrorMetaTable. Each
// code has a precedence (the higher wins when two errors meet), an encoded double by which it
// travels inside plain numbers, and message numbers of the engine's host catalogue (806).
//
// Encoded values: code i is the stored double nearest to (1 + i/32) * 1e-129, from 1.0e-129
// to 1.75e-129. Producers take it from GetEncodedValue; a double is an encoded error when it
// lies in [1.0e-129, 1.75e-129], and its code is the largest code whose encoded value is not
// above it (a table search, no arithmetic on the double).
//
// The four text operations each return a pointer into their own static buffer, valid until
// the next call of the same operation.
#ifndef ORVIK_ENGINE_FOUNDATION_EQN_ERROR_H
#define ORVIK_ENGINE_FOUNDATION_EQN_ERROR_H

#include "engine/foundation/com_string.h"
#include "engine/foundation/eqn_error_codes.h"
#include "engine/foundation/item_types.h"

struct EqnErrorMeta {
    short precedence;
    int cellErrorResId;
    int errorStringResId;
    int detailStringResId;
    double encodedValue;
};

inline constexpr int kEqnErrorCount = 25;

// One row per code, in code order.
extern const EqnErrorMeta EqnErrorMetaTable[kEqnErrorCount];

class CEqnError {
public:
    // The code's precedence; 0 for a code outside 0 to 24.
    static short GetPrecidence(EEqnError code);
    // 0 when x is no encoded error, else the precedence of its code.
    static short GetPrecidence(const double& x);
    // The code's encoded double; a code outside 0 to 24 gives the encoding of eErrInternal.
    static double GetEncodedValue(EEqnError code);
    // The row's message numbers; 0 for a code outside 0 to 24.
    static int GetCellErrorResId(EEqnError code);
    static int GetErrorStringResId(EEqnError code);
    static int GetDetailStringResId(EEqnError code);
    static CComString GetCellErrorText(EEqnError code, const unsigned long n);

    // True when x is an encoded error; the decoded code goes to *code when code is not null.
    static bool IsError(const double& x, EEqnError* code);
    // True when x is an encoded error, with the precedence of its code in *out; else false
    // and 0 in *out.
    static bool IsError(const double& x, short* out);

    // The catalogue name of a kind of formula; "<EEvalType>" for any other kind.
    static const wchar_t* getEqnString(EEvalType kind);
    // The catalogue name of a data type; "Unknown" for a type without one (the object id
    // among them).
    static const wchar_t* getEqnString(EDataType type);
    // The catalogue text of a code; "<eEqnError>" for a code outside 0 to 24.
    static const wchar_t* getEqnErrorString(EEqnError code);
    // The code's detail message, a template with numbered inserts; null for codes 0, 1, 15,
    // 16 and outside 0 to 24.
    static const wchar_t* getEqnDetailString(EEqnError code);
    // The detail message formatted with the array's elements as its arguments in order; the
    // empty text where the code has no detail message.
    static CComString FormatDetailComString(EEqnError code, void** args);
};

#endif // ORVIK_ENGINE_FOUNDATION_EQN_ERROR_H
