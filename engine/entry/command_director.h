// The command director: runs one engine command to its end and returns the code that the entry
// point hands back to the host.
//
// A calculation runs as a list of command objects (CCalcAlgo), one per calculation algorithm, in
// a fixed order for the command's (period, scenario) pair: calculation, balance adjustments,
// rollup, with a poll of the model's operation-cancel table after each. Attribute application and
// verification run one algorithm each. Fact generation is dispatched by method: 1 the fact
// engine, 2 single-stage and 3 multi-stage contributions, anything else nothing. Every run ends
// with its operation summary's Commit.
//
// No exception leaves the director. One that it drops from a run of the calculation summary
// leaves a fatal message in the summary (3089 when it holds no fatal message yet), so that such
// a run never reports success; a failing Commit is written to the host log and gives 3.
//
// Pairs are keyed by 16-bit ids (the low 32 bits of each id narrowed); a request whose ids do not
// fit is refused before any database work (AcceptRequestKeys).
#ifndef ORVIK_ENGINE_ENTRY_COMMAND_DIRECTOR_H
#define ORVIK_ENGINE_ENTRY_COMMAND_DIRECTOR_H

#include "engine/algo/commands.h"
#include "engine/report/cancel.h"
#include "engine/report/command_records.h"
#include "engine/report/operation_summary.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Whether an algorithm runs once per (period, scenario) pair or once for the model.
enum EModelScope : int32_t {
    eScopePeriodScenario = 0,
    eScopeModel = 1,
};

// The kind of work a command object does.
enum EAlgoCategory : int32_t {
    eAlgoCategoryCalculation = 0,
};

// One calculation algorithm of the director, owned, with its scope.
struct AlgoDesc {
    AlgoDesc(std::unique_ptr<CAlgoBase> algorithm, EModelScope scope)
        : m_pAlgo(std::move(algorithm)), m_eScope(scope)
    {
    }
    std::unique_ptr<CAlgoBase> m_pAlgo;
    EModelScope m_eScope;
};

// The director's view of a command record.
class CCmdDoc {
public:
    // Reads the model id, the pair (each id's low 32 bits narrowed to 16) and the flow-cost flag
    // (the low half of the record's field).
    void ExtractCommandInfo(const CXML& command);

    int64_t ModelId() const { return m_nModelId; }
    short PeriodId() const { return m_nPeriodId; }
    short ScenarioId() const { return m_nScenarioId; }
    int32_t FlowCost() const { return m_nFlowCost; }

private:
    int64_t m_nModelId = -1;
    short m_nPeriodId = 0;
    short m_nScenarioId = 0;
    int32_t m_nFlowCost = 0;
};

// The low 32 bits of a 64-bit id narrowed to 16 bits, as the director keys pairs.
short DirectorKey(int64_t id);

class CCommandDirector;

// A command object: one algorithm driven for the director.
class CAlgoCmd {
public:
    CAlgoCmd(CAlgoBase& algorithm, EModelScope scope, EAlgoCategory category,
             CCommandDirector& director, ECommandStatus& status)
        : m_rAlgo(algorithm), m_eScope(scope), m_eCategory(category), m_rDirector(director),
          m_rStatus(status)
    {
    }
    virtual ~CAlgoCmd() = default;
    CAlgoCmd(const CAlgoCmd&) = delete;
    CAlgoCmd& operator=(const CAlgoCmd&) = delete;

    virtual long Execute(CXML& command, const std::wstring& operationId,
                         COperationSummary* summary) = 0;
    // Asks for a cancel request of the command's operation; the director's status after it.
    virtual ECommandStatus Cancel(CXML& command, const std::wstring& operationId,
                                  COperationSummary* summary) = 0;

    // What the command was registered with, for its callers; nothing reads them now.
    EModelScope ModelScope() const { return m_eScope; }
    EAlgoCategory AlgoCategory() const { return m_eCategory; }

protected:
    CAlgoBase& m_rAlgo;
    EModelScope m_eScope;
    EAlgoCategory m_eCategory;
    CCommandDirector& m_rDirector;
    ECommandStatus& m_rStatus;
};

// The command object of a calculation algorithm.
class CCalcAlgo : public CAlgoCmd {
public:
    using CAlgoCmd::CAlgoCmd;

    // Runs the algorithm on a copy of the record; the algorithm's result is not used: 0.
    long Execute(CXML& command, const std::wstring& operationId,
                 COperationSummary* summary) override;
    // A pending cancel request of the record's operation is acknowledged and sets the director's
    // status to cancelled (2).
    ECommandStatus Cancel(CXML& command, const std::wstring& operationId,
                          COperationSummary* summary) override;

private:
    CXML m_oCommand;
};

