// The model bound to a command (contexts, cancel status, catalogue, notifier) and the progress
// notifier's status rows, through the fake host.
#include "engine/model/model.h"
#include "engine/report/operation_summary.h"
#include "engine/report/tests/report_fixture.h"
#include "testing/catalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using orvik::test::FakeHostTest;
using orvik::test::ResultSet;

// The report tests' record (model 12, period 3, scenario 1, "Costing", operation "A7") with a
// cube configuration and a default output quantity.
CXML Record()
{
    CXML record = orvik::test::TestRecord();
    // Cube configuration 4 and output quantity 2.5 are the values Initialize is later expected to
    // copy; the 4 shows up fourth in the notifier's recorded arguments {12, 3, 1, 4, 0}.
    record.m_nCubeConfigId = 4;
    record.m_dDefaultOutputQty = 2.5;
    return record;
}

// Records what the model asks of its notifier.
class RecordingNotify : public CNotify {
public:
    void Initialize(long model, long period, long scenario, std::wstring operationId,
                    long cubeConfigId, bool quiet) override
    {
        initialized = true;
        // Quiet is stored as 1 or 0 so all five numbers fit one vector of long, in the order
        // model, period, scenario, cube configuration, quiet.
        arguments = {model, period, scenario, cubeConfigId, quiet ? 1 : 0};
        this->operationId = operationId;
        // Passing the call on to the base class sets the notifier's own stored state, as in a real
        // run.
        CNotify::Initialize(model, period, scenario, std::move(operationId), cubeConfigId, quiet);
    }
    // Catches each forwarded percent and text instead of writing a status row, so the filtering
    // done by the base one-argument Progress can be observed.
    void Progress(const long percent, const std::wstring& text) override
    {
        rows.emplace_back(percent, text);
    }
    using CNotify::Progress;

    bool initialized = false;
    std::vector<long> arguments;
    std::wstring operationId;
    std::vector<std::pair<long, std::wstring>> rows;
};

class ModelBinding : public FakeHostTest {
protected:
    ModelBinding() : record(Record()), context(record, L"Calculate", nullptr)
    {
        // Answers the catalogue queries Initialize runs on the fake host; the failure test
        // replaces one of them, the property-definition query, with an error.
        orvik::test::ScriptCatalogue(host);
    }

    // The statements that inserted status rows.
    std::vector<std::string> StatusRows() const
    {
        std::vector<std::string> rows;
        // Every statement the host saw is scanned, so a statement whose execution then failed is
        // counted too, as the failed-insert test relies on.
        for (const std::string& sql : host.Sql())
            if (sql.find("OPERATIONSTATUS") != std::string::npos)
                rows.push_back(sql);
        return rows;
    }

    // Declared before context so it is constructed first; the context is built from it in the
    // initialiser list.
    CXML record;
    CCommandContext context;
};

TEST_F(ModelBinding, InitializeBindsTheModelToTheCommand)
{
    CModel model;
    // The reference is kept so the end of the test can prove Initialize left existing items in
    // place rather than rebuilding the map.
    CAccount& kept = model.m_mapAccounts.emplace(1, CAccount(1, eModuleResource)).first->second;
    // Non-zero starting counters make the reset to 0 visible.
    model.m_nProgressTotal = model.m_nProgressDone = model.m_nProgressPct = 5;
    RecordingNotify notify;
    std::wstring operation = L"Calculate model";
    model.Initialize(context, notify, operation);

    EXPECT_EQ(model.m_strOperation, L"Calculate model");
    EXPECT_EQ(model.m_pNotify, &notify);
    EXPECT_EQ(model.m_nModel, 12);
    EXPECT_EQ(model.m_nPeriod, 3);
    EXPECT_EQ(model.m_nScenario, 1);
    EXPECT_EQ(model.m_eFlowCost, eFlowCostAll);
    EXPECT_EQ(model.m_dDefaultOutputQty, 2.5);
    EXPECT_EQ(model.m_strModelName, L"Costing");
    EXPECT_EQ(model.m_strOperationId, L"A7");
    EXPECT_EQ(model.m_oContext.m_oReportContext.CommandName(), L"Calculate");
    EXPECT_EQ(model.m_oCancel.GetStatus(), eCmdStatusRunning);
    // A fresh CCancel for the same model, period and scenario also sees the running status, so the
    // status is not held only in the model's own object.
    EXPECT_EQ(CCancel(MdlPerSc(12, 3, 1)).GetStatus(), eCmdStatusRunning);
    EXPECT_STREQ(model.m_oPropMngr.Property(ePropName).ColName(), L"Name");
    EXPECT_EQ(model.m_nProgressTotal, 0);
    EXPECT_EQ(model.m_nProgressDone, 0);
    EXPECT_EQ(model.m_nProgressPct, 0);
    ASSERT_TRUE(notify.initialized);
    EXPECT_EQ(notify.arguments, (std::vector<long>{12, 3, 1, 4, 0}));
    EXPECT_EQ(notify.operationId, L"A7");
    EXPECT_EQ(&model.m_mapAccounts.at(1), &kept);   // items stay
}

