// The fact engine's driver: runs one fact-generation request from its FACTCMD to the rows of its
// fact table.
//
// CCommandDirectorMSCV2::ExecuteMSCV2 is the fact engine's entry for the command director. It
// runs CMSC::Execute, which reads the request (xmlcmd), and for each (period, scenario) pair of it
// loads the model, checks it, translates the stage filters and reduces the model (multi-stage
// requests), validates it when asked, and writes or counts the fact rows through the layout that
// the fact type and format choose. Findings are posted into the request's operation summary;
// committing the summary is the caller's.
//
// NotifierMSCV2 reports the run's progress as rows of the model's operation-status table (not for
// a stand-alone request, whose operation id was made locally) and looks for cancel requests in the
// operation-cancel table (for every request); a request seen makes the next cancellation check
// anywhere in the engine throw algo_cancel.
#ifndef ORVIK_ENGINE_FACT_MSC_DRIVER_H
#define ORVIK_ENGINE_FACT_MSC_DRIVER_H

#include "engine/fact/request/progress.h"
#include "engine/report/command_records.h"

#include <string>

namespace zeltMSCV2 {

class COperationSummaryMSCV2;
class model;
class xmlcmd;

// The notifier of a run of Driver.
template <class Driver>
class NotifierMSCV2 final : public NotifyMSCV2 {
public:
    NotifierMSCV2(Driver& driver, xmlcmd& cmd, unsigned long pairCount)
        : NotifyMSCV2(pairCount), m_rDriver(driver), m_rCmd(cmd)
    {
    }
    ~NotifierMSCV2() = default;

    // Asks the operation-cancel table for a request of the run's operation and cube
    // configuration in any period; one seen cancels the run.
    void ping_for_cancels() override;
    // One operation-status row: "<phase>: <text>" with the percentage truncated; none for a
    // stand-alone request.
    void send_progress(double percentage, std::wstring phaseMessage, std::wstring text) override;

private:
    Driver& m_rDriver;
    xmlcmd& m_rCmd;
};

class CMSC {
public:
    // Runs the request; 0 when it ends normally. The text is not used. A failure is logged and,
    // where its kind has a report, posted, then thrown on: algo_silent_stop, algo_invalid_arg,
    // algo_db_error, algo_cancel (after report 3254 and the acknowledgement of the cancel
    // request), algo_except (report 3089), CMSCV2Exception, a plain std::exception for a
    // standard one, CMSCV2Exception 3181 (report 3089) for anything else.
    long Execute(FACTCMD& command, const std::wstring& text, COperationSummaryMSCV2* summary);

private:
    void Run(xmlcmd& cmd, NotifierMSCV2<CMSC>& notify);
    // Checks the loaded model and reduces it for a multi-stage request.
    void Prepare(model& m, long maxAcctId, xmlcmd& cmd, NotifyMSCV2& notify);
    // Writes or counts the rows through the layout of the fact type and format; 0 without one.
    double WriteFacts(model& m, xmlcmd& cmd, NotifyMSCV2& notify);
};

extern template class NotifierMSCV2<CMSC>;

class CCommandDirectorMSCV2 {
public:
    ~CCommandDirectorMSCV2() {}

    // CMSC::Execute's result. algo_cancel leaves as it is; every other exception as
    // CZELTProcException 3181.
    int ExecuteMSCV2(FACTCMD& command, COperationSummaryMSCV2* summary);
};

} // namespace zeltMSCV2

#endif // ORVIK_ENGINE_FACT_MSC_DRIVER_H
