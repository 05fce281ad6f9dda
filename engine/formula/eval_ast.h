// EvalAST: computes the value of a formula tree for the item of an evaluation scope. Literals
// become values, identifiers go to the scope, operators follow one protocol for errors, nulls
// and types, and the 28 built-in functions are members of their own. Nothing here throws on a
// formula problem: every failure is an error value (CItemValue with an EEqnError code and a
// formatted message), and when two errors meet the one of higher precedence wins, the left
// one on a tie.
//
// In a driver rule evaluated for a real flow an error of precedence below 5 ends the
// evaluation at once with a plain error value (no message): the rule is false anyway.
//
// The walk takes nodes as plain pointers (EqnNode) and allocates nothing on its usual paths:
// a name that is a text gives a value borrowing the node's text, and the parts of a text that
// left, right and mid give are kept in the evaluator's scratch texts, which values borrow
// until the next outermost evaluation; the equation target hands out values that own their
// text.
#pragma once

#include <cstddef>
#include <cwchar>
#include <memory>
#include <new>
#include <string>
#include <vector>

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

// Texts computed during one evaluation, in blocks that never move, so that values may borrow
// them; forgetting them keeps the blocks for the next evaluation. An evaluation keeps at most
// kBlocks blocks, and a text only when it fits into one block.
class ScratchTexts {
public:
    // A terminated copy of text[0..count), or null when it does not fit.
    const wchar_t* keep(const wchar_t* text, std::size_t count)
    {
        if (count >= room)
            return keepInNextBlock(text, count);
        wchar_t* kept = free;
        std::wmemcpy(kept, text, count);
        kept[count] = L'\0';
        free += count + 1;
        room -= count + 1;
        return kept;
    }
    void forget()
    {
        block = 0;
        free = blocks.empty() ? nullptr : blocks[0].get();
        room = blocks.empty() ? 0 : kBlockSize;
    }

private:
    static constexpr std::size_t kBlockSize = 4096;  // characters
    static constexpr std::size_t kBlocks = 16;

    const wchar_t* keepInNextBlock(const wchar_t* text, std::size_t count);

    std::vector<std::unique_ptr<wchar_t[]>> blocks;
    std::size_t block = 0;     // the block being filled
    wchar_t* free = nullptr;   // its first free character
    std::size_t room = 0;      // and how many are free
};

class EvalAST {
public:
    explicit EvalAST(CEquationTarget& target);
    EvalAST(const EvalAST&) = delete;
    EvalAST& operator=(const EvalAST&) = delete;

    CEquationTarget& getTarget() const { return target; }
    // Forgets the scratch texts of earlier evaluations: no value may borrow them any more.
    void forgetScratchTexts() { scratch.forget(); }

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
    // The value of an infix node whose left operand has the value left (which it may take).
    CItemValue evalInfix(const ContextItem& scope, const EqnNode& node, CItemValue& left);
    // The value of an infix node.
    [[gnu::noinline]] CItemValue evaluateInfix(const ContextItem& scope, const EqnNode& node);
    // The value of a chain of infix nodes down the left edge from node: of `depth` nodes (at
    // most kShortChain), or of any length.
    static constexpr int kShortChain = 8;
    CItemValue evaluateShortChain(const ContextItem& scope, const EqnNode& node, int depth);
    [[gnu::noinline]] CItemValue evaluateChain(const ContextItem& scope, const EqnNode& node);
    // The value of a node that is no infix operator (or, through evaluate, one that is).
    CItemValue evaluateOperand(const ContextItem& scope, const EqnNode& node);

    // The operand of a prefix operator, which must be of type expected (11 or 131), and the
    // operator's value.
    template <class Op>
    CItemValue evalUnaryOperator(const ContextItem& scope, const EqnNode& node, EDataType expected);
    template <class Op>
    CItemValue evalUnaryLogicalOperator(const ContextItem& scope, const EqnNode& node);
    template <class Op>
    CItemValue evalBinaryLogicalOperator(const ContextItem& scope, const EqnNode& node, CItemValue& left);
    template <class Op>
    CItemValue evalBinaryCompareOperator(const ContextItem& scope, const EqnNode& node, CItemValue& left);
    template <class Op>
    CItemValue evalUnaryArithOperator(const ContextItem& scope, const EqnNode& node);
    template <class Op>
    CItemValue evalBinaryStringOperator(const ContextItem& scope, const EqnNode& node, CItemValue& left);
    template <class Op>
    CItemValue evalBinaryArithOperator(const ContextItem& scope, const EqnNode& node,
                                       CItemValue& left, const bool zeroTest);