TEST_F(ModelBinding, FailedCatalogueLeavesTheNotifierUninitialised)
{
    // Failing the property-definition query makes the catalogue read throw; the checks below show
    // ids, notifier and cancel status were set before the read, while the progress reset and
    // notifier initialisation come after it.
    host.Script(orvik::test::kPropertyDefinitionSql, ResultSet::Failure(77));
    CModel model;
    model.m_nProgressPct = 5;
    RecordingNotify notify;
    EXPECT_THROW(model.Initialize(context, notify), CZELTProcException);
    EXPECT_EQ(model.m_nModel, 12);
    EXPECT_EQ(model.m_pNotify, &notify);
    EXPECT_EQ(model.m_oCancel.GetStatus(), eCmdStatusRunning);
    EXPECT_EQ(model.m_nProgressPct, 5);
    EXPECT_FALSE(notify.initialized);
}

TEST_F(ModelBinding, ClearPutsTheBlankContextAndOwnNotifierBack)
{
    CModel model;
    // A model that was never initialised already has the blank context with no operation summary,
    // the same state UnInitialize returns to.
    EXPECT_EQ(model.m_oContext.m_oReportContext.CommandName(), L"<blank>");
    EXPECT_EQ(model.m_oContext.m_oReportContext.OperationSummary(), nullptr);
    RecordingNotify notify;
    model.Initialize(context, notify);
    model.UnInitialize();
    EXPECT_EQ(model.m_oContext.m_oReportContext.CommandName(), L"<blank>");
    EXPECT_EQ(model.m_pNotify, &model.m_oNotify);
    EXPECT_EQ(model.m_nModel, 12);   // ids stay
    EXPECT_STREQ(model.m_oPropMngr.Property(ePropName).ColName(), L"Name");
}

TEST_F(ModelBinding, AttributeErrorsArePostedOnceAndDriverErrorsStay)
{
    std::wstring operationId = L"A7";
    // A real summary in the context gives ReportConsolidatedErrors somewhere to post; the
    // fixture's context has none.
    COperationSummary summary(record, operationId);
    CCommandContext reporting(record, L"Calculate", &summary);
    CModel model;
    RecordingNotify notify;
    model.Initialize(reporting, notify);

    model.ReportConsolidatedErrors();   // nothing collected
    EXPECT_TRUE(summary.EqnErrors().empty());

    model.m_mapAttrEqnErrors[CEqnErrorInstanceKey(9, 1, eErrDivideByZero)] =
        CEqnErrorInstanceDetail(eItemAccount, 1, -1, CItemValue(eErrDivideByZero));
    model.m_mapAttrEqnErrors[CEqnErrorInstanceKey(9, 2, eErrMissingData)] =
        CEqnErrorInstanceDetail(eItemAccount, 2, -1, CItemValue(eErrMissingData));
    model.m_mapDriverEqnErrors[CEqnErrorInstanceKey(6, 1, eErrDivideByZero)] =
        CEqnErrorInstanceDetail(eItemAssignment, 1, 2, CItemValue(eErrDivideByZero));
    model.ReportConsolidatedErrors();
    model.ReportConsolidatedErrors();
    // Both error kinds come from the two attribute errors alone: divide-by-zero holds one entry,
    // so the driver error of the same kind was not posted, and the second call added nothing
    // because the first emptied the attribute map.
    ASSERT_EQ(summary.EqnErrors().size(), 2u);
    EXPECT_EQ(summary.EqnErrors().at(eErrDivideByZero).size(), 1u);
    EXPECT_EQ(summary.EqnErrors().at(eErrMissingData).size(), 1u);
    EXPECT_TRUE(model.m_mapAttrEqnErrors.empty());
    EXPECT_EQ(model.m_mapDriverEqnErrors.size(), 1u);

    // After Clear the blank context posts nowhere.
    model.Clear();
    model.m_mapAttrEqnErrors[CEqnErrorInstanceKey(9, 3, eErrDivideByZero)] =
        CEqnErrorInstanceDetail(eItemAccount, 3, -1, CItemValue(eErrDivideByZero));
    model.ReportConsolidatedErrors();
    EXPECT_EQ(summary.EqnErrors().at(eErrDivideByZero).size(), 1u);

    // With no stage definitions, and then with one named stage at information level, the
    // stage-name check passes.
    EXPECT_TRUE(model.ValidateStageNames(eLevelFatal));
    model.m_vecStageDefs.push_back(StageDef{1, 0, L"Src"});
    EXPECT_TRUE(model.ValidateStageNames(eLevelInformation));
}

