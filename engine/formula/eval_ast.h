// EvalAST: computes the value of a formula tree for the item of an evaluation scope. Literals
// become values, identifiers go to the scope, operators follow one protocol for errors, nulls
// and types, and the 28 built-in functions are members of their own. Nothing here throws on a
// formula problem: every failure is an error value (CItemValue with an EEqnError code and a
// formatted message), and when two errors meet the one of higher precedence wins, the left
// one on a tie.
//
// In a driver rule evaluated for a real flow an error of precedence below 5 ends the
// evaluation at once with a plain error value (no message): the rule is false anyway.
#pragma once

#include <string>

#include "engine/foundation/eqn_error_codes.h"
#include "engine/foundation/item_types.h"
#include "engine/foundation/item_value.h"
#include "engine/formula/context.h"

namespace llk {
class LLkException;
class MismatchedTokenException;
class NoViableAltException;
} // namespace llk

class CEquationTarget;

// What an argument of a built-in function must be: a data type (8 text, 11 boolean, 12 any,
// 131 number; max and min also 3, 5, 8 and 10 taken from a value) and whether null also
// satisfies it.
struct ParamType {
    EDataType type;
    bool nullAccepted;
};

class EvalAST {
public:
    explicit EvalAST(CEquationTarget& target);
    EvalAST(const EvalAST&) = delete;
    EvalAST& operator=(const EvalAST&) = delete;

    CEquationTarget& getTarget() const { return target; }

    // The value of the tree at node (not null) in scope. Chains of infix operators are walked
    // without a call per operand, so that a formula of any length leaves the stack alone.
    CItemValue evaluate(const ContextItem& scope, const EqnNode& node);
    // The value of an FNC tree.
    CItemValue evalFunction(const ContextItem& scope, const EqnNode& fnc);
    // An argument of a built-in function tested against its row; index counts from 0. A value
    // that fails the row becomes error 10 naming the function's keyword.
    CItemValue evalParameterValue(const ContextItem& scope, const EqnNode& fnc,
                                  const EqnNode& argument, const ParamType& row, const int index);

    // An error value whose message names the outermost formula's kind and name, the node
    // (text) and position (column), and up to three further texts; a plain error without a
    // message when it ends a driver rule early.
    CItemValue createError(const ContextItem& scope, const EEqnError code, const EqnNode& node,
                           const EqnNode& position, const std::wstring& p1 = std::wstring(),
                           const std::wstring& p2 = std::wstring(),
                           const std::wstring& p3 = std::wstring());
    // Error values for a formula that failed to parse (codes 2, 3, 4 or 23). They name the
    // outermost formula of the target's active stack, which must not be empty.
    CItemValue createError(const llk::NoViableAltException& e);
    CItemValue createError(const llk::MismatchedTokenException& e);
    CItemValue createError(const llk::LLkException& e);
    // The null value; the text is not kept.
    CItemValue internalError(const ContextItem& scope, const EqnNode& node, const std::wstring& text);
    // Whether an error of this code, met for this item, ends the evaluation at once.
    bool shortCircuitError(const COID& item, const EEqnError code) const;

    // The text that names a node in a message.
    std::wstring formatNode(const EqnNode& node) const;
    std::wstring formatIdentifier(const EqnNode& node) const;
    // Trims blanks around the texts of quoted identifier parts, in the tree.
    void normalizeIdentifier(const EqnNode& node) const;

    // 1, -1 or 0 (also for not-a-number).
    double Sign(const double& x) const;
    int Sign(const int& x) const;

    CItemValue evalFloat(const ContextItem& scope, const EqnNode& node) const;
    CItemValue evalInt(const ContextItem& scope, const EqnNode& node) const;

