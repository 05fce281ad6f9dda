// The in-memory checks of model verification on models built in code, and the announcements and
// percentages of the checks over the recording fake host.
#include "engine/algo/tests/algo_fixture.h"
#include "engine/algo/verify_models.h"
#include "testing/catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace orvik::test {
namespace {

// Runs single checks of verify directly, with no loading phase, so each test builds only the items
// a check reads and compares the posted entries as strings.
class VerifyTest : public AlgoTest {
protected:
    // Runs one check and returns what it posted.
    std::vector<std::string> Run(void (CVerifyModelsAlgorithm::*check)())
    {
        // Clearing first makes the result hold only this check's findings; otherwise a second Run
        // in the same test would also return the first check's entries.
        summary.Messages().clear();
        (verify.*check)();
        return Posted();
    }

    // A flow's calculated (consumed) quantity.
    static void Calculated(CAllocation& flow, double quantity)
    {
        flow.SetDriverQuantityCalculated(FixVarValue(quantity, 0.0));
    }
    static void Entered(CAccount& account, double cost) { account.SetMeasure(eSrcEntered, cost); }

    // insert_or_assign replaces any attribute already held under the id. The attribute is named
    // A<id> and carries an empty value of its own type, and the reference points into the map.
    CAttribute& Attribute(long id, EAttributeType type)
    {
        return m.m_mapAttributes
            .insert_or_assign(id, CAttribute(id, 0, L"A" + std::to_wstring(id), L"R", type, L"",
                                             CAttrValue(type)))
            .first->second;
    }
    // operator[] creates an empty value for the (item, attribute) pair when it is absent, even for
    // an attribute the model does not hold, as Value(1, 999) relies on.
    CAttrValue& Value(long item, long attribute) { return m.m_mapAttrValues[{item, attribute}]; }

