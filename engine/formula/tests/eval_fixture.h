// The fixture of the evaluator's tests: a fake host whose catalogue gives short, checkable
// texts, and a fake equation target with a small model:
//   accounts 1 (Cost 100, TDQ 40, Name "Alpha") and 2 (Cost 250, TDQ 10, Name "Beta"),
//   external unit 7 (Cost 30); the flow (5, 1, 2) with DriverQuantityFixed 3 and Cost 12;
//   the dimension Region (id 1001) with the members World 50 > West 51 > Coast 52; account 2
//   lies in Coast, account 1 in no member.
// Messages read "kind|formula|node|column|p1|p2|p3"; the kinds are "attribute", "quantity"
// and "rule"; type names are lower-case words ("number", "text", ...).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>

#include "engine/foundation/eqn_error.h"
#include "engine/foundation/item_value.h"
#include "engine/formula/context.h"
#include "engine/formula/equation_target.h"
#include "testing/fake_equation_target.h"
#include "testing/fake_host_test.h"

namespace orvik::test {

// A value as one text: its type and payload, for errors the code and the message.
inline std::wstring Describe(const CItemValue& v)
{
    switch (v.getType()) {
    case eDtInteger: return L"int " + std::to_wstring(v.getInt());
    case eDtDouble: {
        wchar_t text[64];
        std::swprintf(text, 64, L"double %.17g", v.getDouble());
        return text;
    }
    case eDtWString: return L"text '" + std::wstring(v.getString()) + L"'";
    case eDtBoolean: return v.getBool() ? L"bool true" : L"bool false";
    case eDtError:
        if (v.isNull())
            return L"null";
        return L"error " + std::to_wstring(v.getEqnError()) +
               (*v.getErrorMsg() ? L" " + std::wstring(v.getErrorMsg()) : std::wstring());
    default: return L"type " + std::to_wstring(v.getType());
    }
}

// The code of an error, or the description of any other value.
inline std::wstring Code(const CItemValue& v)
{
    return v.isError() ? L"error " + std::to_wstring(v.getEqnError()) : Describe(v);
}

// A formula and the description of its value.
struct Case {
    const wchar_t* formula;
    const wchar_t* expected;
};

class EvalTest : public FakeHostTest {
protected:
    static constexpr EItemType kAccount = EItemType(3);
    static constexpr EItemType kFlow = EItemType(5);
    static constexpr EItemType kExternalUnit = EItemType(13);

    EvalTest()
    {
        host.SetMessage(3389, L"attribute");
        host.SetMessage(3390, L"quantity");
        host.SetMessage(3391, L"rule");
        const wchar_t* types[] = {L"number", L"text", L"boolean", L"error", L"empty", L"any", L"unknown"};
        for (int i = 0; i < 7; ++i)
            host.SetMessage(3394 + i, types[i]);
        host.SetMessage(3401, L"an item");
        for (int code = eErrInternal; code <= eErrEmptyEquation; ++code)
            host.SetMessage(CEqnError::GetDetailStringResId(EEqnError(code)), L"%1|%2|%3|%4|%5|%6|%7");
        // Two codes share their detail message with another.
        host.SetMessage(3386, L"%1|%2|%3|%4|%5|%6|%7");
        host.SetMessage(3357, L"%1|%2|%3|%4|%5|%6|%7");
        host.SetMessage(3353, L"%1|%2|%3");

        model.Set(COID(kAccount, 1), 1001, CItemValue(100.0));
        model.Set(COID(kAccount, 1), 1036, CItemValue(40.0));
        model.Set(COID(kAccount, 1), 1065, CItemValue(L"Alpha"));
        model.Set(COID(kAccount, 2), 1001, CItemValue(250.0));
        model.Set(COID(kAccount, 2), 1036, CItemValue(10.0));
        model.Set(COID(kAccount, 2), 1065, CItemValue(L"Beta"));
        model.Set(COID(kExternalUnit, 7), 1001, CItemValue(30.0));
        model.Set(COID(kFlow, 1, 2), 1042, CItemValue(3.0));
        model.Set(COID(kFlow, 1, 2), 1001, CItemValue(12.0));
        model.AddDimension(1001, L"Region");
        model.AddMember(50, 1001, L"World", 0);
        model.AddMember(51, 1001, L"West", 50);
        model.AddMember(52, 1001, L"Coast", 51);
        model.Set(COID(EItemType(37), 52), 1065, CItemValue(L"Coast member"));
        model.SetMembership(2, 1001, 52);
    }

    // The raw value of a formula (no check of the result's type) in a scope for the kind: a
    // flow (5, 1, 2) for quantities and rules, account 1 (destination view) for attributes;
    // validating when validate is set.
    CItemValue Value(const std::wstring& formula, EEvalType kind = eEvalCalcDriverQty,
                     bool validate = false)
    {
        const long source = validate ? -1 : 1;
        const long destination = validate ? -1 : 2;
        if (kind == eEvalCalcAttribute) {
            const ContextAcct scope(model.getEvaluator(), COID(kAccount, source), nullptr, eDst);
            return model.evaluate(scope, kind, eDtAny, L"F", formula.c_str());
        }
        const ContextAsgn scope(model.getEvaluator(), COID(kFlow, source, destination), nullptr);
        return model.evaluate(scope, kind, eDtAny, L"F", formula.c_str());
    }

    std::wstring Eval(const std::wstring& formula, EEvalType kind = eEvalCalcDriverQty,
                      bool validate = false)
    {
        return Describe(Value(formula, kind, validate));
    }

    void Check(std::initializer_list<Case> cases, EEvalType kind = eEvalCalcDriverQty,
               bool validate = false)
    {
        for (const Case& c : cases)
            EXPECT_EQ(Eval(c.formula, kind, validate), c.expected) << c.formula;
    }

    FakeEquationTarget model;
};

} // namespace orvik::test
