// Operators: the type, null and error rules of each family, and the short cuts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/formula/brix_expr_parser.h"
#include "engine/formula/tests/eval_fixture.h"

namespace orvik::test {
namespace {

using Operators = EvalTest;

TEST_F(Operators, Arithmetic)
{
    Check({
        {L"7 / 2", L"double 3.5"},
        {L"7 % 2", L"int 1"},
        {L"-7 % 2", L"int -1"},
        {L"7.5 % 2", L"double 1.5"},
        {L"2 ** 3", L"double 8"},
        {L"2 ** 0.5", L"double 1.4142135623730951"},
        {L"2 ** 3 ** 2", L"double 512"},
        {L"2147483647 + 1", L"int -2147483648"},
        {L"2147483647 + 1.0", L"double 2147483648"},
        {L"2147483647 * 2", L"int -2"},
        {L"-2147483647 - 2", L"int 2147483647"},
        {L"-2147483647 - 1 % -1", L"int -2147483647"},
        {L"(-2147483647 - 1) % -1", L"int 0"},
        {L"-(-2147483647 - 1)", L"int -2147483648"},
        {L"3 - 1.5", L"double 1.5"},
        {L"-(2)", L"int -2"},
        {L"+2.5", L"double 2.5"},
        {L"4294967297", L"int 1"},
        {L"1.618e300", L"null"},
        {L"1 / 0", L"error 5 quantity|F|/|3|||"},
        {L"7 % 0", L"error 5 quantity|F|%|3|||"},
        {L"1 + x", L"error 9 quantity|F|+|3|number|text|"},
        {L"x + 1", L"error 9 quantity|F|+|3|number|text|"},
        {L"+x", L"error 9 quantity|F|+|1|number|text|"},
        {L"true * 2", L"error 9 quantity|F|*|6|number|boolean|"},
    });
    const CItemValue remainder = Value(L"7.5 % 0");
    ASSERT_EQ(remainder.getType(), eDtDouble);
    EXPECT_TRUE(std::isnan(remainder.getDouble()));
}

TEST_F(Operators, ZeroDivisorsWhileValidatingGiveTheDivisor)
{
    Check({
        {L"1 / 0", L"int 0"},
        {L"1 / 0.0", L"double 0"},
        {L"7 % 0", L"int 0"},
        {L"Cost / Cost", L"double 0"},
    }, eEvalCalcDriverQty, true);
}

TEST_F(Operators, Comparisons)
{
    Check({
        {L"1 = 1.0", L"bool true"},
        {L"gold = GOLD", L"bool true"},
        {L"a < B", L"bool true"},
        {L"B >= a", L"bool true"},
        {L"true = true", L"bool true"},
        {L"true <> false", L"bool true"},
        {L"2 <= 1.5", L"bool false"},
        {L"0.1 + 0.2 = 0.3", L"bool false"},
        {L"true < false", L"error 22 quantity|F|<|6|||"},
        {L"1 = x", L"error 8 quantity|F|=|3|number|text|"},
        {L"x > true", L"error 8 quantity|F|>|3|text|boolean|"},
    });
}

TEST_F(Operators, LogicAndText)
{
    Check({
        {L"not true", L"bool false"},
        {L"true and false", L"bool false"},
        {L"false or true", L"bool true"},
        {L"x & y", L"text 'xy'"},
        {L"1 and true", L"error 9 quantity|F|AND|3|boolean|number|"},
        {L"true or x", L"error 9 quantity|F|OR|6|boolean|text|"},
        {L"not 1", L"error 9 quantity|F|NOT|1|boolean|number|"},
        {L"1 & 2", L"error 9 quantity|F|&|3|text|number|"},
        {L"x & 2", L"error 9 quantity|F|&|3|text|number|"},
    });
}

TEST_F(Operators, Nulls)
{
    Check({
        {L"null = null", L"bool false"},
        {L"null <> 1", L"bool false"},
        {L"1 <> null", L"bool false"},
        {L"null < 1", L"bool false"},
        {L"null + 1", L"null"},
        {L"1 + null", L"null"},
        {L"null + x", L"null"},
        {L"x & null", L"null"},
        {L"null & 1", L"null"},
        {L"- null", L"error 9 quantity|F|-|1|number|unknown|"},
        {L"not null", L"error 9 quantity|F|NOT|1|boolean|unknown|"},
        {L"null and true", L"bool false"},
        {L"true or null", L"bool false"},
    });
}

TEST_F(Operators, ErrorsOfHigherPrecedenceWinAndTheLeftOnATie)
{
    Check({
        // invalid property (precedence 7) against division by zero (3), on either side
        {L"DriverQuantityBasic + 1/0", L"error 6 quantity|F|DRIVERQUANTITYBASIC|1|||"},
        {L"1/0 + DriverQuantityBasic", L"error 6 quantity|F|DRIVERQUANTITYBASIC|7|||"},
        // argument out of range against operand mismatch: both precedence 4
        {L"sqrt(-1) + (1 = x)", L"error 11 quantity|F|SQRT|1|-1|1|"},
        {L"(1 = x) + sqrt(-1)", L"error 8 quantity|F|=|4|number|text|"},
        {L"-sqrt(-1)", L"error 11 quantity|F|SQRT|2|-1|1|"},
        {L"not (1/0)", L"error 5 quantity|F|/|7|||"},
        {L"(1/0) < x", L"error 5 quantity|F|/|3|||"},
    });
}

TEST_F(Operators, AndSkipsItsRightOperandWhileEvaluatingOrNever)
{
    EXPECT_EQ(Eval(L"false and Cost > 0", eEvalDriverRule), L"bool false");
    EXPECT_EQ(model.Reads(1001), 0);
    EXPECT_EQ(Eval(L"false and (1/0 > 0)"), L"bool false");
    EXPECT_EQ(Eval(L"true or Cost > 0", eEvalDriverRule), L"bool true");
    EXPECT_EQ(model.Reads(1001), 1);
    EXPECT_EQ(Eval(L"true or (1/0 > 0)"), L"error 5 quantity|F|/|11|||");
    // Validating, the right operand of and is evaluated.
    EXPECT_EQ(Eval(L"false and (1 = x)", eEvalDriverRule, true), L"error 8 rule|F|=|14|number|text|");
}

TEST_F(Operators, ARuleOnARealFlowStopsAtTheFirstLowError)
{
    // The left operand ends the rule: no message, and the right operand is not evaluated.
    EXPECT_EQ(Eval(L"(1 + x) > Cost", eEvalDriverRule), L"error 9");
    EXPECT_EQ(model.Reads(1001), 0);
    EXPECT_EQ(Eval(L"Cost > (1 + x)", eEvalDriverRule), L"error 9");
    EXPECT_EQ(model.Reads(1001), 1);
    // Outside rules, and while validating a rule, both operands run and the error is told.
    EXPECT_EQ(Eval(L"(1 + x) > Cost"), L"error 9 quantity|F|+|4|number|text|");
    EXPECT_EQ(model.Reads(1001), 2);
    EXPECT_EQ(Eval(L"(1 + x) > Cost", eEvalDriverRule, true), L"error 9 rule|F|+|4|number|text|");
    // Errors of precedence 5 and above go on as usual.
    EXPECT_EQ(Eval(L"(1 + DriverQuantityBasic) > Cost", eEvalDriverRule),
              L"error 6 rule|F|DRIVERQUANTITYBASIC|6|||");
    EXPECT_EQ(model.Reads(1001), 3);
}

TEST_F(Operators, QuotedNamesAreTrimmedOnceInTheTree)
{
    EXPECT_EQ(Eval(L"\" Cost \" + 0"), L"double 12");
    ASSERT_EQ(model.getCache().size(), 1u);
    const EqnNode tree = model.getCache().begin()->second.getAST();
    EXPECT_EQ(std::wstring(tree->toStringTree()), L" ( + ( SIMPLE_IDENT Cost ) 0 )");
}

// A formula as long as a user may paste: one hundred thousand operands.
std::wstring Chain(const wchar_t* operand, const wchar_t* op, int count, const wchar_t* tail = L"")
{
    std::wstring text = operand;
    for (int i = 1; i < count; ++i)
        text.append(op).append(operand);
    return text + tail;
}

TEST_F(Operators, AFormulaOfAnyLengthHasAValueOrAnError)
{
    // Far deeper than the stack could follow one call per operand, under the sanitizers
    // already at a few thousand.
    constexpr int kTerms = 100000;
    constexpr int kLong = 20000;
    Check({
        {Chain(L"1", L" + ", kTerms).c_str(), L"int 100000"},
        {Chain(L"Cost", L" - ", kLong).c_str(), L"double -239976"},
        {(L"2 * " + Chain(L"1", L" * ", kLong) + L" > 1").c_str(), L"bool true"},
        {Chain(L"true", L" and ", kLong).c_str(), L"bool true"},
        {Chain(L"x", L" & ", 2000, L" = y").c_str(), L"bool false"},
        {(L"max(" + Chain(L"1", L", ", kLong) + L")").c_str(), L"int 1"},
        // The first error is met at the bottom of the chain and carried up through it.
        {(L"1/0 + " + Chain(L"1", L" + ", kLong)).c_str(), L"error 5 quantity|F|/|2|||"},
    });
    // The deepest nesting the parser takes, each level under a short chain of operators.
    std::wstring deep = L"1";
    for (int level = 2; level < BrixExprParser::MAX_NESTING; ++level)
        deep = L"1 + (" + deep + L") + 1 + 1 + 1 + 1 + 1 + 1";
    EXPECT_EQ(Eval(deep), L"int " + std::to_wstring(1 + 7 * (BrixExprParser::MAX_NESTING - 2)));
    // A text that fails to parse frees what it had built.
    EXPECT_EQ(Code(Value(Chain(L"1", L" + ", kTerms, L" + )"))), L"error 4");
    EXPECT_EQ(Code(Value(L"(" + Chain(L"Cost", L" * ", kLong, L" * max(1,"))), L"error 23");
}

TEST_F(Operators, MessagesNameIdentifiersAsWritten)
{
    Check({
        {L"Region.West.Cost", L"error 17 attribute|F|Region.West.Cost|1|||"},
        {L"Region.\"West\".Cost", L"error 17 attribute|F|Region.\"West\".Cost|1|||"},
        {L"Region.Xyz", L"error 6 attribute|F|XYZ|8|||"},
    }, eEvalCalcAttribute);
}

} // namespace
} // namespace orvik::test