    // ---- built-in functions: each takes the scope and the FNC node -------------------------
    CItemValue evalAbs(const ContextItem& scope, const EqnNode& fnc);
    CItemValue evalDegrees(const ContextItem& scope, const EqnNode& fnc);
    CItemValue evalExp(const ContextItem& scope, const EqnNode& fnc);
    CItemValue evalMax(const ContextItem& scope, const EqnNode& fnc);
    CItemValue evalMin(const ContextItem& scope, const EqnNode& fnc);
    CItemValue evalPi(const ContextItem& scope, const EqnNode& fnc);
    CItemValue evalPower(const ContextItem& scope, const EqnNode& fnc);
    CItemValue evalQuotient(const ContextItem& scope, const EqnNode& fnc);
    CItemValue evalRadians(const ContextItem& scope, const EqnNode& fnc);
    CItemValue evalRound(const ContextItem& scope, const EqnNode& fnc);
    CItemValue evalSign(const ContextItem& scope, const EqnNode& fnc);
    CItemValue evalSqrt(const ContextItem& scope, const EqnNode& fnc);
    CItemValue evalTrunc(const ContextItem& scope, const EqnNode& fnc);
    CItemValue evalIsClose(const ContextItem& scope, const EqnNode& fnc);

    CItemValue evalFind(const ContextItem& scope, const EqnNode& fnc);
    CItemValue evalLeft(const ContextItem& scope, const EqnNode& fnc);
    CItemValue evalLen(const ContextItem& scope, const EqnNode& fnc);
    CItemValue evalMatch(const ContextItem& scope, const EqnNode& fnc);
    CItemValue evalMid(const ContextItem& scope, const EqnNode& fnc);
    CItemValue evalRight(const ContextItem& scope, const EqnNode& fnc);
    CItemValue evalStr(const ContextItem& scope, const EqnNode& fnc);
    CItemValue evalTrim(const ContextItem& scope, const EqnNode& fnc);
    CItemValue evalValue(const ContextItem& scope, const EqnNode& fnc);

    CItemValue evalIf(const ContextItem& scope, const EqnNode& fnc);
    CItemValue evalIsError(const ContextItem& scope, const EqnNode& fnc);
    CItemValue evalIsNull(const ContextItem& scope, const EqnNode& fnc);
    CItemValue evalHasAttribute(const ContextItem& scope, const EqnNode& fnc);
    CItemValue evalIsChildOf(const ContextItem& scope, const EqnNode& fnc);

    // ---- the wildcard matcher of match ---------------------------------------------------
    // Cursors into terminated wide texts, advanced in place. A pattern is read in units: a
    // backslash and the character after it, or one other character.
    static constexpr wchar_t pattQues = static_cast<wchar_t>(0xE001);  // any one character
    static constexpr wchar_t pattStar = static_cast<wchar_t>(0xE002);  // any run of characters

    // Whole-text match of the rest of pattern against the rest of text: "*" any run, "?" one
    // character, a backslash makes the next character literal, letters compare without regard
    // to case. Work is bounded by the product of the two lengths.
    static bool match(const wchar_t*& text, const wchar_t*& pattern);
    // One literal unit against one character.
    static bool matchLit(const wchar_t*& text, const wchar_t*& pattern);
    // One "?" unit against one character.
    static bool matchWild1(const wchar_t*& text, const wchar_t*& pattern);
    // Passes a run of "*" units; true when the pattern then is exhausted (the text cursor then
    // at its end) or the text has characters left to try.
    static bool matchWildN(const wchar_t*& text, const wchar_t*& pattern);
    // The pattern character of the unit at the cursor: a sentinel for an unescaped "*" or "?",
    // the escaped character after a backslash (the terminator after a final backslash).
    static wchar_t patternCh(const wchar_t* unit);
    // Moves past the current unit; the pattern character of the unit it arrives at.
    static wchar_t nextPatternCh(const wchar_t*& pattern);

private:
    // The value of an infix node whose left operand has the value left.
    CItemValue evalInfix(const ContextItem& scope, const EqnNode& node, CItemValue left);
    // The value of a node that is no infix operator (or, through evaluate, one that is).
    CItemValue evaluateOperand(const ContextItem& scope, const EqnNode& node);

