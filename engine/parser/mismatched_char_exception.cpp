/*
 * Builds the message for a scanner mismatch. Each public constructor records the found character,
 * the scanner's file name and position, a kind picked by its matchNot flag, and the expected
 * character, range or set. getMessage then spells these out through charName.
 */
#include "engine/parser/mismatched_char_exception.h"

#include "engine/parser/char_scanner.h"

namespace llk {

namespace {

const wchar_t* const MISMATCHED_CHAR = L"Mismatched char";

} // namespace

MismatchedCharException::MismatchedCharException() : RecognitionException(MISMATCHED_CHAR) {}

// The scanner is dereferenced here for its file name, line and column, so it must not be null.
MismatchedCharException::MismatchedCharException(int c, CharScanner* s, int kind)
    : RecognitionException(MISMATCHED_CHAR, s->getFilename(), s->getLine(), s->getColumn()),
      mismatchKind(kind), foundChar(c), scanner(s)
{
}

MismatchedCharException::MismatchedCharException(int c, int expecting, bool matchNot,
                                                 CharScanner* s)
    : MismatchedCharException(c, s, matchNot ? ExpectNotChar : ExpectChar)
{
    expected = expecting;
}

MismatchedCharException::MismatchedCharException(int c, int lower, int up, bool matchNot,
                                                 CharScanner* s)
    : MismatchedCharException(c, s, matchNot ? ExpectNotRange : ExpectRange)
{
    expected = lower;
    upper = up;
}

MismatchedCharException::MismatchedCharException(int c, BitSet set, bool matchNot, CharScanner* s)
    : MismatchedCharException(c, s, matchNot ? ExpectNotSet : ExpectSet)
{
    expectedSet = std::move(set);
}

MismatchedCharException::~MismatchedCharException() = default;

llk_string MismatchedCharException::getMessage() const
{
    // charName adds its own apostrophes for printable characters. So with expected 'a' and found
    // 'b', ExpectChar reads: expecting ''a'', found ''b''.
    const llk_string found = L", found '" + charName(foundChar) + L"'";
    switch (mismatchKind) {
    case ExpectChar:
        return llk_string("expecting '") + charName(expected) + L"'" + found;
    case ExpectNotChar:
        // No found part is added for this kind.
        return L"expecting anything but '" + charName(expected) + L"'; got it anyway";
    case ExpectRange:
        return L"expecting token in range: '" + charName(expected) + L"'..'" + charName(upper) +
               L"'" + found;
    case ExpectNotRange:
        return L"expecting token NOT in range: " + charName(expected) + L"'..'" +
               charName(upper) + L"'" + found;
    case ExpectSet:
    case ExpectNotSet: {
        // Both set kinds share this branch; only ExpectNotSet inserts "NOT ".
        llk_string text = llk_string(L"expecting ") + (mismatchKind == ExpectNotSet ? L"NOT " : L"") +
                          L"one of (";
        // The set is listed member by member, in the order toArray returns them.
        for (unsigned int m : expectedSet.toArray())
            text = text + L" '" + charName(static_cast<int>(m)) + L"'";
        return text + L")" + found;
    }
    default:
        // A kind of 0, as left by the default constructor, falls back to the stored message.
        return message;
    }
}

} // namespace llk
