/*
 * Tests CItemValue, a tagged value used by formula evaluation that holds an integer, double, text,
 * boolean, object id, error or other type. The tests cover its operators, how errors merge by
 * precedence, its conversions and renderings, text ownership (owned, borrowed, moved), and the
 * attribute or property that caused a missing-data error. Null is an error-typed value encoding
 * eErrNotApplicable. Describe flattens any value to one text so that table-driven tests can list
 * expected results, and Operands supplies the shared fixtures. Tests derived from FakeHostTest set
 * host messages to check formatted error texts and type names.
 */
#include "engine/foundation/item_value.h"

#include "engine/foundation/eqn_error.h"
#include "engine/foundation/formula_types.h"
#include "testing/fake_host_test.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace orvik::test {
namespace {

constexpr double kNullMeasure = 1.618e300;

// A value as one text: its type, its payload and, for errors, its message.
std::wstring Describe(const CItemValue& v)
{
    // Error-typed values print "null" when null. Otherwise they print the code number, followed by
    // the message only when it is non-empty. Doubles go through %g, so 2.8 prints "2.8" and an
    // infinite quotient prints "inf".
    switch (v.getType()) {
    case eDtInteger: return L"int " + std::to_wstring(v.getInt());
    case eDtDouble: {
        wchar_t text[64];
        std::swprintf(text, 64, L"double %g", v.getDouble());
        return text;
    }
    case eDtWString: return L"text " + std::wstring(v.getString());
    case eDtBoolean: return v.getBool() ? L"bool true" : L"bool false";
    case eDtOID: {
        const COID& oid = v.getOID();
        return L"oid " + std::to_wstring(oid.type) + L"," + std::to_wstring(oid.id) + L"," +
               std::to_wstring(oid.id2);
    }
    case eDtError:
        if (v.isNull())
            return L"null";
        return L"error " + std::to_wstring(v.getEqnError()) +
               (*v.getErrorMsg() ? L" " + std::wstring(v.getErrorMsg()) : L"");
    // Types without a case print their numeric tag; for example, eDtAny prints as "type 12".
    default: return L"type " + std::to_wstring(v.getType());
    }
}

// The operands of the tables.
struct Operands {
    CItemValue i7{7};
    CItemValue i2{2};
    CItemValue i0{0};
    CItemValue iNeg7{-7};
    CItemValue iMax{INT_MAX};
    CItemValue iMin{INT_MIN};
    CItemValue iMinus1{-1};
    CItemValue d25{2.5};
    CItemValue d75{7.5};
    CItemValue d0{0.0};
    CItemValue tAb{L"ab"};
    CItemValue tCd{L"cd"};
    CItemValue null{};
    CItemValue e5{eErrDivideByZero, L"zero"};       // precedence 3
    CItemValue e5b{eErrDivideByZero, L"again"};     // precedence 3
    CItemValue e4{eErrSyntaxError, L"syntax"};      // precedence 9
    CItemValue e22{eErrOperandRelop, L"relop"};     // precedence 4
    CItemValue bTrue{true};
    CItemValue bFalse{false};
    CItemValue oid{COID(EItemType(3), 1, 2)};
    // Built from the type tag alone, giving an eDtAny value with no payload.
    CItemValue any{eDtAny};
};

enum class Op { Add, Sub, Mul, Div, Mod };

CItemValue Apply(const CItemValue& a, Op op, const CItemValue& b)
{
    switch (op) {
    case Op::Add: return a + b;
    case Op::Sub: return a - b;
    case Op::Mul: return a * b;
    case Op::Div: return a / b;
    case Op::Mod: return a % b;
    }
    return CItemValue();
}

TEST(CItemValue, ArithmeticTable)
{
    const Operands v;
    // In these rows, the left operand decides the result type. A numeric left ignores text, null,
    // boolean, object-id and eDtAny operands, but takes on an error from the right. A text left
    // ignores every non-text right, errors included. A null or error left merges the two operands
    // by precedence. Integer / always yields a double. Integer % 0 gives error 5 with no message,
    // while double / 0.0 gives infinity.
    const struct {
        const CItemValue& left;
        Op op;
        const CItemValue& right;
        const wchar_t* result;
    } cases[] = {
        // integer with +, -, *
        {v.i7, Op::Add, v.i2, L"int 9"},
        {v.i7, Op::Sub, v.i2, L"int 5"},
        {v.i7, Op::Mul, v.i2, L"int 14"},
        {v.iMax, Op::Add, v.iMinus1, L"int 2147483646"},
        {v.iMax, Op::Sub, v.iMinus1, L"int -2147483648"},
        {v.i7, Op::Add, v.d25, L"double 9.5"},
        {v.i7, Op::Sub, v.d25, L"double 4.5"},
        {v.i7, Op::Mul, v.d25, L"double 17.5"},
        {v.i7, Op::Add, v.tAb, L"int 7"},
        {v.i7, Op::Add, v.e5, L"error 5 zero"},
        {v.i7, Op::Mul, v.null, L"int 7"},
        {v.i7, Op::Add, v.bTrue, L"int 7"},
        {v.i7, Op::Sub, v.oid, L"int 7"},
        {v.i7, Op::Add, v.any, L"int 7"},
        // double with +, -, *, /
        {v.d25, Op::Add, v.i2, L"double 4.5"},
        {v.d25, Op::Div, v.i2, L"double 1.25"},
        {v.d25, Op::Mul, v.d25, L"double 6.25"},
        {v.d25, Op::Div, v.d0, L"double inf"},
        {v.d25, Op::Sub, v.tAb, L"double 2.5"},
        {v.d25, Op::Div, v.e5, L"error 5 zero"},
        {v.d25, Op::Add, v.null, L"double 2.5"},
        {v.d25, Op::Add, v.bTrue, L"double 2.5"},
        // integer with / becomes a double whatever the right is
        {v.i7, Op::Div, v.i2, L"double 3.5"},
        {v.i7, Op::Div, v.d25, L"double 2.8"},
        {v.i7, Op::Div, v.tAb, L"double 7"},
        {v.i7, Op::Div, v.bTrue, L"double 7"},
        {v.i7, Op::Div, v.null, L"double 7"},
        {v.i7, Op::Div, v.e5, L"error 5 zero"},
        // integer with %
        {v.i7, Op::Mod, v.i2, L"int 1"},
        {v.iNeg7, Op::Mod, v.i2, L"int -1"},
        {v.iMin, Op::Mod, v.iMinus1, L"int 0"},
        {v.i7, Op::Mod, v.i0, L"error 5"},
        {v.i7, Op::Mod, v.d25, L"double 2"},
        {v.i7, Op::Mod, v.tAb, L"int 7"},
        {v.i7, Op::Mod, v.e5, L"error 5 zero"},
        {v.i7, Op::Mod, v.bTrue, L"int 7"},
        // double with %
        {v.d75, Op::Mod, v.i2, L"double 1.5"},
        {v.d75, Op::Mod, v.d25, L"double 0"},
        {v.d75, Op::Mod, v.tAb, L"double 7.5"},
        {v.d75, Op::Mod, v.e4, L"error 4 syntax"},
        // text
        {v.tAb, Op::Add, v.tCd, L"text abcd"},
        {v.tAb, Op::Add, v.i7, L"text ab"},
        {v.tAb, Op::Add, v.d25, L"text ab"},
        {v.tAb, Op::Add, v.e5, L"error 5 zero"},
        {v.tAb, Op::Add, v.null, L"text ab"},
        {v.tAb, Op::Add, v.bTrue, L"text ab"},
        {v.tAb, Op::Sub, v.tCd, L"text ab"},
        {v.tAb, Op::Mul, v.e5, L"text ab"},
        {v.tAb, Op::Div, v.i2, L"text ab"},
        {v.tAb, Op::Mod, v.e5, L"text ab"},
        // error or null on the left merges whatever the operator
        {v.null, Op::Add, v.i7, L"null"},
        {v.null, Op::Mul, v.tAb, L"null"},
        {v.null, Op::Sub, v.e5, L"error 5 zero"},
        {v.e5, Op::Add, v.i7, L"error 5 zero"},
        {v.e5, Op::Div, v.e4, L"error 4 syntax"},
        {v.e4, Op::Mod, v.e5, L"error 4 syntax"},
        {v.e5, Op::Mul, v.e5b, L"error 5 zero"},
        {v.e5, Op::Sub, v.bTrue, L"error 5 zero"},
        // boolean, object id and other types stay unchanged
        {v.bTrue, Op::Add, v.i7, L"bool true"},
        {v.bTrue, Op::Add, v.e5, L"bool true"},
        {v.oid, Op::Mul, v.i2, L"oid 3,1,2"},
        {v.any, Op::Add, v.i2, L"type 12"},
    };
    for (const auto& c : cases) {
        // On failure, the message shows both operands and the operator number.
        const CItemValue result = Apply(c.left, c.op, c.right);
        EXPECT_EQ(Describe(result), c.result)
            << Describe(c.left) << " op " << static_cast<int>(c.op) << " " << Describe(c.right);
    }
}

TEST(CItemValue, CompoundOperatorsChangeTheLeftValue)
{
    // Trace: 7 + 3 = int 10, * 2.0 = double 20, / 8 = 2.5, - 0.5 = 2, % 1.5 = 0.5. Once the value
    // becomes a double it stays one.
    CItemValue v(7);
    v += CItemValue(3);
    v *= CItemValue(2.0);
    EXPECT_EQ(Describe(v), L"double 20");
    v /= CItemValue(8);
    v -= CItemValue(0.5);
    v %= CItemValue(1.5);
    EXPECT_EQ(Describe(v), L"double 0.5");
    CItemValue text(L"a");
    // Appending an empty text leaves "ab" unchanged.
    text += CItemValue(L"b");
    text += CItemValue(L"");
    EXPECT_EQ(Describe(text), L"text ab");
}

TEST(CItemValue, UnaryOperators)
{
    const Operands v;
    // Negation keeps numbers and passes null and errors through, while text and booleans negate to
    // false. Negating -kNullMeasure yields kNullMeasure and so null. ! maps numbers, booleans,
    // text and object ids to a boolean, with zero as true.
    const struct {
        CItemValue result;
        const wchar_t* expected;
    } cases[] = {
        {-v.i7, L"int -7"},
        {-v.iMin, L"int -2147483648"},
        {-v.d25, L"double -2.5"},
        {-CItemValue(-kNullMeasure), L"null"},
        {-v.null, L"null"},
        {-v.e5, L"error 5 zero"},
        {-v.tAb, L"bool false"},
        {-v.bTrue, L"bool false"},
        {!v.i0, L"bool true"},
        {!v.i7, L"bool false"},
        {!v.d0, L"bool true"},
        {!v.d25, L"bool false"},
        {!v.bTrue, L"bool false"},
        {!v.bFalse, L"bool true"},
        {!v.null, L"null"},
        {!v.e5, L"error 5 zero"},
        {!v.tAb, L"bool false"},
        {!v.oid, L"bool false"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Describe(c.result), c.expected);
}

TEST(CItemValue, ComparisonTable)
{
    const Operands v;
    const CItemValue i5(5), d5(5.0), d35(3.5), text5(L"5");
    const CItemValue abc(L"abc"), ABC(L"ABC"), abd(L"abd"), b(L"b"), A(L"A");
    const CItemValue oidSame(COID(EItemType(3), 1, 2)), oidNext(COID(EItemType(3), 1, 3));
    const CItemValue oidNone(COID(EItemType(3), -1, 0)), oidFive(COID(EItemType(3), 5, 0));
    const CItemValue oidLowType(COID(EItemType(2), 9, 9));
    // The columns: ==, !=, <, >, <=, >=.
    const struct {
        const CItemValue& a;
        const CItemValue& b;
        const char* flags;
    } cases[] = {
        {i5, d5, "100011"},
        {v.i2, v.d25, "011010"},
        {d35, v.i2, "010101"},
        {abc, ABC, "100011"},
        {abc, abd, "011010"},
        {b, A, "010101"},
        {v.e5, v.e5b, "100011"},
        {v.e5, v.e4, "010101"},
        {v.e4, v.e5, "011010"},
        {v.e5, v.null, "010101"},
        {v.null, v.null, "000000"},
        {v.null, i5, "000000"},
        {v.null, v.e5, "000000"},
        {i5, v.null, "010011"},
        {i5, text5, "010011"},
        {v.e5, i5, "010011"},
        {v.bFalse, v.bTrue, "011010"},
        {v.bTrue, v.bTrue, "100011"},
        {v.bTrue, i5, "010011"},
        {v.oid, oidSame, "100011"},
        {v.oid, oidNext, "011010"},
        {oidNone, oidFive, "010101"},  // -1 counts as the largest unsigned id
        {oidLowType, v.oid, "011010"},
        {v.any, v.any, "010011"},
    };
    for (const auto& c : cases) {
        const std::string flags = {c.a == c.b ? '1' : '0', c.a != c.b ? '1' : '0',
                                   c.a < c.b ? '1' : '0',  c.a > c.b ? '1' : '0',
                                   c.a <= c.b ? '1' : '0', c.a >= c.b ? '1' : '0'};
        EXPECT_EQ(flags, c.flags) << Describe(c.a) << " vs " << Describe(c.b);
    }
}

TEST(CItemValue, LogicalOperators)
{
    const Operands v;
    const struct {
        CItemValue result;
        const wchar_t* expected;
    } cases[] = {
        {v.bTrue || v.bFalse, L"bool true"},
        {v.bFalse || v.bFalse, L"bool false"},
        {v.bTrue && v.bFalse, L"bool false"},
        {v.bTrue && v.bTrue, L"bool true"},
        {v.bTrue || v.e5, L"error 5 zero"},
        {v.e5 && v.e4, L"error 4 syntax"},
        // An error on the left that the right does not beat is not the result.
        {v.e5 || v.bTrue, L"error 2"},
        {v.e4 && v.e5, L"error 2"},
        {v.null || v.bTrue, L"error 2"},
        {v.bTrue || v.null, L"error 2"},
        {v.i7 && v.bTrue, L"error 2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Describe(c.result), c.expected);
}

TEST(CItemValue, ReducingErrors)
{
    const Operands v;
    const struct {
        CItemValue result;
        const wchar_t* expected;
    } cases[] = {
        {reduceErrors(v.i7, v.tAb), L"null"},
        {reduceErrors(v.null, v.null), L"null"},
        {reduceErrors(v.i7, v.e5), L"error 5 zero"},
        {reduceErrors(v.e5, v.e4), L"error 4 syntax"},
        {reduceErrors(v.e4, v.e5), L"error 4 syntax"},
        {reduceErrors(v.e5, v.e5b), L"error 5 zero"},
        {reduceErrors(v.e5, v.e22), L"error 22 relop"},
        {reduceErrors(v.i7, v.e5, v.e4), L"error 4 syntax"},
        {reduceErrors(v.e22, v.null, v.e5), L"error 22 relop"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Describe(c.result), c.expected);

    CItemValue value(v.e5);
    // The member form returns true only when it replaced the value. A null operand and an error of
    // equal precedence both leave e5 in place.
    EXPECT_FALSE(value.reduceErrors(v.null));
    EXPECT_FALSE(value.reduceErrors(v.e5b));
    EXPECT_TRUE(value.reduceErrors(v.e22));
    EXPECT_EQ(Describe(value), L"error 22 relop");

    // A copy taken by merging brings the message and missing context along.
    CItemValue missing(eErrMissingData, L"no qty");
    missing.setMissingAttribute(44);
    CItemValue number(3);
    // A non-error value counts as lower than any error, so the number is replaced.
    EXPECT_TRUE(number.reduceErrors(missing));
    EXPECT_EQ(number.getMissingAttrId(), 44);
    EXPECT_STREQ(number.getErrorMsg(), L"no qty");
}

TEST(CItemValue, Conversions)
{
    const Operands v;
    const double nullCode = CEqnError::GetEncodedValue(eErrNotApplicable);
    const double zeroCode = CEqnError::GetEncodedValue(eErrDivideByZero);
    // toInt truncates toward zero (2.7 gives 2, -2.7 gives -2) and saturates at INT_MAX and
    // INT_MIN. toBool is true only for non-zero numbers and true. getEncodedValue gives numbers as
    // they are, null and errors as their encoded code, and 0 for every other type.
    const struct {
        CItemValue value;
        double toDouble;
        int toInt;
        bool toBool;
        double encoded;
    } cases[] = {
        {CItemValue(-3), -3.0, -3, true, -3.0},
        {CItemValue(0), 0.0, 0, false, 0.0},
        {CItemValue(2.7), 2.7, 2, true, 2.7},
        {CItemValue(-2.7), -2.7, -2, true, -2.7},
        {CItemValue(0.0), 0.0, 0, false, 0.0},
        {CItemValue(1e20), 1e20, INT_MAX, true, 1e20},
        {CItemValue(-1e20), -1e20, INT_MIN, true, -1e20},
        {v.bTrue, 1.0, 1, true, 1.0},
        {v.bFalse, 0.0, 0, false, 0.0},
        {v.null, kNullMeasure, 0, false, nullCode},
        {v.e5, zeroCode, 0, false, zeroCode},
        {v.tAb, kNullMeasure, 0, false, 0.0},
        {v.oid, kNullMeasure, 0, false, 0.0},
        {v.any, kNullMeasure, 0, false, 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.toDouble(), c.toDouble) << Describe(c.value);
        EXPECT_EQ(c.value.toInt(), c.toInt) << Describe(c.value);
        EXPECT_EQ(c.value.toBool(), c.toBool) << Describe(c.value);
        EXPECT_EQ(c.value.getEncodedValue(), c.encoded) << Describe(c.value);
    }
    // NaN converts to 0 rather than to a saturated bound.
    EXPECT_EQ(CItemValue(std::nan("")).toInt(), 0);
}

TEST(CItemValue, Renderings)
{
    // Doubles print without trailing zeros, and 1/3 with 16 significant digits. An error prints
    // its enum name, with ": message" when a message is set. Object ids print OID[id] when id2 is
    // -1, OID[id,id2] otherwise, and OID[] when both are -1. comString renders object ids as
    // "<unknown type>".
    const struct {
        CItemValue value;
        const wchar_t* text;
        const wchar_t* comText;  // null: the same as text
    } cases[] = {
        {CItemValue(-3), L"-3", nullptr},
        {CItemValue(1.5), L"1.5", nullptr},
        {CItemValue(0.1), L"0.1", nullptr},
        {CItemValue(1.0 / 3.0), L"0.3333333333333333", nullptr},
        {CItemValue(-1e-300), L"-1e-300", nullptr},
        {CItemValue(L"text"), L"text", nullptr},
        {CItemValue(), L"<null>", nullptr},
        {CItemValue(eErrDivideByZero, L"the message"), L"eErrDivideByZero: the message", nullptr},
        {CItemValue(eErrDivideByZero), L"eErrDivideByZero", nullptr},
        {CItemValue(eErrOperandRelop), L"eErrOperandRelop", nullptr},
        {CItemValue(eErrUnexpectedEnd), L"eErrUnexpectedEnd", nullptr},
        {CItemValue(eErrEmptyEquation, L"m"), L"eErrEmptyEquation: m", nullptr},
        {CItemValue(true), L"true", nullptr},
        {CItemValue(false), L"false", nullptr},
        {CItemValue(COID(EItemType(3), 10, -1)), L"OID[10]", L"<unknown type>"},
        {CItemValue(COID(EItemType(5), 1, 2)), L"OID[1,2]", L"<unknown type>"},
        {CItemValue(COID(EItemType(3), -1, -1)), L"OID[]", L"<unknown type>"},
        {CItemValue(eDtAny), L"<unknown type>", nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.stdWString(), c.text);
        const std::wstring text = c.text;
        // The expected narrow text is built by truncating each wide character, which matches the
        // ASCII-only rows.
        EXPECT_EQ(c.value.stdString(), std::string(text.begin(), text.end()));
        EXPECT_EQ(std::wstring(c.value.comString()), c.comText ? c.comText : c.text);
    }
}

TEST(CItemValue, NarrowTextsWidenByteByByte)
{
    const CItemValue value("a\xe9");
    ASSERT_EQ(value.size(), 2);
    // A narrow character widens through signed char, so byte 0xE9 becomes a negative wchar_t
    // value. stdString narrows it back to the same byte.
    EXPECT_EQ(value.getString()[1], static_cast<wchar_t>(static_cast<signed char>('\xe9')));
    EXPECT_EQ(value.stdString(), "a\xe9");
    CItemValue other;
    other.setString("xy");
    EXPECT_EQ(Describe(other), L"text xy");
}

TEST(CItemValue, EmptyValuesOfATypeAndTheNullMeasure)
{
    const struct {
        CItemValue value;
        const wchar_t* expected;
    } cases[] = {
        {CItemValue(eDtInteger), L"int 0"},
        {CItemValue(eDtDouble), L"double 0"},
        {CItemValue(eDtNumber), L"double 0"},
        {CItemValue(eDtWString), L"text "},
        {CItemValue(eDtError), L"null"},
        {CItemValue(eDtBoolean), L"bool false"},
        {CItemValue(eDtOID), L"oid 0,0,0"},
        {CItemValue(eDtAny), L"type 12"},
        {CItemValue(kNullMeasure), L"null"},
        {CItemValue(0x100000005L), L"int 5"},
        {CItemValue(static_cast<const wchar_t*>(nullptr)), L"text "},
        {CItemValue(L"hello", 1, 3), L"text ell"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Describe(c.value), c.expected);
    // Empty texts point at the shared s_szEmpty instead of their own buffer.
    EXPECT_EQ(CItemValue(eDtWString).getString(), CItemValue::s_szEmpty);
    EXPECT_EQ(CItemValue(L"").getString(), CItemValue::s_szEmpty);

    CItemValue v(3);
    v = kNullMeasure;
    EXPECT_TRUE(v.isNull());
    EXPECT_EQ(v.toDouble(), kNullMeasure);
    // The low 32 bits, 0xFFFFFFFF, read as int -1.
    v = 0x1FFFFFFFFL;
    EXPECT_EQ(Describe(v), L"int -1");
}

TEST(CItemValue, CopiesOwnTheirTexts)
{
    CItemValue text(L"owned");
    CItemValue copy(text);
    // A different pointer shows the copy constructor duplicated the text.
    EXPECT_NE(copy.getString(), text.getString());
    EXPECT_STREQ(copy.getString(), L"owned");

    CItemValue error(eErrInvalidProperty, L"bad property");
    error.setMissingProperty(EProperty(1209));
    CItemValue assigned(L"to be replaced");
    // Assignment copies the error message into a new buffer and carries over the missing property,
    // replacing the previous text.
    assigned = error;
    EXPECT_EQ(Describe(assigned), L"error 6 bad property");
    EXPECT_NE(assigned.getErrorMsg(), error.getErrorMsg());
    EXPECT_EQ(assigned.getMissingProperty(), 1209);
    // Self-assignment must not free the message before copying it.
    assigned = assigned;
    EXPECT_EQ(Describe(assigned), L"error 6 bad property");

    const COID flow(EItemType(11), 70, 80);
    CItemValue oid(flow);
    CItemValue oidCopy(oid);
    CItemValue oidAssigned;
    oidAssigned = oid;
    // Both the copy and the assigned value must keep all three fields of the object id.
    for (const CItemValue* v : {&oidCopy, &oidAssigned}) {
        EXPECT_TRUE(v->isOID());
        EXPECT_EQ(v->getOID().type, 11);
        EXPECT_EQ(v->getOID().id, 70);
        EXPECT_EQ(v->getOID().id2, 80);
    }
}


TEST(CItemValue, MovesTakeTextAndMessageAndLeaveNull)
{
    CItemValue text(L"moved");
    const wchar_t* payload = text.getString();
    CItemValue taken(std::move(text));
    // A move hands over the text pointer itself, with no new buffer.
    EXPECT_EQ(taken.getString(), payload);
    EXPECT_TRUE(text.isNull());  // NOLINT: the moved-from value is specified

    CItemValue error(eErrInvalidProperty, L"bad property");
    error.setMissingProperty(EProperty(1209));
    const wchar_t* message = error.getErrorMsg();
    taken = std::move(error);
    EXPECT_EQ(Describe(taken), L"error 6 bad property");
    EXPECT_EQ(taken.getErrorMsg(), message);
    EXPECT_EQ(taken.getMissingProperty(), 1209);
    // A moved-from value is null, with no message and no missing context.
    EXPECT_TRUE(error.isNull());  // NOLINT
    EXPECT_FALSE(error.hasMissingContext());
    EXPECT_EQ(*error.getErrorMsg(), L'\0');

    CItemValue& self = taken;
    // Self-move assignment leaves the value intact.
    taken = std::move(self);
    EXPECT_EQ(Describe(taken), L"error 6 bad property");
}
TEST(CItemValue, BorrowedTextsStayWithTheirOwner)
{
    // A buffer on the stack: freeing it, or reading it after a copy was due, would be caught.
    wchar_t lent[] = L"lent";
    // Borrowed wraps the caller's buffer without copying it, and size counts its characters.
    CItemValue borrowed = CItemValue::Borrowed(lent);
    EXPECT_TRUE(borrowed.isBorrowed());
    EXPECT_EQ(borrowed.getString(), lent);
    EXPECT_EQ(borrowed.size(), 4);

    CItemValue copy(borrowed);
    CItemValue assigned;
    assigned = borrowed;
    CItemValue moved(std::move(borrowed));
    // A move keeps borrowing the same buffer. Copies, assignment, ownText and append all make
    // owned copies.
    EXPECT_TRUE(moved.isBorrowed());
    EXPECT_EQ(moved.getString(), lent);
    CItemValue owned = CItemValue::Borrowed(lent);
    owned.ownText();
    CItemValue joined = CItemValue::Borrowed(lent);
    joined.append(L"!");
    // Changing the lender after the copies tells them apart: owned values still read "lent", while
    // the moved value now reads "bent".
    lent[0] = L'b';
    for (const CItemValue* v : {&copy, &assigned, &owned}) {
        EXPECT_FALSE(v->isBorrowed());
        EXPECT_STREQ(v->getString(), L"lent");
    }
    EXPECT_STREQ(joined.getString(), L"lent!");
    EXPECT_STREQ(moved.getString(), L"bent");

    // Whatever a borrowed value becomes, the lender's text is left alone.
    CItemValue replaced = CItemValue::Borrowed(lent);
    // Each reassignment replaces the borrowed text; none of them may write into or release lent.
    replaced = 5;
    replaced = CItemValue::Borrowed(lent);
    replaced.setString(L"own");
    replaced = CItemValue::Borrowed(lent);
    replaced.setError(eErrInternal, L"message");
    replaced = CItemValue::Borrowed(lent);
    replaced.copy(COID(EItemType(37), 7, -1));
    EXPECT_STREQ(lent, L"bent");
    // A borrowed null pointer reads as the shared empty text.
    EXPECT_EQ(CItemValue::Borrowed(nullptr).getString(), CItemValue::s_szEmpty);
}

TEST(CItemValue, PlainAssignmentsResetMessageAndMissingContext)
{
    // Assigning a plain text, wide string, code, object id, boolean or double clears both the
    // message and the missing context.
    CItemValue v(eErrMissingData, L"message");
    v.setMissingAttribute(5);
    v = L"text";
    EXPECT_EQ(Describe(v), L"text text");
    EXPECT_FALSE(v.hasMissingContext());
    EXPECT_STREQ(v.getErrorMsg(), L"");

    v.setError(L"kept", true);
    v = std::wstring(L"other");
    EXPECT_STREQ(v.getErrorMsg(), L"");
    v = eErrCircularReference;
    EXPECT_EQ(Describe(v), L"error 12");
    // A two-argument COID gets id2 -1, as the rendering shows.
    v = COID(EItemType(9), 4);
    EXPECT_EQ(Describe(v), L"oid 9,4,-1");
    v = true;
    EXPECT_EQ(Describe(v), L"bool true");
    v = 2.25;
    EXPECT_EQ(Describe(v), L"double 2.25");
}

TEST(CItemValue, SetStringFromAPart)
{
    // A count past the end clips ("lo"). A start at or past the end, a negative start, a zero
    // count, an empty text and a null text all give an empty text.
    const struct {
        const wchar_t* text;
        int start;
        int count;
        const wchar_t* expected;
    } cases[] = {
        {L"hello", 1, 3, L"text ell"},
        {L"hello", 3, 10, L"text lo"},
        {L"hello", 5, 1, L"text "},
        {L"hello", 9, 1, L"text "},
        {L"hello", -1, 2, L"text "},
        {L"hello", 0, 0, L"text "},
        {L"", 0, 1, L"text "},
        {nullptr, 0, 1, L"text "},
    };
    for (const auto& c : cases) {
        // Each case starts from an integer, so the result also shows that setString switches the
        // value to text.
        CItemValue v(12);
        v.setString(c.text, c.start, c.count);
        EXPECT_EQ(Describe(v), c.expected);
    }
}

TEST(CItemValue, AppendAndTrim)
{
    CItemValue v(eDtWString);
    v.append(L"ab");
    v.append(L"");
    v.append(CItemValue::s_szEmpty);
    v.append(L"cd");
    EXPECT_EQ(Describe(v), L"text abcd");
    CItemValue number(4);
    // Appending to a non-text value is ignored.
    number.append(L"x");
    EXPECT_EQ(Describe(number), L"int 4");

    const struct {
        // trim strips spaces and tabs at both ends; a non-text value, error included, trims to an
        // empty text.
        CItemValue value;
        const wchar_t* expected;
    } cases[] = {
        {CItemValue(L"  a b \t"), L"text a b"},
        {CItemValue(L"   "), L"text "},
        {CItemValue(L"x"), L"text x"},
        {CItemValue(2.5), L"text "},
        {CItemValue(eErrInternal, L"m"), L"text "},
    };
    for (const auto& c : cases) {
        const CItemValue trimmed = c.value.trim();
        EXPECT_EQ(Describe(trimmed), c.expected);
        // A trimmed result never carries the source's message or missing context.
        EXPECT_FALSE(trimmed.hasMissingContext());
        EXPECT_STREQ(trimmed.getErrorMsg(), L"");
    }
    // An all-blank text trims to the shared empty text.
    EXPECT_EQ(CItemValue(L"  ").trim().getString(), CItemValue::s_szEmpty);
}

TEST(CItemValue, MissingContext)
{
    CItemValue v;
    EXPECT_FALSE(v.hasMissingContext());
    v.setMissingAttribute(12);
    EXPECT_TRUE(v.hasMissingContext());
    EXPECT_EQ(v.getMissingAttrId(), 12);
    EXPECT_EQ(v.getMissingProperty(), 0);
    v.setMissingProperty(EProperty(1209));
    // The missing attribute and missing property exclude each other: setting the property clears
    // the attribute id.
    EXPECT_EQ(v.getMissingAttrId(), 0);
    EXPECT_EQ(v.getMissingProperty(), 1209);
    // Setting missing context does not change the null state of a default value.
    EXPECT_TRUE(v.isNull());
    v.clearMissingContext();
    EXPECT_FALSE(v.hasMissingContext());
}

TEST(CItemValue, TypeTests)
{
    const Operands v;
    // Columns: 3, 5, 131, 8, 10, 11, 12, 0, 132 without null accepted, then the same with.
    const EDataType types[] = {eDtInteger, eDtDouble, eDtNumber, eDtWString, eDtError,
                               eDtBoolean, eDtAny,    eDtEmpty,  eDtOID};
    const struct {
        // Numbers match every numeric tag and eDtAny; text matches text and eDtAny; booleans match
        // boolean and eDtAny. Errors match only eDtError. Null matches nothing unless null is
        // accepted, and then matches every tag but error, empty and OID. Object-id and eDtAny
        // values match no tag, not even their own.
        const CItemValue& value;
        const char* without;
        const char* with;
    } cases[] = {
        {v.i7, "111000100", "111000100"},
        {v.d25, "111000100", "111000100"},
        {v.tAb, "000100100", "000100100"},
        {v.e5, "000010000", "000010000"},
        {v.null, "000000000", "111101100"},
        {v.bTrue, "000001100", "000001100"},
        {v.oid, "000000000", "000000000"},
        {v.any, "000000000", "000000000"},
    };
    for (const auto& c : cases) {
        std::string without, with;
        for (const EDataType t : types) {
            without += c.value.isTypeOf(t, false) ? '1' : '0';
            with += c.value.isTypeOf(t, true) ? '1' : '0';
        }
        EXPECT_EQ(without, c.without) << Describe(c.value);
        EXPECT_EQ(with, c.with) << Describe(c.value);
    }
    EXPECT_TRUE(v.null.IsNotApplicable());
    EXPECT_FALSE(v.null.isError());
    // A value holding eErrNoError is not an error.
    EXPECT_FALSE(CItemValue(eErrNoError).isError());
    EXPECT_EQ(v.tAb.size(), 2);
    // size is the text length and 0 for non-text values.
    EXPECT_EQ(v.i7.size(), 0);
}

TEST(CItemValue, ClearingAndReleasing)
{
    CItemValue v(eErrMissingData, L"message");
    v.setMissingAttribute(3);
    v.setNull();
    EXPECT_TRUE(v.isNull());
    // setNull keeps the message, while Clear empties it. Neither removes the missing attribute.
    EXPECT_STREQ(v.getErrorMsg(), L"message");
    v.Clear();
    EXPECT_TRUE(v.isNull());
    EXPECT_STREQ(v.getErrorMsg(), L"");
    EXPECT_EQ(v.getMissingAttrId(), 3);

    CItemValue text(L"text");
    text.setNotApplicable();
    EXPECT_TRUE(text.isNull());
    text.setString(L"again");
    text.releaseString();
    // After release, the string and the message both read as the shared empty text.
    EXPECT_EQ(text.getString(), CItemValue::s_szEmpty);
    text.setError(L"note", false);
    text.releaseErrorMsg();
    EXPECT_EQ(text.getErrorMsg(), CItemValue::s_szEmpty);
}

TEST(CItemValue, PlacingAnObjectId)
{
    const COID oid(EItemType(37), 7, -1);
    CItemValue typed(eDtOID);
    // copy writes the object id into an OID value or a text value, and leaves an integer
    // unchanged.
    typed.copy(oid);
    EXPECT_EQ(Describe(typed), L"oid 37,7,-1");
    CItemValue number(5);
    number.copy(oid);
    EXPECT_EQ(number.getType(), eDtInteger);
    // A text value releases its text and holds the object id.
    CItemValue text(L"name");
    text.copy(oid);
    EXPECT_EQ(Describe(text), L"oid 37,7,-1");
}

class CItemValueHostTest : public FakeHostTest {};

TEST_F(CItemValueHostTest, SetErrorFormatsTheDetailMessage)
{
    host.SetMessage(3347, L"Formula %1 of %2 is invalid");
    CItemValue v(L"text");
    // With two texts, setError formats the code's detail message (3347) with them as %1 and %2.
    v.setError(eErrInvalidEquation, L"Qty", L"Driver");
    EXPECT_EQ(Describe(v), L"error 3 Formula Qty of Driver is invalid");

    // Codes 0 and 1 keep the message; a code without a detail message gets none.
    v.setError(eErrNotApplicable);
    EXPECT_TRUE(v.isNull());
    EXPECT_STREQ(v.getErrorMsg(), L"Formula Qty of Driver is invalid");
    v.setError(eErrCalcRequired);
    // eErrCalcRequired has no detail message, so the earlier message is cleared.
    EXPECT_EQ(Describe(v), L"error 15");

    host.SetMessage(3386, L"Internal error for item type %1!d!");
    // An integer argument fills %1!d! of message 3386.
    v.setError(eErrInternal, 5);
    EXPECT_EQ(Describe(v), L"error 2 Internal error for item type 5");
    // With a single text, that text becomes the message as given.
    v.setError(eErrOperandRelop, L"given message");
    EXPECT_EQ(Describe(v), L"error 22 given message");
}

TEST_F(CItemValueHostTest, TypeNames)
{
    for (int id : {3394, 3395, 3396, 3397, 3400})
        host.SetMessage(id, L"name " + std::to_wstring(id));
    // Null and errors have separate names, ints and doubles share 3394, and object ids get
    // "Unknown" rather than a catalogue message.
    EXPECT_EQ(CItemValue().getTypeString(), L"name 3400");
    EXPECT_EQ(CItemValue(1).getTypeString(), L"name 3394");
    EXPECT_EQ(CItemValue(1.0).getTypeString(), L"name 3394");
    EXPECT_EQ(CItemValue(L"t").getTypeString(), L"name 3395");
    EXPECT_EQ(CItemValue(false).getTypeString(), L"name 3396");
    EXPECT_EQ(CItemValue(eErrInternal).getTypeString(), L"name 3397");
    EXPECT_EQ(CItemValue(COID()).getTypeString(), L"Unknown");
}

TEST(FormulaTypes, ErrorKeysOrderAndForAllVisitsInKeyOrder)
{
    std::map<CEqnErrorInstanceKey, CEqnErrorInstanceDetail> errors;
    // Keys order by firstId first, then by code when the other fields are equal, so eErrInternal
    // (2) sorts before eErrDivideByZero (5).
    errors[{2, 1, eErrDivideByZero}] =
        CEqnErrorInstanceDetail(EItemType(3), 1, -1, CItemValue(eErrDivideByZero, L"b"));
    errors[{1, 9, eErrSyntaxError}] =
        CEqnErrorInstanceDetail(EItemType(13), 9, -1, CItemValue(eErrSyntaxError, L"a"));
    errors[{2, 1, eErrInternal}] =
        CEqnErrorInstanceDetail(EItemType(3), 1, -1, CItemValue(eErrInternal, L"c"));

    struct Collect {
        std::vector<std::wstring> seen;
        void operator()(const std::pair<const CEqnErrorInstanceKey, CEqnErrorInstanceDetail>& e)
        {
            seen.push_back(std::to_wstring(e.first.firstId) + L"/" +
                           std::to_wstring(e.second.itemType) + L"/" + e.second.value.getErrorMsg());
        }
    };
    // for_all visits the map in key order and hands the functor back, so the collected texts are
    // read from its return value.
    const Collect result = for_all(errors, Collect{});
    EXPECT_EQ(result.seen, (std::vector<std::wstring>{L"1/13/a", L"2/3/c", L"2/3/b"}));
}

} // namespace
} // namespace orvik::test