    // Whether the left operand of an infix operator settles its value before the right one
    // is evaluated: an error that ends the evaluation, or false before `and` (andShortCut)
    // while evaluating; settledByLeft is that value.
    bool leftSettles(const ContextItem& scope, bool andShortCut, const CItemValue& left) const;
    CItemValue settledByLeft(const ContextItem& scope, CItemValue& left) const;
    // The value of an infix operator one of whose operands is an error: the right one when it
    // ends the evaluation, else the error that wins.
    CItemValue settledByErrors(const ContextItem& scope, CItemValue& left, CItemValue& right) const;
    CItemValue typeError(const ContextItem& scope, const EqnNode& node, EDataType expected,
                         const CItemValue& actual);
    // The null and type rules of an infix family whose operands must be of type expected; true
    // when `result` holds the operator's value: false for a null operand when nullIsFalse,
    // else the null operand itself, or the type error of the first operand that fails.
    bool screenOperands(const ContextItem& scope, const EqnNode& node, EDataType expected,
                        bool nullIsFalse, CItemValue& left, CItemValue& right, CItemValue& result);

    // The arguments of one call, at most N, each made in place as it is fetched; the places
    // that no argument takes hold null.
    template <int N>
    class Arguments {
    public:
        Arguments() = default;
        Arguments(const Arguments&) = delete;
        Arguments& operator=(const Arguments&) = delete;
        ~Arguments()
        {
            for (int i = made; i-- > 0;)
                place(i)->~CItemValue();
        }
        const CItemValue& operator[](int i) const { return *place(i); }
        // Whether the call has an argument at the position (0-based).
        bool has(int i) const { return i < count; }
        bool full() const { return count == N; }
        // The next argument, the value that make gives.
        template <class Make>
        CItemValue& add(Make make)
        {
            CItemValue* value = ::new (room[made]) CItemValue(make());
            count = ++made;
            return *value;
        }
        // Null in the places that no argument took.
        void fillRest()
        {
            for (; made < N; ++made)
                ::new (room[made]) CItemValue();
        }
        int size() const { return count; }

    private:
        CItemValue* place(int i) const
        {
            return std::launder(reinterpret_cast<CItemValue*>(const_cast<unsigned char*>(room[i])));
        }

        alignas(CItemValue) unsigned char room[N][sizeof(CItemValue)];
        int made = 0;
        int count = 0;
    };

    // Fetches the arguments of a call against rows[0..], as many as the call has (at most
    // N); true when the function's value is already in `result` (an argument that ends the
    // evaluation, or the merged error of the arguments).
    template <int N>
    bool fetchArguments(const ContextItem& scope, const EqnNode& fnc, const ParamType* rows,
                        Arguments<N>& args, CItemValue& result)
    {
        for (EqnNode arg = fnc.firstChild().nextSibling(); arg && !args.full(); arg = arg.nextSibling()) {
            const int index = args.size();
            CItemValue& value =
                args.add([&] { return evalParameterValue(scope, fnc, arg, rows[index], index); });
            if (scope.shortCircuitOnError(value)) {
                result = std::move(value);
                args.fillRest();
                return true;
            }
        }
        args.fillRest();
        bool anyError = false;
        for (int i = 0; i < args.size(); ++i)
            anyError = anyError || args[i].isError();
        if (!anyError)
            return false;
        CItemValue merged;
        for (int i = 0; i < args.size(); ++i)
            merged.reduceErrors(args[i]);
        result = std::move(merged);
        return true;
    }
    // Fetches the arguments against rows and, unless that settles the function's value,
    // computes it from them.
    template <int N, class Compute>
    CItemValue apply(const ContextItem& scope, const EqnNode& fnc, const ParamType (&rows)[N],
                     Compute compute)
    {
        Arguments<N> args;
        CItemValue result;
        if (fetchArguments(scope, fnc, rows, args, result))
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

    // At most count characters of text from start, as left, right and mid cut them (the
    // rules of CItemValue::setString), in a value that borrows the scratch texts when they
    // have room.
    CItemValue textPart(const wchar_t* text, int start, int count);

    CEquationTarget& target;
    ScratchTexts scratch;
};
