// The fact-table writer over the fake host: the path walk with its shares, stage keys, cyclic
// flows, zero costs and counting memo; the account rows; the row folding and the cancel pings;
// a cancel request during the walk; a very long chain; and random staged models whose counted
// rows equal the written ones and whose written cost is ALPHA's.
#include "engine/fact/db/db_writer.h"

#include "engine/fact/db/fact_layouts.h"
#include "engine/fact/request/algo_except.h"
#include "engine/fact/tests/writer_fixture.h"
#include "engine/foundation/value_conversions.h"
#include "testing/fact_model_builder.h"
#include "testing/log_capture.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using namespace zeltMSCV2;
using zeltMSCV2::acct; // not the C library's acct()
using orvik::test::LogCapture;
using Lines = std::vector<std::string>;

const std::vector<std::string> kKeysAndCost = {"Stage1", "Stage2", "Stage3", "Cost"};

class WalkTest : public orvik::test::WriterTest {
protected:
    // Writes the model into Facts and returns the rows; counts it first and checks that the
    // count agrees.
    double CountThenWrite()
    {
        const double counted = db_stg_writer(m(), *cmd, notify).count_rows();
        db_stg_writer w(m(), *cmd, notify);
        const double written = w.write();
        EXPECT_EQ(counted, written);
        return written;
    }
};

TEST_F(WalkTest, AFlowFromAlphaStraightToOmegaWritesARowOnlyWithCost)
{
    StageTables();
    for (const double amount : {0.0, 5.0}) {
        Mark();
        m().alpha_omega()->set_amount(amount);
        m().alpha()->set_cost(amount);
        CountThenWrite();
        EXPECT_EQ(Rows("Facts", kKeysAndCost), amount == 0 ? Lines{} : Lines{"- - - 5"}) << amount;
    }
}

TEST_F(WalkTest, PathRowsCarryTheirShareOfAlphasAmountAndTheKeysOfTheirStages)
{
    StageTables();
    acct* a = b().Account(1, 100, s1);
    acct* x = b().Account(2, 60, s2);
    acct* y = b().Account(3, 40, s3);
    b().Entered(a, 100);
    b().Assign(a, x, 60);
    b().Assign(a, y, 40);
    b().Close();
    LogCapture log;
    EXPECT_EQ(CountThenWrite(), 3.0); // two paths, y's account row in the last stage
    // The walk takes the out-flows most recently linked first.
    EXPECT_EQ(Rows("Facts", kKeysAndCost), (Lines{"1 - 3 40", "1 2 - 60", "- - 3 -"}));
    EXPECT_EQ(log.text.find("don't match"), std::string::npos) << log.text;
}

TEST_F(WalkTest, WrittenCostsThatMissAlphasCostAreLogged)
{
    StageTables();
    acct* a = b().Account(1, 100, s1);
    b().Entered(a, 100);
    b().Close();
    m().alpha()->set_cost(120);
    LogCapture log;
    db_stg_writer(m(), *cmd, notify).write();
    EXPECT_NE(log.text.find("Fact table costs don't match model costs:  model=120.00  facts=100.00  diff=20.00\n"),
              std::string::npos)
        << log.text;
}

TEST_F(WalkTest, AnAccountWithoutCostGivesItsPathsShareZero)
{
    StageTables();
    acct* a = b().Account(1, 10, s1);
    acct* empty = b().Account(2, 0, s2);
    acct* z = b().Account(3, 10, s3);
    b().Entered(a, 10);
    b().Assign(a, empty, 0);
    b().Assign(a, z, 10);
    b().Assign(empty, z, 0);
    b().Close();
    for (const bool suppress : {false, true}) {
        Request({0, 0, 0}, suppress);
        Mark();
        const double rows = CountThenWrite();
        if (suppress) {
            EXPECT_EQ(rows, 2.0);
            EXPECT_EQ(Rows("Facts", kKeysAndCost), (Lines{"1 - 3 10", "- - 3 -"}));
        } else {
            EXPECT_EQ(rows, 3.0);
            EXPECT_EQ(Rows("Facts", kKeysAndCost), (Lines{"1 - 3 10", "1 2 3 0", "- - 3 -"}));
        }
    }
}

