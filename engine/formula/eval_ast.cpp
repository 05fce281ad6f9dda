/*
 * Computes the value of a parsed formula tree, in a scope, as a CItemValue. evaluate sends plain
 * operands to evaluateOperand and infix nodes to evaluateInfix. evaluateInfix measures the chain
 * down the left edge: a short chain recurses through evaluateShortChain, and a longer one is
 * walked in a loop by evaluateChain with LeftSpine and ChainValue. All binary operators follow the
 * same order: leftSettles or settledByLeft before the right operand is evaluated, then
 * settledByErrors, then screenOperands or their own null and type checks, then Op. The tree is
 * written to on first evaluation: identifiers are trimmed and literals cache their parsed numbers
 * in the node's learnt fields.
 */
#include "engine/formula/eval_ast.h"

#include <cmath>
#include <cwchar>
#include <functional>
#include <new>
#include <type_traits>
#include <vector>

#include "engine/foundation/eqn_error.h"
#include "engine/formula/brix_ast.h"
#include "engine/formula/brix_expr_token_types.h"
#include "engine/formula/equation_target.h"
#include "engine/parser/mismatched_token_exception.h"
#include "engine/parser/no_viable_alt_exception.h"

namespace {

using Tokens = BrixExprTokenTypes;

// Supplies the expected-type text in type-error messages.
std::wstring TypeName(EDataType type) { return CEqnError::getEqnString(type); }

// Decimal text for columns and for the 1-based argument positions in messages.
std::wstring Number(int n) { return std::to_wstring(n); }

} // namespace

// The function objects of the operators that the standard library does not provide.
template <class T>
struct fnc_logical_not {
    // Reached only through evalUnaryOperator, after the operand has been checked to be a boolean.
    T operator()(const T& a) const { return !a; }
};

template <class T>
struct fnc_logical_and {
    // Both operands are already evaluated and screened when this runs. The skipping of the right
    // side of `and` happens earlier, in leftSettles.
    T operator()(const T& a, const T& b) const { return a && b; }
};

template <class T>
struct fnc_logical_or {
    T operator()(const T& a, const T& b) const { return a || b; }
};

template <class T>
struct fnc_unary_plus {
    // Returns the operand unchanged, but the operand must still pass the number check, so +"x" is
    // a type error.
    T operator()(const T& a) const { return a; }
};

template <class T>
struct fnc_power {
    // Always computed in double, so even two integers give a value made from a double; 2 ^ 3 gives
    // T(8.0).
    T operator()(const T& a, const T& b) const { return T(std::pow(a.toDouble(), b.toDouble())); }
};

namespace {

// The value of left op right, made in left's place: the compound assignment of the operator
// that Op applies, where CItemValue has one.
template <class Op>
CItemValue Arithmetic(CItemValue& left, const CItemValue& right)
{
    using V = CItemValue;
    // For the five standard operators, left is changed in place and then moved out, so the
    // caller's left is consumed. Any other Op, such as fnc_power, builds a fresh value from both
    // operands.
    if constexpr (std::is_same_v<Op, std::plus<V>>)
        left += right;
    else if constexpr (std::is_same_v<Op, std::minus<V>>)
        left -= right;
    else if constexpr (std::is_same_v<Op, std::multiplies<V>>)
        left *= right;
    else if constexpr (std::is_same_v<Op, std::divides<V>>)
        left /= right;
    else if constexpr (std::is_same_v<Op, std::modulus<V>>)
        left %= right;
    else
        return Op()(left, right);
    // Moves instead of copying; the caller must not read left afterwards.
    return std::move(left);
}

} // namespace

// Holds a reference only, so the target must outlive the evaluator.
EvalAST::EvalAST(CEquationTarget& owner) : target(owner) {}

// ------------------------------------------------------------------------------------------
// The walk

