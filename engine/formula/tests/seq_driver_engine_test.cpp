// The sequenced-driver engine on a model built in code: the passes of a run under different
// limits, the sources disabled in each, the flows that rules generate, the quantities that are
// reset and overridden with their flags and masks, rule errors and the partial-calculation
// message.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/formula/seq_driver_engine.h"
#include "engine/formula/tests/eval_fixture.h"
#include "engine/io/loader.h"
#include "engine/report/tests/report_fixture.h"
#include "testing/model_builder.h"

namespace orvik::test {
namespace {

constexpr double kNull = 1.618e300;

std::wstring Num(double x)
{
    if (x == kNull)
        return L"-";
    wchar_t text[32];
    std::swprintf(text, 32, L"%g", x);
    return text;
}

// One flow as "<type> <source>-><destination> user <fixed>/<variable> calc <sum> basic <basic>"
// with " F" and " V" when its fixed and variable quantities are flagged for saving.
std::wstring FlowText(const CAllocation& flow)
{
    return std::to_wstring(flow.Type()) + L" " + std::to_wstring(flow.SrcId()) + L"->" +
           std::to_wstring(flow.DestId()) + L" user " + Num(flow.UserQuantity().Fixed()) + L"/" +
           Num(flow.UserQuantity().Variable()) + L" calc " +
           Num(static_cast<double>(flow.CalculatedQuantity())) + L" basic " +
           Num(flow.GetDriverQuantityBasic()) + (flow.IsFixedQtyOverridden() ? L" F" : L"") +
           (flow.IsVarQtyOverridden() ? L" V" : L"");
}

std::wstring Ids(const std::set<long>& ids)
{
    std::wstring text;
    for (long id : ids)
        text += (text.empty() ? L"" : L",") + std::to_wstring(id);
    return L"{" + text + L"}";
}

// The model (drivers: id, kind, sequence, quantity properties, rule):
//   67 quantity-based, 1, fixed from the destination's Cost: account 4;
//   61 quantity-based, 1, rule GATE: accounts 1 and 8 (of module 7, outside the four);
//   62 evenly assigned, 2, fixed 1042 by default, rule Revenue >= 40: account 2;
//   64 cost-element driver, 2, 1042 and 1043 by default, rule Revenue = 5: external unit 20;
//   65 cost-element driver, 2, 1042 and 1043 by default, rule true: account 10;
//   63 quantity-based, 5, fixed from Revenue, variable from Cost: account 3;
//   66 quantity-based, 0, fixed from Revenue, rule true: account 11.
// Accounts by module: 0 [9], 1 [1, 2], 2 [3, 4, 11], 3 [5, 6, 10]. Revenues: 2 20, 3 5,
// 4 60, 5 40, 6 12; entered costs: 5 7, 6 9. The calculated boolean attribute GATE is
// Revenue > 10, but reads itself (a circular reference) for a revenue above 50.
// Flows before the run: assignments 1->2 (user 9/9, cost 11), 2->6 (user 7/0, calc 1/1, basic
// 2), 3->5 (user 2/3, calc 4/4, basic 6), 4->6 (user 1/1), 11->5 (user 1/1); internal cost
// element 3->6 (user 2/3); external cost element 20->1 (user 3/4). Generated user values for
// 1->2: fixed 2.5, idle quantity 1.5.
class SeqEngineTest : public EvalTest {
protected:
    SeqEngineTest()
    {
        ScriptSummaryTexts(host);
        host.SetMessage(3199, L"limit %1!d! after %2!d!");
        record.m_nDriverRules = 1;
        ModelBuilder b(m);
        AddDriver(67, eDriverQuantity, 1, EProperty(1001), ePropNone);
        AddDriver(61, eDriverQuantity, 1, ePropNone, ePropNone, L"GATE");
        AddDriver(62, eDriverEvenlyAssigned, 2, ePropNone, ePropNone, L"Revenue >= 40");
        AddDriver(64, eDriverBOC, 2, ePropNone, ePropNone, L"Revenue = 5");
        AddDriver(65, eDriverBOC, 2, ePropNone, ePropNone, L"true");
        AddDriver(63, eDriverQuantity, 5, EProperty(1079), EProperty(1001));
        AddDriver(66, eDriverQuantity, 0, EProperty(1079), ePropNone, L"true");

        b.Account(1, eModuleResource, 61);
        b.Account(2, eModuleResource, 62).Revenue(20);
        b.Account(3, eModuleActivity, 63).Revenue(5);
        b.Account(4, eModuleActivity, 67).Revenue(60);
        b.Account(5, eModuleCostObject).Revenue(40);
        b.Account(6, eModuleCostObject).Revenue(12);
        b.Account(8, EModule(7), 61);
        b.Account(9, eModuleExternal);
        b.Account(10, eModuleCostObject, 65);
        b.Account(11, eModuleActivity, 66);
        m.m_mapAccounts.at(5).SetMeasure(eSrcEntered, 7);
        m.m_mapAccounts.at(6).SetMeasure(eSrcEntered, 9);
        b.Unit(20, 2.0).DriverId(m, 64);

        b.Assignment(1, 2, {9, 9}, {11, 0});
        CAssignment& even = b.Assignment(2, 6, {7, 0});
        even.CalculatedQuantity(eFixed, 1);
        even.CalculatedQuantity(eVariable, 1);
        even.DriverQuantityBasic(2);
        CAssignment& later = b.Assignment(3, 5, {2, 3});
        later.CalculatedQuantity(eFixed, 4);
        later.CalculatedQuantity(eVariable, 4);
        later.DriverQuantityBasic(6);
        b.Assignment(4, 6, {1, 1});
        b.Assignment(11, 5, {1, 1});
        b.IBOC(3, 6, {2, 3});
        b.XBOC(20, 1, {3, 4});
        b.BuildIndexes();
        AsgnUserVal generated;
        generated.m_dFixedQty = 2.5;
        generated.m_dIdleQtyUE = 1.5;
        m.m_mapGenAsgnUserVals[{1, 2}] = generated;

        CAttrValue no(eAttrBoolean);
        m.m_mapAttributes.try_emplace(400, 400, 0, L"Gate", L"GATE", eAttrBoolean,
                                      L"if(Revenue > 50, GATE, Revenue > 10)", no);
        m.BuildIndexAttributeByReference();
    }

