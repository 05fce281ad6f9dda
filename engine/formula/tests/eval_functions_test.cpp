// The 28 built-in functions and their argument protocol.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>

#include "engine/formula/tests/eval_fixture.h"

namespace orvik::test {
namespace {

// A NaN in expected accepts any NaN result.
struct NumberCase {
    const wchar_t* formula;
    double expected;
};

class Functions : public EvalTest {
protected:
    // ASSERT ends the test at the first result that is not a double, since getDouble would then be
    // meaningless. NaN is checked with isnan because NaN never equals itself. Other values must
    // match exactly, so expected numbers are the exact double results, as with 3.141592653589793.
    void CheckNumbers(std::initializer_list<NumberCase> cases)
    {
        for (const NumberCase& c : cases) {
            const CItemValue v = Value(c.formula);
            ASSERT_EQ(v.getType(), eDtDouble) << c.formula << ": " << Describe(v);
            if (std::isnan(c.expected))
                EXPECT_TRUE(std::isnan(v.getDouble())) << c.formula;
            else
                EXPECT_EQ(v.getDouble(), c.expected) << c.formula;
        }
    }
};

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// abs and sign keep an integer argument's type. abs(-2147483648) becomes the double 2147483648
// because the positive value does not fit an int. In an error 10 message, p1 is the expected type,
// p2 the given type and p3 the 1-based argument. Columns point at the failing operator or
// function: in "abs(1/0)" the slash is column 6, and in "power(1/0, sqrt(-1))" sqrt starts at
// column 12.
TEST_F(Functions, Numeric)
{
    Check({
        {L"abs(-3)", L"int 3"},
        {L"abs(-2.5)", L"double 2.5"},
        {L"abs(-2147483647 - 1)", L"double 2147483648"},
        {L"sign(-7)", L"int -1"},
        {L"sign(0)", L"int 0"},
        {L"sign(0.0)", L"double 0"},
        {L"sign(2.5)", L"double 1"},
        {L"trunc(5)", L"double 5"},
        {L"quotient(1, 0)", L"error 5 quantity|F|FNC|0|||"},
        {L"sqrt(-1)", L"error 11 quantity|F|SQRT|1|-1|1|"},
        {L"sqrt(-0.5)", L"error 11 quantity|F|SQRT|1|-0.5|1|"},
        {L"isclose(1.0, 1.0000000001)", L"bool true"},
        {L"isclose(1, 1.001, 2)", L"bool true"},
        {L"isclose(1, 1.001, 5)", L"bool false"},
        {L"isclose(1, 1.0000001, 1e300)", L"bool false"},
        {L"isclose(1, 1.05, 0 / 1)", L"bool true"},
        {L"isclose(1, 1.05)", L"bool false"},
        {L"abs(null)", L"error 10 quantity|F|ABS|1|number|unknown|1"},
        {L"abs(x)", L"error 10 quantity|F|ABS|1|number|text|1"},
        {L"abs(1/0)", L"error 5 quantity|F|/|6|||"},
        {L"power(2, x)", L"error 10 quantity|F|POWER|1|number|text|2"},
        {L"round(2.5, null)", L"error 10 quantity|F|ROUND|1|number|unknown|2"},
        // Both arguments in error: the higher precedence, the first on a tie.
        {L"power(1/0, sqrt(-1))", L"error 11 quantity|F|SQRT|12|-1|1|"},
        {L"power(1 = x, sqrt(-1))", L"error 8 quantity|F|=|9|number|text|"},
    });
    // trunc and quotient round toward minus infinity: trunc(-0.5) is -1 and quotient(-7, 2) is -4.
    // round goes half away from zero and cuts fractional digit counts toward zero: 1.9 digits acts
    // as 1, giving 1.3, and -1.9 acts as -1, giving 20. Overflow and invalid powers yield inf or
    // NaN rather than errors.
    CheckNumbers({
        {L"degrees(pi())", 180.0},
        {L"radians(180)", 3.141592653589793},
        {L"degrees(1)", 57.29577951308232},
        {L"pi()", 3.141592653589793},
        {L"exp(0)", 1.0},
        {L"exp(1000)", kInf},
        {L"power(2, 10)", 1024.0},
        {L"power(-8, 0.5)", kNaN},
        {L"power(0, -1)", kInf},
        {L"quotient(7, 2)", 3.0},
        {L"quotient(-7, 2)", -4.0},
        {L"quotient(7.5, 2.5)", 3.0},
        {L"round(2.5, 0)", 3.0},
        {L"round(-2.5, 0)", -3.0},
        {L"round(1234.5678, 2)", 1234.57},
        {L"round(1250, -2)", 1300.0},
        {L"round(1.25, 1.9)", 1.3},
        {L"round(15, -1.9)", 20.0},
        {L"round(0, 3)", 0.0},
        {L"sqrt(0)", 0.0},
        {L"sqrt(2.25)", 1.5},
        {L"trunc(-0.5)", -1.0},
        {L"trunc(2.7)", 2.0},
        {L"trunc(-2.5)", -3.0},
    });
}

// While validating, quotient by zero returns the dividend unchanged (int 1). Validated Cost reads
// 0, so quotient(Cost, Cost) is 0.
TEST_F(Functions, QuotientByZeroWhileValidatingIsTheDividend)
{
    Check({{L"quotient(1, 0)", L"int 1"}, {L"quotient(Cost, Cost)", L"double 0"}},
          eEvalCalcDriverQty, true);
}

// Mixed integer and double arguments give a double. On equal values the first argument wins, so
// max(1, 1.0) stays int 1. The first argument accepts any type ("any"). Each later one must match
// the running result's type, which is why a running error 5 makes the numeric third argument fail
// as "error|number|3".
TEST_F(Functions, MaxAndMin)
{
    Check({
        {L"max(3)", L"int 3"},
        {L"max(1, 2.5, 2)", L"double 2.5"},
        {L"min(2, 1.0, 1)", L"double 1"},
        {L"max(1, 1.0)", L"int 1"},
        {L"max(b, A)", L"text 'b'"},
        {L"min(b, A)", L"text 'A'"},
        {L"max(1, q)", L"error 10 quantity|F|MAX|1|number|text|2"},
        {L"max(true, 1)", L"error 10 quantity|F|MAX|1|number|boolean|1"},
        {L"max(null, 1)", L"error 10 quantity|F|MAX|1|any|unknown|1"},
        {L"min(1/0, 1)", L"error 5 quantity|F|/|6|||"},
        // The running result becomes error 5; the third argument fails the error row.
        {L"max(1, 1/0, 2)", L"error 10 quantity|F|MAX|1|error|number|3"},
    });
    // In a rule on a real flow the division ends the call at the second argument.
    EXPECT_EQ(Eval(L"max(1, 1/0, Cost)", eEvalDriverRule), L"error 5");
    // Reads counts model reads of property 1001 (Cost). In the rule the call stopped before Cost
    // was evaluated.
    EXPECT_EQ(model.Reads(1001), 0);
    EXPECT_EQ(Eval(L"max(1, 1/0, Cost)"), L"error 10 quantity|F|MAX|1|error|number|3");
    // The calculated quantity evaluates the third argument, reading Cost once.
    EXPECT_EQ(model.Reads(1001), 1);
}

TEST_F(Functions, ArgumentErrorsInRulesCarryNoMessage)
{
    // The same argument-type failures that carry a message in quantities carry only error 10 in
    // rules, also while validating.
    Check({{L"abs(null)", L"error 10"}, {L"len(1)", L"error 10"}}, eEvalDriverRule);
    Check({{L"abs(null)", L"error 10"}}, eEvalDriverRule, true);
    // An argument that ends the rule stops the call before its further arguments.
    EXPECT_EQ(Eval(L"mid(x, 1/0, Cost)", eEvalDriverRule), L"error 5");
    // Cost, the third argument, was never read.
    EXPECT_EQ(model.Reads(1001), 0);
}

// Positions are 1-based. Counts below 1, NaN positions and lengths beyond the text are clamped or
// give ''. find is case-sensitive and gives null when nothing is found. An empty needle matches at
// any start from 1 to length + 1, so 4 is found in "xyz" and 5 is null. value reads a leading
// number, gives 0 for none, and null for 1.618e300. trim removes only outer spaces, so "  5  1"
// becomes "5  1".
TEST_F(Functions, Text)
{
    Check({
        {L"len(\"\")", L"int 0"},
        {L"len(xyz)", L"int 3"},
        {L"left(uvwxyz, 2)", L"text 'uv'"},
        {L"left(xyz, 0)", L"text ''"},
        {L"left(xyz, -1)", L"text ''"},
        {L"left(xyz, 10)", L"text 'xyz'"},
        {L"right(uvwxyz, 2)", L"text 'yz'"},
        {L"right(xyz, 10)", L"text 'xyz'"},
        {L"right(xyz, -1)", L"text ''"},
        {L"mid(uvwxyz, 2, 3)", L"text 'vwx'"},
        {L"mid(uvwxyz, 3)", L"text 'wxyz'"},
        {L"mid(xyz, 0, 2)", L"text ''"},
        {L"mid(xyz, 4)", L"text ''"},
        {L"mid(xyz, 2, 0)", L"text ''"},
        {L"mid(xyz, 2.9, 1)", L"text 'y'"},
        {L"mid(xyz, -2147483647 - 1, 5)", L"text ''"},
        {L"mid(xyz, 2, 1e12)", L"text 'yz'"},
        {L"mid(xyz, power(-8, 0.5))", L"text ''"},
        {L"left(xyz, power(-8, 0.5))", L"text ''"},
        {L"right(xyz, 1e300)", L"text 'xyz'"},
        {L"find(y, xyzy)", L"int 2"},
        {L"find(y, xyzy, 3)", L"int 4"},
        {L"find(Y, xyz)", L"null"},
        {L"find(q, xyz)", L"null"},
        {L"find(y, xyz, 0)", L"null"},
        {L"find(yz, xyz, 3)", L"null"},
        {L"find(\"\", xyz)", L"int 1"},
        {L"find(\"\", xyz, 4)", L"int 4"},
        {L"find(\"\", xyz, 5)", L"null"},
        {L"find(\"\", \"\")", L"int 1"},
        {L"find(x, \"\")", L"null"},
        {L"find(y, xyz, 2147483647)", L"null"},
        {L"find(y, xyz, 1e20)", L"null"},
        {L"find(\"\", xyz, 2147483647)", L"null"},
        {L"trim(str(5, 3) & str(1, 3))", L"text '5  1'"},
        {L"trim(left(str(1, 4), 2))", L"text ''"},
        {L"value(\"12.5\")", L"double 12.5"},
        {L"value(\"7x\")", L"double 7"},
        {L"value(xyz)", L"double 0"},
        {L"value(\"1e3\")", L"double 1000"},
        {L"value(\"3\")", L"double 3"},
        {L"value(\"1.618e300\")", L"null"},
        {L"len(null)", L"error 10 quantity|F|LEN|1|text|unknown|1"},
        {L"left(1, 1)", L"error 10 quantity|F|LEFT|1|text|number|1"},
    });
}

// Long is 500 copies of the ten letters, exactly 5000 characters. right(left(Long, 4500), 3) is
// "hij" because 4500 is a multiple of ten. mid(Long, 4991, 10) takes the last 10 characters.
// Twenty parts of length 4000 total 80000, and the final two add 3 + 10 for 80013. T is
// right("Alpha", 3) = "pha".
TEST_F(Functions, TextPartsKeepTheirCharacters)
{
    // The parts that left, right and mid cut are kept for the evaluation in progress: a
    // nested evaluation (the calculated T, read while the part "Al" is held) keeps them, and
    // a part too long to keep, or one beyond what an evaluation keeps, is a value of its own.
    model.AddAttribute(900, L"T", eAttrText, L"right(Name, 3)");
    model.AddAttribute(901, L"Long", eAttrText);
    std::wstring text;
    while (text.size() < 5000)
        text += L"abcdefghij";
    model.SetAttribute(1, 901, CItemValue(text.c_str()));
    std::wstring manyParts = L"len(mid(Long, 2, 4000))";
    for (int i = 1; i < 20; ++i)
        manyParts += L" + len(mid(Long, 2, 4000))";
    const std::wstring lastPart = manyParts + L" + len(right(left(Long, 4500), 3) & mid(Long, 4991, 10))";
    Check(
        {
            {L"left(Name, 2) & T", L"text 'Alpha'"},
            {L"len(left(Long, 4500))", L"int 4500"},
            {L"right(left(Long, 4500), 3)", L"text 'hij'"},
            {manyParts.c_str(), L"int 80000"},
            {lastPart.c_str(), L"int 80013"},
        },
        eEvalCalcAttribute);
}

// Without a width, the output is 16 characters with six decimals. The width pads on the left and
// grows when the number needs more, as with '1234.5' at width 2. Every result is cut to 99
// characters, so width 100 keeps only padding spaces: trimming str(1, 100, 0) leaves nothing, and
// the last character of str(5, 200) is a space.
TEST_F(Functions, StrFormatsIntoAtMostNinetyNineCharacters)
{
    Check({
        {L"str(3.14159)", L"text '        3.141590'"},
        {L"str(-1.25, 8, 3)", L"text '  -1.250'"},
        {L"str(3.7, 4)", L"text '   4'"},
        {L"str(5, 3, 7)", L"text '5.000'"},
        {L"str(5, 1, 3)", L"text '5'"},
        {L"str(5, 0, 3)", L"text '5'"},
        {L"str(5, 4, -2)", L"text '   5'"},
        {L"str(1234.5, 2, 1)", L"text '1234.5'"},
        {L"len(str(5, 200))", L"int 99"},
        {L"right(str(5, 200), 1)", L"text ' '"},
        {L"len(str(5, 2147483647, 2147483647))", L"int 99"},
        {L"len(str(1e300, 2, 2))", L"int 99"},
        {L"left(str(1e300, 2, 2), 5)", L"text '10000'"},
        {L"len(str(1.5, 150, 140))", L"int 99"},
        {L"left(str(1.5, 150, 140), 11)", L"text '        1.5'"},
        {L"len(trim(str(1, 100, 0)))", L"int 0"},
    });
}

TEST_F(Functions, Match)
{
    Check({
        {L"match(Hello, \"h*O\")", L"bool true"},
        {L"match(Hello, \"h?llo\")", L"bool true"},
        {L"match(Hello, hell)", L"bool false"},
        {L"match(Hello, \"*ll*\")", L"bool true"},
        {L"match(xyz, \"*y\")", L"bool false"},
        {L"match(anything, \"\")", L"bool true"},
        {L"match(\"\", \"*\")", L"bool true"},
        {L"match(\"\", \"?\")", L"bool false"},
        {L"match(\"\", x)", L"bool false"},
        {L"match(\"x*z\", \"x\\*z\")", L"bool true"},
        {L"match(xyz, \"x\\*z\")", L"bool false"},
        {L"match(\"x?z\", \"x\\?z\")", L"bool true"},
        {L"match(\"x\\z\", \"x\\\\z\")", L"bool true"},
        {L"match(x, \"x\\\")", L"bool false"},
        {L"match(\"x\\\", \"x\\\")", L"bool false"},
        {L"match(xYz, \"x**z\")", L"bool true"},
        {L"match(xYz, \"x*z\")", L"bool true"},
        {L"match(abcbc, \"a*bc\")", L"bool true"},
        {L"match(abcbd, \"a*bc\")", L"bool false"},
        // Letters beyond the single-byte range compare as they are.
        {L"match(\"\u0100x\", \"\u0100X\")", L"bool true"},
        {L"match(\"\u0100\", \"\u0101\")", L"bool false"},
        {L"match(null, x)", L"error 10 quantity|F|MATCH|1|text|unknown|1"},
        {L"match(x, null)", L"error 10 quantity|F|MATCH|1|text|unknown|2"},
    });
}

TEST_F(Functions, MatchIsNotExponential)
{
    // Twenty stars against a long text without the final letter: a matcher that retries
    // every star at every position would not finish.
    std::wstring pattern;
    for (int i = 0; i < 20; ++i)
        pattern += L"*a";
    pattern += L"b";
    // The unquoted run of 3000 a's resolves to no name and is evaluated as its own text, as
    // unresolved names do.
    const std::wstring formula = L"match(" + std::wstring(3000, L'a') + L", \"" + pattern + L"\")";
    const auto start = std::chrono::steady_clock::now();
    // Twenty "*a" followed by "b" can never match a text of only a's. The bound checks that the
    // matcher gives up within 20 seconds.
    EXPECT_EQ(Eval(formula), L"bool false");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST_F(Functions, Logical)
{
    // if evaluates only the chosen branch, so the untaken sqrt(-1) is harmless. Its condition must
    // be boolean. iserror is false for null, while isnull passes an argument's error through. In
    // "if(true, sqrt(-1), 2)" sqrt starts at column 10.
    Check({
        {L"if(true, 1, sqrt(-1))", L"int 1"},
        {L"if(false, sqrt(-1), 2)", L"int 2"},
        {L"if(false, 1, null)", L"null"},
        {L"if(true, sqrt(-1), 2)", L"error 11 quantity|F|SQRT|10|-1|1|"},
        {L"if(null, 1, 2)", L"error 10 quantity|F|IF|1|boolean|unknown|1"},
        {L"if(1, 2, 3)", L"error 10 quantity|F|IF|1|boolean|number|1"},
        {L"if(1/0 > 0, 2, 3)", L"error 5 quantity|F|/|5|||"},
        {L"iserror(sqrt(-1))", L"bool true"},
        {L"iserror(1/0)", L"bool true"},
        {L"iserror(null)", L"bool false"},
        {L"iserror(0)", L"bool false"},
        {L"isnull(null)", L"bool true"},
        {L"isnull(0)", L"bool false"},
        {L"isnull(sqrt(-1))", L"error 11 quantity|F|SQRT|8|-1|1|"},
    });
}

TEST_F(Functions, IfWhileValidatingEvaluatesBothBranches)
{
    // Validation evaluates both branches and does not pick by the condition: if(false, 1, 2)
    // yields the first branch's 1. Error 6 from DriverQuantityBasic, at column 17, is reported
    // over error 8 from 1 = x.
    Check({
              {L"if(true, 1, sqrt(-1))", L"error 11 quantity|F|SQRT|13|-1|1|"},
              {L"if(true, sqrt(-1), 1 = x)", L"error 11 quantity|F|SQRT|10|-1|1|"},
              {L"if(true, 1 = x, DriverQuantityBasic)", L"error 6 quantity|F|DRIVERQUANTITYBASIC|17|||"},
              {L"if(false, 1, 2)", L"int 1"},
          },
          eEvalCalcDriverQty, true);
}

} // namespace
} // namespace orvik::test