namespace {

// The infix operators: their left operand may be another infix operator, one level deeper per
// operand of a chain.
bool IsInfix(int type)
{
    // Must list exactly the types that evalInfix handles. A type handled there but missing here
    // would reach evaluateOperand's default and give the null value.
    switch (type) {
    case Tokens::LITERAL_and:
    case Tokens::LITERAL_or:
    case Tokens::MULT:
    case Tokens::DIV:
    case Tokens::MOD:
    case Tokens::PLUS:
    case Tokens::MINUS:
    case Tokens::POWER2:
    case Tokens::CONCAT:
    case Tokens::EQ:
    case Tokens::NE:
    case Tokens::LESS:
    case Tokens::LE:
    case Tokens::GT:
    case Tokens::GE:
        return true;
    default: return false;
    }
}

// The running value of a chain, in two places that take turns: each operator's value is made
// in the free place from the value in the other, which then ends; no value is moved.
class ChainValue {
public:
    // Builds the first value in slot 0, and live starts at 0.
    template <class Make>
    explicit ChainValue(Make make)
    {
        ::new (room[0]) CItemValue(make());
    }
    // Only the live slot holds an object; between calls to next the other slot is raw bytes.
    ~ChainValue() { current().~CItemValue(); }
    ChainValue(const ChainValue&) = delete;
    ChainValue& operator=(const ChainValue&) = delete;

    // std::launder is needed because the object was created by placement new in raw storage.
    CItemValue& current() { return *std::launder(reinterpret_cast<CItemValue*>(room[live])); }
    // Replaces the value with make(value).
    template <class Make>
    void next(Make make)
    {
        ::new (room[1 - live]) CItemValue(make(current()));
        // Ends the old value before live flips, because current() picks its slot through live.
        current().~CItemValue();
        live = 1 - live;
    }

private:
    // Two slots of raw storage, aligned and sized for CItemValue, so the chain's running value
    // never goes to the heap.
    alignas(CItemValue) unsigned char room[2][sizeof(CItemValue)];
    int live = 0;
};

// The infix nodes down the left edge of a chain, the root first. Short chains stay in place;
// a longer one moves to the heap.
class LeftSpine {
public:
    // The first 32 nodes go in the fixed array and the rest in the vector; count counts both.
    void push(BRIXAST* node)
    {
        if (count < kInPlace)
            inPlace[count] = node;
        else
            spilled.push_back(node);
        ++count;
    }
    std::size_t size() const { return count; }
    // The caller must keep i below size(). For example, i = 40 reads spilled[8].
    BRIXAST* operator[](std::size_t i) const { return i < kInPlace ? inPlace[i] : spilled[i - kInPlace]; }

private:
    static constexpr std::size_t kInPlace = 32;
    // Left uninitialised; only entries below count are ever read.
    BRIXAST* inPlace[kInPlace];
    std::vector<BRIXAST*> spilled;
    std::size_t count = 0;
};

} // namespace

CItemValue EvalAST::evaluate(const ContextItem& scope, const EqnNode& node)
{
    // Operands and right operands re-enter here, so nesting through parentheses or arguments still
    // recurses.
    if (!IsInfix(node.type()))
        return evaluateOperand(scope, node);
    return evaluateInfix(scope, node);
}

CItemValue EvalAST::evaluateInfix(const ContextItem& scope, const EqnNode& node)
{
    // A short chain is followed by a call per operator; a longer one by evaluateChain.
    int depth = 1;
    // depth counts the infix nodes down the left edge, starting at 1 for node. In "a+b+c" the
    // inner + has a as its first child, so depth is 2. The loop stops as soon as depth reaches 9,
    // so this scan never goes deeper than kShortChain + 1 nodes.
    for (BRIXAST* next = node->firstChild(); IsInfix(next->nodeType()); next = next->firstChild()) {
        if (++depth > kShortChain)
            return evaluateChain(scope, node);
    }
    return evaluateShortChain(scope, node, depth);
}

