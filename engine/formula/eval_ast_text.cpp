// The text and pattern functions.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cwchar>

#include "engine/formula/context.h"
#include "engine/formula/eval_ast.h"
#include "engine/parser/llk_string.h"

namespace {

constexpr ParamType kText{eDtWString, false};
constexpr ParamType kNumber{eDtNumber, false};

// The result of str never holds more characters than this.
constexpr int kStrCapacity = 99;
// Decimals beyond this many cannot change the first kStrCapacity characters of a fixed-point
// text of a double: a double's fraction never carries a run of nines that long.
constexpr int kStrShownDecimals = 120;

// A start position clamped into int; a position below 0 stays below 0.
int Position(long long position)
{
    // Clamping at -1 sends every negative start, however far below, to the one value textPart
    // turns away.
    return static_cast<int>(std::clamp<long long>(position, -1, INT_MAX));
}

// x as "%*.*f" would print it with width and decimals, cut to its first kStrCapacity
// characters; the field's padding and digits are counted, never printed beyond the cut.
std::wstring FormatFixed(double x, int width, int decimals)
{
    // At most kStrShownDecimals decimals are really printed; the rest only count as trailing zeros
    // when the padding is worked out.
    const int shown = std::min(decimals, kStrShownDecimals);
    wchar_t digits[512];
    std::swprintf(digits, sizeof digits / sizeof digits[0], L"%.*f", shown, x);
    const size_t printed = std::wcslen(digits);
    const long long length = static_cast<long long>(printed) +
                             (std::isfinite(x) ? decimals - shown : 0);
    // A non-finite value adds no decimals to its length; str(3.14159) with width 16 prints
    // 3.141590, eight characters, so eight spaces go in front.
    const long long padding = std::max<long long>(0, width - length);
    std::wstring text(static_cast<size_t>(std::min<long long>(padding, kStrCapacity)), L' ');
    text.append(digits, std::min(printed, static_cast<size_t>(kStrCapacity) - text.size()));
    return text;
}

} // namespace

// Moves to the next block, or to block 0 when none is in use yet, then keeps the text there; gives
// nullptr when the text needs kBlockSize characters or more, or when all kBlocks blocks are used.
const wchar_t* ScratchTexts::keepInNextBlock(const wchar_t* text, std::size_t count)
{
    const std::size_t next = free ? block + 1 : 0;
    if (count >= kBlockSize || next >= kBlocks)
        return nullptr;
    // A block is allocated only when next is one past the last one allocated.
    if (next == blocks.size())
        blocks.push_back(std::make_unique<wchar_t[]>(kBlockSize));
    block = next;
    free = blocks[block].get();
    room = kBlockSize;
    return keep(text, count);
}

CItemValue EvalAST::textPart(const wchar_t* text, int start, int count)
{
    // A null text, a negative start or a count of zero or less gives the empty text.
    if (!text || start < 0 || count <= 0)
        return CItemValue(eDtWString);
    // The text's length as far as the part reaches.
    const size_t end = wcsnlen(text, static_cast<size_t>(start) + static_cast<size_t>(count));
    if (static_cast<size_t>(start) >= end)
        return CItemValue(eDtWString);
    const size_t kept = end - static_cast<size_t>(start);
    // When scratch keeps the part, the value borrows it; otherwise the value is built from the
    // text, start and count.
    if (const wchar_t* part = scratch.keep(text + start, kept))
        return CItemValue::Borrowed(part);
    return CItemValue(text, start, count);
}

CItemValue EvalAST::evalLen(const ContextItem& scope, const EqnNode& fnc)
{
    static const ParamType expectType[] = {kText};
    return apply(scope, fnc, expectType,
                 [&](const Arguments<1>& a) { return CItemValue(a[0].size()); });
}

CItemValue EvalAST::evalLeft(const ContextItem& scope, const EqnNode& fnc)
{
    static const ParamType expectType[] = {kText, kNumber};
    return apply(scope, fnc, expectType,
                 [&](const Arguments<2>& a) { return textPart(a[0].getString(), 0, a[1].toInt()); });
}

