// ttstok, the statement callback of the procedure: runs one parsed statement and publishes
// its return code in PROCZELTCC.
#include "proc/executor.h"

#include "proc/frame.h"

#include <cstring>

using namespace proc;

extern "C" int32_t ttstok(OrvikPrintRecord* print)
{
    if (!print || !State())
        return ORVIK_STATEMENT_GO_ON;
    CommandData request;
    std::memset(&request, 0, sizeof request);
    const Statement statement(print->statement);
    const int code = statement.Code();
    const int current = CurrentReturnCode();

    // A statement the host flagged runs nothing.
    if (print->status != 0) {
        if (code == kStatementProc) {
            PublishNumber(kReturnCodeVariable, kCodeFlagged);
            return ORVIK_STATEMENT_FAILED;
        }
        print->status = 0;
        PublishNumber(kReturnCodeVariable, current);
        return ORVIK_STATEMENT_GO_ON;
    }

    StatementOutcome outcome;
    switch (code) {
    case kStatementProc: outcome = RunProc(statement); break;
    case kStatementLoad: outcome = RunLoad(statement); break;
    case kStatementList: outcome = RunList(statement); break;
    case kStatementCalculate: outcome = RunCalculate(statement, request); break;
    case kStatementQuery: outcome = RunQuery(statement); break;
    case kStatementValidate: outcome = RunModelValidate(statement, request); break;
    case kStatementAttribute: outcome = RunAttribute(statement); break;
    case kStatementStage: outcome = RunStage(statement); break;
    case kStatementDimension: outcome = RunDimension(statement); break;
    case kStatementFactGen: outcome = RunFactGen(statement); break;
    case kStatementApplyAttributes: outcome = RunApplyAttributes(statement, request); break;
    default: break; // nothing to run
    }
    PublishNumber(kReturnCodeVariable, outcome.code);
    return outcome.result;
}