CItemValue EvalAST::evaluateShortChain(const ContextItem& scope, const EqnNode& node, int depth)
{
    BRIXAST* first = node->firstChild();
    // Recurses depth - 1 times. For "a+b+c" with depth 2, the inner call evaluates a and applies
    // the inner +, and this call then applies the root + with c. At depth 1 the first child is
    // known not to be infix, because the count stopped there.
    CItemValue left = depth > 1 ? evaluateShortChain(scope, first, depth - 1) : evaluateOperand(scope, first);
    // left is passed by reference, and evalInfix may consume it.
    return evalInfix(scope, node, left);
}

CItemValue EvalAST::evaluateChain(const ContextItem& scope, const EqnNode& node)
{
    // A chain "a + b + c ..." is a tree as deep as it is long: its left edge is walked here,
    // bottom up, so that only real nesting (which the parser bounds) deepens the stack.
    LeftSpine spine;
    // After the loop, bottom is the deepest infix node, whose first child is the leftmost operand;
    // spine[0] is the root.
    BRIXAST* bottom = node.get();
    for (BRIXAST* next = bottom; IsInfix(next->nodeType());) {
        spine.push(next);
        bottom = next;
        next = next->firstChild();
    }
    // The leftmost operand is evaluated first, straight into the first slot.
    ChainValue value([&] { return evaluateOperand(scope, bottom->firstChild()); });
    // Applies the nodes from the deepest up to spine[1]. A spine of 10 nodes takes 9 steps. The
    // root is applied after the loop so that its result is returned directly rather than placed in
    // a slot.
    for (std::size_t i = spine.size(); i-- > 1;)
        value.next([&](CItemValue& left) { return evalInfix(scope, spine[i], left); });
    // The last intermediate value, which the root may have consumed, is destroyed when value goes
    // out of scope.
    return evalInfix(scope, spine[0], value.current());
}

CItemValue EvalAST::evalInfix(const ContextItem& scope, const EqnNode& node, CItemValue& left)
{
    using V = CItemValue;
    // Only DIV and MOD ask for the zero-divisor test. CONCAT reuses std::plus, but on operands
    // screened as texts.
    switch (node.type()) {
    case Tokens::LITERAL_and: return evalBinaryLogicalOperator<fnc_logical_and<V>>(scope, node, left);
    case Tokens::LITERAL_or: return evalBinaryLogicalOperator<fnc_logical_or<V>>(scope, node, left);
    case Tokens::MULT: return evalBinaryArithOperator<std::multiplies<V>>(scope, node, left, false);
    case Tokens::DIV: return evalBinaryArithOperator<std::divides<V>>(scope, node, left, true);
    case Tokens::MOD: return evalBinaryArithOperator<std::modulus<V>>(scope, node, left, true);
    case Tokens::PLUS: return evalBinaryArithOperator<std::plus<V>>(scope, node, left, false);
    case Tokens::MINUS: return evalBinaryArithOperator<std::minus<V>>(scope, node, left, false);
    case Tokens::POWER2: return evalBinaryArithOperator<fnc_power<V>>(scope, node, left, false);
    case Tokens::CONCAT: return evalBinaryStringOperator<std::plus<V>>(scope, node, left);
    case Tokens::EQ: return evalBinaryCompareOperator<std::equal_to<V>>(scope, node, left);
    case Tokens::NE: return evalBinaryCompareOperator<std::not_equal_to<V>>(scope, node, left);
    case Tokens::LESS: return evalBinaryCompareOperator<std::less<V>>(scope, node, left);
    case Tokens::LE: return evalBinaryCompareOperator<std::less_equal<V>>(scope, node, left);
    case Tokens::GT: return evalBinaryCompareOperator<std::greater<V>>(scope, node, left);
    case Tokens::GE: return evalBinaryCompareOperator<std::greater_equal<V>>(scope, node, left);
    // Gives the null value, since internalError discards its text.
    default: return internalError(scope, node, L"Unimplemented feature");
    }
}