CItemValue EvalAST::evalRight(const ContextItem& scope, const EqnNode& fnc)
{
    static const ParamType expectType[] = {kText, kNumber};
    return apply(scope, fnc, expectType, [&](const Arguments<2>& a) {
        const int length = a[0].size();
        // The count is clamped into the text: right("hello", 3) starts at 2 and gives "llo", a
        // count of 9 gives the whole text, and -1 gives the empty text.
        const int kept = std::clamp(a[1].toInt(), 0, length);
        return textPart(a[0].getString(), length - kept, kept);
    });
}

CItemValue EvalAST::evalMid(const ContextItem& scope, const EqnNode& fnc)
{
    static const ParamType expectType[] = {kText, kNumber, kNumber};
    return apply(scope, fnc, expectType, [&](const Arguments<3>& a) {
        // The start is 1-based and held in a long long, so start - 1 cannot overflow before
        // Position clamps it; mid("hello", 2, 3) gives "ell", and start 0 gives the empty text.
        const long long start = a[1].toInt();
        const int count = a.has(2) ? a[2].toInt() : INT_MAX;
        return textPart(a[0].getString(), Position(start - 1), count);
    });
}

CItemValue EvalAST::evalFind(const ContextItem& scope, const EqnNode& fnc)
{
    static const ParamType expectType[] = {kText, kText, kNumber};
    return apply(scope, fnc, expectType, [&](const Arguments<3>& a) {
        const wchar_t* sought = a[0].getString();
        const wchar_t* text = a[1].getString();
        const long long soughtLength = a[0].size();
        const long long textLength = a[1].size();
        const long long start = a.has(2) ? a[2].toInt() : 1;
        // Positions are 1-based and a miss gives a null value; an empty text holds only the empty
        // text, and only at start 1.
        if (textLength == 0)
            return soughtLength == 0 && start == 1 ? CItemValue(1) : CItemValue();
        // The empty text is found at the start itself, for any start from 1 to one past the end.
        if (soughtLength == 0)
            return start >= 1 && start <= textLength + 1 ? CItemValue(static_cast<int>(start)) : CItemValue();
        // A start that leaves too little text for the sought text misses without searching.
        if (start < 1 || start + soughtLength - 1 > textLength)
            return CItemValue();
        const wchar_t* found = std::wcsstr(text + (start - 1), sought);
        // The search is case-sensitive and begins at start - 1; find("lo", "hello") finds the pair
        // at offset 3 and answers 4.
        return found ? CItemValue(static_cast<int>(found - text + 1)) : CItemValue();
    });
}

CItemValue EvalAST::evalTrim(const ContextItem& scope, const EqnNode& fnc)
{
    static const ParamType expectType[] = {kText};
    return apply(scope, fnc, expectType, [&](const Arguments<1>& a) { return a[0].trim(); });
}

CItemValue EvalAST::evalValue(const ContextItem& scope, const EqnNode& fnc)
{
    static const ParamType expectType[] = {kText};
    return apply(scope, fnc, expectType,
                 [&](const Arguments<1>& a) { return CItemValue(std::wcstod(a[0].getString(), nullptr)); });
}

CItemValue EvalAST::evalStr(const ContextItem& scope, const EqnNode& fnc)
{
    static const ParamType expectType[] = {kNumber, kNumber, kNumber};
    return apply(scope, fnc, expectType, [&](const Arguments<3>& a) {
        // Width defaults to 16; decimals default to 6 with no width and to 0 when only a width is
        // given.
        int width = a.has(1) ? a[1].toInt() : 16;
        int decimals = a.has(2) ? a[2].toInt() : (a.has(1) ? 0 : 6);
        // A width below 1 becomes 1 with no decimals; more decimals than width drop to the width,
        // so str(2.5, 3, 5) prints 2.500, with no padding.
        if (width < 1) {
            width = 1;
            decimals = 0;
        } else if (decimals < 0) {
            decimals = 0;
        } else if (decimals > width) {
            decimals = width == 1 ? 0 : width;
        }
        return CItemValue(FormatFixed(a[0].toDouble(), width, decimals).c_str());
    });
}

