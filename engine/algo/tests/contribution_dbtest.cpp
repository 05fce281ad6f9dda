// Contribution analysis end to end on the private MariaDB server: models of model 21 calculated
// and saved by the calculation's commands, then contributed single-stage (the ContribRes table),
// multi-stage forward with a "MODULE" cube and in reverse with an account filter (the cube's
// fact table), checked against hand computation.
#include "engine/algo/contribution_command.h"
#include "engine/algo/tests/calc_db_fixture.h"
#include "engine/db/bulk_ops.h"
#include "testing/log_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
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

    // Runs the single-stage command (no filter), or the multi-stage one on the cube, and reads
    // the rows it wrote: (start, end, share) or (Stage1, Stage2, Cost).
    template <class Single = CAlgoContribution, class Multi = CAlgoContributionMultiStage>
    std::vector<Row> Contribute(const char* filter, const std::vector<int64_t>& ids)
    {
        if (filter == nullptr) {
            EXPECT_TRUE(Run<Single>()) << thrown;
            return SingleStage();
        }
        Cube(filter, ids);
        EXPECT_TRUE(Run<Multi>()) << thrown;
        return Paths();
    }

    std::vector<int64_t> filterIds;
};

// Records every account visit: the item and the factor (single-stage) or amount (multi-stage) it
// arrived with; with flushEveryRow a multi-stage walk flushes at every pending row.
struct Watch {
    static inline std::vector<std::pair<long, double>> visits;
    static inline bool flushEveryRow = false;
};

template <class Base>
class Watched : public Base {
public:
    Watched(CModel& model, CLoader& loader, CSaver& saver, CEquationAdaptor& adaptor,
            long messageId)
        : Base(model, loader, saver, adaptor, messageId)
    {
        if constexpr (!std::is_base_of_v<CContributionAlgorithm, Base>)
            if (Watch::flushEveryRow)
                this->m_nFlushRows = 1;
    }
    void VisitAccount(CAccount& account) override
    {
        if constexpr (std::is_base_of_v<CContributionAlgorithm, Base>)
            Watch::visits.emplace_back(this->m_nCurrentItem, this->m_dCurrentFactor);
        else
            Watch::visits.emplace_back(this->m_oCurrentPath.Last(), this->m_dCurrentValue);
        Base::VisitAccount(account);
    }
};

class WatchedSingleStage : public CAlgoContribution {
public:
    long Execute(CXML& command, COperationSummary* summary) override
    {
        return Run<Watched<CContributionAlgorithm>>(command, summary);
    }
};

class WatchedMultiStage : public CAlgoContributionMultiStage {
public:
    long Execute(CXML& command, COperationSummary* summary) override
    {
        return Run<Watched<CContributionMultiStageAlgorithm>, Watched<CRCIAlgorithm>>(command,
                                                                                    summary);
    }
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

// The progress lines of the multi-stage walks: one when the truncated share of the counted starts
// changes, with the rows handed over so far.
std::vector<std::string> ProgressLines(const std::string& log)
{
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.size() > 5 && line.compare(line.size() - 5, 5, " rows") == 0)
            lines.push_back(line);
    return lines;
}

