// A scanner's match operation met a character it did not expect.
#pragma once

#include "engine/parser/bit_set.h"
#include "engine/parser/llk_exception.h"

namespace llk {

class CharScanner;

class MismatchedCharException : public RecognitionException {
public:
    enum MismatchKind {
        ExpectChar = 1,
        ExpectNotChar = 2,
        ExpectRange = 3,
        ExpectNotRange = 4,
        ExpectSet = 5,
        ExpectNotSet = 6,
    };

    // "Mismatched char" without a kind or position.
    MismatchedCharException();
    MismatchedCharException(int c, int expecting, bool matchNot, CharScanner* scanner);
    MismatchedCharException(int c, int lower, int upper, bool matchNot, CharScanner* scanner);
    MismatchedCharException(int c, BitSet set, bool matchNot, CharScanner* scanner);
    ~MismatchedCharException() override;

    llk_string getMessage() const override;

    int mismatchKind = 0;
    int foundChar = 0;
    int expected = 0;
    int upper = 0;
    BitSet expectedSet;
    CharScanner* scanner = nullptr;

private:
    MismatchedCharException(int c, CharScanner* scanner, int kind);
};

} // namespace llk
