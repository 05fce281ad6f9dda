#include "engine/formula/eval_ast.h"

#include <cmath>
#include <cwchar>
#include <functional>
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

std::wstring TypeName(EDataType type) { return CEqnError::getEqnString(type); }

std::wstring Number(int n) { return std::to_wstring(n); }

} // namespace

// The function objects of the operators that the standard library does not provide.
template <class T>
struct fnc_logical_not {
    T operator()(const T& a) const { return !a; }
};

template <class T>
struct fnc_logical_and {
    T operator()(const T& a, const T& b) const { return a && b; }
};

template <class T>
struct fnc_logical_or {
    T operator()(const T& a, const T& b) const { return a || b; }
};

template <class T>
struct fnc_unary_plus {
    T operator()(const T& a) const { return a; }
};

template <class T>
struct fnc_power {
    T operator()(const T& a, const T& b) const { return T(std::pow(a.toDouble(), b.toDouble())); }
};

EvalAST::EvalAST(CEquationTarget& owner) : target(owner) {}

// ------------------------------------------------------------------------------------------
// The walk

namespace {

// The infix operators: their left operand may be another infix operator, one level deeper per
// operand of a chain.
bool IsInfix(int type)
{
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

// The infix nodes down the left edge of a chain, the root first. Short chains stay in place;
// a longer one moves to the heap.
class LeftSpine {
public:
    void push(llk::AST* node)
    {
        if (count < kInPlace)
            inPlace[count] = node;
        else
            spilled.push_back(node);
        ++count;
    }
    std::size_t size() const { return count; }
    llk::AST* operator[](std::size_t i) const { return i < kInPlace ? inPlace[i] : spilled[i - kInPlace]; }

private:
    static constexpr std::size_t kInPlace = 32;
    llk::AST* inPlace[kInPlace];
    std::vector<llk::AST*> spilled;
    std::size_t count = 0;
};

} // namespace

CItemValue EvalAST::evaluate(const ContextItem& scope, const EqnNode& node)
{
    if (!IsInfix(node->getType()))
        return evaluateOperand(scope, node);
    // A chain "a + b + c ..." is a tree as deep as it is long: its left edge is walked here,
    // bottom up, so that only real nesting (which the parser bounds) deepens the stack.
    LeftSpine spine;
    llk::AST* bottom = node.get();
    for (llk::AST* next = bottom; IsInfix(next->getType());) {
        spine.push(next);
        bottom = next;
        next = next->getFirstChild().get();
    }
    CItemValue value = evaluateOperand(scope, bottom->getFirstChild());
    for (std::size_t i = spine.size(); i-- > 0;)
        value = evalInfix(scope, EqnNode(spine[i]), std::move(value));
    return value;
}

CItemValue EvalAST::evalInfix(const ContextItem& scope, const EqnNode& node, CItemValue left)
{
    using V = CItemValue;
    switch (node->getType()) {
    case Tokens::LITERAL_and: return evalBinaryLogicalOperator<fnc_logical_and<V>>(scope, node, std::move(left));
    case Tokens::LITERAL_or: return evalBinaryLogicalOperator<fnc_logical_or<V>>(scope, node, std::move(left));
    case Tokens::MULT: return evalBinaryArithOperator<std::multiplies<V>>(scope, node, std::move(left), false);
    case Tokens::DIV: return evalBinaryArithOperator<std::divides<V>>(scope, node, std::move(left), true);
    case Tokens::MOD: return evalBinaryArithOperator<std::modulus<V>>(scope, node, std::move(left), true);
    case Tokens::PLUS: return evalBinaryArithOperator<std::plus<V>>(scope, node, std::move(left), false);
    case Tokens::MINUS: return evalBinaryArithOperator<std::minus<V>>(scope, node, std::move(left), false);
    case Tokens::POWER2: return evalBinaryArithOperator<fnc_power<V>>(scope, node, std::move(left), false);
    case Tokens::CONCAT: return evalBinaryStringOperator<std::plus<V>>(scope, node, std::move(left));
    case Tokens::EQ: return evalBinaryCompareOperator<std::equal_to<V>>(scope, node, std::move(left));
    case Tokens::NE: return evalBinaryCompareOperator<std::not_equal_to<V>>(scope, node, std::move(left));
    case Tokens::LESS: return evalBinaryCompareOperator<std::less<V>>(scope, node, std::move(left));
    case Tokens::LE: return evalBinaryCompareOperator<std::less_equal<V>>(scope, node, std::move(left));
    case Tokens::GT: return evalBinaryCompareOperator<std::greater<V>>(scope, node, std::move(left));
    case Tokens::GE: return evalBinaryCompareOperator<std::greater_equal<V>>(scope, node, std::move(left));
    default: return internalError(scope, node, L"Unimplemented feature");
    }
}

CItemValue EvalAST::evaluateOperand(const ContextItem& scope, const EqnNode& node)
{
    using V = CItemValue;
    switch (node->getType()) {
    case Tokens::UNARY_MINUS: return evalUnaryArithOperator<std::negate<V>>(scope, node);
    case Tokens::UNARY_PLUS: return evalUnaryArithOperator<fnc_unary_plus<V>>(scope, node);
    case Tokens::FLOAT_LITERAL: return evalFloat(scope, node);
    case Tokens::INTEGER_LITERAL: return evalInt(scope, node);
    case Tokens::FNC: return evalFunction(scope, node);
    case Tokens::SIMPLE_IDENT:
    case Tokens::COMPOUND_IDENT:
        normalizeIdentifier(node);
        return scope.getValue(node);
    case Tokens::LITERAL_false: return V(false);
    case Tokens::LITERAL_true: return V(true);
    case Tokens::LITERAL_null: return V();
    case Tokens::LITERAL_not: return evalUnaryLogicalOperator<fnc_logical_not<V>>(scope, node);
    default:
        if (IsInfix(node->getType()))
            return evaluate(scope, node);
        return internalError(scope, node, L"Unimplemented feature");
    }
}

CItemValue EvalAST::evalFunction(const ContextItem& scope, const EqnNode& fnc)
{
    switch (fnc->getFirstChild()->getType()) {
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
    CItemValue value = evaluate(scope, argument);
    if (value.isTypeOf(row.type, row.nullAccepted) || value.isError())
        return value;
    if (scope.initialEvalType() == eEvalDriverRule)
        return CItemValue(eErrInvalidArgumentType);
    const EqnNode keyword = fnc->getFirstChild();
    return createError(scope, eErrInvalidArgumentType, keyword, keyword, TypeName(row.type),
                       value.getTypeString(), Number(index + 1));
}

// ------------------------------------------------------------------------------------------
// Operators

bool EvalAST::evalOperands(const ContextItem& scope, const EqnNode& node, bool andShortCut,
                           CItemValue& left, CItemValue& right, CItemValue& result)
{
    if (scope.shortCircuitOnError(left)) {
        result = std::move(left);
        return true;
    }
    if (andShortCut && scope.evaluating() && left.getType() == eDtBoolean && !left.getBool()) {
        result = false;
        return true;
    }
    right = evaluate(scope, node->getFirstChild()->getNextSibling());
    if (scope.shortCircuitOnError(right)) {
        result = std::move(right);
        return true;
    }
    if (left.isError() || right.isError()) {
        result = reduceErrors(left, right);
        return true;
    }
    return false;
}

CItemValue EvalAST::typeError(const ContextItem& scope, const EqnNode& node, EDataType expected,
                              const CItemValue& actual)
{
    return createError(scope, eErrInvalidOperandType, node, node, TypeName(expected),
                       actual.getTypeString());
}

bool EvalAST::screenOperands(const ContextItem& scope, const EqnNode& node, EDataType expected,
                             bool nullIsFalse, CItemValue& left, CItemValue& right, CItemValue& result)
{
    if (left.isNull() || right.isNull()) {
        if (nullIsFalse)
            result = false;
        else
            result = std::move(left.isNull() ? left : right);
        return true;
    }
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
    CItemValue operand = evaluate(scope, node->getFirstChild());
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
                                              CItemValue left)
{
    constexpr bool isAnd = std::is_same_v<Op, fnc_logical_and<CItemValue>>;
    CItemValue right;
    CItemValue result;
    if (evalOperands(scope, node, isAnd, left, right, result) ||
        screenOperands(scope, node, eDtBoolean, true, left, right, result))
        return result;
    return Op()(left, right);
}

template <class Op>
CItemValue EvalAST::evalBinaryCompareOperator(const ContextItem& scope, const EqnNode& node,
                                              CItemValue left)
{
    constexpr bool ordering = !std::is_same_v<Op, std::equal_to<CItemValue>> &&
                              !std::is_same_v<Op, std::not_equal_to<CItemValue>>;
    CItemValue right;
    CItemValue result;
    if (evalOperands(scope, node, false, left, right, result))
        return result;
    if (left.isNull() || right.isNull())
        return CItemValue(false);
    if (left.getType() != right.getType() && !(left.isNumber() && right.isNumber()))
        return createError(scope, eErrOperandMismatch, node, node, left.getTypeString(),
                           right.getTypeString());
    if (ordering && left.getType() == eDtBoolean)
        return createError(scope, eErrOperandRelop, node, node);
    return CItemValue(static_cast<bool>(Op()(left, right)));
}

template <class Op>
CItemValue EvalAST::evalUnaryArithOperator(const ContextItem& scope, const EqnNode& node)
{
    return evalUnaryOperator<Op>(scope, node, eDtNumber);
}

template <class Op>
CItemValue EvalAST::evalBinaryStringOperator(const ContextItem& scope, const EqnNode& node,
                                             CItemValue left)
{
    CItemValue right;
    CItemValue result;
    if (evalOperands(scope, node, false, left, right, result) ||
        screenOperands(scope, node, eDtWString, false, left, right, result))
        return result;
    return Op()(left, right);
}

template <class Op>
CItemValue EvalAST::evalBinaryArithOperator(const ContextItem& scope, const EqnNode& node,
                                            CItemValue left, const bool zeroTest)
{
    // The remainder is tested for a zero divisor only between two integers; a double
    // remainder by zero is fmod's not-a-number.
    constexpr bool integerTestOnly = std::is_same_v<Op, std::modulus<CItemValue>>;
    CItemValue right;
    CItemValue result;
    if (evalOperands(scope, node, false, left, right, result) ||
        screenOperands(scope, node, eDtNumber, false, left, right, result))
        return result;
    const bool tested = !integerTestOnly ||
                        (left.getType() == eDtInteger && right.getType() == eDtInteger);
    if (zeroTest && tested && right.toDouble() == 0.0) {
        if (scope.validating())
            return right;
        return createError(scope, eErrDivideByZero, node, node);
    }
    return Op()(left, right);
}

// ------------------------------------------------------------------------------------------
// Errors

bool EvalAST::shortCircuitError(const COID& item, const EEqnError code) const
{
    return item.id != -1 && target.initialEvalType() == eEvalDriverRule &&
           CEqnError::GetPrecidence(code) < 5;
}

CItemValue EvalAST::formatError(EEqnError code, const std::wstring& a3, const std::wstring& a4,
                                const std::wstring& a5, const std::wstring& a6,
                                const std::wstring& a7)
{
    const std::wstring kind = CEqnError::getEqnString(target.initialEvalType());
    CItemValue value;
    value.setError(code, kind.c_str(), target.initialName().c_str(), a3.c_str(), a4.c_str(),
                   a5.c_str(), a6.c_str(), a7.c_str());
    return value;
}

CItemValue EvalAST::createError(const ContextItem& scope, const EEqnError code, const EqnNode& node,
                                const EqnNode& position, const std::wstring& p1,
                                const std::wstring& p2, const std::wstring& p3)
{
    if (shortCircuitError(scope.getOid(), code))
        return CItemValue(code);
    const std::wstring column = position ? Number(position->getColumn()) : std::wstring();
    return formatError(code, formatNode(node), column, p1, p2, p3);
}

CItemValue EvalAST::parseError(EEqnError code, const std::wstring& p3, const std::wstring& p4)
{
    return formatError(code, p3, p4, std::wstring(), std::wstring(), std::wstring());
}

CItemValue EvalAST::createError(const llk::NoViableAltException& e)
{
    const llk::Token* token = e.token.get();
    const int type = token ? token->getType() : llk::Token::NULL_TREE_LOOKAHEAD;
    if (type == llk::Token::EOF_TYPE)
        return parseError(eErrUnexpectedEnd);
    if (type == llk::Token::NULL_TREE_LOOKAHEAD) {
        const int column = token ? token->getColumn() : e.getColumn();
        return parseError(eErrInternal, Number(column), e.getMessage());
    }
    return parseError(eErrSyntaxError, token->getText(), Number(token->getColumn()));
}

CItemValue EvalAST::createError(const llk::MismatchedTokenException& e)
{
    const llk::Token* token = e.token.get();
    const int column = token ? token->getColumn() : e.getColumn();
    if (e.mismatchKind >= llk::MismatchedTokenException::ExpectToken &&
        e.mismatchKind <= llk::MismatchedTokenException::ExpectNotSet)
        return parseError(eErrSyntaxError, token ? token->getText() : e.tokenText, Number(column));
    return parseError(eErrInternal, Number(column), e.getMessage());
}

CItemValue EvalAST::createError(const llk::LLkException& e)
{
    return parseError(eErrInvalidEquation, e.toString());
}

CItemValue EvalAST::internalError(const ContextItem&, const EqnNode&, const std::wstring&)
{
    return CItemValue();
}

// ------------------------------------------------------------------------------------------
// Names of nodes

std::wstring EvalAST::formatNode(const EqnNode& node) const
{
    if (!node)
        return std::wstring();
    const int type = node->getType();
    if (type == Tokens::SIMPLE_IDENT || type == Tokens::COMPOUND_IDENT)
        return formatIdentifier(node);
    return BRIXAST::textOf(node).toUpperCase();
}

std::wstring EvalAST::formatIdentifier(const EqnNode& node) const
{
    std::wstring text;
    for (EqnNode part = node->getFirstChild(); part; part = part->getNextSibling()) {
        if (!text.empty())
            text += L'.';
        if (part->getType() == Tokens::QUOTED_IDENTIFIER)
            text += L'"' + BRIXAST::textOf(part) + L'"';
        else
            text += BRIXAST::textOf(part);
    }
    return text;
}

void EvalAST::normalizeIdentifier(const EqnNode& node) const
{
    for (EqnNode part = node->getFirstChild(); part; part = part->getNextSibling()) {
        if (part->getType() != Tokens::QUOTED_IDENTIFIER)
            continue;
        const llk::llk_string& text = BRIXAST::textOf(part);
        if (!text.empty() && (llk::isBlank(text.front()) || llk::isBlank(text.back())))
            part->setText(text.trim());
    }
}

// ------------------------------------------------------------------------------------------
// Literals and signs

double EvalAST::Sign(const double& x) const
{
    return x > 0.0 ? 1.0 : (x < 0.0 ? -1.0 : 0.0);
}

int EvalAST::Sign(const int& x) const
{
    return x > 0 ? 1 : (x < 0 ? -1 : 0);
}

CItemValue EvalAST::evalFloat(const ContextItem&, const EqnNode& node) const
{
    return CItemValue(std::wcstod(BRIXAST::textOf(node).c_str(), nullptr));
}

CItemValue EvalAST::evalInt(const ContextItem&, const EqnNode& node) const
{
    return CItemValue(std::wcstol(BRIXAST::textOf(node).c_str(), nullptr, 10));
}
