// The numeric functions.
#include <climits>
#include <cmath>

#include "engine/foundation/value_conversions.h"
#include "engine/formula/context.h"
#include "engine/formula/eval_ast.h"

namespace {

constexpr double kPi = 3.141592653589793;

constexpr ParamType kNumber{eDtNumber, false};

} // namespace

CItemValue EvalAST::evalAbs(const ContextItem& scope, const EqnNode& fnc)
{
    static const ParamType expectType[] = {kNumber};
    return apply(scope, fnc, expectType, [&](const Arguments<1>& a) {
        // An integer argument gives an integer result; any other number is read as a double.
        if (a[0].getType() == eDtInteger) {
            const int x = a[0].getInt();
            // The smallest integer has no integer absolute value: its double is exact.
            if (x == INT_MIN)
                return CItemValue(-static_cast<double>(x));
            return CItemValue(x < 0 ? -x : x);
        }
        return CItemValue(std::fabs(a[0].getDouble()));
    });
}

CItemValue EvalAST::evalDegrees(const ContextItem& scope, const EqnNode& fnc)
{
    static const ParamType expectType[] = {kNumber};
    // Degrees scale by 180 over pi, so degrees(pi()) gives about 180.
    return apply(scope, fnc, expectType,
                 [&](const Arguments<1>& a) { return CItemValue(a[0].toDouble() * 180.0 / kPi); });
}

CItemValue EvalAST::evalRadians(const ContextItem& scope, const EqnNode& fnc)
{
    static const ParamType expectType[] = {kNumber};
    return apply(scope, fnc, expectType,
                 [&](const Arguments<1>& a) { return CItemValue(a[0].toDouble() * kPi / 180.0); });
}

CItemValue EvalAST::evalExp(const ContextItem& scope, const EqnNode& fnc)
{
    static const ParamType expectType[] = {kNumber};
    return apply(scope, fnc, expectType,
                 [&](const Arguments<1>& a) { return CItemValue(std::exp(a[0].toDouble())); });
}

// Takes no arguments and evaluates nothing; both parameters are ignored.
CItemValue EvalAST::evalPi(const ContextItem&, const EqnNode&)
{
    return CItemValue(kPi);
}

CItemValue EvalAST::evalPower(const ContextItem& scope, const EqnNode& fnc)
{
    static const ParamType expectType[] = {kNumber, kNumber};
    return apply(scope, fnc, expectType,
                 [&](const Arguments<2>& a) { return CItemValue(std::pow(a[0].toDouble(), a[1].toDouble())); });
}

CItemValue EvalAST::evalQuotient(const ContextItem& scope, const EqnNode& fnc)
{
    static const ParamType expectType[] = {kNumber, kNumber};
    return apply(scope, fnc, expectType, [&](const Arguments<2>& a) {
        // The quotient is floored: quotient(-7, 2) gives floor(-3.5) = -4, and quotient(7, 2)
        // gives 3.
        const double divisor = a[1].toDouble();
        if (divisor == 0.0) {
            // While validating, a zero divisor gives back the dividend instead of an error;
            // otherwise the divide-by-zero error spans the whole call node.
            if (scope.validating())
                return a[0];
            return createError(scope, eErrDivideByZero, fnc, fnc);
        }
        return CItemValue(std::floor(a[0].toDouble() / divisor));
    });
}

CItemValue EvalAST::evalRound(const ContextItem& scope, const EqnNode& fnc)
{
    static const ParamType expectType[] = {kNumber, kNumber};
    return apply(scope, fnc, expectType, [&](const Arguments<2>& a) {
        const double x = a[0].toDouble();
        // The place count is truncated toward zero, so 1.9 places act as 1, and -2 places give p =
        // 0.01, rounding to hundreds.
        const double p = std::pow(10.0, std::trunc(a[1].toDouble()));
        // The magnitude is rounded half up and Sign(x) puts the sign back: round(2.345, 1) gives
        // floor(23.45 + 0.5) / 10 = 2.3, and round(-2.5, 0) rounds 2.5 to 3 before the sign is
        // applied.
        return CItemValue(std::floor(std::fabs(x) * p + 0.5) / p * Sign(x));
    });
}