TEST_F(WalkTest, TheFirstAccountOfAStageOnAPathKeepsTheKeyUnlessTheStageOverwritesIt)
{
    StageTables();
    // a1 -> a2 inside S1, then z in S3; w reaches z without passing S1.
    acct* a1 = b().Account(1, 10, s1);
    acct* a2 = b().Account(2, 10, s1);
    acct* z = b().Account(3, 15, s3);
    acct* w = b().Account(4, 5, s2);
    b().Entered(a1, 10);
    b().Entered(w, 5);
    b().Assign(a1, a2, 10);
    b().Assign(a2, z, 10);
    b().Assign(w, z, 5);
    b().Close();
    const struct {
        int key;
        Lines rows;
    } cases[] = {
        {0, {"- 4 3 5", "1 - 3 10", "- - 3 -"}},
        {1, {"- 4 3 5", "2 - 3 10", "- - 3 -"}},
    };
    for (const auto& c : cases) {
        Request({c.key, 0, 0});
        Mark();
        db_stg_writer(m(), *cmd, notify).write();
        EXPECT_EQ(Rows("Facts", kKeysAndCost), c.rows) << c.key;
    }
}

TEST_F(WalkTest, ACyclicFlowIsSteppedOverToTheDestinationsOtherFlows)
{
    StageTables();
    // a1 and a2 form a cycle in S2: from a1 the walk goes on over a2's flow to c2 in one step
    // and never takes a2's flow back to a1.
    acct* r = b().Account(1, 100, s1);
    acct* a1 = b().Account(2, 120, s2);
    acct* a2 = b().Account(3, 80, s2);
    acct* c1 = b().Account(4, 60, s3);
    acct* c2 = b().Account(5, 80, s3);
    b().Entered(r, 100);
    b().Assign(r, a1, 100);
    b().Assign(a1, c1, 60);
    b().Assign(a1, a2, 60);
    b().Assign(a2, a1, 20);
    b().Assign(a2, c2, 80);
    b().Assign(c1, m().omega(), 60);
    b().Assign(c2, m().omega(), 80);
    b().Cycle({a1, a2});
    EXPECT_EQ(CountThenWrite(), 4.0);
    EXPECT_EQ(Rows("Facts", kKeysAndCost), (Lines{"1 2 5 50", "1 2 4 50", "- - 4 -", "- - 5 -"}));

    // A destination whose cost is 0 to eight digits passes share 0 on.
    a2->set_cost(1e-12);
    Mark();
    db_stg_writer(m(), *cmd, notify).write();
    EXPECT_EQ(Rows("Facts", kKeysAndCost), (Lines{"1 2 5 0", "1 2 4 50", "- - 4 -", "- - 5 -"}));
}

TEST_F(WalkTest, CountingWalksASharedPartOfTheGraphOnce)
{
    acct* a = b().Account(1, 60, s1);
    acct* x = b().Account(2, 30, s2);
    acct* y = b().Account(3, 30, s2);
    acct* d = b().Account(4, 60, s3);
    b().Entered(a, 60);
    b().Assign(a, x, 30);
    b().Assign(a, y, 30);
    b().Assign(x, d, 30);
    b().Assign(y, d, 30);
    b().Assign(d, m().omega(), 20);
    b().Assign(d, m().omega(), 40);
    db_stg_writer counter(m(), *cmd, notify);
    EXPECT_EQ(counter.count_rows(), 5.0); // four paths and d's account row
    // Only the paths below d that the walk reached first were walked; the second time d's
    // count came from the memo. d's account row is the third row counted.
    EXPECT_EQ(counter.folded_rows(), 3.0);
    EXPECT_TRUE(host.Batches().empty());
    EXPECT_TRUE(host.Sql(6).empty());
}

