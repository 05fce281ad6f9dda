/*
 * Runs one fact-generation request from start to end. CCommandDirectorMSCV2::ExecuteMSCV2 builds a
 * CMSC and calls Execute, which wraps the request in an xmlcmd and runs Run; any exception goes
 * through rethrow_run_exception to be logged and reported. Run takes each (period, scenario) pair
 * of the request in turn, all sharing one notifier: it loads the model, prepares it when there is
 * cube work, then writes or counts its rows through a layout chosen by fact type and format. The
 * model is freed before the next pair is loaded.
 */
#include "engine/fact/msc_driver.h"

#include "engine/db/explicit_query.h"
#include "engine/fact/db/db_loader.h"
#include "engine/fact/db/fact_layouts.h"
#include "engine/fact/model/model.h"
#include "engine/fact/model/reduce.h"
#include "engine/fact/model/stage.h"
#include "engine/fact/request/algo_except.h"
#include "engine/fact/request/xmlcmd.h"
#include "engine/foundation/bridge.h"
#include "engine/foundation/exceptions.h"
#include "engine/foundation/log.h"

#include <climits>
#include <cmath>
#include <memory>

namespace zeltMSCV2 {

namespace {

// The number of the CZELTProcException that ExecuteMSCV2 throws for every exception other than
// algo_cancel.
constexpr long kUnexpectedFailure = 3181;
// The level passed to used_by_acct when checking that the first dimension is used by accounts.
constexpr short kStageLevel = 2;

// Writes the facts through a layout, or counts them.
template <class Layout>
double RunLayout(model& m, xmlcmd& cmd, NotifyMSCV2& notify)
{
    // The layout is built fresh for each call. Both of its paths return the row total as a double.
    Layout layout(m, cmd, notify);
    return cmd.cubeAction() == eCubeCountRows ? layout.count_rows() : layout.write();
}

} // namespace

// ---- NotifierMSCV2 ------------------------------------------------------------------------------

template <class Driver>
void NotifierMSCV2<Driver>::ping_for_cancels()
{
    // The cancel query takes the operation id as narrow text.
    const std::string operation = NarrowForHost(m_rCmd.operationId().c_str());
    CExplicitQuery query;
    const bool requested = query.IsOperationCancelRequested(m_rCmd.modelId(), m_rCmd.periodId(),
                                                            m_rCmd.scenarioId(), operation.c_str(),
                                                            m_rCmd.cubeConfigId(), true);
    // The query is closed before its answer is acted on.
    query.Close();
    if (requested)
        execute_statusMSCV2::cancel();
}

template <class Driver>
void NotifierMSCV2<Driver>::send_progress(double percentage, std::wstring phaseMessage, std::wstring text)
{
    // A stand-alone request posts no status row.
    if (m_rCmd.IsStandAlone())
        return;
    const std::string operation = NarrowForHost(m_rCmd.operationId().c_str());
    std::wstring message = phaseMessage + L": " + text;
    // Truncation goes toward zero, so 42.9 becomes 42 and -3.7 becomes -3. NaN, infinities and
    // values whose magnitude is at least LONG_MAX (1e30 or -1e30, for example) all become LONG_MAX
    // instead of overflowing the cast.
    const double whole = std::trunc(percentage);
    const long percent = std::isfinite(whole) && std::fabs(whole) < LONG_MAX ? static_cast<long>(whole) : LONG_MAX;
    CExplicitQuery query;
    query.PostOperationStatusMessage(m_rCmd.modelId(), m_rCmd.periodId(), m_rCmd.scenarioId(), operation.c_str(),
                                     message, percent, m_rCmd.cubeConfigId());
    query.Close();
}

// This explicit instantiation matches the extern template in the header, so the members defined
// here are compiled once for CMSC.
template class NotifierMSCV2<CMSC>;

// ---- CMSC -----------------------------------------------------------------------------------------

long CMSC::Execute(FACTCMD& command, const std::wstring&, COperationSummaryMSCV2* summary)
{
    execute_statusMSCV2 status;
    xmlcmd cmd(command, summary);
    // The notifier is told the number of pairs up front, so it can scale progress across all of
    // them.
    NotifierMSCV2<CMSC> notify(*this, cmd, static_cast<unsigned long>(cmd.perScCount()));
    try {
        Run(cmd, notify);
    } catch (...) {
        // rethrow_run_exception always throws, so 0 is returned only when Run finishes.
        rethrow_run_exception(cmd);
    }
    return 0;
}

void CMSC::Run(xmlcmd& cmd, NotifierMSCV2<CMSC>& notify)
{
    // Errors found while reading the request have already been reported, so the run stops without
    // a further report.
    if (cmd.HighestErrorLevel() >= eLevelError)
        throw algo_silent_stop();
    CBenchmark scope("Contribution");
    // This is worked out once for all pairs. Cube work needs an existing cube and an action other
    // than eCubeIgnore.
    const bool cubeWork = cmd.MSCCubeExists() && cmd.cubeAction() != eCubeIgnore;
    for (size_t i = 0; i < cmd.perScCount(); ++i) {
        // The request and the notifier both move to pair i before the phase calls, so progress is
        // attributed to the right pair.
        cmd.setPerSc(i);
        notify.set_persc(static_cast<unsigned long>(i));
        notify.phase_start(1.0, 0L);
        notify.heartbeat(0L, false);
        notify.next_phase();

        std::unique_ptr<model> m;
        long maxAcctId = 0;
        {
            // The loader lives only in this block. maxAcctId is read from it before it goes away.
            db_loader loader(cmd);
            // load may return null. In that case Prepare and WriteFacts are both skipped, and the
            // pair records 0 rows.
            m.reset(loader.load(notify, cmd.ModelConnStr(), cmd.modelId(), cmd.periodId(), cmd.scenarioId(),
                                cmd.stagesDimName(), true));
            maxAcctId = loader.maxAcctId();
        }
        notify.next_phase();

        if (m && cubeWork)
            Prepare(*m, maxAcctId, cmd, notify);
        notify.next_phase();

        // A count needs no table; writing needs its name.
        double rows = 0.0;
        const bool count = cmd.cubeAction() == eCubeCountRows;
        // With eCubeCountRows, rows are counted even when there is no cube work and no table name.
        // With eCubeBuild and an empty table name, nothing is written and 0 rows are recorded. Any
        // other action also records 0.
        if (m && (count || (cmd.cubeAction() == eCubeBuild && !cmd.factTable().empty())))
            rows = WriteFacts(*m, cmd, notify);
        cmd.RowCount(rows);
        notify.next_phase();
        // The model is released here, so only one pair's model is held at a time.
        m.reset();
    }
    // With zero pairs, complete is the only notifier call made.
    notify.complete();
}

void CMSC::Prepare(model& m, long maxAcctId, xmlcmd& cmd, NotifyMSCV2& notify)
{
    // The report is posted before the throw, so rethrow_run_exception adds nothing more for
    // algo_silent_stop.
    if (m.user_acct_cnt() == 0) {
        cmd.NoAccts();
        throw algo_silent_stop();
    }
    // Only eFactMSC checks stages and reduces the model. Any other fact type goes straight to the
    // optional validation.
    if (cmd.factType() == eFactMSC) {
        if (cmd.stagesDimUsed() && !m.dims().front()->used_by_acct(kStageLevel, true)) {
            cmd.StagesNotUsed();
            throw algo_silent_stop();
        }
        stage_msc stages(m, cmd, false);
        // The reduction receives one more than the loader's highest account id.
        reduce_msc(m, cmd, notify, stages, maxAcctId + 1).execute();
    }
    // Validation runs for every fact type when the request asks for it.
    if (cmd.validateReduction())
        m.validate();
}

double CMSC::WriteFacts(model& m, xmlcmd& cmd, NotifyMSCV2& notify)
{
    // Format "6.3" selects the stage-only layouts.
    const bool stageOnly = cmd.factFormat() == L"6.3";
    switch (cmd.factType()) {
    case eFactMSC:
        // eFactMSC uses db_stg_writer for 6.3 and db_stgdim_writer for any other format. eFactRC
        // uses db_rc_stg_writer for 6.3 only and writes nothing for other formats. Every other
        // fact type writes nothing.
        return stageOnly ? RunLayout<db_stg_writer>(m, cmd, notify) : RunLayout<db_stgdim_writer>(m, cmd, notify);
    case eFactRC:
        return stageOnly ? RunLayout<db_rc_stg_writer>(m, cmd, notify) : 0.0;
    default:
        return 0.0;
    }
}

// ---- CCommandDirectorMSCV2 ----------------------------------------------------------------------

int CCommandDirectorMSCV2::ExecuteMSCV2(FACTCMD& command, COperationSummaryMSCV2* summary)
{
    // The driver is built inside the try, so failures during its construction are mapped as well.
    // Exceptions that were already logged and reported by Execute are still replaced here, except
    // algo_cancel.
    try {
        CMSC driver;
        return static_cast<int>(driver.Execute(command, std::wstring(), summary));
    } catch (const algo_cancel&) {
        throw;
    } catch (...) {
        throw CZELTProcException(kUnexpectedFailure);
    }
}

} // namespace zeltMSCV2
