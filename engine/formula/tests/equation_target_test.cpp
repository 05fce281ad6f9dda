// The equation target: the cache of parsed formulas, parse errors, the entry points' result
// rules, missing data, circular references and the active stack.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/formula/tests/eval_fixture.h"
#include "engine/parser/common_token.h"
#include "engine/parser/mismatched_token_exception.h"
#include "engine/parser/no_viable_alt_exception.h"

namespace orvik::test {
namespace {

// Fixture whose helpers run one entry point each and then check that no expression is left on the
// active stack, so any evaluation that fails to unwind shows up in the test that caused it.
class Target : public EvalTest {
protected:
    // Evaluates the formula as a calculated driver quantity on the kFlow object (1, 2) under the
    // given name and returns the value as Describe renders it, such as "double 24".
    std::wstring CalcDQ(const wchar_t* formula, const wchar_t* name = L"Q")
    {
        CItemValue out;
        const bool ok = model.EvaluateCalcDQ(kFlow, 1, 2, name, formula, out);
        // The entry point's boolean must agree with the value: it is true exactly when the value
        // is not an error.
        EXPECT_EQ(ok, !out.isError()) << formula;
        EXPECT_EQ(model.activeExprCount(), 0u) << formula;
        return Describe(out);
    }

    // Same checks for a calculated attribute on the kAccount object 1; the attribute type sets the
    // result type the formula must produce.
    std::wstring CalcAttr(const wchar_t* formula, EAttributeType type = eAttrDouble,
                          const wchar_t* name = L"A")
    {
        CItemValue out;
        const bool ok = model.EvaluateCalcAttr(kAccount, 1, name, type, formula, out);
        EXPECT_EQ(ok, !out.isError()) << formula;
        EXPECT_EQ(model.activeExprCount(), 0u) << formula;
        return Describe(out);
    }

    // The rule's value and the entry point's answer, as "<value> <answer>".
    std::wstring Rule(const wchar_t* formula, bool validate = false)
    {
        CItemValue out;
        // Validation takes no object, so it runs without data; evaluation uses the same flow (1,
        // 2) as CalcDQ. The boolean is appended rather than compared with the value, because a
        // rule may end as "bool false" and still succeed.
        const bool ok = validate ? model.ValidateRule(kFlow, L"R", formula, out)
                                 : model.EvaluateRule(kFlow, 1, 2, L"R", formula, out);
        EXPECT_EQ(model.activeExprCount(), 0u) << formula;
        return Describe(out) + (ok ? L" ok" : L" failed");
    }

    // Looks the formula up in the prepared-expression cache by name and kind, and returns null
    // when there is no entry.
    const PreparedExpr* Entry(const wchar_t* name, EEvalType kind)
    {
        const auto found = model.getCache().find(PreparedKeyRef{name, kind});
        return found == model.getCache().end() ? nullptr : &found->second;
    }