    void AddDriver(long id, EDriverType type, long sequence, EProperty fixed, EProperty variable,
                   const wchar_t* rule = nullptr)
    {
        m.m_mapDrivers.try_emplace(id, id, L"D" + std::to_wstring(id), type,
                                   CDriver::AllowFixedQuantities(type),
                                   CDriver::AllowVariableQuantities(type),
                                   CDriver::AllowWeightedQuantities(type), L"", sequence, fixed,
                                   variable, EIdleQuantity(0), false, EDriverQuantityType(0),
                                   rule != nullptr, rule ? rule : L"");
    }

    // Runs the engine as the calculation does and describes each pass: its sequence, whether it
    // is the last, the disabled sources once its sources are enabled, and the pairs examined.
    std::vector<std::wstring> Run(long limit)
    {
        record.m_nSeqDriverLimit = limit;
        Bind();
        engine.Initialize();
        disabledAtStart = m.m_setSeqDisabled;
        std::vector<std::wstring> passes;
        do {
            std::wstring pass = std::to_wstring(*engine.CurrentSequence());
            pass += engine.IsLastPass() ? L" last" : L"";
            engine.EnableSeqAcct();
            pass += L" " + Ids(m.m_setSeqDisabled);
            pass += L" pairs " + Num(engine.CreateRuleBasedAsgn());
            engine.OverrideQtys();
            engine.NextSequence();
            passes.push_back(pass);
        } while (engine.CurrentSequence() != engine.EndOfRun());
        return passes;
    }

    // The model's working context is a copy of the command's, which outlives it.
    void Bind()
    {
        context.emplace(record, L"Calculate", &summary);
        m.m_oContext = *context;
    }

    std::vector<std::wstring> Flows() const
    {
        std::vector<std::wstring> flows;
        for (const auto& [key, flow] : m.m_mapAssignments)
            flows.push_back(FlowText(flow));
        for (const auto& [key, flow] : m.m_mapIBOCs)
            flows.push_back(FlowText(flow));
        for (const auto& [key, flow] : m.m_mapXBOCs)
            flows.push_back(FlowText(flow));
        return flows;
    }

    std::vector<std::wstring> PartialMessages()
    {
        std::vector<std::wstring> texts;
        const auto level = summary.Messages().find(2);
        if (level != summary.Messages().end())
            for (const auto& [key, entries] : level->second)
                if (key.GetResourceId() == 1000)
                    for (const CErrorMessageEntry& entry : entries)
                        texts.push_back(entry.GetDescription());
        return texts;
    }

    static uint64_t Bits(std::initializer_list<int> types)
    {
        uint64_t mask = 0;
        for (int type : types)
            mask |= uint64_t(1) << type;
        return mask;
    }