TEST_F(WalkTest, RowsFoldEveryTenThousandAndATotalOfAHundredThousandPings)
{
    // a passes its cost to OMEGA over n parallel flows: n paths, and no account row, as a is
    // not in the last stage.
    Request({0, 0});
    const struct {
        int paths;
        int pings;
    } cases[] = {{9999, 2}, {10000, 2}, {99999, 2}, {100000, 3}};
    for (const auto& c : cases) {
        orvik::test::FreshModel g;
        acct* a = g.b.Account(1, c.paths, g.b.Stage(L"S1", 101));
        g.b.Stage(L"S2", 102, model::eActivity);
        g.m.assign_smem_level_ordinal();
        g.b.Entered(a, c.paths);
        for (int i = 0; i < c.paths; ++i)
            g.b.Assign(a, g.m.omega(), 1);
        orvik::test::RecordingNotifier counting(1);
        db_stg_writer w(g.m, *cmd, counting);
        EXPECT_EQ(w.count_rows(), c.paths);
        EXPECT_EQ(w.folded_rows(), c.paths);
        // The heartbeats of ALPHA's flow and of the account rows ping; so does the fold that
        // brings the total to 100000.
        EXPECT_EQ(counting.pings, c.pings) << c.paths;
    }
}

TEST_F(WalkTest, AccountRowsCarryTheLastStagesMeasuresAndTheAttributeValues)
{
    StageTables({"Attribute7"});
    acct* a = b().Account(1, 10, s1);
    acct* quiet = b().Account(2, 10, s2);
    acct* c = b().Account(3, 10, s3);
    acct* d = b().Account(4, 0, s3);
    b().Entered(a, 10);
    b().Assign(a, quiet, 10);
    b().Assign(quiet, c, 10);
    b().Assign(c, m().omega(), 10);
    m().set_default_outputQty(1);
    attr* weight = b().Attribute(7, L"W");
    b().Value(a, weight, 2.5);
    c->set_revenue(30);
    c->set_sold_qty(3);
    c->set_user_output_qty(4);
    d->set_calc_tdq(6);
    db_stg_writer(m(), *cmd, notify).write();
    EXPECT_EQ(Rows("Facts", {"PeriodId", "ScenarioId", "Stage1", "Stage2", "Stage3", "Cost", "Revenue",
                             "SoldQuantity", "OutputQuantity", "TotalDriverQuantity", "UserOutputQuantity",
                             "UserTotalDriverQuantity", "Attribute7"}),
              (Lines{"3 1 1 2 3 10 - - - - - - -",
                     // the account rows in cache order: a only for its value, c and d in the last stage
                     "3 1 1 - - - - - - - - - 2.5",
                     "3 1 - - 3 - 30 3 4 3 4 - -",
                     "3 1 - - 4 - - - 1 6 - - -"}));
}

// A notifier that sees a cancel request at its n-th ping.
class CancelAtPing : public orvik::test::RecordingNotifier {
public:
    explicit CancelAtPing(int n) : RecordingNotifier(1), m_nAt(n) {}
    void ping_for_cancels() override
    {
        RecordingNotifier::ping_for_cancels();
        if (pings == m_nAt)
            execute_statusMSCV2::cancel();
    }

private:
    int m_nAt;
};

TEST_F(WalkTest, ACancelDuringTheWalkCommitsTheStagedRowsAndRecreatesTheIndex)
{
    host.SetDatabaseType(1); // Oracle keeps its fact index dropped while writing
    StageTables();
    host.ScriptMatching("USER_INDEXES", orvik::test::ResultSet({orvik::test::Num("COUNT")}).Row({1}));
    acct* a = b().Account(1, 10, s1);
    acct* x = b().Account(2, 10, s1);
    b().Entered(a, 10);
    b().Entered(x, 10);
    b().Close();
    execute_statusMSCV2 running;
    // Pings: the schema step, the deletion, then the heartbeat after ALPHA's first flow.
    CancelAtPing notifier(3);
    db_stg_writer w(m(), *cmd, notifier);
    EXPECT_THROW(w.write(), algo_cancel);
    ASSERT_FALSE(host.Batches().empty());
    EXPECT_TRUE(host.Batches()[0].inserted);
    EXPECT_EQ(Rows("Facts", kKeysAndCost), (Lines{"2 - - 10"}));
    const std::vector<std::string> statements = host.Sql(6);
    ASSERT_FALSE(statements.empty());
    EXPECT_EQ(statements.front(), " DROP INDEX BM_Facts\n");
    EXPECT_EQ(statements.back(), " CREATE INDEX BM_Facts ON Facts (PeriodId, ScenarioId)\n");
}