CItemValue EvalAST::evaluateOperand(const ContextItem& scope, const EqnNode& node)
{
    using V = CItemValue;
    switch (node.type()) {
    case Tokens::UNARY_MINUS: return evalUnaryArithOperator<std::negate<V>>(scope, node);
    case Tokens::UNARY_PLUS: return evalUnaryArithOperator<fnc_unary_plus<V>>(scope, node);
    case Tokens::FLOAT_LITERAL: return evalFloat(scope, node);
    case Tokens::INTEGER_LITERAL: return evalInt(scope, node);
    case Tokens::FNC: return evalFunction(scope, node);
    case Tokens::SIMPLE_IDENT:
    case Tokens::COMPOUND_IDENT:
        // The first evaluation trims quoted parts in the tree itself and sets kNormalized, so
        // later evaluations skip the trim and scope.getValue always sees the trimmed text.
        if (!(node->learnt.flags & BRIXAST::Learnt::kNormalized)) {
            normalizeIdentifier(node);
            node->learnt.flags |= BRIXAST::Learnt::kNormalized;
        }
        return scope.getValue(node);
    case Tokens::LITERAL_false: return V(false);
    case Tokens::LITERAL_true: return V(true);
    // The same default-constructed value that internalError returns.
    case Tokens::LITERAL_null: return V();
    case Tokens::LITERAL_not: return evalUnaryLogicalOperator<fnc_logical_not<V>>(scope, node);
    default:
        // evaluate routes infix nodes to evaluateInfix, so this cannot loop back here.
        if (IsInfix(node.type()))
            return evaluate(scope, node);
        return internalError(scope, node, L"Unimplemented feature");
    }
}

CItemValue EvalAST::evalFunction(const ContextItem& scope, const EqnNode& fnc)
{
    // The keyword is the FNC node's first child; the arguments are its following siblings, which
    // is where fetchArguments starts.
    switch (fnc.firstChild().type()) {
    case Tokens::LITERAL_abs: return evalAbs(scope, fnc);
    case Tokens::LITERAL_degrees: return evalDegrees(scope, fnc);
    case Tokens::LITERAL_exp: return evalExp(scope, fnc);
    case Tokens::LITERAL_find: return evalFind(scope, fnc);
    case Tokens::LITERAL_max: return evalMax(scope, fnc);
    case Tokens::LITERAL_min: return evalMin(scope, fnc);
    case Tokens::LITERAL_pi: return evalPi(scope, fnc);
    case Tokens::LITERAL_power: return evalPower(scope, fnc);
    case Tokens::LITERAL_quotient: return evalQuotient(scope, fnc);
    case Tokens::LITERAL_radians: return evalRadians(scope, fnc);
    case Tokens::LITERAL_round: return evalRound(scope, fnc);
    case Tokens::LITERAL_sign: return evalSign(scope, fnc);
    case Tokens::LITERAL_sqrt: return evalSqrt(scope, fnc);
    case Tokens::LITERAL_trunc: return evalTrunc(scope, fnc);
    case Tokens::LITERAL_value: return evalValue(scope, fnc);
    case Tokens::LITERAL_hasattribute: return evalHasAttribute(scope, fnc);
    case Tokens::LITERAL_ischildof: return evalIsChildOf(scope, fnc);
    case Tokens::LITERAL_isclose: return evalIsClose(scope, fnc);
    case Tokens::LITERAL_iserror: return evalIsError(scope, fnc);
    case Tokens::LITERAL_isnull: return evalIsNull(scope, fnc);
    case Tokens::LITERAL_left: return evalLeft(scope, fnc);
    case Tokens::LITERAL_len: return evalLen(scope, fnc);
    case Tokens::LITERAL_match: return evalMatch(scope, fnc);
    case Tokens::LITERAL_mid: return evalMid(scope, fnc);
    case Tokens::LITERAL_right: return evalRight(scope, fnc);
    case Tokens::LITERAL_str: return evalStr(scope, fnc);
    case Tokens::LITERAL_trim: return evalTrim(scope, fnc);
    case Tokens::LITERAL_if: return evalIf(scope, fnc);
    default: return internalError(scope, fnc, L"Unsupported function");
    }
}