CItemValue EvalAST::evalMatch(const ContextItem& scope, const EqnNode& fnc)
{
    static const ParamType expectType[] = {kText, kText};
    return apply(scope, fnc, expectType, [&](const Arguments<2>& a) {
        const wchar_t* text = a[0].getString();
        const wchar_t* pattern = a[1].getString();
        // An empty pattern matches any text without calling the matcher.
        if (!*pattern)
            return CItemValue(true);
        return CItemValue(match(text, pattern));
    });
}

// ------------------------------------------------------------------------------------------
// The matcher

wchar_t EvalAST::patternCh(const wchar_t* unit)
{
    // An unescaped * or ? becomes the pattStar or pattQues marker; a backslash makes the next
    // character literal.
    const wchar_t c = *unit;
    if (c == L'\\')
        return unit[1];  // a final backslash gives the terminator, which matches nothing
    if (c == L'*')
        return pattStar;
    if (c == L'?')
        return pattQues;
    return c;
}

wchar_t EvalAST::nextPatternCh(const wchar_t*& pattern)
{
    // An escape pair is stepped over as one unit unless its backslash is last; at the terminator
    // the pointer stays put.
    if (*pattern)
        pattern += (pattern[0] == L'\\' && pattern[1]) ? 2 : 1;
    return patternCh(pattern);
}

bool EvalAST::matchLit(const wchar_t*& text, const wchar_t*& pattern)
{
    // A literal needs a text character and never matches the terminator that a trailing backslash
    // yields.
    if (!*text)
        return false;
    const wchar_t expected = patternCh(pattern);
    // Letters compare by their single-byte lower case; other characters as they are.
    if (expected == L'\0' || llk::foldCase(*text) != llk::foldCase(expected))
        return false;
    ++text;
    nextPatternCh(pattern);
    return true;
}

bool EvalAST::matchWild1(const wchar_t*& text, const wchar_t*& pattern)
{
    // A ? takes exactly one character, so it fails at the end of the text.
    if (!*text)
        return false;
    ++text;
    nextPatternCh(pattern);
    return true;
}

bool EvalAST::matchWildN(const wchar_t*& text, const wchar_t*& pattern)
{
    // A run of stars acts as one star, which takes no text yet; match widens it on a mismatch.
    while (*pattern && patternCh(pattern) == pattStar)
        nextPatternCh(pattern);
    // Stars that end the pattern take all the remaining text.
    if (!*pattern) {
        text += std::wcslen(text);
        return true;
    }
    // Every unit after the stars needs a character, so an exhausted text fails here.
    return *text != L'\0';
}

bool EvalAST::match(const wchar_t*& text, const wchar_t*& pattern)
{
    // Backtracking goes only to the latest run of "*": it extends that run by one character
    // and tries the rest again. Earlier runs never need another try, so the work is bounded
    // by the product of the two lengths.
    const wchar_t* starPattern = nullptr;
    const wchar_t* starText = nullptr;
    for (;;) {
        if (*pattern) {
            const wchar_t unit = patternCh(pattern);
            if (unit == pattStar) {
                if (!matchWildN(text, pattern))
                    return false;
                if (!*pattern)
                    return true;
                // starPattern marks the unit after the stars, and starText marks where the next
                // retry resumes.
                starPattern = pattern;
                starText = text;
                continue;
            }
            const bool stepped = unit == pattQues ? matchWild1(text, pattern) : matchLit(text, pattern);
            if (stepped)
                continue;
        } else if (!*text) {
            return true;
        }
        // A mismatch: let the latest "*" take one more character.
        if (!starPattern || !*starText)
            return false;
        // A retry needs a star and text left for it; "abcbd" against "a*bd" fails from bcbd at c
        // against d, fails from cbd at once, and matches from bd.
        text = ++starText;
        pattern = starPattern;
    }
}
