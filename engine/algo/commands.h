// Command objects: each runs one algorithm of a command for one (period, scenario) of one model
// and is the boundary at which failures become messages. A command object owns the CModel of
// its runs; Execute builds the command context, the database loader, the bulk saver and the
// equation adaptor around it, runs the algorithm, sets the count of the command's benchmark
// scope and empties the model again. Every exception that leaves the algorithm is posted to the
// operation summary as a fatal message and passed on: an engine exception as itself (its code
// and text), anything else as message 3089 with the command's name, followed by
// CZELTProcException(0).
//
// Every run starts from an empty model with a cleared load state, so a second run of the same
// command object reads the database again.
//
// The command director creates the command objects, calls Execute per (period, scenario) and,
// between the commands of a calculation, asks IsOperationCancelRequested; a quiet command
// (operation id generated locally) is never asked the database.
#ifndef ORVIK_ENGINE_ALGO_COMMANDS_H
#define ORVIK_ENGINE_ALGO_COMMANDS_H

#include "engine/foundation/exceptions.h"
#include "engine/foundation/log.h"
#include "engine/foundation/shims.h"
#include "engine/formula/equation_adaptor.h"
#include "engine/io/bulk_saver.h"
#include "engine/io/load_model_full.h"
#include "engine/model/model.h"
#include "engine/model/notify.h"
#include "engine/report/cancel.h"
#include "engine/report/command_context.h"
#include "engine/report/command_records.h"

#include <cstdint>
#include <exception>
#include <string>

class COperationSummary;

// The progress notifier of a command object: a CNotify that knows the command that made it.
template <class T>
class CNotifier : public CNotify {
public:
    explicit CNotifier(T* command) : m_pCommand(command) {}
    T* Command() const { return m_pCommand; }

private:
    T* m_pCommand;
};

// Posts the exception in flight the way every command reports its failure (a cancel as
// "Operation Cancelled" when postCancel is set, any other engine exception with its code,
// anything else as an unexpected error) and throws it on as an engine exception. Called only
// from a catch handler.
[[noreturn]] void PostCommandFailure(const CReportContext& report, bool postCancel);

class CAlgoBase {
public:
    CAlgoBase();
    virtual ~CAlgoBase();
    CAlgoBase(const CAlgoBase&) = delete;
    CAlgoBase& operator=(const CAlgoBase&) = delete;

    // Runs the command's algorithm for the (period, scenario) of the record; 0, or an exception
    // after the failure was posted to the summary.
    virtual long Execute(CXML& command, COperationSummary* summary) = 0;
    // False when the record of the command's last run was quiet (its operation id generated
    // locally); otherwise whether the model's operation-cancel table holds a pending request of
    // the operation.
    virtual bool IsOperationCancelRequested(const long model, const short period,
                                            const short scenario, const char* operationId,
                                            long cubeConfigId);
    // Marks the pending requests done.
    virtual void SetOperationCancelComplete(const long model, const short period,
                                            const short scenario, const char* operationId,
                                            long cubeConfigId);

    CModel& Model() { return m_model; }

    // The benchmark count of the calculation's commands, with its unit.
    static constexpr const char* kFlowUnit = "assignments";

protected:
    // The command skeleton for an algorithm built as Algorithm(model, loader, saver, adaptor,
    // messageId): the notifier CNotifier<Command>, the scope named after the command, the count
    // of the model's flows after the run, and engine exceptions posted as themselves.
    template <class Command, class Algorithm>
    long RunCommand(CXML& command, COperationSummary* summary, const wchar_t* name,
                    long messageId);
    // Empties the model and its load state before a run and keeps the record's quiet flag.
    void PrepareRun(const CXML& command);
    // The number of assignments, internal and external cost elements of the model.
    double FlowCount() const;

    CCancel m_oCancel;
    CModel m_model;
    // The quiet flag of the record the command last ran with.
    int32_t m_nQuiet = 0;
};

template <class Command, class Algorithm>
long CAlgoBase::RunCommand(CXML& command, COperationSummary* summary, const wchar_t* name,
                           long messageId)
{
    std::wstring operationId = command.OperationId();
    const std::wstring commandName = name;
    const CThreadPriority priority(ePriorityUnchanged);
    CNotifier<Command> notifier(static_cast<Command*>(this));
    CCommandContext context(command, commandName, summary);
    PrepareRun(command);
    try {
        m_model.Initialize(context, notifier, operationId);
        {
            CBenchmark scope(commandName, false);
            CLoadModelFull loader(m_model);
            CBulkSaver saver(m_model);
            CEquationAdaptor adaptor(m_model, loader);
            Algorithm algorithm(m_model, loader, saver, adaptor, messageId);
            algorithm.Execute();
            scope.SetCount(FlowCount(), kFlowUnit);
        }
        m_model.UnInitialize();
    } catch (...) {
        PostCommandFailure(context.m_oReportContext, false);
    }
    return 0;
}

// The first command of a calculation: sequenced drivers, generated assignments, consumption and
// cost flow over the whole model, saved in bulk.
class CAlgoCalculate : public CAlgoBase {
public:
    long Execute(CXML& command, COperationSummary* summary) override;
};

// The second: one balance adjustment per flow within a module, from the saved flow costs.
class CAlgoBalanceAdjusts : public CAlgoBase {
public:
    long Execute(CXML& command, COperationSummary* summary) override;
};

// The third: the saved values of accounts, external units and balance adjustments summed into
// the centers of the module hierarchy.
class CAlgoRollup : public CAlgoBase {
public:
    long Execute(CXML& command, COperationSummary* summary) override;
};

// Attribute application as a command of its own: inherited values and members saved. A cancel
// request is posted as message 3254 with the command's name.
class CAlgoApplyAttributes : public CAlgoBase {
public:
    long Execute(CXML& command, COperationSummary* summary) override;
};

// Single-stage contribution (fact method "RC"): the rows of the model's ContribRes table for the
// record's (period, scenario). A cancel request is posted as message 3254 with the command's
// name. The benchmark count is the number of rows written, in "paths".
class CAlgoContribution : public CAlgoBase {
public:
    long Execute(CXML& command, COperationSummary* summary) override;

protected:
    // The run with an algorithm of the type (engine/algo/contribution_command.h).
    template <class Algorithm>
    long Run(CXML& command, COperationSummary* summary);
};

// Multi-stage contribution (fact method "RCI"): the rows of the cube's fact table, forward for a
// "MODULE" cube, backward from the filter's accounts otherwise. A cancel request is posted as any
// other engine exception. The benchmark count is the number of rows written, in "paths".
class CAlgoContributionMultiStage : public CAlgoBase {
public:
    long Execute(CXML& command, COperationSummary* summary) override;

protected:
    // The run with the forward or the reverse algorithm by the cube's stage type
    // (engine/algo/contribution_command.h).
    template <class Forward, class Reverse>
    long Run(CXML& command, COperationSummary* summary);
};

// Sets and reads the process-wide status of a record's (model, period, scenario); no part of the
// engine creates one.
class CAlgoCancel : public CAlgoBase {
public:
    // Sets the key's status to "cancel requested"; 0.
    long Cancel(CXML& command);
    // The key's status (-1 for a key never registered); 0.
    long Status(CXML& command, ECommandStatus* status);
};

#endif // ORVIK_ENGINE_ALGO_COMMANDS_H
