// Contribution analysis end to end on the private MariaDB server: models of model 21 calculated
// and saved by the calculation's commands, then contributed single-stage (the ContribRes table),
// multi-stage forward with a "MODULE" cube and in reverse with an account filter (the cube's
// fact table), checked against hand computation.
#include "engine/algo/contribution_command.h"
#include "engine/algo/tests/calc_db_fixture.h"
#include "engine/db/bulk_ops.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace orvik::test {
namespace {

constexpr const char* kFactTable = "t_msc21";

class ContributionDbTest : public CalcDbTest {
protected:
    ContributionDbTest()
    {
        host.Run("CREATE TABLE IF NOT EXISTS M21_ContribRes LIKE M12_ContribRes");
        host.Run("DELETE FROM M21_ContribRes");
        host.Run(std::string("DROP TABLE IF EXISTS ") + kFactTable);
        Driver(40, 3);
    }

    // The multi-stage cube: "MODULE" with the modules, or the account filter.
    void Cube(const char* filter, std::vector<int64_t> ids)
    {
        filterIds = std::move(ids);
        std::strcpy(record.m_szStageFilter, filter);
        std::strcpy(record.m_szFactTable, kFactTable);
        record.m_nStageFilterCount = static_cast<int64_t>(filterIds.size());
        record.m_pStageFilterIds = filterIds.empty() ? nullptr : filterIds.data();
    }

    // (start, end, share) in key order.
    std::vector<Row> SingleStage()
    {
        return Read("SELECT SourceId, DestinationId, Contribution FROM M21_ContribRes WHERE "
                    "PeriodId = 3 AND ScenarioId = 1 ORDER BY SourceId, DestinationId");
    }
    // (Stage1, Stage2, Cost) of the path rows, NULL stages first.
    std::vector<Row> Paths()
    {
        return Read(std::string("SELECT Stage1, Stage2, Cost FROM ") + kFactTable +
                    " WHERE ModelId = 21 AND PeriodId = 3 AND ScenarioId = 1 AND Cost IS NOT NULL "
                    "ORDER BY Stage1, Stage2, Cost");
    }
    // (Stage1, Stage2, Revenue, OutputQuantity, SoldQuantity) of the account-level rows.
    std::vector<Row> AccountLevel()
    {
        return Read(std::string("SELECT Stage1, Stage2, Revenue, OutputQuantity, SoldQuantity "
                                "FROM ") +
                    kFactTable + " WHERE ModelId = 21 AND Cost IS NULL ORDER BY Stage2");
    }

    std::vector<int64_t> filterIds;
};

// ---- a chain without cycles ---------------------------------------------------------------------
// External unit X (31, 20 units at 5) gives 100 to resource R (1, entered 300), which assigns 300
// to activity A (11) and 100 to cost object C2 (22); A gives its 300 to cost object C1 (21). Unit
// Y (32) has no flows; activity Z (41) neither flows nor cost.
class ContributionChainTest : public ContributionDbTest {
protected:
    static constexpr long R = 1, A = 11, C1 = 21, C2 = 22, X = 31, Y = 32, Z = 41;

