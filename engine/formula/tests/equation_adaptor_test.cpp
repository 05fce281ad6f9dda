// The equation adaptor over a cost model built in code: property tables, look-ups by
// reference, intersection members, member ancestry, the loads it asks of the loader, and the
// life of calculated attribute values with the saver's pass.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>

#include "engine/formula/eqn_property.h"
#include "engine/formula/equation_adaptor.h"
#include "engine/formula/tests/eval_fixture.h"
#include "engine/foundation/exceptions.h"
#include "engine/io/loader.h"
#include "engine/report/tests/report_fixture.h"
#include "testing/model_builder.h"

namespace orvik::test {
namespace {

constexpr double kNull = 1.618e300;

// What the counting loader picks and how it sets a text.
constexpr auto kAll = [](const auto&) { return true; };
constexpr auto kName = [](CNameItem& item, const wchar_t* text) { item.SetName(text); };
constexpr auto kReference = [](CRefNameItem& item, const wchar_t* text) { item.SetReference(text); };

auto InModule(EModule module)
{
    return [module](const CAccount& account) { return account.ModuleId() == module; };
}

auto InDimension(long dimension)
{
    return [dimension](const CDimMember& member) { return member.DimensionId() == dimension; };
}

// A loader that counts the on-demand loads it is asked for and loads texts of its own: names
// "N<id>" and references "R<id>" of the accounts of a module, of the external units and of the
// members of a dimension. With failing set every load throws, as a failing database does.
class CountingLoader : public CLoader {
public:
    explicit CountingLoader(CModel& model) : CLoader(model) {}

    void GetAccountNames(EModule module) override
    {
        Load("account names", module, m_model.m_mapAccounts, InModule(module), L"N", kName);
    }
    void GetAccountRefs(EModule module) override
    {
        Load("account refs", module, m_model.m_mapAccounts, InModule(module), L"R", kReference);
    }
    void GetExtUnitNames() override { Load("unit names", 0, m_model.m_mapExtUnits, kAll, L"N", kName); }
    void GetExtUnitRefs() override
    {
        Load("unit refs", 0, m_model.m_mapExtUnits, kAll, L"R", kReference);
    }
    void GetDimMemberNames(long dimension) override
    {
        Load("member names", dimension, m_model.m_mapDimMembers, InDimension(dimension), L"N", kName);
    }
    void GetDimMemberRefs(long dimension) override
    {
        Load("member refs", dimension, m_model.m_mapDimMembers, InDimension(dimension), L"R",
             kReference);
    }
    void GetAttriAssoc(long attribute) const override { Count("associations", attribute); }

    int Calls(const std::string& what, long argument) const
    {
        const auto found = calls.find({what, argument});
        return found == calls.end() ? 0 : found->second;
    }
    int AllCalls() const
    {
        int n = 0;
        for (const auto& entry : calls)
            n += entry.second;
        return n;
    }

    bool failing = false;

private:
    // Counts the load, then gives the picked items the text prefix + id.
    template <class Items, class Pick, class Set>
    void Load(const std::string& what, long argument, Items& items, Pick pick, const wchar_t* prefix,
              Set set)
    {
        Count(what, argument);
        for (auto& [id, item] : items)
            if (pick(item))
                set(item, (prefix + std::to_wstring(id)).c_str());
    }
    void Count(const std::string& what, long argument) const
    {
        ++calls[{what, argument}];
        if (failing)
            throw CZELTProcException(3001L, L"the database failed");
    }