// ---- the notifier ------------------------------------------------------------------------------------

TEST_F(ModelBinding, NotifierForwardsEveryFourthPercentWithTheStoredText)
{
    RecordingNotify notify;
    notify.Initialize(12, 3, 1, L"A7", 4, false);
    for (long percent : {0L, 1L, 4L, 50L, 98L, 100L, -8L})
        notify.Progress(percent);
    std::vector<long> forwarded;
    for (const auto& [percent, text] : notify.rows) {
        forwarded.push_back(percent);
        EXPECT_EQ(text, L"");
    }
    // Traced: 0, 4, 100 and -8 are multiples of four and pass; 1, 50 and 98 leave remainders 1, 2
    // and 2 and are dropped.
    EXPECT_EQ(forwarded, (std::vector<long>{0, 4, 100, -8}));

    // The stored text is empty, so the plain notifier writes no row.
    CNotify plain;
    plain.Initialize(12, 3, 1, L"A7", 4, false);
    plain.Progress(4);
    EXPECT_TRUE(StatusRows().empty());
}

TEST_F(ModelBinding, NotifierWritesOneStatusRowPerText)
{
    host.SetMessage(3255, L"Checks done");
    CNotify notify;
    notify.Initialize(12, 3, 1, L"A7", 4, false);
    notify.Progress(37, L"Step 'one'");
    // Empty text writes no row, so these three calls give two rows.
    notify.Progress(38, L"");
    // Message 3255 is looked up on the host and gives the text set above, "Checks done".
    notify.ReportProgress(98, 3255);
    const std::vector<std::string> rows = StatusRows();
    ASSERT_EQ(rows.size(), 2u);
    // The table name carries the model id, the values follow the order operation id, period,
    // scenario, percent, cube configuration, message, and each quote in the text is doubled.
    EXPECT_EQ(rows[0], "INSERT INTO M12_OPERATIONSTATUS(OperationId, PeriodId, ScenarioId, "
                       "PercentComplete, CubeConfigId, StatusMessage) VALUES('A7', 3, 1, 37, "
                       "4, 'Step ''one''')");
    EXPECT_NE(rows[1].find("98, 4, 'Checks done')"), std::string::npos) << rows[1];
}

TEST_F(ModelBinding, QuietAndUninitialisedNotifiersWriteNothing)
{
    host.SetMessage(3246, L"Done");
    CNotify quiet;
    quiet.Initialize(12, 3, 1, L"A7", 4, true);
    COperationNotifier never(L"unused");
    CModel model;   // its own notifier is never initialised
    // Three notifiers that must stay silent: one initialised as quiet, an operation notifier never
    // initialised, and the model's own notifier, which no Initialize call has set up.
    for (CNotify* notify : {static_cast<CNotify*>(&quiet), static_cast<CNotify*>(&never),
                            model.m_pNotify}) {
        notify->Progress(0);
        notify->Progress(37, L"text");
        notify->ReportProgress(100, 3246);
    }
    EXPECT_TRUE(StatusRows().empty());

    // An operation notifier, once initialised, is a notifier like any other.
    COperationNotifier operation(L"unused");
    operation.Initialize(12, 3, 1, L"A7", 4, false);
    operation.ReportProgress(100, 3246);
    EXPECT_EQ(StatusRows().size(), 1u);
}

TEST_F(ModelBinding, FailedStatusInsertReachesTheCaller)
{
    CNotify notify;
    notify.Initialize(12, 3, 1, L"A7", 4, false);
    host.FailNext(orvik::test::slot::ExecuteSQL, 77);
    // The host error surfaces as CZELTProcException from Progress; the next call still writes, so
    // one failure does not stop later rows.
    EXPECT_THROW(notify.Progress(10, L"text"), CZELTProcException);
    notify.Progress(11, L"again");
    EXPECT_EQ(StatusRows().size(), 2u);
}

} // namespace
