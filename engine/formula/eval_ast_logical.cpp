// The logical and model functions: if, iserror, isnull, hasattribute and ischildof.
#include "engine/formula/brix_ast.h"
#include "engine/formula/brix_expr_token_types.h"
#include "engine/formula/context.h"
#include "engine/formula/eval_ast.h"
#include "engine/foundation/model_types.h"

namespace {

using Tokens = BrixExprTokenTypes;

// The type used by both if branches and by the single argument of iserror and isnull.
constexpr ParamType kAnyOrNull{eDtAny, true};
constexpr ParamType kTextOrNull{eDtWString, true};

} // namespace

CItemValue EvalAST::evalIf(const ContextItem& scope, const EqnNode& fnc)
{
    static const ParamType expectType[] = {{eDtBoolean, false}, kAnyOrNull, kAnyOrNull};
    // The call node's first child is the function keyword, so the arguments start at its next
    // sibling and follow one another as siblings.
    const EqnNode condition = fnc.firstChild().nextSibling();
    CItemValue chosen = evalParameterValue(scope, fnc, condition, expectType[0], 0);
    // An error in the condition is returned as it is, before either branch is touched.
    if (chosen.isError())
        return chosen;
    const EqnNode then = condition.nextSibling();
    const EqnNode otherwise = then.nextSibling();
    // While evaluating, only the branch the condition picks is evaluated; in every other mode both
    // branches are evaluated, whatever the condition holds.
    if (scope.evaluating()) {
        if (chosen.getBool())
            return evalParameterValue(scope, fnc, then, expectType[1], 1);
        return evalParameterValue(scope, fnc, otherwise, expectType[2], 2);
    }
    CItemValue first = evalParameterValue(scope, fnc, then, expectType[1], 1);
    // The then branch's value is returned, after reduceErrors has been given the otherwise
    // branch's result.
    first.reduceErrors(evalParameterValue(scope, fnc, otherwise, expectType[2], 2));
    return first;
}

CItemValue EvalAST::evalIsError(const ContextItem& scope, const EqnNode& fnc)
{
    static const ParamType expectType[] = {kAnyOrNull};
    const EqnNode argument = fnc.firstChild().nextSibling();
    // An error in the argument becomes the answer true instead of being passed on; isnull below
    // passes it on.
    return CItemValue(evalParameterValue(scope, fnc, argument, expectType[0], 0).isError());
}

CItemValue EvalAST::evalIsNull(const ContextItem& scope, const EqnNode& fnc)
{
    static const ParamType expectType[] = {kAnyOrNull};
    const EqnNode argument = fnc.firstChild().nextSibling();
    CItemValue value = evalParameterValue(scope, fnc, argument, expectType[0], 0);
    if (value.isError())
        return value;
    return CItemValue(value.isNull());
}

// Returns true only when the argument had to be evaluated and gave an error, left in holder;
// otherwise name is set, possibly to null.
bool EvalAST::nameArgument(const ContextItem& scope, const EqnNode& fnc, bool literalDigits,
                           CItemValue& holder, const wchar_t*& name)
{
    const EqnNode argument = fnc.firstChild().nextSibling();
    const int type = argument.type();
    // A bare identifier is taken by its text without being evaluated, so hasattribute(Region) asks
    // for the name Region.
    if (type == Tokens::SIMPLE_IDENT) {
        name = argument.firstChild().text().c_str();
        return false;
    }
    // With literalDigits an integer literal is taken as written, so ischildof(17) passes the name
    // "17".
    if (literalDigits && type == Tokens::INTEGER_LITERAL) {
        name = argument.text().c_str();
        return false;
    }
    // Any other argument is evaluated as text in scope.firstContext(); name then points into
    // holder, so holder must outlive every use of name.
    holder = evalParameterValue(scope.firstContext(), fnc, argument, kTextOrNull, 0);
    if (holder.isError())
        return true;
    // A null value names nothing: the scope then answers false.
    name = holder.isNull() ? nullptr : holder.getString();
    return false;
}

CItemValue EvalAST::evalHasAttribute(const ContextItem& scope, const EqnNode& fnc)
{
    // Only an account or assignment scope can answer; elsewhere the invalid-context error spans
    // the keyword node.
    if (!scope.isTypeOf(eItemAccount) && !scope.isTypeOf(eItemAssignment)) {
        const EqnNode keyword = fnc.firstChild();
        return createError(scope, eErrInvalidContext, keyword, keyword);
    }
    CItemValue holder;
    const wchar_t* name = nullptr;
    if (nameArgument(scope, fnc, false, holder, name))
        return holder;
    return CItemValue(scope.hasAttribute(name));
}

CItemValue EvalAST::evalIsChildOf(const ContextItem& scope, const EqnNode& fnc)
{
    // The same check for ischildof admits only a dimension member scope.
    if (!scope.isTypeOf(eItemDimMember)) {
        const EqnNode keyword = fnc.firstChild();
        return createError(scope, eErrInvalidContext, keyword, keyword);
    }
    CItemValue holder;
    const wchar_t* name = nullptr;
    if (nameArgument(scope, fnc, true, holder, name))
        return holder;
    return CItemValue(scope.isChildOf(name));
}