    std::wstring operationId = L"A7";
    CXML record = TestRecord();
    COperationSummary summary{record, operationId};
    std::optional<CCommandContext> context;
    CModel m;
    CLoadAssertion loader{m};
    CEquationAdaptor adaptor{m, loader};
    CSeqDrvrEngine engine{m, adaptor};
    std::set<long> disabledAtStart;
};

// No limit (-1), a negative limit and 99 run every sequence.
class SeqEngineNoLimitTest : public SeqEngineTest, public ::testing::WithParamInterface<long> {};

INSTANTIATE_TEST_SUITE_P(Limits, SeqEngineNoLimitTest, ::testing::Values(-1L, -5L, 99L));

TEST_P(SeqEngineNoLimitTest, AFullRunPassesEverySequence)
{
    const CAccount& newcomer = m.m_mapAccounts.at(10);
    const CAccount& target = m.m_mapAccounts.at(4);
    ASSERT_FALSE(newcomer.HasOutgoingAllocation(m));   // cached answers, renewed by the engine
    ASSERT_FALSE(target.HasIncomingAllocation(m));

    // pairs: 1 tries itself, 2, 3 and errs at 4; 8, of no known module, has no candidates and
    // is no candidate; the unit tries all nine accounts; 2 the eight of modules 1 to 3; 10 the
    // three of module 3.
    EXPECT_EQ(Run(GetParam()), (std::vector<std::wstring>{L"1 {2,3,10,20} pairs 4",
                                                          L"2 {3} pairs 20", L"5 last {} pairs 0"}));
    EXPECT_EQ(Ids(disabledAtStart), L"{2,3,10,20}");
    EXPECT_TRUE(PartialMessages().empty());
    EXPECT_TRUE(engine.IsFinished());
    EXPECT_EQ(engine.GetSequences(), (std::vector<int>{1, 2, 5}));
    EXPECT_EQ(engine.EndOfRun(), engine.GetSequences().end());
    EXPECT_EQ(Flows(), (std::vector<std::wstring>{
                           L"5 1->2 user 2.5/0 calc 0 basic -",   // reused, generated values
                           L"5 2->4 user 1/0 calc 0 basic - F",   // evenly assigned: 1
                           L"5 2->5 user 1/0 calc 0 basic - F",
                           L"5 2->6 user 7/0 calc 0 basic 0 F",   // reset, its own 1042
                           L"5 3->5 user 40/7 calc 0 basic 0 F V",   // Revenue, Cost of 5
                           L"5 4->6 user 9/1 calc 0 basic - F",   // Cost of 6, in pass 1
                           L"5 11->5 user 1/1 calc 0 basic -",    // sequence 0: untouched
                           L"11 3->6 user 12/9 calc 0 basic 0 F V",
                           L"11 10->5 user 0/0 calc 0 basic - F V",
                           L"11 10->6 user 0/0 calc 0 basic - F V",
                           L"12 20->1 user 3/4 calc 0 basic 0 F V",
                           L"12 20->3 user 0/0 calc 0 basic - F V",
                       }));
    const CAssignment& reused = m.m_mapAssignments.at({1, 2});
    EXPECT_EQ(static_cast<double>(reused.TotalCost(m)), 11);
    EXPECT_EQ(reused.IdleQtyUE(m), 1.5);
    EXPECT_TRUE(m.m_mapGenAsgnUserVals.empty());
    EXPECT_EQ(m.m_nFixedQtyOverrides, Bits({5, 11, 12}));
    EXPECT_EQ(m.m_nVarQtyOverrides, Bits({5, 11, 12}));
    // New flows are indexed by destination at once, and the cached answers renewed.
    EXPECT_EQ(m.m_setAssignmentsByDest.count({2, 4}), 1u);
    EXPECT_EQ(m.m_setIBOCsByDest.count({10, 6}), 1u);
    EXPECT_EQ(m.m_setXBOCsByDest.count({20, 3}), 1u);
    EXPECT_TRUE(newcomer.HasOutgoingAllocation(m));
    EXPECT_TRUE(target.HasIncomingAllocation(m));
    // One rule error, posted for the source.
    const EqnErrorEntries& circular = summary.EqnErrors().at(eErrCircularReference);
    ASSERT_EQ(circular.size(), 1u);
    EXPECT_EQ(circular[0].GetItemType(), eItemAccount);
    EXPECT_EQ(circular[0].GetItemId(), 1);
    EXPECT_EQ(circular[0].GetSecondId(), -1);
    EXPECT_EQ(summary.EqnErrors().size(), 1u);
    EXPECT_EQ(m.m_mapAssignments.count({1, 5}), 0u);   // not tried after the error
}

TEST_F(SeqEngineTest, ALimitEndsTheRunBeforeTheFirstSequenceAboveIt)
{
    EXPECT_EQ(Run(3), (std::vector<std::wstring>{L"1 {2,3,10,20} pairs 4", L"2 last {3} pairs 20"}));
    EXPECT_EQ(*engine.EndOfRun(), 5);
    EXPECT_EQ(PartialMessages(), std::vector<std::wstring>{L"limit 3 after 2"});
    EXPECT_EQ(COperationSummary::m_nAdditionalErrorCondition, 1);
    // The sources of sequence 5 stay disabled with their reset quantities, flagged for saving.
    EXPECT_EQ(Ids(m.m_setSeqDisabled), L"{3}");
    EXPECT_EQ(FlowText(m.m_mapAssignments.at({3, 5})), L"5 3->5 user 0/0 calc 0 basic 0 F V");
    EXPECT_EQ(FlowText(m.m_mapIBOCs.at({3, 6})), L"11 3->6 user 0/0 calc 0 basic 0 F V");
    engine.NextSequence();
    EXPECT_EQ(*engine.CurrentSequence(), 5);   // never past the end of the run
    EXPECT_EQ(summary.Commit(), kSummaryPartial);
}

TEST_F(SeqEngineTest, ALimitOfZeroRunsTheFirstPassWithoutRules)
{
    EXPECT_EQ(Run(0), (std::vector<std::wstring>{L"1 last {2,3,10,20} pairs 0"}));
    EXPECT_EQ(engine.EndOfRun(), engine.GetSequences().begin());
    EXPECT_EQ(PartialMessages(), std::vector<std::wstring>{L"limit 0 after 0"});
    // The quantity overrides of sequence 1 apply; no flow is generated.
    EXPECT_EQ(FlowText(m.m_mapAssignments.at({4, 6})), L"5 4->6 user 9/1 calc 0 basic - F");
    EXPECT_EQ(FlowText(m.m_mapAssignments.at({1, 2})), L"5 1->2 user 9/9 calc 0 basic -");
    EXPECT_EQ(m.m_mapAssignments.size(), 5u);
    EXPECT_EQ(m.m_mapGenAsgnUserVals.size(), 1u);
    EXPECT_TRUE(summary.EqnErrors().empty());
}

TEST_F(SeqEngineTest, WithoutDriverRulesNoFlowIsGenerated)
{
    record.m_nDriverRules = 0;
    EXPECT_EQ(Run(-1), (std::vector<std::wstring>{L"1 {2,3,10,20} pairs 0", L"2 {3} pairs 0",
                                                  L"5 last {} pairs 0"}));
    EXPECT_EQ(m.m_mapAssignments.size(), 5u);
    EXPECT_EQ(m.m_mapIBOCs.size(), 1u);
    EXPECT_EQ(m.m_mapXBOCs.size(), 1u);
    EXPECT_EQ(FlowText(m.m_mapAssignments.at({3, 5})), L"5 3->5 user 40/7 calc 0 basic 0 F V");
}

TEST_F(SeqEngineTest, AModelOfFirstSequencesRunsOnePassAndResetsNothing)
{
    for (long driver : {62, 63, 64, 65})
        m.m_mapDrivers.erase(driver);
    EXPECT_EQ(Run(-1), (std::vector<std::wstring>{L"1 last {} pairs 4"}));
    EXPECT_EQ(engine.GetSequences(), std::vector<int>{1});
    EXPECT_TRUE(disabledAtStart.empty());
    EXPECT_EQ(FlowText(m.m_mapAssignments.at({3, 5})), L"5 3->5 user 2/3 calc 8 basic 6");
    EXPECT_EQ(m.m_nFixedQtyOverrides, Bits({5}));   // 4->6 only, overridden in its pass
    EXPECT_EQ(m.m_nVarQtyOverrides, 0u);
}

TEST_F(SeqEngineTest, FunctorsOnOneFlow)
{
    Bind();
    CAssignment& flow = m.m_mapAssignments.at({3, 5});
    // 1042 and 1043 name the flow's own quantities: they stay, flagged.
    FClearOverrideQtys own(ePropDriverQuantityFixed, ePropDriverQuantityVariable, &m);
    own(flow);
    EXPECT_EQ(FlowText(flow), L"5 3->5 user 2/3 calc 0 basic 0 F V");
    FClearOverrideQtys none(ePropNone, ePropNone, &m);
    CIBOC& other = m.m_mapIBOCs.at({3, 6});
    none(other);
    EXPECT_EQ(FlowText(other), L"11 3->6 user 2/3 calc 0 basic -");
    EXPECT_EQ(m.m_nFixedQtyOverrides, Bits({5}));

    FSetOverrideQtys set(m, adaptor, EProperty(1079), ePropNone);
    EXPECT_EQ(set.GetProp(flow, EProperty(1001)), 7);
    EXPECT_EQ(set.GetProp(flow, ePropDriverQuantityVariable), 3);
    EXPECT_EQ(set.GetProp(flow, EProperty(1161)), kNull);   // no sold quantity: null
    set(other);
    EXPECT_EQ(FlowText(other), L"11 3->6 user 12/3 calc 0 basic - F");
    EXPECT_EQ(m.m_nFixedQtyOverrides, Bits({5, 11}));
    EXPECT_EQ(m.m_nVarQtyOverrides, Bits({5}));
}

} // namespace
} // namespace orvik::test