class CCommandDirector {
public:
    // The three calculation algorithms, in order, each once per pair: calculation, balance
    // adjustments, rollup.
    CCommandDirector();
    // A director over the given algorithms, in their order.
    explicit CCommandDirector(std::vector<AlgoDesc> algorithms);
    ~CCommandDirector();
    CCommandDirector(const CCommandDirector&) = delete;
    CCommandDirector& operator=(const CCommandDirector&) = delete;

    // A calculation: its own summary, the run, Commit's code.
    long UseThisExecute(CXML& command, std::wstring& operationId, COperationSummary* unused);
    long ApplyAttributes(CXML& command, std::wstring& operationId, COperationSummary* unused);
    long ExecuteModelValidate(CXML& command, std::wstring& operationId, COperationSummary* unused);
    // Fact generation by the command's method: the method's result when nonzero, else Commit's
    // code; 0 for an unknown method, with no summary and no database work.
    long ExecuteMSCV2(FACTCMD& command);

    // One algorithm of type Algo on the stack over a summary of the record: Commit's code.
    template <class Algo>
    long RunAlgorithm(CXML& command, std::wstring& operationId);
    // A contribution of type Algo for a fact command: the algorithm's result when nonzero (1 when
    // it threw), else Commit's code.
    template <class Algo>
    long RunContribution(FACTCMD& fact);

    // The runs of a calculation (see the file's head): first nonzero command result, else 0.
    long _Execute(CXML& command, const std::wstring& operationId, COperationSummary* summary);
    long RunCalculate(const std::set<CPerScKey>& pairs, COperationSummary* summary);
    long ExecuteAlgos(EModelScope scope, COperationSummary* summary);
    static void DeleteCommands(std::vector<CAlgoCmd*>& commands);
    // Records the pair with an empty state; 0.
    long GetPeriodScenarioInfo(int64_t model, short period, short scenario);

    ECommandStatus Status() const { return m_eStatus; }
    double TotalSteps() const { return m_dTotalSteps; }
    double Executed() const { return m_dExecuted; }

private:
    int64_t m_nModelId = 0;
    std::vector<CAlgoCmd*> m_vecCommands;
    std::vector<CAlgoCmd*>::iterator m_itCommand;
    std::map<CPerScKey, CPerScData> m_mapPerSc;
    double m_dTotalSteps = 0;
    double m_dExecuted = 0;
    ECommandStatus m_eStatus = eCmdStatusFinished;
    std::vector<AlgoDesc> m_vecAlgos;
    CXML m_oCommand;
    std::wstring m_strOperationId;
};

// ---- the director's handlers ----------------------------------------------------------------------

// Runs work inside the director's handlers: an exception is dropped, and the summary then holds a
// fatal message (3089 with the exception's text, unless one is there already). True when the work
// ended normally.
template <class Work>
bool RunDropping(const CXML& command, COperationSummary& summary, Work&& work);

// Leaves a fatal 3089 in the summary unless it holds a fatal message already.
void EnsureFatal(const CXML& command, COperationSummary& summary, const std::wstring& text);

// Commit's code; a failure of Commit itself is written to the host log and gives 3.
long CommitSummary(COperationSummary& summary);

template <class Work>
bool RunDropping(const CXML& command, COperationSummary& summary, Work&& work)
{
    try {
        work();
        return true;
    } catch (const CZELTProcException& e) {
        EnsureFatal(command, summary, e.Description());
    } catch (const std::exception& e) {
        std::wstring text;
        for (const char* c = e.what(); *c; ++c)
            text += static_cast<wchar_t>(static_cast<unsigned char>(*c));
        EnsureFatal(command, summary, text);
    } catch (...) {
        EnsureFatal(command, summary, L"");
    }
    return false;
}

template <class Algo>
long CCommandDirector::RunAlgorithm(CXML& command, std::wstring& operationId)
{
    COperationSummary summary(command, operationId);
    if (AcceptRequestKeys(command, summary)) {
        RunDropping(command, summary, [&] {
            Algo algorithm;
            algorithm.Execute(command, &summary);
        });
    }
    return CommitSummary(summary);
}

template <class Algo>
long CCommandDirector::RunContribution(FACTCMD& fact)
{
    long result = 0;
    CXML command;
    std::wstring operationId = fact.m_strOperationId;
    command = fact;
    COperationSummary summary(command, operationId);
    if (AcceptRequestKeys(command, summary)) {
        if (!RunDropping(command, summary, [&] {
                Algo algorithm;
                result = algorithm.Execute(command, &summary);
            }))
            result = 1;
    }
    const long code = CommitSummary(summary);
    return result != 0 ? result : code;
}

#endif // ORVIK_ENGINE_ENTRY_COMMAND_DIRECTOR_H