    ContributionChainTest()
    {
        Account(R, kResource, 40, 300);
        Account(A, kActivity, 40);
        Account(Z, kActivity, 40);
        Account(C1, kCostObject, 40);
        Account(C2, kCostObject, 40);
        Unit(X, 5);
        Unit(Y, 5);
        Flow(101, 5, R, A, 3);
        Flow(102, 5, R, C2, 1);
        Flow(103, 5, A, C1, 1);
        Flow(104, 12, X, R, 20);
    }
};

TEST_F(ContributionChainTest, SingleStageSharesAddUpAndASecondRunReplacesTheRows)
{
    ASSERT_TRUE(Calculate()) << thrown;
    host.Run("INSERT INTO M21_ContribRes VALUES (3, 1, 99, 98, 1.0), (4, 1, 99, 98, 1.0)");
    ASSERT_TRUE(Run<CAlgoContribution>()) << thrown;
    // X's shares add up to 1; R starts with its entered share 300 / 400.
    const std::vector<Row> expected = {
        {R, C1, 0.75 * 0.75}, {R, C2, 0.75 * 0.25}, {X, C1, 0.75}, {X, C2, 0.25}};
    ExpectRows(SingleStage(), expected);
    // Share x the start's total cost, summed over the starts, is each end's stopped cost.
    EXPECT_STORED(0.75 * 100 + 0.5625 * 400, Item(C1, "AssignedCost"));
    EXPECT_STORED(0.25 * 100 + 0.1875 * 400, Item(C2, "AssignedCost"));
    // Other periods' rows stay.
    EXPECT_EQ(Read("SELECT PeriodId FROM M21_ContribRes WHERE SourceId = 99"),
              std::vector<Row>{{4}});

    ASSERT_TRUE(Run<CAlgoContribution>()) << thrown;
    ExpectRows(SingleStage(), expected);
    EXPECT_EQ(Messages(3), std::vector<unsigned long>{});
}

TEST_F(ContributionChainTest, MultiStageModulePathsAccountLevelRowsAndASecondRun)
{
    ASSERT_TRUE(Calculate()) << thrown;
    Cube("MODULE", {});
    ASSERT_TRUE(Run<CAlgoContributionMultiStage>()) << thrown;
    // Each start with the last account of the way within the cost objects.
    const std::vector<Row> paths = {{R, C1, 225}, {R, C2, 75}, {X, C1, 75}, {X, C2, 25}};
    ExpectRows(Paths(), paths);
    const std::vector<Row> accounts = {{kNullRead, C1, kNullRead, 0, kNullRead},
                                       {kNullRead, C2, kNullRead, 0, kNullRead}};
    ExpectRows(AccountLevel(), accounts);

    ASSERT_TRUE(Run<CAlgoContributionMultiStage>()) << thrown;
    ExpectRows(Paths(), paths);
    ExpectRows(AccountLevel(), accounts);
    EXPECT_EQ(Messages(3), std::vector<unsigned long>{});
}

// ---- a reciprocal cycle -------------------------------------------------------------------------
// Resource R (1, entered 1000) assigns 400 to S1 (11) and 600 to S2 (12); external unit X (31, 50
// units at 10) gives 500 to S1; S2 has entered cost 98. S1 gives 10 % to S2, 10 % to S3 (13), 50 %
// to cost object C1 (21) and 30 % to C2 (22); S3 gives everything to S2; S2 gives 10 % to S1 and
// 45 % to each cost object. S3 only takes part in the cycle.
// By hand: S1 = 900 + 0.1 S2, S2 = 698 + 0.2 S1, so S1 = 969.8 / 0.98. One unit entering S1
// makes S1 pass on 1 / 0.98 and S2 0.2 / 0.98; one entering S2 makes S1 pass on 0.1 / 0.98 and
// S2 1 / 0.98. So of a unit at S1, 0.59 / 0.98 reaches C1 and 0.39 / 0.98 C2; of a unit at S2,
// 0.5 / 0.98 reaches C1 and 0.48 / 0.98 C2.
class ReciprocalCycleTest : public ContributionDbTest {
protected:
    static constexpr long R = 1, S1 = 11, S2 = 12, S3 = 13, C1 = 21, C2 = 22, X = 31;
    static constexpr double kD = 0.98;

