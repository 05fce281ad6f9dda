// Resolution of identifiers in the scopes: properties, attributes, qualified values and texts,
// the model questions, validation, and the resolution caches of the tree nodes.
#include <gtest/gtest.h>

#include <string>

#include "engine/formula/brix_ast.h"
#include "engine/formula/tests/eval_fixture.h"

namespace orvik::test {
namespace {

// Attributes 500 to 504 get values only on account 2, the flow's destination. Account 1, the
// source, has none of them, so Source.Gold is null. The calculated Double is 5 * 2 = 10.
class Contexts : public EvalTest {
protected:
    Contexts()
    {
        model.AddAttribute(500, L"Gold", eAttrDouble);
        model.AddAttribute(501, L"Color", eAttrText);
        model.AddAttribute(502, L"Double", eAttrDouble, L"Gold * 2");
        model.AddAttribute(503, L"Flag", eAttrBoolean);
        model.AddAttribute(504, L"Count", eAttrInteger);
        model.SetAttribute(2, 500, CItemValue(5.0));
        model.SetAttribute(2, 501, CItemValue(L"red"));
        model.SetAttribute(2, 503, CItemValue(true));
        model.SetAttribute(2, 504, CItemValue(9));
    }

};

// Flow (5, 1, 2) is evaluated as a calculated quantity. Cost is the flow's own 12, Source.Cost is
// account 1's 100 and Destination.Cost is account 2's 250. The qualifier matches in any case.
// Names that resolve to nothing, such as Gold2, come back as their own text. The column in a
// message is 1-based where the failing name starts: in "Source.TDQ" the T sits at column 8.
TEST_F(Contexts, FlowInACalculatedQuantity)
{
    Check({
              {L"Cost", L"double 12"},
              {L"DriverQuantityFixed", L"double 3"},
              {L"TDQ", L"double 10"},
              {L"Source.Cost", L"double 100"},
              {L"source.Cost", L"double 100"},
              {L"SOURCE.Cost", L"double 100"},
              {L"Destination.Cost", L"double 250"},
              {L"Destination.TDQ", L"double 10"},
              {L"Source.TDQ", L"error 13 quantity|F|TDQ|8|||"},
              {L"Source.OutputQuantity", L"error 13 quantity|F|OUTPUTQUANTITY|8|||"},
              {L"Source.DriverQuantityFixed", L"error 13 quantity|F|DRIVERQUANTITYFIXED|8|||"},
              {L"Gold", L"double 5"},
              {L"Source.Gold", L"null"},
              {L"Color", L"text 'red'"},
              {L"Flag", L"bool true"},
              {L"Double", L"double 10"},
              {L"Count", L"text 'Count'"},
              {L"Gold2", L"text 'Gold2'"},
              {L"\"Cost \"", L"double 12"},
              {L"X.Name", L"error 19 quantity|F|X|1|X||"},
              {L"Region.Name", L"text 'Coast member'"},
              {L"Source.Region.Name", L"text ''"},
              {L"Region.Cost", L"error 6 quantity|F|COST|8|||"},
              {L"Source.Region.West", L"error 13 quantity|F|WEST|15|||"},
          },
          eEvalCalcDriverQty);
}

// In a rule, unqualified names read the destination, so Cost is 250. Source.TDQ is account 1's 40.
// DriverQuantityFixed, which a calculated quantity reads from the flow, fails here.
TEST_F(Contexts, FlowInARuleReadsTheDestination)
{
    Check({
              {L"Cost", L"double 250"},
              {L"TDQ", L"double 10"},
              {L"Source.TDQ", L"double 40"},
              {L"DriverQuantityFixed", L"error 6 rule|F|DRIVERQUANTITYFIXED|1|||"},
          },
          eEvalDriverRule);
}

// The scope is account 1 in destination view, so Name is Alpha and TDQ is 40. Gold is null because
// account 1 holds no attribute values. Qualifiers such as X or Source are rejected with error 18
// at column 1.
TEST_F(Contexts, AccountOfACalculatedAttribute)
{
    Check({
              {L"TDQ", L"double 40"},
              {L"Name", L"text 'Alpha'"},
              {L"Gold", L"null"},
              {L"DriverQuantityFixed", L"error 6 attribute|F|DRIVERQUANTITYFIXED|1|||"},
              {L"X.Name", L"error 18 attribute|F|X|1|X||"},
              {L"Source.Cost", L"error 18 attribute|F|SOURCE|1|Source||"},
              // Account 1 lies in no member of Region: the member scope validates.
              {L"Region.Name", L"text ''"},
              {L"Region.DimLevelNumber", L"int 0"},
              {L"ischildof(West)", L"error 20 attribute|F|ISCHILDOF|1|||"},
          },
          eEvalCalcAttribute);
}

// Cost is 250 on item (12, 7, 2) and 30 on external unit 7 (set by the fixture). The expected 280
// is therefore 30 from Source.Cost plus 250 from Cost.
TEST_F(Contexts, ExternalUnitAtTheStartOfAnExternalCostElement)
{
    model.Set(COID(EItemType(12), 7, 2), 1001, CItemValue(250.0));
    CItemValue out;
    EXPECT_TRUE(model.EvaluateCalcDQ(EItemType(12), 7, 2, L"Q", L"Source.Cost + Cost", out));
    EXPECT_EQ(Describe(out), L"double 280");
}

// hasattribute evaluates an expression argument to a name: Go & ld gives Gold. A number is
// rejected with the expected type text, then the given type number, then argument 1. ischildof
// needs a member qualifier, matches names in any case, and holds for Coast, the member account 2
// lies in. Without a qualifier it fails with error 20.
TEST_F(Contexts, ModelQuestions)
{
    Check({
              {L"hasattribute(Gold)", L"bool true"},
              {L"Destination.hasattribute(Gold)", L"bool true"},
              {L"Source.hasattribute(Gold)", L"bool false"},
              {L"hasattribute(Nothing)", L"bool false"},
              {L"hasattribute(null)", L"bool false"},
              {L"hasattribute(Go & ld)", L"bool true"},
              {L"hasattribute(1)", L"error 10 quantity|F|HASATTRIBUTE|1|text|number|1"},
              {L"Region.ischildof(West)", L"bool true"},
              {L"Region.ischildof(world)", L"bool true"},
              {L"Region.ischildof(Coast)", L"bool true"},
              {L"Region.ischildof(Other)", L"bool false"},
              {L"Region.ischildof(null)", L"bool false"},
              {L"Source.Region.ischildof(World)", L"bool true"},
              {L"Region.hasattribute(Gold)", L"error 20 quantity|F|HASATTRIBUTE|8|||"},
              {L"ischildof(West)", L"error 20 quantity|F|ISCHILDOF|1|||"},
              {L"Region.ischildof(2000 + 5)", L"error 10 quantity|F|ISCHILDOF|8|text|number|1"},
          },
          eEvalCalcDriverQty);

    // The name is taken as written, not evaluated.
    EXPECT_EQ(Eval(L"hasattribute(Double)"), L"bool false");
    EXPECT_EQ(model.Reads(1123), 0);
    EXPECT_EQ(Eval(L"Region.ischildof(2005)"), L"bool false");
    // A numeric argument reaches the model's ischildof lookup as the text "2005".
    EXPECT_EQ(model.lastIsChildOf, L"2005");
    // A name given as an expression is evaluated in the outermost scope (the flow, whose
    // Name is its destination's), not in the member scope of the qualifier.
    EXPECT_EQ(Eval(L"Region.ischildof(Name & \"\")"), L"bool false");
    // "Beta" is account 2's Name, not the Region member's "Coast member".
    EXPECT_EQ(model.lastIsChildOf, L"Beta");
}

// While validating, the flow ids are -1. Reads yield empty defaults, such as 0, '', false and int
// 0, and ischildof holds for any name. Source.TDQ still fails with the same error it gives in a
// real evaluation.
TEST_F(Contexts, ValidationReadsNothing)
{
    Check({
              {L"Cost", L"double 0"},
              {L"Source.Cost", L"double 0"},
              {L"Gold", L"double 0"},
              {L"Color", L"text ''"},
              {L"Flag", L"bool false"},
              {L"Region.Name", L"text ''"},
              {L"Region.DimLevelNumber", L"int 0"},
              {L"hasattribute(Gold)", L"bool true"},
              {L"hasattribute(Nothing)", L"bool false"},
              {L"Region.ischildof(Nowhere)", L"bool true"},
              {L"Source.TDQ", L"error 13 quantity|F|TDQ|8|||"},
          },
          eEvalCalcDriverQty, true);
    // Validation reads no Cost value from the model.
    EXPECT_EQ(model.Reads(1001), 0);
    EXPECT_EQ(model.Reads(1123), 0);
}

// The first node of the tree, in pre-order, with that text.
const BRIXAST* Part(const EqnNode& tree, const wchar_t* text)
{
    // Nodes are searched depth-first, node before children, so the first match in reading order is
    // returned. Null means no node has that text.
    if (!tree)
        return nullptr;
    // The comparison is exact and case-sensitive, so searching for "Gold" never returns the Gold2
    // node.
    if (std::wstring(tree->getText()) == text)
        return static_cast<const BRIXAST*>(tree.get());
    for (EqnNode child = tree->getFirstChild(); child; child = child->getNextSibling()) {
        if (const BRIXAST* found = Part(child, text))
            return found;
    }
    return nullptr;
}

TEST_F(Contexts, NamesAreResolvedOncePerPreparedTree)
{
    // Property 1031 on member 52 (Coast) makes Region.DimLevelNumber 2 for the flow. The
    // comparison Gold + 250 > 2 therefore evaluates without error.
    model.Set(COID(EItemType(37), 52), 1031, CItemValue(2));
    CItemValue out;
    const wchar_t* rule = L"Gold + Destination.Cost > Region.DimLevelNumber or X.Name = Gold2";
    for (int round = 0; round < 3; ++round)
        model.EvaluateRule(kFlow, 1, 2, L"R", rule, out);
    // X sits at column 52 of the rule text, counting "Gold + Destination.Cost >
    // Region.DimLevelNumber or " (51 characters) before it.
    EXPECT_EQ(Describe(out), L"error 19 rule|R|X|52|X||");
    // Gold2 is no attribute and is asked again on each evaluation; everything else once.
    EXPECT_EQ(model.findAttributeCalls, 1 + 3);
    EXPECT_EQ(model.findDimCalls, 2);

    // The cache entry is taken from this test's rule, the only formula evaluated here.
    const EqnNode tree = model.getCache().begin()->second.getAST();
    // A node's cached resolution is formatted as "type,id,id2", or as "missing" when no node has
    // that text.
    const auto oid = [&](const wchar_t* text) {
        const BRIXAST* node = Part(tree, text);
        return node ? std::to_wstring(node->cachedOid.type) + L"," + std::to_wstring(node->cachedOid.id) +
                          L"," + std::to_wstring(node->cachedOid.id2)
                    : std::wstring(L"missing");
    };
    // Gold caches attribute 500, Cost caches property 1001 and DimLevelNumber caches property
    // 1031. Region caches dimension 1001. X keeps Region's type 24 but with id -1. Gold2, looked
    // up again each round, has type -1.
    EXPECT_EQ(oid(L"Gold"), L"32,500,0");
    EXPECT_EQ(oid(L"Cost"), L"38,1001,-1");
    EXPECT_EQ(oid(L"Region"), L"24,1001,-1");
    EXPECT_EQ(oid(L"DimLevelNumber"), L"38,1031,-1");
    EXPECT_EQ(oid(L"X"), L"24,-1,-1");
    EXPECT_EQ(oid(L"Gold2"), L"-1,-1,0");
    EXPECT_EQ(oid(L"Destination"), L"-3,-1,-1");
}

TEST_F(Contexts, ANameThePropertyTableLacksIsAskedAgainOnceTheTableRenames)
{
    // Before the rename, "Price" resolves to nothing and evaluates to its own text.
    EXPECT_EQ(Eval(L"Price"), L"text 'Price'");
    PropDef* cost = g_EqnProperty.find(EProperty(1001));
    cost->setName(L"Price");
    const std::wstring renamed = Eval(L"Price");
    // The property table is shared beyond this test, so Cost's name is restored before the check
    // can fail.
    cost->setName(L"Cost");
    EXPECT_EQ(renamed, L"double 12");  // the flow's cost, in a calculated quantity
}

} // namespace
} // namespace orvik::test