    CVerifyModelsAlgorithm verify{m, loader, saver, adaptor, 0};
};

// Each case gives account 1 entered cost 100 and one assignment to 9. Under the percentage driver,
// 100.5 driven is over 100 (3084), 99.5 is under (3088), and 100 + 1e-9 is within tolerance. Under
// TDQ 10, driving 12 gives an excess of -2 and is overdriven (3085), while 8 is not. An allocated
// cost out of 150 exceeds the total cost of 100; 100 does not.
TEST_F(VerifyTest, OverdrivenSourceAccounts)
{
    // Clears the model, restores the context and declares drivers 2 and 3 again, so no case sees
    // the previous one's accounts or flows.
    const auto fresh = [&] {
        m.Clear();
        m.m_oContext = *context;
        Driver(2, eDriverPercentage, true, false, false);
        Driver(3, eDriverQuantity, true, false, false);
    };
    // kNull marks a TDQ or allocated cost out that stays unset; an empty posted list means the
    // case must stay silent.
    struct Case {
        const char* what;
        long driver;
        double userTDQ;       // null: none
        double driven;        // the calculated quantity of its one outgoing assignment
        double allocatedOut;  // null: none
        std::vector<std::string> posted;
    };
    const Case cases[] = {
        {"percentage over 100", 2, kNull, 100.5, kNull, {"3084 2 3 1"}},
        {"percentage under 100", 2, kNull, 99.5, kNull, {"3088 1 3 1"}},
        {"percentage within the tolerance", 2, kNull, 100.0 + 1e-9, kNull, {}},
        {"driven above the TDQ", 3, 10.0, 12.0, kNull, {"3085 2 3 1"}},
        {"driven below the TDQ", 3, 10.0, 8.0, kNull, {}},
        {"allocated cost out above the total cost", 3, 10.0, 10.0, 150.0, {"3085 2 3 1"}},
        {"allocated cost out within the total cost", 3, 10.0, 10.0, 100.0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        CAccount& account = b.Account(1, eModuleResource, c.driver);
        b.Account(9, eModuleActivity, 3);
        Entered(account, 100.0);
        account.UserTDQ(c.userTDQ);
        Calculated(b.Assignment(1, 9), c.driven);
        // Set only when the case names one, since the check ignores a null or zero allocated cost
        // out.
        if (c.allocatedOut != kNull)
            account.SetAllocatedCostOut(c.allocatedOut);
        b.BuildIndexes();
        EXPECT_EQ(Run(&CVerifyModelsAlgorithm::CheckOverdrivenSrcAccount), c.posted);
    }
    // Without an outgoing flow, or without assigned cost, an account is never overdriven.
    fresh();
    // Account 1 has a negative TDQ but no outgoing flow. Account 2 drives 12 against 10 but has no
    // entered cost. Both are skipped before any comparison.
    b.Account(1, eModuleResource, 3).UserTDQ(-5.0);
    CAccount& idle = b.Account(2, eModuleResource, 3);
    idle.UserTDQ(10.0);
    Calculated(b.Assignment(2, 9), 12.0);
    b.Account(9, eModuleActivity, 3);
    b.BuildIndexes();
    EXPECT_EQ(Run(&CVerifyModelsAlgorithm::CheckOverdrivenSrcAccount), std::vector<std::string>{});
}

// The flow ends are 1 and 2, 20 and 4, and 5 and 6, so only account 3 is unused (3079). All
// accounts but 1 have a cost within 1e-8 of 0, including 4's 1e-9. Unit 20 is not an account and
// is never checked.
TEST_F(VerifyTest, UnusedAndZeroCostAccounts)
{
    Driver(3, eDriverQuantity, true, false, false);
    Entered(b.Account(1, eModuleResource, 3), 100.0);   // source of an assignment
    b.Account(2, eModuleActivity, 3);                    // destination, no cost
    b.Account(3, eModuleActivity, 3);                    // nothing
    Entered(b.Account(4, eModuleActivity, 3), 1e-9);     // destination of a cost element
    b.Account(5, eModuleCostObject, 3);                  // source of an internal cost element
    b.Account(6, eModuleCostObject, 3);
    b.Unit(20);
    b.Assignment(1, 2);
    b.XBOC(20, 4);
    b.IBOC(5, 6);
    b.BuildIndexes();
    EXPECT_EQ(Run(&CVerifyModelsAlgorithm::CheckUnassignedAccount),
              std::vector<std::string>{"3079 1 3 3"});
    EXPECT_EQ(Run(&CVerifyModelsAlgorithm::CheckZeroCostAccount),
              (std::vector<std::string>{"3091 1 3 2", "3091 1 3 3", "3091 1 3 4", "3091 1 3 5",
                                        "3091 1 3 6"}));
}

// Empty values come as (1, 300) at 1e-9, (1, 301) with empty text, then (3, 300), whose -1e-9
// counts by absolute value. The boolean is never empty, and the value of 999 is skipped. Only 302
// has no value at all.
TEST_F(VerifyTest, EmptyAttributeValuesAndAttributesWithoutValues)
{
    Attribute(300, eAttrDouble);
    Attribute(301, eAttrText);
    Attribute(302, eAttrDouble);   // no value anywhere
    Attribute(303, eAttrBoolean);
    Value(1, 300) = 1e-9;
    Value(2, 300) = 0.5;
    Value(3, 300) = -1e-9;
    Value(1, 301) = CAttrValue(eAttrText);
    Value(2, 301) = CAttrValue(eAttrText);
    Value(2, 301) = L"text";
    Value(1, 303) = false;
    Value(1, 999) = 0.0;   // of an attribute the model does not hold
    EXPECT_EQ(Run(&CVerifyModelsAlgorithm::CheckEmptyAttribute),
              (std::vector<std::string>{"3033 1 9 300", "3033 1 9 301", "3033 1 9 300"}));
    EXPECT_EQ(Run(&CVerifyModelsAlgorithm::CheckAttributeWithNoAssoc),
              std::vector<std::string>{"3008 1 9 302"});
}

// Account 1's TDQ of -5 is reported (3071), while account 2's -1e-9 is within tolerance. For 3072,
// account 3 with its -2 assignment to 1 comes before unit 20 at -4, because accounts are checked
// first.
TEST_F(VerifyTest, NegativeDriverQuantitiesOfAccountsThenUnits)
{
    Driver(3, eDriverQuantity, true, false, false);
    b.Account(1, eModuleResource, 3).UserTDQ(-5.0);
    b.Account(2, eModuleResource, 3).UserTDQ(-1e-9);
    CAccount& consumer = b.Account(3, eModuleResource, 3);
    consumer.UserTDQ(1.0);
    Calculated(b.Assignment(3, 1), -2.0);
    b.Unit(20).TDQCalc(-4.0);
    b.Unit(21).TDQCalc(4.0);
    b.BuildIndexes();
    EXPECT_EQ(Run(&CVerifyModelsAlgorithm::CheckNegDriverAssignment),
              std::vector<std::string>{"3071 1 3 1"});
    EXPECT_EQ(Run(&CVerifyModelsAlgorithm::CheckNegUsedQuantiyAccount),
              (std::vector<std::string>{"3072 1 3 3", "3072 1 3 20"}));
}

// Account 2 has driver 0 (3001). Account 3 names driver 77, which the model lacks (3028, level 2).
TEST_F(VerifyTest, MissingAndUnknownDrivers)
{
    Driver(3, eDriverQuantity, true, false, false);
    b.Account(1, eModuleResource, 3);
    b.Account(2, eModuleResource, 0);
    b.Account(3, eModuleResource, 77);
    EXPECT_EQ(Run(&CVerifyModelsAlgorithm::CheckAccountDriver),
              (std::vector<std::string>{"3001 1 3 2", "3028 2 3 3"}));
}

// Account 3 gets a single 3000 despite two unknown members, because the check stops at the first;
// account 4's 0 and 1 are skipped. The empty lists of account 2 and unit 20 give 3004. Entries are
// grouped by message.
TEST_F(VerifyTest, DimensionMembersOfAccountsThenUnits)
{
    b.Member(2001, 0);
    b.Member(2002, 0);
    b.Account(1).ParentIdVector() = {2001, 2002};   // sound
    b.Account(2);                                   // no member list
    b.Account(3).ParentIdVector() = {2001, 8001, 8002};   // reported once
    b.Account(4).ParentIdVector() = {0, 2002, 1};   // 0 and 1 are no member
    b.Unit(20);
    b.Unit(21).ParentIdVector() = {9001};
    EXPECT_EQ(Run(&CVerifyModelsAlgorithm::CheckAccountWithBadDimension),
              (std::vector<std::string>{"3000 1 3 3", "3000 1 3 21", "3004 1 3 2",
                                        "3004 1 3 20"}));
}

// Account 2's signature is unique, so it stays silent. Groups come in the order of their signature
// strings, so 2001.2002. comes before 7.
TEST_F(VerifyTest, AccountsWithTheSameMembersOneMessageEach)
{
    b.Account(1).ParentIdVector() = {2001, 2002};
    b.Account(2).ParentIdVector() = {2001, 20, 2};   // "2001.20.2." is not "2001.2002."
    b.Account(3).ParentIdVector() = {2001, 2002};
    b.Account(4).ParentIdVector() = {7};
    b.Account(5).ParentIdVector() = {2001, 2002};
    b.Account(6).ParentIdVector() = {7};
    EXPECT_EQ(Run(&CVerifyModelsAlgorithm::CheckAccountWithSameSignature),
              (std::vector<std::string>{"3253 1 3 1", "3253 1 3 3", "3253 1 3 5", "3253 1 3 4",
                                        "3253 1 3 6"}));
}

// Each flow is compared with the first one sharing its driver and destination. Into 9 under 40, 2
// agrees with 1 within tolerance, while 3 and 4 deviate, so 1 is posted once, before them. Into 12
// only the fixed part counts. Under 41 the weight of 6 differs from 5's, so both are posted. Under
// 42 the variable parts are equal. Unit flows compare only among themselves: 21 deviates from 20.
TEST_F(VerifyTest, SharedDriverValuesReferencePostedOnceThenEveryDeviatingFlow)
{
    Driver(40, eDriverQuantity, true, false, false);
    Driver(41, eDriverWeighted, true, false, true);
    Driver(42, eDriverQuantity, false, true, false);
    // Quantity type 1: passed over.
    b.Driver(43, eDriverQuantity);
    for (long id : {1, 2, 3, 4})
        b.Account(id, eModuleResource, 40);
    for (long id : {5, 6})
        b.Account(id, eModuleResource, 41);
    for (long id : {7, 8})
        b.Account(id, eModuleResource, 42);
    for (long id : {10, 11})
        b.Account(id, eModuleResource, 43);
    b.Account(9, eModuleActivity, 40);
    b.Account(12, eModuleActivity, 40);
    // Driver 40 into 9: 1 is the reference, 3 and 4 deviate; into 12 a pair of its own.
    b.Assignment(1, 9, FixVarValue(5.0, 0.0));
    b.Assignment(2, 9, FixVarValue(5.0 + 1e-9, 0.0));
    b.Assignment(3, 9, FixVarValue(6.0, 0.0));
    b.Assignment(4, 9, FixVarValue(7.0, 0.0));
    b.Assignment(1, 12, FixVarValue(1.0, 0.0));
    b.Assignment(2, 12, FixVarValue(1.0, 9.0));   // the variable part is not used by driver 40
    // Driver 41: equal quantities, different weights.
    b.Assignment(5, 9, FixVarValue(5.0, 0.0));
    b.Assignment(6, 9, FixVarValue(5.0, 0.0)).Weight(m) = FixVarValue(2.0, 1.0);
    // Driver 42 compares the variable part.
    b.Assignment(7, 9, FixVarValue(1.0, 3.0));
    b.Assignment(8, 9, FixVarValue(2.0, 3.0));
    b.Assignment(10, 9, FixVarValue(1.0, 0.0));
    b.Assignment(11, 9, FixVarValue(2.0, 0.0));
    // Internal cost elements are checked on their own: no reference from the assignments.
    b.IBOC(4, 12, FixVarValue(3.0, 0.0));
    // External cost elements take the unit's driver.
    b.Unit(20).DriverId(m, 40);
    b.Unit(21).DriverId(m, 40);
    b.XBOC(20, 9, FixVarValue(1.0, 0.0));
    b.XBOC(21, 9, FixVarValue(2.0, 0.0));
    EXPECT_EQ(Run(&CVerifyModelsAlgorithm::CheckNonUniqueDQConsistency),
              (std::vector<std::string>{"3212 3 5 1->9", "3212 3 5 3->9", "3212 3 5 4->9",
                                        "3212 3 5 5->9", "3212 3 5 6->9", "3212 3 5 20->9",
                                        "3212 3 5 21->9"}));
}

// Records the progress reports of the checks.
class RecordingNotify : public CNotify {
public:
    void ReportProgress(const long percent, const long messageId) override
    {
        reports.emplace_back(percent, messageId);
    }
    // A progress call without a message is recorded with message 0; the expectations start with
    // that {0, 0}.
    void Progress(const long percent) override { reports.emplace_back(percent, 0); }
    std::vector<std::pair<long, long>> reports;
};

// Must follow the order of the check table, since the expectations pair the k-th report with the
// k-th number.
const std::vector<long> kAnnouncements = {3124, 3126, 3127, 3121, 3122, 3123, 3118, 3114, 3125,
                                          3115, 3117, 3116, 3120, 3112, 3119, 3113, 3211};

class VerifyCalculateTest : public VerifyTest {
protected:
    VerifyCalculateTest()
    {
        ScriptCatalogue(host);
        InitializeModel(m);
        m.m_oContext = *context;
        m.m_pNotify = &notify;
        // A finding for each of the five optional checks: account 1 is overdriven (percentage),
        // unused by any flow... except its own, has no cost, a negative TDQ; attribute 300 an
        // empty value.
        Driver(2, eDriverPercentage, true, false, false);
        Driver(3, eDriverQuantity, true, false, false);
        CAccount& account = b.Account(1, eModuleResource, 3);
        account.UserTDQ(-5.0);
        b.Account(2, eModuleResource, 3);
        // With entered cost 100 and 120 driven into 9, account 4 on percentage driver 2 gives the
        // over-100 finding. Accounts 1 and 2 are in no flow, and accounts 1, 2 and 9 have no cost.
        Entered(b.Account(4, eModuleResource, 2), 100.0);
        b.Account(9, eModuleActivity, 3);
        Calculated(b.Assignment(4, 9), 120.0);
        b.BuildIndexes();
        Attribute(300, eAttrDouble);
        Value(1, 300) = 0.0;
    }

    // The message numbers posted by the last run.
    std::vector<unsigned long> PostedNumbers()
    {
        std::vector<unsigned long> numbers;
        for (const auto& [level, messages] : summary.Messages())
            for (const auto& [key, entries] : messages)
                numbers.push_back(key.GetResourceId());
        return numbers;
    }

    RecordingNotify notify;
};

// One pair steps by 90/17 ≈ 5.29 from 5, so the first report is 10.29, shown as 10, and the last
// is 95. The second of three pairs steps by 30/17 ≈ 1.76 from 35, giving 36 and then 65.
TEST_F(VerifyCalculateTest, OptionalChecksSilentWhenOffAndEveryCheckAnnounced)
{
    const auto percents = [](const std::vector<long>& p) {
        std::vector<std::pair<long, long>> reports{{0, 0}};
        for (size_t k = 0; k < p.size(); ++k)
            reports.emplace_back(p[k], kAnnouncements[k]);
        return reports;
    };
    verify.SetProgress(5.0, 90.0);
    // The options are still off, so none of the five optional numbers may appear.
    verify.OnCalculate();
    // One pair: 5 + k x 90 / 17, truncated.
    EXPECT_EQ(notify.reports,
              percents({10, 15, 20, 26, 31, 36, 42, 47, 52, 57, 63, 68, 73, 79, 84, 89, 95}));
    const std::vector<unsigned long> silent = PostedNumbers();
    for (unsigned long optional : {3084ul, 3079ul, 3091ul, 3033ul, 3071ul})
        EXPECT_EQ(std::count(silent.begin(), silent.end(), optional), 0) << optional;

    // All five on; the second of three pairs: 35 + k x 30 / 17.
    record.m_nCheckOverdrivenSource = record.m_nCheckUnassigned = record.m_nCheckZeroCost =
        record.m_nCheckEmptyAttribute = record.m_nCheckNegDriverQty = 1;
    // Bind() follows the flag changes, and the second run expects each optional number exactly
    // once.
    Bind();
    notify.reports.clear();
    verify.SetProgress(35.0, 30.0);
    verify.OnCalculate();
    EXPECT_EQ(notify.reports,
              percents({36, 38, 40, 42, 43, 45, 47, 49, 50, 52, 54, 56, 57, 59, 61, 63, 65}));
    const std::vector<unsigned long> posted = PostedNumbers();
    for (unsigned long optional : {3084ul, 3079ul, 3091ul, 3033ul, 3071ul})
        EXPECT_EQ(std::count(posted.begin(), posted.end(), optional), 1) << optional;
}

} // namespace
} // namespace orvik::test