    // Tests compare these tree pointers by identity to tell whether a formula was parsed again.
    const llk::AST* Tree(const wchar_t* name, EEvalType kind)
    {
        const PreparedExpr* entry = Entry(name, kind);
        return entry ? entry->getAST().get() : nullptr;
    }
};

// Cost is 12 on the flow and 100 on the account, so "Cost * 2" gives 24 and 200. The name "q"
// reuses the entry for "Q", and the cache stays at one entry, so names match regardless of case. A
// new kind or a new name adds an entry, while new text under the same key reparses in place.
TEST_F(Target, FormulasAreParsedOncePerNameAndKind)
{
    EXPECT_EQ(CalcDQ(L"Cost * 2"), L"double 24");
    const llk::AST* first = Tree(L"Q", eEvalCalcDriverQty);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(CalcDQ(L"Cost * 2"), L"double 24");
    EXPECT_EQ(CalcDQ(L"Cost * 2", L"q"), L"double 24");
    EXPECT_EQ(Tree(L"Q", eEvalCalcDriverQty), first);
    EXPECT_EQ(model.getCache().size(), 1u);

    EXPECT_EQ(CalcAttr(L"Cost * 2", eAttrDouble, L"Q"), L"double 200");
    EXPECT_EQ(model.getCache().size(), 2u);
    EXPECT_EQ(Tree(L"Q", eEvalCalcDriverQty), first);

    EXPECT_EQ(CalcDQ(L"Cost * 3"), L"double 36");
    EXPECT_NE(Tree(L"Q", eEvalCalcDriverQty), first);
    EXPECT_EQ(model.getCache().size(), 2u);
    EXPECT_EQ(CalcDQ(L"Cost * 2", L"Other"), L"double 24");
    EXPECT_EQ(CalcDQ(L"Cost * 2"), L"double 24");
    EXPECT_EQ(model.getCache().size(), 3u);

    model.clear();
    EXPECT_TRUE(model.getCache().empty());
    EXPECT_EQ(CalcDQ(L"Cost * 2"), L"double 24");
}

// An empty, null or comment-only formula gives error 24. The text is still stored on its entry.
TEST_F(Target, FormulasWithoutTokens)
{
    EXPECT_EQ(CalcDQ(L""), L"error 24 quantity|Q|||||");
    EXPECT_EQ(CalcDQ(nullptr, L"Other"), L"error 24 quantity|Other|||||");
    EXPECT_EQ(CalcDQ(L"  /* none */ // at all"), L"error 24 quantity|Q|||||");
    EXPECT_EQ(Entry(L"Q", eEvalCalcDriverQty)->getEquation(), L"  /* none */ // at all");
    // The error ends a rule on a real flow; validating, it is kept.
    EXPECT_EQ(Rule(L""), L"bool false ok");
    EXPECT_EQ(Rule(L"", true), L"error 24 rule|R||||| failed");
}

// Parse errors carry the offending token and its 1-based column. In "1 2" the token "2" sits at
// column 3. For "value" the token text is empty and the column is 6, one past the end.
TEST_F(Target, SyntaxErrorsBecomeErrorValues)
{
    const Case cases[] = {
        {L"1 +", L"error 23 quantity|Q|||||"},
        {L"1 2", L"error 4 quantity|Q|2|3|||"},
        {L"1 )", L"error 4 quantity|Q|)|3|||"},
        {L"round(1)", L"error 4 quantity|Q|)|8|||"},
        {L"value", L"error 4 quantity|Q||6|||"},
        {L"a.abs(1)", L"error 4 quantity|Q|abs|3|||"},
        // Lexical errors carry the lexer's own text.
        {L"x + 1E-y", L"error 3 quantity|Q|line 1:8: unexpected char: 'y'||||"},
        {L"\"open", L"error 3 quantity|Q|line 1:6: expecting ''\"'', found 'EOF'||||"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CalcDQ(c.formula), c.expected) << c.formula;

    // 300 nested parentheses exceed the parser's nesting limit. rfind with position 0 checks that
    // the result starts with the given text.
    const std::wstring deep = std::wstring(300, L'(') + L"1" + std::wstring(300, L')');
    const std::wstring nested = CalcDQ(deep.c_str());
    EXPECT_EQ(nested.rfind(L"error 3 quantity|Q|", 0), 0u) << nested;
    EXPECT_NE(nested.find(L"nested too deeply"), std::wstring::npos) << nested;
}

// A failed parse leaves the cached text and tree unchanged, so the next valid use of "Cost" finds
// the old tree and does not parse again.
TEST_F(Target, AFailedParseKeepsTheEntryAsItWas)
{
    EXPECT_EQ(CalcDQ(L"Cost"), L"double 12");
    const llk::AST* tree = Tree(L"Q", eEvalCalcDriverQty);
    EXPECT_EQ(CalcDQ(L"Cost +"), L"error 23 quantity|Q|||||");
    EXPECT_EQ(Entry(L"Q", eEvalCalcDriverQty)->getEquation(), L"Cost");
    EXPECT_EQ(Tree(L"Q", eEvalCalcDriverQty), tree);
    EXPECT_EQ(CalcDQ(L"Cost"), L"double 12");
    EXPECT_EQ(Tree(L"Q", eEvalCalcDriverQty), tree);

    // A new entry stays empty, and the bad text is parsed again on its next use.
    EXPECT_EQ(CalcDQ(L"1 2", L"New"), L"error 4 quantity|New|2|3|||");
    EXPECT_EQ(Tree(L"New", eEvalCalcDriverQty), nullptr);
    EXPECT_EQ(CalcDQ(L"1 2", L"New"), L"error 4 quantity|New|2|3|||");
    // A rule that does not parse fails on every flow.
    EXPECT_EQ(Rule(L"1 2"), L"error 4 rule|R|2|3||| failed");
}

// These errors are built directly from parser exceptions. Neither carries a token position in the
// formula text, and both map to error 2.
TEST_F(Target, ParseErrorsWithoutAPlaceInTheText)
{
    llk::TokenRefCount<llk::Token> token(new llk::CommonToken(llk::Token::NULL_TREE_LOOKAHEAD, L"t"));
    token->setColumn(5);
    const CItemValue lookahead = model.getEvaluator().createError(llk::NoViableAltException(token, L""));
    EXPECT_EQ(Code(lookahead), L"error 2");
    // The column set on the lookahead token, 5, appears as the fourth field of the message.
    EXPECT_EQ(std::wstring(lookahead.getErrorMsg()).rfind(L"<EEvalType>||5|", 0), 0u)
        << lookahead.getErrorMsg();

    const CItemValue mismatch = model.getEvaluator().createError(llk::MismatchedTokenException());
    EXPECT_EQ(Code(mismatch), L"error 2");
    EXPECT_NE(std::wstring(mismatch.getErrorMsg()).find(L"expecting any AST node"), std::wstring::npos)
        << mismatch.getErrorMsg();
}

// When evaluated, a rule is false if the data cannot make it hold: null, a comparison with null,
// 1/0, or a number where a boolean is expected.
TEST_F(Target, RulesAreFalseWhereTheyCannotHold)
{
    EXPECT_EQ(Rule(L"Cost > 100"), L"bool true ok");
    EXPECT_EQ(Rule(L"null"), L"bool false ok");
    EXPECT_EQ(Rule(L"Gold2 = null"), L"bool false ok");
    // Errors of precedence below 5 end the rule: false.
    EXPECT_EQ(Rule(L"1/0 > 0"), L"bool false ok");
    EXPECT_EQ(Rule(L"Cost"), L"bool false ok");
    // Others are kept.
    EXPECT_EQ(Rule(L"X.Name = 1"), L"error 19 rule|R|X|1|X|| failed");
    // Validating keeps every error; there the divisor stands in for the quotient.
    EXPECT_EQ(Rule(L"sqrt(-1) > 0", true), L"error 11 rule|R|SQRT|1|-1|1| failed");
    EXPECT_EQ(Rule(L"1/0 > 0", true), L"bool false ok");
    EXPECT_EQ(Rule(L"Cost", true), L"error 21 rule|R|Cost|0|boolean|number| failed");
}

// A quantity must produce a number, and an attribute must produce its declared type. A comparison
// is reported at its operator, column 5 in "TDQ > 1".
TEST_F(Target, ResultTypes)
{
    EXPECT_EQ(CalcDQ(L"Name"), L"error 21 quantity|Q|Name|0|number|text|");
    EXPECT_EQ(CalcDQ(L"TDQ > 1"), L"error 21 quantity|Q|>|5|number|boolean|");
    EXPECT_EQ(CalcDQ(L"7 / 2"), L"double 3.5");
    EXPECT_EQ(CalcAttr(L"Name", eAttrText), L"text 'Alpha'");
    EXPECT_EQ(CalcAttr(L"TDQ > 1", eAttrBoolean), L"bool true");
    EXPECT_EQ(CalcAttr(L"Name", eAttrDouble), L"error 21 attribute|A|Name|0|number|text|");
    // A long attribute expects no type at all.
    EXPECT_EQ(CalcAttr(L"1", eAttrInteger), L"error 21 attribute|A|1|1|empty|number|");
    EXPECT_EQ(CalcAttr(L"null", eAttrInteger), L"error 7 attribute|A|an item");

    // Evaluates through the driver entry, where the property number chooses the expected result.
    // Here 1317 takes booleans and turns 1/0 into false, 1209 takes numbers, and 1042 takes none.
    const auto drvr = [&](int property, const wchar_t* formula) {
        return Describe(model.evaluateDrvr(COID(kFlow, 1, 2), EProperty(property), L"D", formula));
    };
    EXPECT_EQ(drvr(1317, L"Cost > 1"), L"bool true");
    EXPECT_EQ(drvr(1317, L"1/0 > 1"), L"bool false");
    EXPECT_EQ(drvr(1209, L"Cost"), L"double 12");
    EXPECT_EQ(drvr(1042, L"Cost"), L"error 21 quantity|D|Cost|0|empty|number|");
    EXPECT_EQ(drvr(1042, L"null"), L"error 7 quantity|D|an item");
    EXPECT_EQ(Describe(model.validateDrvr(EProperty(1317), L"D", L"1/0 > 1")), L"bool false");
    EXPECT_EQ(Describe(model.validateAttr(eDtWString, L"A", L"Name")), L"text ''");
}

// Missing data gives error 7 naming the item. A null literal is named as "an item". The error
// passes unchanged through "+ 1".
TEST_F(Target, MissingDataNamesWhatIsMissing)
{
    model.AddAttribute(500, L"Gold", eAttrDouble, L"", L"Gold attribute");
    EXPECT_EQ(CalcDQ(L"Destination.Revenue"), L"error 7 quantity|Q|Revenue");
    EXPECT_EQ(CalcDQ(L"Destination.Revenue + 1"), L"error 7 quantity|Q|Revenue");
    EXPECT_EQ(CalcDQ(L"Gold"), L"error 7 quantity|Q|Gold");
    EXPECT_EQ(CalcDQ(L"null"), L"error 7 quantity|Q|an item");
    EXPECT_EQ(CalcAttr(L"Revenue"), L"error 7 attribute|A|Revenue");

    // A calculated attribute read by another formula stays null there.
    model.AddAttribute(501, L"Empty", eAttrDouble, L"Revenue");
    EXPECT_EQ(CalcDQ(L"isnull(Empty)"), L"error 21 quantity|Q|FNC|0|number|boolean|");
    CItemValue out;
    EXPECT_TRUE(model.EvaluateRule(kFlow, 1, 2, L"R", L"isnull(Empty)", out));
    EXPECT_EQ(Describe(out), L"bool true");
}

TEST_F(Target, ExceptionsOfTheModelEndTheFormula)
{
    // After ThrowOn(1001), evaluating "Cost + 1" ends with the generic error 2.
    model.ThrowOn(1001);
    EXPECT_EQ(CalcDQ(L"Cost + 1"), L"error 2 Unexpected exception occurred during equation evaluation");
    // Inside a calculated attribute, the attribute's own evaluation ends with the error.
    model.AddAttribute(501, L"Costly", eAttrDouble, L"Cost");
    EXPECT_EQ(CalcDQ(L"TDQ + Costly"), L"error 2 Unexpected exception occurred during equation evaluation");
    // iserror(Costly) gets as far as the type check. The exception inside Costly therefore became
    // Costly's error value and did not end Q.
    EXPECT_EQ(CalcDQ(L"iserror(Costly)"), L"error 21 quantity|Q|FNC|0|number|boolean|");
}

TEST_F(Target, CircularReferencesListTheChain)
{
    model.AddAttribute(600, L"A", eAttrDouble, L"B + 1");
    model.AddAttribute(601, L"B", eAttrDouble, L"A * 2");
    model.AddAttribute(602, L"Self", eAttrDouble, L"Self + 1");
    // Evaluating A under its own name meets A again through B, so the chain starts and ends with
    // 'A'.
    EXPECT_EQ(CalcAttr(L"B + 1", eAttrDouble, L"A"), L"error 12 attribute|A|A|1|'A' --> 'B' --> 'A'||");
    EXPECT_EQ(CalcAttr(L"Self + 1", eAttrDouble, L"Self"), L"error 12 attribute|Self|SELF|1|'Self' --> 'Self'||");
    // When a quantity reads the attribute, the quantity's name 'Q' is put at the head of the
    // chain.
    EXPECT_EQ(CalcDQ(L"A"), L"error 12 quantity|Q|A|1|'Q' --> 'A' --> 'B' --> 'A'||");
}

TEST_F(Target, CircularReferencesAreSeenWhenNamesDifferFromReferences)
{
    // Formulas name attributes by reference; evaluations run under the attributes' names.
    model.AddAttribute(610, L"ra", eAttrDouble, L"rb + 1", L"Alpha");
    model.AddAttribute(611, L"rb", eAttrDouble, L"ra * 2", L"Beta");
    model.AddAttribute(612, L"rs", eAttrDouble, L"rs + 1", L"Selfish");
    EXPECT_EQ(CalcAttr(L"rb + 1", eAttrDouble, L"Alpha"),
              L"error 12 attribute|Alpha|RB|1|'Alpha' --> 'Beta' --> 'Alpha' --> 'rb'||");
    // The chain gives the evaluation names, Q and then Selfish, followed by the reference rs that
    // closed the loop.
    EXPECT_EQ(CalcDQ(L"rs"), L"error 12 quantity|Q|RS|1|'Q' --> 'Selfish' --> 'rs'||");
    // When the evaluation names its attribute, the cycle is seen one level earlier.
    const CItemValue value =
        model.evaluateAttr(COID(kAccount, 1), eDtDouble, L"Alpha", L"rb + 1", 610);
    EXPECT_EQ(Describe(value), L"error 12 attribute|Alpha|RA|1|'Alpha' --> 'Beta' --> 'ra'||");
    // After the cycle error, the active stack is empty and attribute 610 is no longer marked as in
    // progress for object 1.
    EXPECT_EQ(model.activeExprCount(), 0u);
    EXPECT_FALSE(model.attributeInProgress(610, 1));
}

TEST_F(Target, ANestedEvaluationMayParseTheOuterFormulaAgain)
{
    // The attribute Y is evaluated under the name X, the name of the formula that reads it:
    // its evaluation replaces the tree that the outer evaluation is walking.
    model.AddAttribute(700, L"Y", eAttrDouble, L"TDQ * 2", L"X");
    // Cost is 100 on the account, so 180 means Y gave 80, with TDQ at 40. The outer sum stays
    // correct even though its tree was replaced.
    EXPECT_EQ(CalcAttr(L"Y + Cost", eAttrDouble, L"X"), L"double 180");
    // The X entry for calculated attributes now holds Y's formula, parsed by the nested
    // evaluation.
    EXPECT_EQ(Entry(L"X", eEvalCalcAttribute)->getEquation(), L"TDQ * 2");
}

TEST_F(Target, TextValuesOwnTheirTextsOnceTheEvaluationEnds)
{
    // During the evaluation a name's text lives in the tree and a part of a text in the
    // evaluator's scratch texts; what the target hands out keeps its own copy.
    CItemValue name;
    CItemValue part;
    CItemValue later;
    model.EvaluateCalcAttr(kAccount, 1, L"N", eAttrText, L"Xyz", name);
    model.EvaluateCalcAttr(kAccount, 1, L"P", eAttrText, L"mid(Name, 2, 3)", part);
    model.EvaluateCalcAttr(kAccount, 1, L"P", eAttrText, L"left(Name, 4)", later);
    // clear drops the cache and its trees. The checks below therefore see only the copies held by
    // the values.
    model.clear();
    EXPECT_EQ(Describe(name), L"text 'Xyz'");
    EXPECT_EQ(Describe(part), L"text 'lph'");
    EXPECT_EQ(Describe(later), L"text 'Alph'");
    for (const CItemValue* v : {&name, &part, &later})
        EXPECT_FALSE(v->isBorrowed());
}

// The token name table starts empty and is filled by the first evaluation. Index 81 stays empty
// even afterwards.
TEST_F(Target, TokenNamesAreWidenedOnce)
{
    EXPECT_EQ(std::wstring(model.getTokenName(80)), L"");
    CalcDQ(L"1");
    EXPECT_EQ(std::wstring(model.getTokenName(80)), L"DOT");
    EXPECT_EQ(std::wstring(model.getTokenName(19)), L"\"abs\"");
    EXPECT_EQ(std::wstring(model.getTokenName(81)), L"");
}

TEST_F(Target, TheFuzzSeedsEvaluateToValuesInEveryKindAndMode)
{
    model.AddAttribute(500, L"Size", eAttrDouble, L"Cost / 2");
    // The corpus directory is found relative to this source file, in ../fuzz/corpus next to the
    // tests directory.
    const auto corpus = std::filesystem::path(__FILE__).parent_path().parent_path() / "fuzz" / "corpus";
    int seeds = 0;
    for (const auto& file : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(file.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // Each byte is widened to one wide character without decoding, so any byte sequence yields
        // a formula.
        const std::wstring formula(bytes.begin(), bytes.end());
        ++seeds;
        for (bool validate : {false, true}) {
            for (EEvalType kind : {eEvalCalcAttribute, eEvalCalcDriverQty, eEvalDriverRule}) {
                // Each seed runs in three kinds and two modes, six evaluations in all. Every one
                // must give one of the five value types and leave the active stack empty.
                const CItemValue v = Value(formula, kind, validate);
                const EDataType type = v.getType();
                EXPECT_TRUE(type == eDtInteger || type == eDtDouble || type == eDtWString ||
                            type == eDtBoolean || type == eDtError)
                    << file.path() << ": " << Describe(v);
                EXPECT_EQ(model.activeExprCount(), 0u) << file.path();
            }
        }
    }
    // More than ten seeds must be read, so an empty or misplaced corpus fails instead of passing
    // unchecked.
    EXPECT_GT(seeds, 10);
}

class RenamingTarget : public FakeEquationTarget {
public:
    // Returns the same name for every property pair.
    std::wstring GetPropertyName(EProperty, EProperty) override { return L"Renamed"; }
};

// Constructing a target that renames properties must leave g_EqnProperty as it was: "Cost" is
// still found and "Renamed" is never added.
TEST_F(Target, ConstructionRenamesNoProperty)
{
    const RenamingTarget target;
    EXPECT_NE(g_EqnProperty.find(std::wstring(L"Cost")), nullptr);
    EXPECT_EQ(g_EqnProperty.find(std::wstring(L"Renamed")), nullptr);
}

} // namespace
} // namespace orvik::test