    ReciprocalCycleTest()
    {
        Account(R, kResource, 40, 1000);
        Account(S1, kActivity, 40);
        Account(S2, kActivity, 40, 98);
        Account(S3, kActivity, 40);
        Account(C1, kCostObject, 40);
        Account(C2, kCostObject, 40);
        Unit(X, 10);
        const struct {
            long source, destination;
            double quantity;
        } assignments[] = {{R, S1, 40},  {R, S2, 60},  {S1, S2, 10}, {S1, S3, 10}, {S1, C1, 50},
                           {S1, C2, 30}, {S3, S2, 1},  {S2, S1, 10}, {S2, C1, 45}, {S2, C2, 45}};
        long flow = 100;
        for (const auto& a : assignments)
            Flow(++flow, 5, a.source, a.destination, a.quantity);
        Flow(++flow, 12, X, S1, 50);
    }
};

TEST_F(ReciprocalCycleTest, SingleStageCrossesTheCycleWithItsFactors)
{
    ASSERT_TRUE(Calculate()) << thrown;
    ASSERT_TRUE(Run<CAlgoContribution>()) << thrown;
    // S2 starts with its entered share 98 / S2's total; of R's unit, 0.4 enters at S1, 0.6 at S2.
    const double s2Total = 698 + 0.2 * 969.8 / kD;
    ExpectRows(SingleStage(), {{R, C1, (0.4 * 0.59 + 0.6 * 0.5) / kD},
                               {R, C2, (0.4 * 0.39 + 0.6 * 0.48) / kD},
                               {S2, C1, 98 / s2Total * 0.5 / kD},
                               {S2, C2, 98 / s2Total * 0.48 / kD},
                               {X, C1, 0.59 / kD},
                               {X, C2, 0.39 / kD}});
    EXPECT_STORED((500 * 0.59 + 1000 * 0.536 + 98 * 0.5) / kD, Item(C1, "AssignedCost"));
    EXPECT_STORED((500 * 0.39 + 1000 * 0.444 + 98 * 0.48) / kD, Item(C2, "AssignedCost"));
    EXPECT_EQ(Messages(3), std::vector<unsigned long>{});
}

TEST_F(ReciprocalCycleTest, MultiStageForwardReportsTheCycleOnlyMemberOnce)
{
    ASSERT_TRUE(Calculate()) << thrown;
    const size_t before = Entries(1, 3018);
    Cube("MODULE", {kCostObject});
    ASSERT_TRUE(Run<CAlgoContributionMultiStage>()) << thrown;
    ExpectRows(Paths(), {{R, C1, 536 / kD},
                         {R, C2, 444 / kD},
                         {S2, C1, 50},
                         {S2, C2, 48},
                         {X, C1, 295 / kD},
                         {X, C2, 195 / kD}});
    EXPECT_EQ(Entries(1, 3018), before + 1);
}

TEST_F(ReciprocalCycleTest, ReverseBooksAtTheUnitAndAtTheCycleSource)
{
    ASSERT_TRUE(Calculate()) << thrown;
    const size_t before = Entries(1, 3018);
    Cube("ACCOUNTS", {C1});
    ASSERT_TRUE(Run<CAlgoContributionMultiStage>()) << thrown;
    // The unit's row replaces the source stage; S2's entered 98 reaches C1 as 0.5 / 0.98 of it,
    // booked on the path that still holds C1 alone. R, an ordinary origin outside the filter,
    // writes no row.
    ExpectRows(Paths(), {{C1, kNullRead, 49 / kD}, {X, kNullRead, 500 * 0.59 / kD}});
    EXPECT_EQ(Entries(1, 3018), before + 1);
    EXPECT_EQ(AccountLevel(), std::vector<Row>{});
}

// ---- the saver's rows ---------------------------------------------------------------------------
// Null values: 0 in the single-stage table, NULL in the fact table; an empty stage is NULL; flag 4
// adds the model id.
TEST_F(ContributionDbTest, SaverWritesNullValuesAndEmptyStagesAsTheTablesWantThem)
{
    CCommandContext context(record, L"Saver", &summary);
    CNotify notify;
    std::wstring operation = operationId;
    CModel model;
    model.Initialize(context, notify, operation);
    CBulkSaver saver(model);
    const auto insert = [&](EItemType type, const wchar_t* table, auto write) {
        CBulkIns* ins = CBulkOpFactory::BeginBulkInsertOp(model, type);
        ins->OpenAll(table);
        write(ins);
        ins->Commit(true);
        CBulkOpFactory::EndBulkInsertOp(ins);
    };
    insert(eItemRCFacts, nullptr, [&](CBulkIns* ins) {
        saver.PutResourceContributions(
            {{res_contrib_key(1, 2), 1.618e300}, {res_contrib_key(1, 3), -1.618e300},
             {res_contrib_key(1, 4), 0.25}},
            ins);
    });
    ExpectRows(SingleStage(), {{1, 2, 0}, {1, 3, 0}, {1, 4, 0.25}});

    const std::wstring table(kFactTable, kFactTable + std::strlen(kFactTable));
    saver.PrepareMultiStageContributions(2, eStageSrcDst, table.c_str());
    CMSCPath full(2), open(2);
    full.UpdateAccount(5, 0, {}).UpdateAccount(6, 1, {});
    open.UpdateAccount(7, 0, {});
    insert(eItemMSCFacts, table.c_str(), [&](CBulkIns* ins) {
        saver.PutMultiStageContributions({{full, -1.618e300}, {open, 2.5}}, ins, eStageSrcDst);
    });
    ExpectRows(Read(std::string("SELECT ModelId, Stage1, Stage2, Cost FROM ") + kFactTable +
                    " ORDER BY Stage1"),
               {{21, 5, 6, kNullRead}, {21, 7, kNullRead, 2.5}});
    model.UnInitialize();
}

// ---- failures -------------------------------------------------------------------------------
// Flows forming a cycle that was never calculated: every command fails before touching a row.
TEST_F(ContributionDbTest, AnUnstoredCycleFailsAndLeavesTheOldRows)
{
    Account(1, kResource, 40, 100);
    Account(12, kActivity, 40);
    Account(11, kActivity, 40);
    Account(21, kCostObject, 40);
    Flow(101, 5, 1, 11, 1);
    Flow(102, 5, 11, 12, 1);
    Flow(103, 5, 12, 11, 1);
    Flow(104, 5, 12, 21, 1);
    host.Run("INSERT INTO M21_ContribRes VALUES (3, 1, 7, 8, 0.5)");
    EXPECT_FALSE(Run<CAlgoContribution>());
    EXPECT_EQ(thrown, 3016);
    EXPECT_EQ(Texts(3, 3016), std::vector<std::wstring>{L"11"});
    EXPECT_EQ(SingleStage(), (std::vector<Row>{{7, 8, 0.5}}));

    host.Run(std::string("CREATE TABLE ") + kFactTable +
             " (ModelId INT NOT NULL, PeriodId SMALLINT NOT NULL, ScenarioId SMALLINT NOT NULL, "
             "Cost DOUBLE NULL, Stage1 INT NULL, Stage2 INT NULL)");
    host.Run(std::string("INSERT INTO ") + kFactTable + " VALUES (21, 3, 1, 5, 7, 8)");
    Cube("MODULE", {});
    thrown = -1;
    EXPECT_FALSE(Run<CAlgoContributionMultiStage>());
    EXPECT_EQ(thrown, 3016);
    EXPECT_EQ(Paths(), (std::vector<Row>{{7, 8, 5}}));
}

// Rows flushed at a threshold of 1 reach the saver before the next queue entry is taken.
class EagerContribution : public CContributionAlgorithm {
public:
    EagerContribution(CModel& model, CLoader& loader, CSaver& saver, CEquationAdaptor& adaptor,
                      long messageId)
        : CContributionAlgorithm(model, loader, saver, adaptor, messageId)
    {
        m_nVisitFlush = 1;
        m_nStartFlush = 1;
        seen.clear();
    }
    void VisitAccount(CAccount& account) override
    {
        seen.push_back({static_cast<double>(account.Id()), RowsOutput()});
        CContributionAlgorithm::VisitAccount(account);
    }
    static inline std::vector<std::vector<double>> seen;
};

class EagerCommand : public CAlgoContribution {
public:
    long Execute(CXML& command, COperationSummary* summary) override
    {
        return Run<EagerContribution>(command, summary);
    }
};

TEST_F(ContributionChainTest, RowsAreWrittenBeforeTheNextEntryWithALowThreshold)
{
    ASSERT_TRUE(Calculate()) << thrown;
    ASSERT_TRUE(Run<EagerCommand>()) << thrown;
    // X's walk: R, A, C2 (an end: flushed), C1; then R's own walk.
    EXPECT_EQ(EagerContribution::seen, (std::vector<std::vector<double>>{
                                           {R, 0}, {A, 0}, {C2, 0}, {C1, 1}, {R, 2}, {A, 2},
                                           {C2, 2}, {C1, 3}}));
    EXPECT_EQ(SingleStage().size(), 4u);
}

// A cancel request that arrives during the walk ends the run at the next flush.
class CancelledWalk : public CContributionMultiStageAlgorithm {
public:
    CancelledWalk(CModel& model, CLoader& loader, CSaver& saver, CEquationAdaptor& adaptor,
                  long messageId)
        : CContributionMultiStageAlgorithm(model, loader, saver, adaptor, messageId)
    {
        m_nFlushRows = 1;
    }
    void OnCalculate() override
    {
        onCalculate();
        CContributionMultiStageAlgorithm::OnCalculate();
    }
    static inline std::function<void()> onCalculate;
};

class CancelledCommand : public CAlgoContributionMultiStage {
public:
    long Execute(CXML& command, COperationSummary* summary) override
    {
        return Run<CancelledWalk, CRCIAlgorithm>(command, summary);
    }
};

TEST_F(ContributionChainTest, ACancelBeforeAMultiStageFlushEndsTheRun)
{
    ASSERT_TRUE(Calculate()) << thrown;
    Cube("MODULE", {});
    CancelledWalk::onCalculate = [this] {
        host.Run("INSERT INTO M21_OPERATIONCANCEL (OPERATIONID, PERIODID, SCENARIOID, "
                 "CUBECONFIGID, STATUS) VALUES ('DBT-CALC', 3, 1, 0, 0)");
    };
    EXPECT_FALSE(Run<CancelledCommand>());
    EXPECT_EQ(thrown, 3254);
    EXPECT_EQ(Entries(3, 3254), 1u);
    EXPECT_EQ(Read("SELECT STATUS FROM M21_OPERATIONCANCEL"), std::vector<Row>{{1}});
    EXPECT_EQ(Paths(), std::vector<Row>{});
}

} // namespace
} // namespace orvik::test