CItemValue EvalAST::evalParameterValue(const ContextItem& scope, const EqnNode& fnc,
                                       const EqnNode& argument, const ParamType& row, const int index)
{
    // Every path returns `value`, which is thus made in the caller's place.
    CItemValue value = evaluate(scope, argument);
    // Values of the right type, and errors, are returned untouched; a null passes only when the
    // row accepts null.
    if (value.isTypeOf(row.type, row.nullAccepted) || value.isError())
        return value;
    // This looks at the scope's outermost evaluation type, not the item id, so in a driver rule
    // any mismatch gives a plain error with no message.
    if (scope.initialEvalType() == eEvalDriverRule) {
        value = CItemValue(eErrInvalidArgumentType);
    } else {
        const EqnNode keyword = fnc.firstChild();
        // The keyword serves as both the named node and the column. The position is 1-based, so
        // index 0 appears as "1".
        value = createError(scope, eErrInvalidArgumentType, keyword, keyword, TypeName(row.type),
                            value.getTypeString(), Number(index + 1));
    }
    return value;
}

// ------------------------------------------------------------------------------------------
// Operators

bool EvalAST::leftSettles(const ContextItem& scope, bool andShortCut, const CItemValue& left) const
{
    // The `and` shortcut needs both andShortCut and scope.evaluating(). For example, `false and x`
    // while evaluating gives false without evaluating x. In any other mode, and always for `or`,
    // the right side is evaluated.
    return scope.shortCircuitOnError(left) ||
           (andShortCut && scope.evaluating() && left.getType() == eDtBoolean && !left.getBool());
}

CItemValue EvalAST::settledByLeft(const ContextItem& scope, CItemValue& left) const
{
    // When no ending error is present, leftSettles can only have held through the `and` case, so
    // the value is false.
    if (scope.shortCircuitOnError(left))
        return std::move(left);
    return CItemValue(false);
}

CItemValue EvalAST::settledByErrors(const ContextItem& scope, CItemValue& left, CItemValue& right) const
{
    // The left operand cannot end the evaluation here, since leftSettles would already have
    // returned it; only the right one needs this test.
    if (scope.shortCircuitOnError(right))
        return std::move(right);
    return reduceErrors(left, right);
}

CItemValue EvalAST::typeError(const ContextItem& scope, const EqnNode& node, EDataType expected,
                              const CItemValue& actual)
{
    // The message parameters are the node text, its column, the expected type name and the actual
    // type text.
    return createError(scope, eErrInvalidOperandType, node, node, TypeName(expected),
                       actual.getTypeString());
}

inline bool EvalAST::screenOperands(const ContextItem& scope, const EqnNode& node, EDataType expected,
                             bool nullIsFalse, CItemValue& left, CItemValue& right, CItemValue& result)
{
    // Nulls are checked before types. `null + 1` gives null and `null and true` gives false; when
    // both are null, the left one is returned.
    if (left.isNull() || right.isNull()) {
        if (nullIsFalse)
            result = false;
        else
            result = std::move(left.isNull() ? left : right);
        return true;
    }
    // Left is tested first, so when both operands fail, the message names the left operand's type.
    const CItemValue* failing = !left.isTypeOf(expected, false)    ? &left
                                : !right.isTypeOf(expected, false) ? &right
                                                                   : nullptr;
    if (!failing)
        return false;
    result = typeError(scope, node, expected, *failing);
    return true;
}

template <class Op>
CItemValue EvalAST::evalUnaryOperator(const ContextItem& scope, const EqnNode& node,
                                      EDataType expected)
{
    CItemValue operand = evaluate(scope, node.firstChild());
    // An error operand is returned as it stands, whether or not it ends the evaluation.
    if (operand.isError())
        return operand;
    if (!operand.isTypeOf(expected, false))
        return typeError(scope, node, expected, operand);
    return Op()(operand);
}

