// The phased algorithm against the private MariaDB server and the seed model 12: the progress
// rows of a run, and a cancel request that a client inserts while the calculate phase runs. Rows
// are written for the scratch period 9 under an operation id of their own, and removed again.
#include "engine/algo/algorithm.h"
#include "engine/foundation/exceptions.h"
#include "engine/formula/equation_adaptor.h"
#include "engine/io/loader.h"
#include "engine/io/saver.h"
#include "engine/model/notify.h"
#include "engine/report/tests/report_fixture.h"
#include "testing/db_host.h"
#include "testing/db_rows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace orvik::test {
namespace {

using orvik::testing::TextRows;

// Records its hooks; a client's cancel request arrives while its calculate phase runs.
class CancelledWhileCalculating : public CAlgorithm {
public:
    // The fixture gives message 3131 the text Calculating, so each status row of this run reads
    // "Calculating - <phase text>".
    CancelledWhileCalculating(CModel& model, CLoader& loader, CSaver& saver,
                              CEquationAdaptor& adaptor, DbHost& host)
        : CAlgorithm(model, loader, saver, adaptor, 3131), m_host(host)
    {
    }
    void OnInitialize() override { hooks.push_back("Initialize"); }
    void OnLoadData() override { hooks.push_back("LoadData"); }
    void OnPreCalculate() override { hooks.push_back("PreCalculate"); }
    // The cancel row goes in with status 0 during Calculate, so the cancel check before
    // PostCalculate finds it, and PostCalculate, SaveData and Cleanup never run.
    void OnCalculate() override
    {
        hooks.push_back("Calculate");
        m_host.Run("INSERT INTO M12_OPERATIONCANCEL (OPERATIONID, PERIODID, SCENARIOID, "
                   "CUBECONFIGID, STATUS) VALUES ('DBT-ALGO', 9, 1, 0, 0)");
    }
    void OnPostCalculate() override { hooks.push_back("PostCalculate"); }
    void OnSaveData() override { hooks.push_back("SaveData"); }
    void OnCleanup() override { hooks.push_back("Cleanup"); }

    std::vector<std::string> hooks;

private:
    DbHost& m_host;
};

class AlgorithmDbTest : public DbHostTest {
protected:
    // Texts are set for the four phase reports this run makes. Old rows are removed before the run
    // and again in the destructor, so the queries see only this test's rows.
    AlgorithmDbTest()
    {
        ScriptSummaryTexts(host);
        const std::pair<int, const wchar_t*> texts[] = {
            {3131, L"Calculating"}, {3247, L"initializing"}, {3137, L"loading"},
            {3141, L"preparing"}};
        for (const auto& [id, text] : texts)
            host.SetMessage(id, text);
        Clean();
        record.m_nPeriodId = 9;
        std::strcpy(record.m_szOperationId, "DBT-ALGO");
        context.emplace(record, L"Calculate", nullptr);
        m.m_oContext = *context;
        m.m_nModel = 12;
        m.m_nPeriod = 9;
        m.m_nScenario = 1;
        // The notifier writes under model 12, period 9, scenario 1 and operation DBT-ALGO, the
        // keys the queries below select on.
        notify.Initialize(12, 9, 1, L"DBT-ALGO", 0, false);
        m.m_pNotify = &notify;
        // The report count is static and shared by every algorithm, so it is reset for the
        // percentages to start at 0.
        CAlgorithm::m_nAlgoNo = 0;
    }
    ~AlgorithmDbTest() override { Clean(); }

    void Clean()
    {
        host.Run("DELETE FROM M12_OPERATIONSTATUS WHERE OperationId = 'DBT-ALGO'");
        host.Run("DELETE FROM M12_OPERATIONCANCEL WHERE OPERATIONID = 'DBT-ALGO'");
    }

    TextRows Rows(const std::string& sql) { return orvik::testing::QueryRows(host.Db(), sql); }

    CXML record = TestRecord();
    std::optional<CCommandContext> context;
    CNotify notify;
    CModel m;
    CLoadAssertion loader{m};
    CSaver saver{m};
    CEquationAdaptor adaptor{m, loader};
};

// The cancel row's status goes from 0 to 1 once acknowledged. At 1.82 percent per report,
// truncated, the four phase reports land at 0, 1, 3 and 5 (from 1.82, 3.64 and 5.46), and the
// acknowledgement row at 100.
TEST_F(AlgorithmDbTest, ACancelRequestMadeWhileCalculatingEndsTheRunBeforeThePostPhase)
{
    CancelledWhileCalculating algorithm(m, loader, saver, adaptor, host);
    try {
        // The run ends by throwing error 3254 instead of returning.
        algorithm.Execute();
        FAIL() << "no exception";
    } catch (const CZELTProcException& e) {
        EXPECT_EQ(e.Error(), 3254);
        EXPECT_EQ(std::wstring(e.Description()), L"Operation Cancelled");
    }
    EXPECT_EQ(algorithm.hooks,
              (std::vector<std::string>{"Initialize", "LoadData", "PreCalculate", "Calculate"}));
    EXPECT_EQ(Rows("SELECT PERIODID, SCENARIOID, CUBECONFIGID, STATUS FROM M12_OPERATIONCANCEL "
                   "WHERE OPERATIONID = 'DBT-ALGO'"),
              (TextRows{{"9", "1", "0", "1"}}));
    // One status row per phase that ran, then the acknowledgement.
    EXPECT_EQ(Rows("SELECT PeriodId, ScenarioId, PercentComplete, StatusMessage FROM "
                   "M12_OPERATIONSTATUS WHERE OperationId = 'DBT-ALGO' ORDER BY PercentComplete"),
              (TextRows{{"9", "1", "0", "Calculating - initializing"},
                        {"9", "1", "1", "Calculating - loading"},
                        {"9", "1", "3", "Calculating - preparing"},
                        {"9", "1", "5", "Calculating - Calculating"},
                        {"9", "1", "100", "Operation cancelled"}}));
}

} // namespace
} // namespace orvik::test