    mutable std::map<std::pair<std::string, long>, int> calls;
};

CAttrValue DoubleValue(double d)
{
    CAttrValue value(eAttrDouble);
    value = d;
    return value;
}

CAttrValue TextValue(const wchar_t* text)
{
    CAttrValue value(eAttrText);
    value = text;
    return value;
}

CAttrValue Calculated(EAttributeType type)
{
    CAttrValue value(type);
    value.SetCalculated(true);
    return value;
}

std::wstring Oid(const COID& oid)
{
    return std::to_wstring(oid.type) + L" " + std::to_wstring(oid.id) + L" " + std::to_wstring(oid.id2);
}

// The model:
//   drivers 50 "Evenly" (evenly assigned) and 51 "Hours" (quantity-based);
//   account 1 (resources, Hours): entered 100, assigned 30, cost elements 20, reciprocal
//     received 5 + 3 and given 7 + 2, revenue 400, sold 50, user TDQ 20, user output 60, member
//     2003 of Region;
//   account 2 (activities, Hours): revenue 80, sold 0, user TDQ 5;
//   account 3 (cost objects, driver 99 that the model lacks): sold 10, user TDQ 0;
//   account 4 (cost objects): a null entered cost, revenue 90, sold 3;
//   external unit 7 (unit cost 4);
//   flows 1 -> 2 (assignment), 1 -> 3 (internal cost element), 7 -> 2 (external cost element),
//     each with user quantity (3, 4) and cost (10, 5), and 2 -> 1 with an allocated cost of 6;
//   dimensions Region (1001, index 0, levels "All" and "Area"), Stage (1002, index 1) and the
//     module, period and scenario dimensions; members 0 and 2001 > 2003 of Region, 2010 and
//     2011 each other's parent; the period, scenario and first module members under keys 201,
//     202 and 210;
//   attributes (reference, type, default, formula): 300 MARGIN double 0.5; 301 NOTE text
//     "none"; 302 FLAG boolean; 303 NODEF double without default; 310 DOUBLECOST = Cost * 2;
//     311 BROKEN = Cost / 0; 312 LABEL text = Reference; 313 ISBIG boolean = Cost > 100; 314
//     COUNT long = 1; 315 SELF = SELF + 1.
class AdaptorTest : public EvalTest {
protected:
    AdaptorTest() : summary(record, operationId), context(record, L"Calculate", &summary)
    {
        host.SetMessage(3199, L"limit %1!d! after %2!d!");
        m.m_oContext = context;   // a copy of the command's, which outlives it
        ModelBuilder b(m);
        b.Driver(50, eDriverEvenlyAssigned).SetName(L"Evenly");
        b.Driver(51, eDriverQuantity).SetName(L"Hours");

        CAccount& a1 = b.Account(1, eModuleResource, 51);
        a1.SetMeasure(eSrcEntered, 100);
        a1.SetMeasure(eSrcAssigned, 30);
        a1.SetMeasure(eSrcBOC, 20);
        a1.SetMeasure(eRecipAssigned, eRecipReceived, 5);
        a1.SetMeasure(eRecipBOC, eRecipReceived, 3);
        a1.SetMeasure(eRecipAssigned, eRecipGiven, 7);
        a1.SetMeasure(eRecipBOC, eRecipGiven, 2);
        a1.Revenue(400);
        a1.Sell(50);
        a1.UserTDQ(20);
        a1.UserOutput(60);
        a1.ParentIdVector() = {2003};
        CAccount& a2 = b.Account(2, eModuleActivity, 51);
        a2.Revenue(80);
        a2.Sell(0);
        a2.UserTDQ(5);
        CAccount& a3 = b.Account(3, eModuleCostObject, 99);
        a3.Sell(10);
        a3.UserTDQ(0);
        CAccount& a4 = b.Account(4, eModuleCostObject);
        a4.SetMeasure(eSrcEntered, kNull);
        a4.Revenue(90);
        a4.Sell(3);
        b.Unit(7, 4.0);

        b.Assignment(1, 2, {3, 4}, {10, 5});
        b.IBOC(1, 3, {3, 4}, {10, 5});
        b.XBOC(7, 2, {3, 4}, {10, 5});
        b.Assignment(2, 1).SetAllocatedCost(m, 6.0, false);
        b.BuildIndexes();

        CDimension region(1001, 0, L"REG", L"Region");
        region.SetLevel(CDimLevel(0, 1001, L"All"));
        region.SetLevel(CDimLevel(1, 1001, L"Area"));
        m.m_mapDimensions[1001] = region;
        m.m_mapDimensions[1002] = CDimension(1002, 1, L"STG", L"Stage");
        m.m_mapDimensions[kModuleDimensionId] = CDimension(kModuleDimensionId, -1, L"MODULE", L"Module");
        m.m_mapDimensions[kPeriodDimensionId] = CDimension(kPeriodDimensionId, -1, L"PERIOD", L"Period");
        m.m_mapDimensions[kScenarioDimensionId] =
            CDimension(kScenarioDimensionId, -1, L"SCENARIO", L"Scenario");
        b.Member(0, 0, 1001).Level(0);
        b.Member(2001, 0, 1001).Level(1);
        b.Member(2003, 2001, 1001).Level(2);
        b.Member(2010, 2011, 1001);
        b.Member(2011, 2010, 1001);
        m.m_nPeriodMemberKey = 201;
        m.m_nScenarioMemberKey = 202;
        m.m_nModuleMemberBaseKey = 210;
        m.BuildIndexDimensionByReference();

        Attribute(300, L"MARGIN", eAttrDouble, DoubleValue(0.5));
        Attribute(301, L"NOTE", eAttrText, TextValue(L"none"));
        Attribute(302, L"FLAG", eAttrBoolean, CAttrValue(eAttrBoolean));
        Attribute(303, L"NODEF", eAttrDouble, DoubleValue(kNull));
        Attribute(310, L"DOUBLECOST", eAttrDouble, DoubleValue(0), L"Cost * 2");
        Attribute(311, L"BROKEN", eAttrDouble, DoubleValue(0), L"Cost / 0");
        Attribute(312, L"LABEL", eAttrText, TextValue(L""), L"Reference");
        Attribute(313, L"ISBIG", eAttrBoolean, CAttrValue(eAttrBoolean), L"Cost > 100");
        Attribute(314, L"COUNT", eAttrInteger, CAttrValue(eAttrInteger), L"1");
        Attribute(315, L"SELF", eAttrDouble, DoubleValue(0), L"SELF + 1");
        m.BuildIndexAttributeByReference();
        m.m_mapAttrValues[{1, 300}] = DoubleValue(0.25);
        m.m_mapAttrValues[{2, 300}] = DoubleValue(kNull);
        m.m_mapAttrValues[{1, 301}] = TextValue(L"hello");
        CAttrValue flag(eAttrBoolean);
        flag = true;
        m.m_mapAttrValues[{1, 302}] = flag;
        for (long attribute : {310, 311, 312, 315})
            m.m_mapAttrValues[{1, attribute}] = Calculated(m.m_mapAttributes.at(attribute).AttrType());
        m.m_mapAttrValues[{1, 313}] = Calculated(eAttrBoolean);
        m.m_mapAttrValues[{1, 314}] = Calculated(eAttrInteger);
        for (auto& entry : m.m_mapAttrValues)
            entry.second.SetEvaluated(false);
    }