template <class Op>
CItemValue EvalAST::evalUnaryLogicalOperator(const ContextItem& scope, const EqnNode& node)
{
    return evalUnaryOperator<Op>(scope, node, eDtBoolean);
}

template <class Op>
CItemValue EvalAST::evalBinaryLogicalOperator(const ContextItem& scope, const EqnNode& node,
                                              CItemValue& left)
{
    // Chosen at compile time; only `and` gets the shortcut on a false left side.
    constexpr bool isAnd = std::is_same_v<Op, fnc_logical_and<CItemValue>>;
    if (leftSettles(scope, isAnd, left))
        return settledByLeft(scope, left);
    CItemValue right = evaluate(scope, node.firstChild().nextSibling());
    if (left.isError() || right.isError())
        return settledByErrors(scope, left, right);
    CItemValue result;
    // nullIsFalse is true, so any null operand makes a logical operator false.
    if (screenOperands(scope, node, eDtBoolean, true, left, right, result))
        return result;
    return Op()(left, right);
}

template <class Op>
CItemValue EvalAST::evalBinaryCompareOperator(const ContextItem& scope, const EqnNode& node,
                                              CItemValue& left)
{
    // Every comparison except equality and inequality orders its operands, and booleans may only
    // be compared for equality.
    constexpr bool ordering = !std::is_same_v<Op, std::equal_to<CItemValue>> &&
                              !std::is_same_v<Op, std::not_equal_to<CItemValue>>;
    if (leftSettles(scope, false, left))
        return settledByLeft(scope, left);
    CItemValue right = evaluate(scope, node.firstChild().nextSibling());
    if (left.isError() || right.isError())
        return settledByErrors(scope, left, right);
    // Any null, including null = null, makes a comparison false.
    if (left.isNull() || right.isNull())
        return CItemValue(false);
    // Integers and doubles may meet, so 1 = 1.0 is compared. "1" = 1 is a mismatch error naming
    // both types.
    if (left.getType() != right.getType() && !(left.isNumber() && right.isNumber()))
        return createError(scope, eErrOperandMismatch, node, node, left.getTypeString(),
                           right.getTypeString());
    // For example, true < false is an error.
    if (ordering && left.getType() == eDtBoolean)
        return createError(scope, eErrOperandRelop, node, node);
    // Whatever the comparator returns is converted to a boolean value.
    return CItemValue(static_cast<bool>(Op()(left, right)));
}

template <class Op>
CItemValue EvalAST::evalUnaryArithOperator(const ContextItem& scope, const EqnNode& node)
{
    return evalUnaryOperator<Op>(scope, node, eDtNumber);
}

template <class Op>
CItemValue EvalAST::evalBinaryStringOperator(const ContextItem& scope, const EqnNode& node,
                                             CItemValue& left)
{
    if (leftSettles(scope, false, left))
        return settledByLeft(scope, left);
    CItemValue right = evaluate(scope, node.firstChild().nextSibling());
    if (left.isError() || right.isError())
        return settledByErrors(scope, left, right);
    CItemValue result;
    // nullIsFalse is false, so `null & "a"` gives null.
    if (screenOperands(scope, node, eDtWString, false, left, right, result))
        return result;
    return Op()(left, right);
}

