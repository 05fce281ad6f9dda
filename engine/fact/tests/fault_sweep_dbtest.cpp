// The fact engine's driver under the fault sweep (testing/fault_sweep.h) on the private MariaDB
// server: a fact count and a fact write of a small staged model with a cycle, run as the command
// director runs them (the summary committed at the end), each host call failing in turn.
//
//   stages Buying, Making, Selling (model 33)
//   R1 (Buying) entered 100: A1 60, A2 40
//   A1 (Making) 80: A2 10, C1 70         A2 (Making) 50: A1 20, C2 30     A1 and A2 form a cycle
//   C1 (Selling) 70                      C2 (Selling) 30
#include "engine/fact/msc_driver.h"

#include "engine/fact/request/algo_except.h"
#include "engine/fact/request/operation_summary.h"
#include "engine/fact/tests/fact_fixture.h"
#include "engine/foundation/exceptions.h"
#include "testing/db_host.h"
#include "testing/fact_db_model.h"
#include "testing/fault_sweep.h"
#include "testing/log_capture.h"
#include "testing/table_snapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace orvik::test {
namespace {

using zeltMSCV2::CCommandDirectorMSCV2;
using zeltMSCV2::execute_statusMSCV2;

constexpr long kModel = 33;
constexpr long kStages = 3310;
constexpr long R1 = 3301, A1 = 3311, A2 = 3312, C1 = 3321, C2 = 3322;

class FactSweepTest : public DbHostTest {
protected:
    FactSweepTest()
    {
        ScriptFactTexts(host);
        db = std::make_unique<FactDbModel>(host, kModel, std::vector<long>{kStages});
        db->Pair(3, 1);
        db->Dimension(kStages, "Stages", "STG");
        db->Member(kStages, 3331, 0, "Buying", "Buying", 1);
        db->Member(kStages, 3332, 0, "Making", "Making", 1);
        db->Member(kStages, 3333, 0, "Selling", "Selling", 1);
        for (int module : {1, 2, 3})
            db->View(module, {kStages});
        db->Account({R1, 1, 100, {{kStages, 3331}}, 100});
        db->Account({A1, 2, 80, {{kStages, 3332}}});
        db->Account({A2, 2, 50, {{kStages, 3332}}});
        db->Account({C1, 3, 70, {{kStages, 3333}}});
        db->Account({C2, 3, 30, {{kStages, 3333}}});
        db->Assign(R1, A1, 60);
        db->Assign(R1, A2, 40);
        db->Assign(A1, A2, 10);
        db->Assign(A1, C1, 70);
        db->Assign(A2, A1, 20);
        db->Assign(A2, C2, 30);
        db->Cycle(1, A1);
        db->Cycle(1, A2);
        db->Commit();
        db->DropLater("M33_Contribution");
    }

    static FACTCMD Request(bool count)
    {
        FACTCMD fact = TestFact();
        fact.m_nModelId = kModel;
        fact.m_strOperationId = L"SWEEP-1";
        fact.m_strStageDefinition = L"Stages";
        fact.m_strFormat = L"6.3";
        fact.m_strFactTable = L"FactW33";
        if (count)
            fact.m_strCubeAction = L"CountRows";
        int sequence = 0;
        for (const wchar_t* stage : {L"Buying", L"Making", L"Selling"}) {
            STAGEDEF1 def;
            def.m_nId = ++sequence;
            def.m_strName = stage;
            def.m_strCostFlow = L"IN";
            def.m_nStageId = -1;
            fact.m_vecStageDefs.push_back(def);
        }
        return fact;
    }

    // The request as the command director runs it: the engine's result when it is not 0 (1 for
    // an exception), else the summary's code; true when that is 0. The engine log is kept.
    bool RunFact(bool count)
    {
        FACTCMD fact = Request(count);
        summary = std::make_unique<zeltMSCV2::COperationSummaryMSCV2>(fact);
        LogCapture log;
        long result = 1;
        try {
            result = CCommandDirectorMSCV2().ExecuteMSCV2(fact, summary.get());
        } catch (...) {
        }
        const long commit = summary->Commit();
        code = result != 0 ? result : commit;
        engineLog = log.text;
        return code == 0;
    }