// Four starts are counted: X, Y, R and Z (no incoming flow); X and R write two rows each.
TEST_F(ContributionChainTest, MultiStageProgressLinesFollowTheStarts)
{
    ASSERT_TRUE(Calculate()) << thrown;
    Cube("MODULE", {});
    const struct {
        const char* name;
        bool flushEveryRow;
        std::vector<std::string> lines;
    } cases[] = {
        {"flushed after each start", false,
         {" 25.0%         2 rows", " 50.0%         2 rows", " 75.0%         4 rows",
          "100.0%         4 rows"}},
        // The second row of a start flushes at the same percentage: no line.
        {"flushed at every row", true,
         {" 25.0%         1 rows", " 50.0%         2 rows", " 75.0%         3 rows",
          "100.0%         4 rows"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Watch::flushEveryRow = c.flushEveryRow;
        LogCapture log;
        ASSERT_TRUE(Run<WatchedMultiStage>()) << thrown;
        EXPECT_EQ(ProgressLines(log.text), c.lines);
        ExpectRows(Paths(), {{R, C1, 225}, {R, C2, 75}, {X, C1, 75}, {X, C2, 25}});
    }
    Watch::flushEveryRow = false;
}

// No external unit and no account with entered cost or without incoming flow: no start is counted.
// Forward nothing starts; backward the filter's account starts all the same, and its line shows
// 100 % instead of dividing by the count.
TEST_F(ContributionDbTest, AModelWithoutCountedStartsWritesNoRows)
{
    Account(11, kActivity, 40);
    Account(12, kActivity, 40);
    Account(21, kCostObject, 40);
    Flow(101, 5, 11, 12, 1);
    Flow(102, 5, 12, 11, 1);
    Flow(103, 5, 11, 21, 1);
    ASSERT_TRUE(Calculate()) << thrown;
    const struct {
        const char* filter;
        std::vector<int64_t> ids;
        std::vector<std::string> lines;
    } cases[] = {{"MODULE", {}, {}}, {"ACCOUNTS", {21}, {"100.0%         0 rows"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        Cube(c.filter, c.ids);
        LogCapture log;
        ASSERT_TRUE(Run<CAlgoContributionMultiStage>()) << thrown;
        EXPECT_EQ(ProgressLines(log.text), c.lines);
        EXPECT_EQ(Read(std::string("SELECT COUNT(*) FROM ") + kFactTable), std::vector<Row>{{0}});
    }
}

// ---- zero costs ---------------------------------------------------------------------------------
// Resource N (1, entered -50) assigns its -50 to activity A (11, entered 50), whose total is then
// 0; A assigns to cost object C (21). Unit X1 (31) has no flows, X2 (32) an external cost element
// of quantity 0 (output quantity and cost 0), X3 (33) one of quantity 10 at unit cost 0.
TEST_F(ContributionDbTest, ZeroCostStartsAndUnitsSingleStage)
{
    constexpr long N = 1, A = 11, C = 21, X1 = 31, X2 = 32, X3 = 33;
    Account(N, kResource, 40, -50);
    Account(A, kActivity, 40, 50);
    Account(C, kCostObject, 40);
    Unit(X1, 5);
    Unit(X2, 5);
    Unit(X3, 0);
    Flow(101, 5, N, A, 1);
    Flow(102, 5, A, C, 1);
    Flow(103, 12, X2, C, 0);
    Flow(104, 12, X3, C, 10);
    ASSERT_TRUE(Calculate()) << thrown;
    ASSERT_TRUE(Run<CAlgoContribution>()) << thrown;
    const struct {
        const char* what;
        long start;
        std::vector<Row> rows;
    } cases[] = {
        // A's total of 0 makes it an end, although it assigns on.
        {"negative start into a zero total", N, {{N, A, 1}}},
        {"start with entered cost and a zero total", A, {{A, A, 0}}},
        {"unit without flows", X1, {}},
        {"unit with output quantity and cost 0", X2, {}},
        {"unit with output quantity and no cost", X3, {{X3, C, 0}}},
    };
    size_t all = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectRows(Read("SELECT SourceId, DestinationId, Contribution FROM M21_ContribRes WHERE "
                        "SourceId = " + std::to_string(c.start) + " ORDER BY DestinationId"),
                   c.rows);
        all += c.rows.size();
    }
    EXPECT_EQ(SingleStage().size(), all);
}

// ---- paths merging in the queues ----------------------------------------------------------------
// Resource R (1, entered 100) assigns a quarter to activity A (11) and the rest to B (12); both
// give everything to C (13), which gives everything to cost object K (21). The walks reach C (and
// backward R) by two ways; the item waits once and is visited once with the sum.
class ContributionDiamondTest : public ContributionDbTest {
protected:
    static constexpr long R = 1, A = 11, B = 12, C = 13, K = 21;

    ContributionDiamondTest()
    {
        Account(R, kResource, 40, 100);
        Account(A, kActivity, 40);
        Account(B, kActivity, 40);
        Account(C, kActivity, 40);
        Account(K, kCostObject, 40);
        Flow(101, 5, R, A, 1);
        Flow(102, 5, R, B, 3);
        Flow(103, 5, A, C, 1);
        Flow(104, 5, B, C, 1);
        Flow(105, 5, C, K, 1);
    }
};

TEST_F(ContributionDiamondTest, PathsReachingTheSameItemMergeIntoOneEntryAndOneRow)
{
    ASSERT_TRUE(Calculate()) << thrown;
    using Visits = std::vector<std::pair<long, double>>;
    const struct {
        const char* name;
        const char* filter;   // null: single-stage
        std::vector<int64_t> ids;
        Visits visits;
        std::vector<Row> rows;
    } cases[] = {
        {"single-stage", nullptr, {},
         {{R, 1}, {A, 0.25}, {B, 0.75}, {C, 1}, {K, 1}}, {{R, K, 1}}},
        {"multi-stage forward", "MODULE", {},
         {{R, 100}, {A, 25}, {B, 75}, {C, 100}, {K, 100}}, {{R, K, 100}}},
        // R starts on its own (both stages R), then K's walk reaches R through A and B.
        {"multi-stage reverse", "ACCOUNTS", {K, R},
         {{R, 1}, {K, 1}, {C, 1}, {A, 1}, {B, 1}, {R, 1}}, {{R, R, 100}, {K, R, 100}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Watch::visits.clear();
        ExpectRows(Contribute<WatchedSingleStage, WatchedMultiStage>(c.filter, c.ids), c.rows);
        ASSERT_EQ(Watch::visits.size(), c.visits.size());
        for (size_t i = 0; i < c.visits.size(); ++i) {
            EXPECT_EQ(Watch::visits[i].first, c.visits[i].first) << "visit " << i;
            EXPECT_STORED(Watch::visits[i].second, c.visits[i].second);
        }
    }
}

// ---- the saver's rows ---------------------------------------------------------------------------
// The bulk saver of a model bound to the fixture's record, called directly.
class ContributionSaverTest : public ContributionDbTest {
protected:
    ContributionSaverTest() { model.Initialize(context, notify, operation); }
    ~ContributionSaverTest() override { model.UnInitialize(); }

    // Opens an insert of the item type on the table, lets write fill it and commits it.
    template <class Write>
    void Insert(EItemType type, const wchar_t* table, Write write)
    {
        CBulkIns* ins = CBulkOpFactory::BeginBulkInsertOp(model, type);
        ins->OpenAll(table);
        write(ins);
        ins->Commit(true);
        CBulkOpFactory::EndBulkInsertOp(ins);
    }

    CCommandContext context{record, L"Saver", &summary};
    CNotify notify;
    std::wstring operation = operationId;
    CModel model;
    CBulkSaver saver{model};
};

// Null values: 0 in the single-stage table, NULL in the fact table; an empty stage is NULL; flag 4
// adds the model id.
TEST_F(ContributionSaverTest, NullValuesAndEmptyStagesAreWrittenAsTheTablesWantThem)
{
    Insert(eItemRCFacts, nullptr, [&](CBulkIns* ins) {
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
    Insert(eItemMSCFacts, table.c_str(), [&](CBulkIns* ins) {
        saver.PutMultiStageContributions({{full, -1.618e300}, {open, 2.5}}, ins, eStageSrcDst);
    });
    ExpectRows(Read(std::string("SELECT ModelId, Stage1, Stage2, Cost FROM ") + kFactTable +
                    " ORDER BY Stage1"),
               {{21, 5, 6, kNullRead}, {21, 7, kNullRead, 2.5}});
}

// The usage tables get one row of the period per element; with none they are not even opened.
TEST_F(ContributionSaverTest, UsageRowsPerStageForDimensionsAndAttributes)
{
    for (const char* table : {"ContributionDim", "ContributionAttr"})
        host.Run(std::string("DROP TABLE IF EXISTS M21_") + table);
    saver.PutMultiStageDimUsage({});
    saver.PutMultiStageAttrUsage({});

    for (const char* table : {"ContributionDim", "ContributionAttr"}) {
        host.Run(std::string("CREATE TABLE M21_") + table + " LIKE M12_" + table);
        host.Run(std::string("INSERT INTO M21_") + table + " VALUES (4, 1, 9, 9)");
    }
    saver.PutMultiStageDimUsage({{1, 1002}, {0, 1001}, {1, 1001}});
    saver.PutMultiStageAttrUsage({{310, 0}, {300, 1}, {300, 0}});
    EXPECT_EQ(Read("SELECT PeriodId, ScenarioId, Stage, DimensionId FROM M21_ContributionDim "
                   "ORDER BY PeriodId, Stage, DimensionId"),
              (std::vector<Row>{{3, 1, 0, 1001}, {3, 1, 1, 1001}, {3, 1, 1, 1002}, {4, 1, 9, 9}}));
    EXPECT_EQ(Read("SELECT PeriodId, ScenarioId, AttributeId, Stage FROM M21_ContributionAttr "
                   "ORDER BY PeriodId, AttributeId, Stage"),
              (std::vector<Row>{{3, 1, 300, 0}, {3, 1, 300, 1}, {3, 1, 310, 0}, {4, 1, 9, 9}}));
    for (const char* table : {"ContributionDim", "ContributionAttr"})
        host.Run(std::string("DROP TABLE M21_") + table);
}

// Accounts 11 and 12 of one module stage and 21 of another get members of the "Stages" dimension;
// account 41, outside the definitions, loses its old member.
class ContributionStageDefsTest : public ContributionSaverTest {
protected:
    ContributionStageDefsTest()
    {
        Account(11, kActivity, 40);
        Account(12, kActivity, 40);
        Account(21, kCostObject, 40);
        Account(41, kActivity, 40);
        host.Run("UPDATE M21_AccountCenter SET Dim1002 = 7001, IsSystemDim1002 = 1, "
                 "Dim1001 = 7003");
        host.Run("INSERT INTO M21_DimMember (Id, ParentId, DimensionId, Name) VALUES "
                 "(7001, 0, 1002, 'old'), (7003, 0, 1001, 'other')");
    }

    void Put()
    {
        const PhysStage activity(static_cast<EModule>(kActivity));
        const PhysStage costObject(static_cast<EModule>(kCostObject));
        saver.PutStageDefs({{11, activity}, {12, activity}, {21, costObject}});
    }
    // (Id, Dim1001, Dim1002, IsSystemDim1002) of the accounts in the period.
    std::vector<Row> Columns(int period = 3)
    {
        return Read("SELECT Id, Dim1001, Dim1002, IsSystemDim1002 FROM M21_AccountCenter WHERE "
                    "PeriodId = " + std::to_string(period) + " ORDER BY Id");
    }
    std::vector<Row> Members()
    {
        return Read("SELECT Id, DimensionId FROM M21_DimMember ORDER BY Id");
    }
};

TEST_F(ContributionStageDefsTest, AnExistingStagesDimensionIsClearedAndGetsNewMembersWithoutRows)
{
    host.Run("INSERT INTO M21_Dimension (Id, Name) VALUES (1002, 'Stages'), (1001, 'Other')");
    host.Run("INSERT INTO M21_AccountCenter (Id, Type, PeriodId, ScenarioId, Dim1001, Dim1002, "
             "IsSystemDim1002) VALUES (11, 3, 4, 1, 7003, 7001, 1)");
    Put();
    ExpectRows(Columns(), {{11, 7003, 5000, 0},
                           {12, 7003, 5000, 0},
                           {21, 7003, 5001, 0},
                           {41, 7003, kNullRead, 1}});
    // Clearing the dimension reaches every period; the members are set in the period's rows.
    ExpectRows(Columns(4), {{11, 7003, kNullRead, 1}});
    EXPECT_EQ(Members(), (std::vector<Row>{{7003, 1001}}));
    EXPECT_EQ(Read("SELECT Id FROM M21_Dimension ORDER BY Id"), (std::vector<Row>{{1001}, {1002}}));
}

// Without a "Stages" dimension the new one gets an id, but neither a dimension row nor a column:
// setting the members fails on the missing column and nothing is written.
TEST_F(ContributionStageDefsTest, WithoutAStagesDimensionNothingIsWritten)
{
    host.Run("INSERT INTO M21_Dimension (Id, Name) VALUES (1001, 'Other')");
    const std::vector<Row> before = Columns();
    EXPECT_THROW(Put(), CZELTProcException);
    EXPECT_EQ(Sent({"UPDATE", "Dim5000"}).size(), 1u);
    ExpectRows(Columns(), before);
    EXPECT_EQ(Members(), (std::vector<Row>{{7001, 1002}, {7003, 1001}}));
    EXPECT_EQ(Read("SELECT Id FROM M21_Dimension"), std::vector<Row>{{1001}});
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

// ---- a cycle without a way out ------------------------------------------------------------------
// Resource R (1, entered 100) assigns half to S1 (11) and half to cost object C (21). S1 (user
// total driver quantity 4) gives a quarter to S2 (12, entered 40), S2 everything back to S1: no
// flow leaves the cycle. The calculation solves it: S1 = 50 + S2, S2 = 40 + S1 / 4, so S1 holds 120,
// of which 90 stay unassigned, and S2 70. The contribution factors find no way out: the cycle is
// reported (3016, once a run), the walk stops at the entry, whose stopped cost is still booked
// with what arrived there, and S2 only takes part in the cycle (3018).
class ContributionNoWayOutTest : public ContributionDbTest {
protected:
    static constexpr long R = 1, S1 = 11, S2 = 12, C = 21;

    ContributionNoWayOutTest()
    {
        Account(R, kResource, 40, 100);
        Account(S1, kActivity, 40, 0, ", UserTotalDriverQuantity", ", 4");
        Account(S2, kActivity, 40, 40);
        Account(C, kCostObject, 40);
        Flow(101, 5, R, S1, 1);
        Flow(102, 5, R, C, 1);
        Flow(103, 5, S1, S2, 1);
        Flow(104, 5, S2, S1, 1);
    }
};

TEST_F(ContributionNoWayOutTest, TheWalkStopsAtTheEntryAndBooksItsStoppedCost)
{
    ASSERT_TRUE(Calculate()) << thrown;
    ASSERT_EQ(Entries(2, 3016), 0u);
    EXPECT_STORED(Item(S1, "UnassignedCost"), 90);
    EXPECT_STORED(Item(S2, "UnassignedCost"), 0);
    const struct {
        const char* name;
        const char* filter;   // null: single-stage
        std::vector<int64_t> ids;
        std::vector<Row> rows;
        size_t cycleOnly;     // 3018 posted
    } cases[] = {
        // R's half reaches S1 and stops there with S1's unassigned share 90 / 120; S2 starts
        // with 40 / 70 and stops at once, with nothing unassigned.
        {"single-stage", nullptr, {}, {{R, S1, 0.5 * 0.75}, {R, C, 0.5}}, 0},
        {"multi-stage forward", "MODULE", {}, {{R, S1, 50 * 0.75}, {R, C, 50}}, 1},
        // S2 starts as an end with entered cost, but no factor leads back from it.
        {"multi-stage reverse", "ACCOUNTS", {S2}, {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t invalid = Entries(2, 3016), cycleOnly = Entries(1, 3018);
        ExpectRows(Contribute(c.filter, c.ids), c.rows);
        EXPECT_EQ(Entries(2, 3016), invalid + 1);
        EXPECT_EQ(Entries(1, 3018), cycleOnly + c.cycleOnly);
        EXPECT_EQ(Messages(3), std::vector<unsigned long>{});
    }
}

} // namespace
} // namespace orvik::test