TEST_F(WalkTest, ACancelRequestBeforeTheSchemaStepStopsBeforeAnyStatement)
{
    StageTables();
    execute_statusMSCV2 running;
    CancelAtPing notifier(1);
    db_stg_writer w(m(), *cmd, notifier);
    EXPECT_THROW(w.write(), algo_cancel);
    EXPECT_TRUE(host.Sql(6).empty());
    EXPECT_TRUE(host.Batches().empty());
}

TEST_F(WalkTest, AChainOfAHundredThousandAccountsCountsAndWrites)
{
    StageTables();
    Request({0, 0}); // the chain is in S1, so that no account is in the last stage
    acct* previous = nullptr;
    for (long id = 1; id <= 100000; ++id) {
        acct* a = b().Account(id, 7, s1);
        if (previous)
            b().Assign(previous, a, 7);
        else
            b().Entered(a, 7);
        previous = a;
    }
    b().Assign(previous, m().omega(), 7);
    EXPECT_EQ(CountThenWrite(), 1.0);
    EXPECT_EQ(Rows("Facts", {"Stage1", "Cost"}), (Lines{"1 7"}));
}

TEST_F(WalkTest, TheCountOfRandomStagedModelsIsWhatTheWriterWritesAndTheCostIsAlphas)
{
    // Random acyclic models without attribute values (a value gives an account row that only
    // writing knows of: counting has no attribute columns).
    std::mt19937 rng(20240611);
    for (int round = 0; round < 40; ++round) {
        const bool suppress = round % 2 == 1;
        orvik::test::FreshModel g;
        orvik::test::FactModelBuilder builder(g.m);
        orvik::test::RandomModelShape shape;
        shape.stages = 2 + round % 3;
        orvik::test::RandomStagedModel(builder, rng, shape);
        builder.Close();
        g.m.assign_smem_level_ordinal();
        FACTCMD request = orvik::test::TestFact();
        request.m_nSuppressZeroCosts = suppress ? 1 : 0;
        Start(request);
        std::vector<user_stage_filter> stages;
        std::vector<std::string> columns = {"PeriodId", "ScenarioId"};
        for (int s = 0; s < shape.stages; ++s) {
            const std::wstring name = L"Stage" + std::to_wstring(s);
            stages.push_back({-1, name, name, s % 2, {}});
            columns.push_back("Stage" + std::to_string(s + 1));
        }
        cmd->set_user_filters(stages);
        for (const char* measure : {"Cost", "OutputQuantity", "Revenue", "SoldQuantity", "UserTotalDriverQuantity",
                                    "UserOutputQuantity", "TotalDriverQuantity"})
            columns.push_back(measure);
        Mark();
        Table("Facts", columns);
        Table("FactsDim", {"PeriodId", "ScenarioId", "Stage", "DimensionId"});
        Table("FactsAttr", {"PeriodId", "ScenarioId", "Stage", "AttributeId"});
        TablesExist();

        const double counted = db_stg_writer(g.m, *cmd, notify).count_rows();
        db_stg_writer w(g.m, *cmd, notify);
        const double written = w.write();
        double staged = 0;
        double cost = 0;
        for (const std::string& row : Rows("Facts", {"Cost"})) {
            ++staged;
            if (row != "-")
                cost += std::stod(row);
        }
        EXPECT_EQ(counted, written) << round;
        EXPECT_EQ(staged, written) << round;
        EXPECT_TRUE(::is_close(cost, g.m.alpha()->cost(), 8)) << round << ": " << cost << " " << g.m.alpha()->cost();
        EXPECT_TRUE(::is_close(w.written_cost(), g.m.alpha()->cost(), 8)) << round;
    }
}

} // namespace