    // The operand of a prefix operator, which must be of type expected (11 or 131), and the
    // operator's value.
    template <class Op>
    CItemValue evalUnaryOperator(const ContextItem& scope, const EqnNode& node, EDataType expected);
    template <class Op>
    CItemValue evalUnaryLogicalOperator(const ContextItem& scope, const EqnNode& node);
    template <class Op>
    CItemValue evalBinaryLogicalOperator(const ContextItem& scope, const EqnNode& node, CItemValue left);
    template <class Op>
    CItemValue evalBinaryCompareOperator(const ContextItem& scope, const EqnNode& node, CItemValue left);
    template <class Op>
    CItemValue evalUnaryArithOperator(const ContextItem& scope, const EqnNode& node);
    template <class Op>
    CItemValue evalBinaryStringOperator(const ContextItem& scope, const EqnNode& node, CItemValue left);
    template <class Op>
    CItemValue evalBinaryArithOperator(const ContextItem& scope, const EqnNode& node,
                                       CItemValue left, const bool zeroTest);

    // The right operand of an infix operator whose left one is given, after the short-circuit
    // and error steps; true when `result` already holds the operator's value.
    bool evalOperands(const ContextItem& scope, const EqnNode& node, bool andShortCut,
                      CItemValue& left, CItemValue& right, CItemValue& result);
    CItemValue typeError(const ContextItem& scope, const EqnNode& node, EDataType expected,
                         const CItemValue& actual);
    // The null and type rules of an infix family whose operands must be of type expected; true
    // when `result` holds the operator's value: false for a null operand when nullIsFalse,
    // else the null operand itself, or the type error of the first operand that fails.
    bool screenOperands(const ContextItem& scope, const EqnNode& node, EDataType expected,
                        bool nullIsFalse, CItemValue& left, CItemValue& right, CItemValue& result);

    // The arguments of one call, at most N.
    template <int N>
    struct Arguments {
        CItemValue value[N];
        int count = 0;
        const CItemValue& operator[](int i) const { return value[i]; }
        // Whether the call has an argument at the position (0-based).
        bool has(int i) const { return i < count; }
    };

    // Fetches the arguments of a call against rows[0..], as many as the call has (at most
    // capacity); true when the function's value is already in `result` (an argument that ends
    // the evaluation, or the merged error of the arguments).
    bool fetchArguments(const ContextItem& scope, const EqnNode& fnc, const ParamType* rows,
                        int capacity, CItemValue* args, int& count, CItemValue& result);
    // Fetches the arguments against rows and, unless that settles the function's value,
    // computes it from them.
    template <int N, class Compute>
    CItemValue apply(const ContextItem& scope, const EqnNode& fnc, const ParamType (&rows)[N],
                     Compute compute)
    {
        Arguments<N> args;
        CItemValue result;
        if (fetchArguments(scope, fnc, rows, N, args.value, args.count, result))
            return result;
        return compute(args);
    }
    CItemValue evalExtreme(const ContextItem& scope, const EqnNode& fnc, bool greatest);
    // The name argument of hasattribute and ischildof: name points into the tree or into
    // holder, and is null for a null value. True when holder is an error, the function's value.
    bool nameArgument(const ContextItem& scope, const EqnNode& fnc, bool literalDigits,
                      CItemValue& holder, const wchar_t*& name);
    // The parameters and message of a parse error.
    CItemValue parseError(EEqnError code, const std::wstring& p3 = std::wstring(),
                          const std::wstring& p4 = std::wstring());
    CItemValue formatError(EEqnError code, const std::wstring& nodeText,
                           const std::wstring& column, const std::wstring& p1,
                           const std::wstring& p2, const std::wstring& p3);

    CEquationTarget& target;
};