CItemValue EvalAST::evalSign(const ContextItem& scope, const EqnNode& fnc)
{
    static const ParamType expectType[] = {kNumber};
    return apply(scope, fnc, expectType, [&](const Arguments<1>& a) {
        // An integer argument goes through Sign's integer form; any other number goes through its
        // double form.
        if (a[0].getType() == eDtInteger)
            return CItemValue(Sign(a[0].getInt()));
        return CItemValue(Sign(a[0].getDouble()));
    });
}

CItemValue EvalAST::evalSqrt(const ContextItem& scope, const EqnNode& fnc)
{
    static const ParamType expectType[] = {kNumber};
    return apply(scope, fnc, expectType, [&](const Arguments<1>& a) {
        const double x = a[0].toDouble();
        // A negative argument is an out-of-range error at the keyword, carrying the argument's
        // text; zero passes.
        if (x < 0.0) {
            const EqnNode keyword = fnc.firstChild();
            return createError(scope, eErrArgumentOutOfRange, keyword, keyword, a[0].stdWString(), L"1");
        }
        return CItemValue(std::sqrt(x));
    });
}

CItemValue EvalAST::evalTrunc(const ContextItem& scope, const EqnNode& fnc)
{
    static const ParamType expectType[] = {kNumber};
    // The result is a double even for an integer argument; 2.7 gives 2.0.
    return apply(scope, fnc, expectType,
                 [&](const Arguments<1>& a) { return CItemValue(std::floor(a[0].toDouble())); });
}

CItemValue EvalAST::evalIsClose(const ContextItem& scope, const EqnNode& fnc)
{
    static const ParamType expectType[] = {kNumber, kNumber, kNumber};
    return apply(scope, fnc, expectType, [&](const Arguments<3>& a) {
        // The third argument is optional; without it is_close is given 8.
        const int digits = a.has(2) ? a[2].toInt() : 8;
        return CItemValue(is_close(a[0].toDouble(), a[1].toDouble(), digits));
    });
}

CItemValue EvalAST::evalMax(const ContextItem& scope, const EqnNode& fnc)
{
    return evalExtreme(scope, fnc, true);
}

CItemValue EvalAST::evalMin(const ContextItem& scope, const EqnNode& fnc)
{
    return evalExtreme(scope, fnc, false);
}

CItemValue EvalAST::evalExtreme(const ContextItem& scope, const EqnNode& fnc, bool greatest)
{
    // The first argument may have any type; its type then becomes the expected type of every later
    // argument.
    static const ParamType firstRow{eDtAny, false};
    const EqnNode first = fnc.firstChild().nextSibling();
    CItemValue running = evalParameterValue(scope, fnc, first, firstRow, 0);
    if (running.isError())
        return running;
    // A boolean first argument is evaluated again as a number and that result is returned at once,
    // leaving the later arguments unread.
    if (running.getType() == eDtBoolean)
        return evalParameterValue(scope, fnc, first, kNumber, 0);
    // index is each argument's position, passed on with it; the first argument was position 0.
    int index = 1;
    for (EqnNode arg = first.nextSibling(); arg; arg = arg.nextSibling(), ++index) {
        const ParamType row{running.getType(), false};
        CItemValue value = evalParameterValue(scope, fnc, arg, row, index);
        // The scope decides whether an error ends the scan at once.
        if (scope.shortCircuitOnError(value))
            return value;
        // Once running or value holds an error, values are no longer compared and only
        // reduceErrors is applied; the comparison is strict, so max(3, 7, 5) moves from 3 to 7,
        // keeps 7, and ties keep the earlier value.
        if (running.isError() || value.isError())
            running.reduceErrors(value);
        else if (greatest ? value > running : value < running)
            running = std::move(value);
    }
    return running;
}