template <class Op>
CItemValue EvalAST::evalBinaryArithOperator(const ContextItem& scope, const EqnNode& node,
                                            CItemValue& left, const bool zeroTest)
{
    // The remainder is tested for a zero divisor only between two integers; a double
    // remainder by zero is fmod's not-a-number.
    constexpr bool integerTestOnly = std::is_same_v<Op, std::modulus<CItemValue>>;
    if (leftSettles(scope, false, left))
        return settledByLeft(scope, left);
    CItemValue right = evaluate(scope, node.firstChild().nextSibling());
    if (left.isError() || right.isError())
        return settledByErrors(scope, left, right);
    CItemValue result;
    if (screenOperands(scope, node, eDtNumber, false, left, right, result))
        return result;
    // Division is always tested. The remainder is tested only between two integers, so 5 % 0 is
    // tested and 5.0 % 0 is not.
    const bool tested = !integerTestOnly ||
                        (left.getType() == eDtInteger && right.getType() == eDtInteger);
    // Comparing as a double catches 0, 0.0 and -0.0 alike.
    if (zeroTest && tested && right.toDouble() == 0.0) {
        // While validating, the result is the zero divisor itself, not an error; 1 / 0 gives 0.
        if (scope.validating())
            return right;
        return createError(scope, eErrDivideByZero, node, node);
    }
    // Consumes left; see Arithmetic.
    return Arithmetic<Op>(left, right);
}

// ------------------------------------------------------------------------------------------
// Errors

bool EvalAST::shortCircuitError(const COID& item, const EEqnError code) const
{
    // Needs all three conditions: a real item (id not -1), an outermost evaluation that is a
    // driver rule, and a precedence below 5. This reads the target's evaluation type, not the
    // scope's.
    return item.id != -1 && target.initialEvalType() == eEvalDriverRule &&
           CEqnError::GetPrecidence(code) < 5;
}

CItemValue EvalAST::formatError(EEqnError code, const std::wstring& a3, const std::wstring& a4,
                                const std::wstring& a5, const std::wstring& a6,
                                const std::wstring& a7)
{
    // The message's first two parameters are always the outermost formula's kind and name; a3 to
    // a7 follow them.
    const std::wstring kind = CEqnError::getEqnString(target.initialEvalType());
    CItemValue value;
    // Each c_str pointer comes from a string that lives until this call returns.
    value.setError(code, kind.c_str(), target.initialName().c_str(), a3.c_str(), a4.c_str(),
                   a5.c_str(), a6.c_str(), a7.c_str());
    return value;
}

CItemValue EvalAST::createError(const ContextItem& scope, const EEqnError code, const EqnNode& node,
                                const EqnNode& position, const std::wstring& p1,
                                const std::wstring& p2, const std::wstring& p3)
{
    // A short-circuited error skips all formatting and carries only its code.
    if (shortCircuitError(scope.getOid(), code))
        return CItemValue(code);
    // A null position leaves the column empty; a node at column 7 gives "7".
    const std::wstring column = position ? Number(position->getColumn()) : std::wstring();
    return formatError(code, formatNode(node), column, p1, p2, p3);
}

CItemValue EvalAST::parseError(EEqnError code, const std::wstring& p3, const std::wstring& p4)
{
    // The node-text and column slots carry p3 and p4 here, and the rest are empty.
    return formatError(code, p3, p4, std::wstring(), std::wstring(), std::wstring());
}

CItemValue EvalAST::createError(const llk::NoViableAltException& e)
{
    const llk::Token* token = e.token.get();
    // A missing token counts as NULL_TREE_LOOKAHEAD, which also keeps token from being
    // dereferenced further down.
    const int type = token ? token->getType() : llk::Token::NULL_TREE_LOOKAHEAD;
    // Input that ended too soon gives an error with no parameters.
    if (type == llk::Token::EOF_TYPE)
        return parseError(eErrUnexpectedEnd);
    if (type == llk::Token::NULL_TREE_LOOKAHEAD) {
        // When the token is missing, the column comes from the exception itself.
        const int column = token ? token->getColumn() : e.getColumn();
        return parseError(eErrInternal, Number(column), e.getMessage());
    }
    // token is not null here, because a missing token took the branch above.
    return parseError(eErrSyntaxError, token->getText(), Number(token->getColumn()));
}

