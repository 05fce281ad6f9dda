// COperationCommand: the base of the command objects that report through a COperationNotifier
// (verification, model metrics): the command skeleton around a body that opens its own scope
// and runs its algorithms on the bound model.
#ifndef ORVIK_ENGINE_ALGO_OPERATION_COMMAND_H
#define ORVIK_ENGINE_ALGO_OPERATION_COMMAND_H

#include "engine/algo/commands.h"

#include <string>

class COperationCommand : public CAlgoBase {
protected:
    // Binds the model to the record (command context named name, a COperationNotifier), runs
    // body(context, notifier, operation id) and empties the model. An exception that leaves the
    // body is posted as a fatal message and passed on: an engine exception as itself, or, with
    // postCancel, code 3254 as OperationCancelled; anything else as message 3089 with the name,
    // followed by CZELTProcException(0). The body may bind the model again with the three.
    template <class Body>
    long RunOperation(CXML& command, COperationSummary* summary, const wchar_t* name,
                      bool postCancel, Body body)
    {
        const std::wstring operationId = command.OperationId();
        const std::wstring commandName = name;
        const CThreadPriority priority(ePriorityUnchanged);
        COperationNotifier notifier(operationId);
        CCommandContext context(command, commandName, summary);
        PrepareRun(command);
        try {
            std::wstring operation = operationId;
            m_model.Initialize(context, notifier, operation);
            body(context, static_cast<CNotify&>(notifier), operation);
            m_model.UnInitialize();
        } catch (...) {
            PostCommandFailure(context.m_oReportContext, postCancel);
        }
        return 0;
    }
};

#endif // ORVIK_ENGINE_ALGO_OPERATION_COMMAND_H