    // The summary's messages at the level.
    size_t Posted(int level)
    {
        size_t n = 0;
        for (auto& [at, messages] : summary->Messages())
            if (static_cast<int>(at) == level)
                n += messages.size();
        return n;
    }

    std::string Stored()
    {
        std::string text;
        for (const std::string& table : DatabaseTables(host))
            if (table.rfind("m33_contribution", 0) == 0)
                text += table + "\n" +
                        RowsText(host, "SELECT * FROM " + table + " ORDER BY 1, 2, 3, 4");
        return text;
    }

    bool IndexPresent()
    {
        return RowsText(host, "SELECT COUNT(DISTINCT index_name) FROM information_schema.statistics WHERE "
                              "table_schema = SCHEMA() AND table_name = 'M33_Contribution' AND "
                              "index_name = 'IX_M33_Contribution'") == "1\n";
    }

    void Sweep(bool count, const std::string& name)
    {
        // A failing call fails before the procedure's slot runs: the engine sees the same either way.
        if (DbHost::ThroughProcedure())
            GTEST_SKIP() << "swept with the database slots served directly";
        TableSnapshot control(host, {"M33_OPERATIONSTATUS", "M33_OPERATIONCANCEL"});
        const std::vector<std::string> before = DatabaseTables(host);
        FaultSweepSteps steps;
        steps.command = name;
        steps.reset = [&] {
            for (const char* suffix : {"", "Dim", "Attr"})
                host.Run(std::string("DROP TABLE IF EXISTS M33_Contribution") + suffix);
            control.Restore();
        };
        steps.run = [&] { return RunFact(count); };
        // A count's result is its report.
        // The fact tables are what the request writes; its progress rows are reports.
        steps.untouched = [&] { return Stored().empty(); };
        steps.results = [&] {
            std::string text = Stored();
            for (const std::string& line : SummaryReports(*summary))
                text += line + "\n";
            return text;
        };
        steps.check = [&](const FaultCase& c) {
            // A failure to store the summary is reported in the host log; every other failure,
            // a database failure too, by a fatal or error message of the summary.
            if (!c.succeeded && !SummaryFailureLogged(host)) {
                EXPECT_GT(Posted(3) + Posted(2), 0u) << "no fatal or error message\n" << engineLog;
            }
            // No table left over but the fact table and its usage tables, and the fact table with
            // its index.
            std::vector<std::string> tables = DatabaseTables(host);
            tables.erase(std::remove_if(tables.begin(), tables.end(),
                                        [](const std::string& t) {
                                            return t.rfind("m33_contribution", 0) == 0;
                                        }),
                         tables.end());
            EXPECT_EQ(tables, before);
            if (Stored().find("m33_contribution\n") != std::string::npos) {
                EXPECT_TRUE(IndexPresent()) << "the fact table lacks its index";
            }
            EXPECT_EQ(execute_statusMSCV2::status(), eCmdStatusFinished);
        };
        const FaultSweepFigures figures = RunFaultSweep(host, steps);
        EXPECT_GT(figures.runs, 0);
    }

    std::unique_ptr<FactDbModel> db;
    std::unique_ptr<zeltMSCV2::COperationSummaryMSCV2> summary;
    long code = -1;
    std::string engineLog;
};

TEST_F(FactSweepTest, ACountEndsCleanlyWhicheverHostCallFails)
{
    Sweep(true, "fact count");
}

TEST_F(FactSweepTest, AWriteEndsCleanlyWhicheverHostCallFailsAndARerunWritesTheWholeTable)
{
    Sweep(false, "fact write");
}

} // namespace
} // namespace orvik::test