    void Attribute(long id, const wchar_t* reference, EAttributeType type, const CAttrValue& defaultValue,
                   const wchar_t* formula = L"")
    {
        m.m_mapAttributes.try_emplace(id, id, 0, std::wstring(L"Name of ") + reference, reference, type,
                                      formula, defaultValue);
    }

    std::wstring Get(const COID& item, int property, long attribute = -1)
    {
        return Describe(adaptor.GetValue(item, CPropertyContext(EProperty(property), attribute)));
    }
    std::wstring Account(long id, int property) { return Get(COID(eItemAccount, id), property); }
    std::wstring Attr(long item, long attribute) { return Get(COID(eItemAccount, item), 1123, attribute); }

    const CAttrValue& Stored(long item, long attribute) { return m.m_mapAttrValues.at({item, attribute}); }

    std::wstring operationId = L"A7";
    CXML record = TestRecord();
    COperationSummary summary;
    CCommandContext context;
    CModel m;
    CountingLoader loader{m};
    CEquationAdaptor adaptor{m, loader};
};

std::wstring Number(double x) { return Describe(CItemValue(x)); }

TEST_F(AdaptorTest, DerivedAccountPropertiesAreTheHandWorkedFigures)
{
    const CAccount& a1 = m.m_mapAccounts.at(1);
    const struct {
        long account;
        int property;
        std::wstring expected;
    } cases[] = {
        {1, 1001, Number(158)},   // primary 150 + received 8
        {1, 1004, Number(35)},    // assignment path 135 - entered 100
        {1, 1005, Number(23)},    // cost-element path 123 - entered 100
        {1, 1022, Number(7)},
        {1, 1025, Number(8)},
        {1, 1149, Number(58)},
        {1, 1152, Number(50)},
        {1, 1234, Number(52)},    // 158 - 100 - allocated in 6
        {1, 1136, Number(a1.AssignedCost(m) - 9)},
        {1, 1069, Number(242)},
        {1, 1160, Number(4.84)},
        {1, 1161, Number(8)},
        {1, 1082, Number(7.9)},   // drivable 158 / TDQ 20
        {1, 1035, L"text 'Hours'"},
        {2, 1069, Number(80)},    // nothing received: the whole revenue
        {2, 1160, Number(0)},     // sold 0: no division
        {2, 1161, Number(0)},
        {2, 1022, L"null"},       // no reciprocal block
        {3, 1069, L"null"},       // no revenue
        {3, 1160, L"null"},
        {3, 1161, L"null"},
        {3, 1035, L"null"},       // driver 99 is not in the model
        {4, 1001, L"null"},       // a null total cost
        {4, 1069, Number(90)},
        {4, 1160, Number(30)},
        {4, 1161, Number(30)},
        {4, 1004, L"null"},
        {4, 1149, L"null"},
        {4, 1234, L"null"},
        {1, 1999, L"null"},       // not in the table
    };
    for (const auto& c : cases)
        EXPECT_EQ(Account(c.account, c.property), c.expected) << c.account << " " << c.property;
}

TEST_F(AdaptorTest, PlainMeasuresAnswerFromTheirMeasure)
{
    const CAccount& a = m.m_mapAccounts.at(1);
    const std::pair<int, std::function<double()>> account[] = {
        {1002, [&] { return a.PrimaryCost(eSrcEntered); }}, {1003, [&] { return a.IdleCost(m); }},
        {1036, [&] { return a.TDQ(m); }},                   {1045, [&] { return a.DriverRate(m); }},
        {1058, [&] { return a.IdleQuantity(m); }},          {1071, [&] { return a.OutputQuantity(m); }},
        {1076, [&] { return a.Sold(); }},                   {1077, [&] { return a.ConsumedQuantity(m); }},
        {1079, [&] { return a.Revenue(); }},                {1084, [&] { return a.UserOutput(); }},
        {1129, [&] { return a.AssignedCost(m); }},          {1132, [&] { return a.AssignedIdleCost(m); }},
        {1135, [&] { return a.AssignedIdleQty(m); }},       {1153, [&] { return a.TDQCalc(m); }},
        {1154, [&] { return a.UserTDQ(); }},                {1155, [&] { return a.UnassignedCost(m); }},
        {1162, [&] { return a.UsedCost(m); }},              {1165, [&] { return a.TDQBasic(); }},
        {1219, [&] { return a.AllocatedCostOut(m); }},      {1220, [&] { return a.DrivableCost(m); }},
        {1227, [&] { return a.DrivenQuantity(m); }},        {1233, [&] { return a.AllocatedCostIn(m); }},
        {1235, [&] { return a.DrivenCost(m); }},
    };
    for (const auto& [property, measure] : account)
        EXPECT_EQ(Account(1, property), Number(measure())) << property;

    const CExternalUnit& u = m.m_mapExtUnits.at(7);
    const std::pair<int, std::function<double()>> unit[] = {
        {1036, [&] { return u.TDQ(m); }},             {1045, [&] { return u.DriverRate(); }},
        {1071, [&] { return u.OutputQuantity(m); }},  {1077, [&] { return u.ConsumedQuantity(m); }},
        {1082, [&] { return u.UnitCost(); }},         {1129, [&] { return u.AssignedCost(m); }},
        {1153, [&] { return u.TDQCalc(m); }},         {1162, [&] { return u.UsedCost(m); }},
        {1165, [&] { return u.TDQBasic(); }},         {1219, [&] { return u.AllocatedCostOut(m); }},
        {1220, [&] { return u.DrivableCost(m); }},    {1227, [&] { return u.DrivenQuantity(m); }},
        {1235, [&] { return u.DrivenCost(m); }},
    };
    const COID unitId(eItemExternalUnit, 7);
    for (const auto& [property, measure] : unit)
        EXPECT_EQ(Get(unitId, property), Number(measure())) << property;
    // Output 3 + 4 per unit of the destination's TDQ 5, at unit cost 4.
    EXPECT_EQ(Get(unitId, 1001), Number(92));
    EXPECT_EQ(Get(unitId, 1135), L"error 6");
    EXPECT_EQ(Get(unitId, 1035), L"null");
}

TEST_F(AdaptorTest, TheThreeFlowKindsAnswerAlike)
{
    m.m_mapAssignments.at({1, 2}).Weight(m) = FixVarValue(0.25, 0.75);
    const COID assignment(eItemAssignment, 1, 2), iboc(eItemIBOC, 1, 3), xboc(eItemXBOC, 7, 2);
    for (const COID& flow : {assignment, iboc, xboc}) {
        SCOPED_TRACE(Oid(flow));
        EXPECT_EQ(Get(flow, 1001), Number(15));
        EXPECT_EQ(Get(flow, 1042), Number(3));
        EXPECT_EQ(Get(flow, 1043), Number(4));
        EXPECT_EQ(Get(flow, 1088), L"int " + std::to_wstring(flow.id2));
        EXPECT_EQ(Get(flow, 1105), L"int " + std::to_wstring(flow.id));
        for (int property : {1135, 1139, 1164, 1227, 1230})
            EXPECT_EQ(Get(flow, property), L"error 6") << property;
        EXPECT_EQ(Get(flow, 1228), L"null");
        EXPECT_EQ(Get(flow, 1219), L"null");
        EXPECT_EQ(Get(flow, 1065), L"null");
    }
    // Unit cost: the flow's cost over its destination's TDQ (5), 0 for a TDQ of 0 (account 3).
    EXPECT_EQ(Get(assignment, 1082), Number(3));
    EXPECT_EQ(Get(xboc, 1082), Number(3));
    EXPECT_EQ(Get(iboc, 1082), Number(0));
    // Driver rate: the source account's unit cost; an external unit's own unit cost.
    EXPECT_EQ(Get(assignment, 1045), Account(1, 1082));
    EXPECT_EQ(Get(iboc, 1045), Number(7.9));
    EXPECT_EQ(Get(xboc, 1045), Number(4));
    EXPECT_EQ(Get(assignment, 1048), Number(0.25));
    EXPECT_EQ(Get(assignment, 1049), Number(0.75));
    EXPECT_EQ(Get(iboc, 1048), Number(1));   // no weight of its own
    EXPECT_EQ(Get(COID(eItemAssignment, 2, 1), 1219), Number(6));
}

TEST_F(AdaptorTest, MembersDimensionsAttributesAndWhatTheModelLacks)
{
    const COID member(eItemDimMember, 2001), deep(eItemDimMember, 2003), region(eItemDimension, 1001);
    EXPECT_EQ(Get(member, 1030), L"text 'Area'");
    EXPECT_EQ(Get(deep, 1030), L"text ''");   // level 2 of a dimension with two levels
    EXPECT_EQ(Get(COID(eItemDimMember, 2010), 1030), L"text ''");   // level not computed
    EXPECT_EQ(Get(deep, 1031), L"int 2");
    EXPECT_EQ(Get(member, 1001), L"error 2 37||||||");
    EXPECT_EQ(Get(region, 1065), L"text 'REG'");
    EXPECT_EQ(Get(region, 1078), L"text 'REG'");
    EXPECT_EQ(Get(region, 1030), L"error 2 24||||||");

    const COID cost(eItemAttribute, 310);
    EXPECT_EQ(Get(cost, 1065), L"text 'Name of DOUBLECOST'");
    EXPECT_EQ(Get(cost, 1078), L"text 'DOUBLECOST'");
    EXPECT_EQ(Get(cost, 1213), L"text 'Cost * 2'");
    EXPECT_EQ(Get(cost, 1001), L"null");

    // Ids the model does not hold, and item types without a table.
    EXPECT_EQ(Account(99, 1001), L"null");
    EXPECT_EQ(Get(COID(eItemExternalUnit, 99), 1001), L"null");
    EXPECT_EQ(Get(COID(eItemAssignment, 2, 3), 1001), L"null");
    EXPECT_EQ(Get(COID(eItemDimMember, 99), 1031), L"null");
    EXPECT_EQ(Get(COID(eItemAttribute, 99), 1065), L"null");
    EXPECT_EQ(Get(COID(eItemEnteredCE, 1), 1001), L"error 2 4||||||");
    EXPECT_EQ(Get(COID(eItemDriver, 50), 1065), L"error 2 6||||||");
    // Attribute-value types read the attribute value of the id.
    EXPECT_EQ(Get(COID(EItemType(eAttrDouble), 1), 1123, 300), Number(0.25));
    EXPECT_EQ(loader.AllCalls(), 0);
}

TEST_F(AdaptorTest, NamesAndReferencesAskTheLoaderFirst)
{
    EXPECT_EQ(Account(2, 1065), L"text 'N2'");
    EXPECT_EQ(Account(2, 1065), L"text 'N2'");
    EXPECT_EQ(loader.Calls("account names", eModuleActivity), 2);   // the loader reads once
    EXPECT_EQ(Account(3, 1078), L"text 'R3'");
    EXPECT_EQ(loader.Calls("account refs", eModuleCostObject), 1);
    EXPECT_EQ(Get(COID(eItemExternalUnit, 7), 1065), L"text 'N7'");
    EXPECT_EQ(Get(COID(eItemExternalUnit, 7), 1078), L"text 'R7'");
    for (int property : {1032, 1065})
        EXPECT_EQ(Get(COID(eItemDimMember, 2003), property), L"text 'N2003'");
    for (int property : {1033, 1078})
        EXPECT_EQ(Get(COID(eItemDimMember, 2003), property), L"text 'R2003'");
    EXPECT_EQ(loader.Calls("member names", 1001), 2);
    EXPECT_EQ(loader.Calls("member refs", 1001), 2);

    // Through a formula, and with a failing database: the formula ends with error 2.
    CItemValue out;
    EXPECT_TRUE(adaptor.EvaluateCalcAttr(eItemAccount, 1, L"Label", eAttrText, L"Name", out));
    EXPECT_EQ(Describe(out), L"text 'N1'");
    loader.failing = true;
    EXPECT_FALSE(adaptor.EvaluateCalcAttr(eItemAccount, 1, L"Label", eAttrText, L"Name", out));
    EXPECT_EQ(Describe(out), L"error 2 Unexpected exception occurred during equation evaluation");
    EXPECT_FALSE(adaptor.EvaluateRule(eItemAssignment, 2, 1, L"R", L"reg.ischildof(\"R2001\")", out));
    EXPECT_EQ(Describe(out), L"error 2 Unexpected exception occurred during equation evaluation");
    EXPECT_EQ(adaptor.activeExprCount(), 0u);
}

TEST_F(AdaptorTest, LookUpsByReference)
{
    bool calculated = true;
    EXPECT_EQ(Oid(adaptor.FindAttribute(L"margin", &calculated)), L"32 300 -1");
    EXPECT_FALSE(calculated);
    EXPECT_EQ(Oid(adaptor.FindAttribute(L"DoubleCost", &calculated)), L"32 310 -1");
    EXPECT_TRUE(calculated);
    EXPECT_EQ(Oid(adaptor.FindAttribute(L"Note", nullptr)), L"31 301 -1");
    EXPECT_EQ(Oid(adaptor.FindAttribute(L"nothing", &calculated)), L"-1 -1 -1");
    EXPECT_TRUE(calculated);   // left alone
    EXPECT_EQ(Oid(adaptor.FindDim(L"reg")), L"24 1001 -1");
    EXPECT_EQ(Oid(adaptor.FindDim(L"Region")), L"24 -1 -1");   // a name, not a reference

    long id = 0;
    EAttributeType type = EAttributeType(0);
    bool isCalculated = false;
    EXPECT_TRUE(adaptor.IsValidAttribute(L"isbig", &id, &type, &isCalculated));
    EXPECT_EQ(id, 313);
    EXPECT_EQ(type, eAttrBoolean);
    EXPECT_TRUE(isCalculated);
    EXPECT_FALSE(adaptor.IsValidAttribute(L"nothing", &id, &type, &isCalculated));
    EXPECT_EQ(id, 313);

    // The catalogue's API names are the adaptor's answer; the formula language keeps its own.
    m.m_oPropMngr.AddPropDef(EProperty(1001), m.m_oPropMngr.DataType(eDtDouble), L"Cost", L"TotalCost");
    EXPECT_EQ(adaptor.GetPropertyName(EProperty(1001), EProperty(0)), L"TotalCost");
    CEquationAdaptor another(m, loader);
    EXPECT_EQ(g_EqnProperty.find(EProperty(1001))->name, L"Cost");
}

TEST_F(AdaptorTest, IntersectionMembers)
{
    const COID account(eItemAccount, 1), unit(eItemExternalUnit, 7);
    const struct {
        COID item;
        long dimension;
        long member;
    } cases[] = {
        {account, 1001, 2003},
        {account, kModuleDimensionId, 211},   // first module member + module 1
        {unit, kModuleDimensionId, 210},
        {account, kPeriodDimensionId, 201},
        {account, kScenarioDimensionId, 202},
        {COID(eItemAssignment, 1, 2), kPeriodDimensionId, 201},   // whatever the item
        {COID(eItemAssignment, 1, 2), 1001, -1},
        {account, 1002, -1},                     // beyond the account's member list
        {COID(eItemAccount, 2), 1001, -1},       // an empty list
        {account, 9999, -1},                     // no such dimension
        {COID(eItemAccount, 99), 1001, -1},      // no such account
        {COID(eItemExternalUnit, 99), kModuleDimensionId, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Oid(adaptor.IntersectionMember(c.item, COID(eItemDimension, c.dimension))),
                  L"37 " + std::to_wstring(c.member) + L" -1")
            << Oid(c.item) << " in " << c.dimension;
}

TEST_F(AdaptorTest, ChildOfWalksUpToTheRootAndEndsOnCycles)
{
    const COID region(eItemDimension, 1001);
    const struct {
        long member;
        const wchar_t* reference;
        bool expected;
    } cases[] = {
        {2003, L"R2003", true},   // itself
        {2003, L"r2001", true},   // its parent, in any letter case
        {2003, L"R0", true},      // member 0 is tested, and ends the walk
        {2001, L"R2003", false},  // not a child of its child
        {2003, L"R2010", false},
        {2010, L"R2011", true},
        {2010, L"R9", false},     // a parent cycle ends the walk
        {99, L"R99", false},      // no such member
    };
    for (const auto& c : cases)
        EXPECT_EQ(adaptor.IsChildOf(region, COID(eItemDimMember, c.member), c.reference), c.expected)
            << c.member << " " << c.reference;
    EXPECT_EQ(loader.Calls("member refs", 1001), 8);

    // A member that is its own parent is a root.
    ModelBuilder(m).Member(2020, 2020, 1001);
    EXPECT_FALSE(adaptor.IsChildOf(region, COID(eItemDimMember, 2020), L"R0"));
    // Through a formula: the destination of the flow 1 -> 2 is account 2, in no Region member.
    CItemValue out;
    m.m_mapAccounts.at(2).ParentIdVector() = {2003};
    EXPECT_TRUE(adaptor.EvaluateRule(eItemAssignment, 1, 2, L"R", L"reg.ischildof(\"R2001\")", out));
    EXPECT_EQ(Describe(out), L"bool true");
}

TEST_F(AdaptorTest, AnAssociationExistsAfterTheAttributesValuesAreLoaded)
{
    EXPECT_TRUE(adaptor.ItemExists(COID(eItemAttrAssoc, 1, 301)));
    EXPECT_FALSE(adaptor.ItemExists(COID(eItemAttrAssoc, 2, 301)));
    EXPECT_EQ(loader.Calls("associations", 301), 2);
    EXPECT_FALSE(adaptor.ItemExists(COID(eItemAccount, 1, 301)));
    EXPECT_EQ(loader.AllCalls(), 2);
    CItemValue out;
    EXPECT_TRUE(adaptor.EvaluateRule(eItemAssignment, 2, 1, L"R", L"hasattribute(\"Note\")", out));
    EXPECT_EQ(Describe(out), L"bool true");
    EXPECT_EQ(loader.Calls("associations", 301), 3);
}

TEST_F(AdaptorTest, StoredAndDefaultAttributeValues)
{
    const struct {
        long item;
        long attribute;
        const wchar_t* expected;
    } cases[] = {
        {1, 300, L"double 0.25"},
        {2, 300, L"double 0.5"},   // a null stored value takes the default
        {3, 300, L"double 0.5"},   // no stored value: the default
        {1, 301, L"text 'hello'"},
        {2, 301, L"text 'none'"},
        {1, 302, L"null"},         // booleans read as null
        {2, 303, L"null"},         // no stored value, no default
        {1, 999, L"null"},         // no such attribute
    };
    for (const auto& c : cases)
        EXPECT_EQ(Attr(c.item, c.attribute), c.expected) << c.item << " " << c.attribute;
    EXPECT_EQ(static_cast<double>(Stored(2, 300)), 0.5);
    EXPECT_FALSE(m.m_mapAttrValues.count({3, 300}));
}

TEST_F(AdaptorTest, CalculatedAttributesAreEvaluatedOnceAndStored)
{
    // A boolean is evaluated and marked, but not stored; read back it is null.
    EXPECT_EQ(Attr(1, 313), L"bool true");
    EXPECT_TRUE(Stored(1, 313).IsEvaluated());
    EXPECT_FALSE(static_cast<bool>(Stored(1, 313)));
    EXPECT_EQ(Attr(1, 313), L"null");

    EXPECT_EQ(Attr(1, 310), Number(316));
    EXPECT_TRUE(Stored(1, 310).IsEvaluated());
    EXPECT_EQ(static_cast<double>(Stored(1, 310)), 316);
    m.m_mapAccounts.at(1).SetMeasure(eSrcEntered, 0);
    EXPECT_EQ(Attr(1, 310), Number(316));   // the stored value, until the flag is cleared
    EXPECT_EQ(Attr(2, 310), Number(0));     // no association: evaluated, nothing stored
    EXPECT_FALSE(m.m_mapAttrValues.count({2, 310}));

    EXPECT_EQ(Attr(1, 312), L"text 'R1'");
    EXPECT_STREQ(static_cast<const wchar_t*>(Stored(1, 312)), L"R1");

    // A long expects no type: every value is a mismatch.
    EXPECT_EQ(Code(adaptor.GetValue(COID(eItemAccount, 1), CPropertyContext(EProperty(1123), 314))),
              L"error 21");
    // A formula that reads its own attribute.
    EXPECT_EQ(Code(adaptor.GetValue(COID(eItemAccount, 1), CPropertyContext(EProperty(1123), 315))),
              L"error 12");
    EXPECT_TRUE(m.m_oAcctAttrErrors.count(1));
}

TEST_F(AdaptorTest, AFailedDoubleIsStoredEncodedAndReadBackAsTheError)
{
    EXPECT_EQ(Code(adaptor.GetValue(COID(eItemAccount, 1), CPropertyContext(EProperty(1123), 311))),
              L"error 5");
    const CAttrValue& stored = Stored(1, 311);
    EXPECT_TRUE(stored.IsEvaluated());
    EXPECT_EQ(static_cast<double>(stored), CEqnError::GetEncodedValue(eErrDivideByZero));
    EXPECT_EQ(m.m_oAcctAttrErrors, (std::set<long>{1}));
    // Later readers, a formula among them, see the error and not a tiny number.
    EXPECT_EQ(Attr(1, 311), L"error 5");
    CItemValue out;
    EXPECT_FALSE(adaptor.EvaluateCalcDQ(eItemAssignment, 2, 1, L"Q", L"BROKEN + 1", out));
    EXPECT_EQ(Code(out), L"error 5");
}

TEST_F(AdaptorTest, TheSaversPassFilesEachErrorOnce)
{
    // A calculated value whose attribute has no formula and no default gives missing data.
    m.m_mapAttrValues[{1, 303}] = Calculated(eAttrDouble);
    const auto pass = [&] {
        for (auto it = m.m_mapAttrValues.begin(); it != m.m_mapAttrValues.end(); ++it)
            adaptor.GetAttrValue(it);
    };
    pass();
    for (long attribute : {310, 311, 312, 313, 314, 315})
        EXPECT_TRUE(Stored(1, attribute).IsEvaluated()) << attribute;
    EXPECT_FALSE(Stored(1, 300).IsEvaluated());   // not calculated: left alone
    EXPECT_FALSE(Stored(1, 303).IsEvaluated());   // answered by the default: not marked

    // Errors 5 and 7 are posted at once, as errors of the association.
    const EqnErrorStore& posted = summary.EqnErrors();
    ASSERT_EQ(posted.size(), 2u);
    const CEqnErrorEntry& divide = posted.at(eErrDivideByZero).at(0);
    EXPECT_EQ(divide.GetItemType(), eItemAttrAssoc);
    EXPECT_EQ(divide.GetItemId(), 1);
    EXPECT_EQ(divide.GetSecondId(), 311);
    const CEqnErrorEntry& missing = posted.at(eErrMissingData).at(0);
    EXPECT_EQ(missing.GetSecondId(), 303);
    EXPECT_EQ(Describe(missing.GetValue()), L"error 7 attribute|Name of NODEF|an item");
    // Others are collected under (attribute, item, code).
    std::vector<std::wstring> collected;
    for (const auto& [key, detail] : m.m_mapAttrEqnErrors)
        collected.push_back(std::to_wstring(key.firstId) + L" " + std::to_wstring(key.itemId) + L" " +
                            std::to_wstring(key.code) + L" " + std::to_wstring(detail.itemType) +
                            L" " + std::to_wstring(detail.secondId));
    EXPECT_EQ(collected, (std::vector<std::wstring>{L"314 1 21 3 -1", L"315 1 12 3 -1"}));

    // A second pass after the flags were cleared collects nothing new.
    for_all(m.m_mapAttrValues, FClearEvaluatedFlag());
    pass();
    EXPECT_EQ(m.m_mapAttrEqnErrors.size(), 2u);
    EXPECT_EQ(posted.at(eErrDivideByZero).size(), 2u);
    m.ReportConsolidatedErrors();
    EXPECT_EQ(posted.at(EEqnError(21)).size(), 1u);
    EXPECT_EQ(posted.at(eErrCircularReference).size(), 1u);
}

TEST_F(AdaptorTest, TheSaversPassOnALoadThatFails)
{
    loader.failing = true;
    adaptor.GetAttrValue(m.m_mapAttrValues.find({1, 312}));
    EXPECT_TRUE(Stored(1, 312).IsEvaluated());
    EXPECT_STREQ(static_cast<const wchar_t*>(Stored(1, 312)), L"");   // not stored
    ASSERT_EQ(m.m_mapAttrEqnErrors.size(), 1u);
    EXPECT_EQ(m.m_mapAttrEqnErrors.begin()->first.code, eErrInternal);
    EXPECT_TRUE(summary.EqnErrors().empty());
}

} // namespace
} // namespace orvik::test