CItemValue EvalAST::createError(const llk::MismatchedTokenException& e)
{
    const llk::Token* token = e.token.get();
    const int column = token ? token->getColumn() : e.getColumn();
    // Relies on the declared order of the mismatch kinds: every kind from ExpectToken to
    // ExpectNotSet counts as a syntax error.
    if (e.mismatchKind >= llk::MismatchedTokenException::ExpectToken &&
        e.mismatchKind <= llk::MismatchedTokenException::ExpectNotSet)
        return parseError(eErrSyntaxError, token ? token->getText() : e.tokenText, Number(column));
    return parseError(eErrInternal, Number(column), e.getMessage());
}

CItemValue EvalAST::createError(const llk::LLkException& e)
{
    // Any other parser exception is reported with its own text.
    return parseError(eErrInvalidEquation, e.toString());
}

CItemValue EvalAST::internalError(const ContextItem&, const EqnNode&, const std::wstring&)
{
    // Ignores its scope, node and text, and always gives the null value.
    return CItemValue();
}

// ------------------------------------------------------------------------------------------
// Names of nodes

std::wstring EvalAST::formatNode(const EqnNode& node) const
{
    // A null node gives the empty text, for example when position is not given.
    if (!node)
        return std::wstring();
    const int type = node.type();
    if (type == Tokens::SIMPLE_IDENT || type == Tokens::COMPOUND_IDENT)
        return formatIdentifier(node);
    // Any other node is named by its text in capitals, such as a function keyword.
    return node.text().toUpperCase();
}

std::wstring EvalAST::formatIdentifier(const EqnNode& node) const
{
    std::wstring text;
    // Parts are joined with dots, and quoted parts get their quotes back: a and `b c` become a."b
    // c".
    for (EqnNode part = node.firstChild(); part; part = part.nextSibling()) {
        if (!text.empty())
            text += L'.';
        if (part.type() == Tokens::QUOTED_IDENTIFIER)
            text += L'"' + part.text() + L'"';
        else
            text += part.text();
    }
    return text;
}

void EvalAST::normalizeIdentifier(const EqnNode& node) const
{
    for (EqnNode part = node.firstChild(); part; part = part.nextSibling()) {
        if (part.type() != Tokens::QUOTED_IDENTIFIER)
            continue;
        const llk::llk_string& text = part.text();
        // The empty test guards front() and back(). Only quoted parts with a blank at either end
        // are rewritten in the tree.
        if (!text.empty() && (llk::isBlank(text.front()) || llk::isBlank(text.back())))
            part->setText(text.trim());
    }
}

// ------------------------------------------------------------------------------------------
// Literals and signs

double EvalAST::Sign(const double& x) const
{
    // -0.0 compares neither above nor below zero, so it gives 0.0.
    return x > 0.0 ? 1.0 : (x < 0.0 ? -1.0 : 0.0);
}

int EvalAST::Sign(const int& x) const
{
    return x > 0 ? 1 : (x < 0 ? -1 : 0);
}

// A literal's text is read on the first evaluation of its tree; the node keeps the number.
CItemValue EvalAST::evalFloat(const ContextItem&, const EqnNode& node) const
{
    BRIXAST::Learnt& learnt = node->learnt;
    // One flag serves both literal kinds, because a node is either a float literal or an integer
    // literal.
    if (!(learnt.flags & BRIXAST::Learnt::kNumberRead)) {
        learnt.number.real = std::wcstod(node.text().c_str(), nullptr);
        learnt.flags |= BRIXAST::Learnt::kNumberRead;
    }
    return CItemValue(learnt.number.real);
}

CItemValue EvalAST::evalInt(const ContextItem&, const EqnNode& node) const
{
    BRIXAST::Learnt& learnt = node->learnt;
    if (!(learnt.flags & BRIXAST::Learnt::kNumberRead)) {
        // Base 10 keeps leading zeros decimal, so "010" reads as 10, not as octal.
        learnt.number.integer = static_cast<std::int32_t>(std::wcstol(node.text().c_str(), nullptr, 10));
        learnt.flags |= BRIXAST::Learnt::kNumberRead;
    }
    return CItemValue(learnt.number.integer);
}
