// CALCULATE, APPLYATTRIBUTES and MODELVALIDATE: the request of the statement, the engine
// loaded and bound for the statement, one engine call per (period, scenario) pair, and the
// pair's calculation status.
#include "proc/bulk_load.h"
#include "proc/catalogue_lookups.h"
#include "proc/executor.h"
#include "proc/frame.h"
#include "proc/module_binding.h"
#include "proc/pass_through.h"
#include "proc/statement_slots.h"

#include <cstring>

namespace proc {
namespace {

// Calculation statuses of a pair.
constexpr int kStatusCalculated = 4;
constexpr int kStatusPartial = 0;
constexpr int kStatusFailed = 2;

constexpr char kEightBlanks[] = "        ";

// A login value of the state for the request: one that starts with a blank (none was given)
// goes as eight blanks.
void CopyLogin(const char* value, char (&field)[32])
{
    CopyField(value[0] == ' ' ? kEightBlanks : value, field, sizeof field);
}

// The ids and names of the last LOAD.
void FillModel(const ProcState& state, CommandData& request)
{
    request.modelId = ClampToInt64(state.modelId);
    request.periodId = ClampToInt64(state.periodId);
    request.scenarioId = ClampToInt64(state.scenarioId);
    CopyField(state.modelName, request.modelName, sizeof request.modelName);
    CopyField(state.periodName, request.periodName, sizeof request.periodName);
    CopyField(state.scenarioName, request.scenarioName, sizeof request.scenarioName);
}

// What CALCULATE and APPLYATTRIBUTES take from the procedure statement.
void FillSession(ProcState& state, CommandData& request)
{
    std::memcpy(request.libName, state.libraryName, sizeof request.libName);
    request.libName[sizeof request.libName - 1] = '\0';
    CopyLogin(state.userId, request.userId);
    CopyLogin(state.password, request.password);
    CopyLogin(state.dsn, request.dsn);
    request.debug = state.debug;
    request.traceToFile = state.traceToFile;
    request.traceToHostLog = state.traceToHostLog;
    request.benchmark = state.benchmark;
    request.memoryStats = state.memoryStats;
    CopyField(state.traceFile, request.traceFile, sizeof request.traceFile);
    CopyField(state.benchmarkFile, request.benchmarkFile, sizeof request.benchmarkFile);
    CopyField(state.memoryFile, request.memoryStatsFile, sizeof request.memoryStatsFile);
    request.parserFileDir = state.parserFileDir;
}

// The pairs of an engine statement: the LOAD's pair when it named a period, else every pair of
// the model, which then replaces the state's list.
struct Pairs {
    const MPSInfo* entries = nullptr;
    int count = 0;
    bool perPair = false; // the request takes each entry's ids and names
    MPSInfo single{};
};

bool ReadPairs(ProcState& state, Pairs& pairs)
{
    if (state.periodId != 0) {
        pairs.single.modelId = ClampToInt64(state.modelId);
        pairs.single.periodId = ClampToInt64(state.periodId);
        pairs.single.scenarioId = ClampToInt64(state.scenarioId);
        CopyField(state.periodName, pairs.single.periodName, sizeof pairs.single.periodName);
        CopyField(state.scenarioName, pairs.single.scenarioName, sizeof pairs.single.scenarioName);
        pairs.entries = &pairs.single;
        pairs.count = 1;
        return true;
    }
    FreeModelList(state);
    MPSInfo* list = nullptr;
    int count = 0;
    if (GetPeriodScenarioInfo(ClampToInt64(state.modelId), &list, &count) != 0)
        return false;
    state.modelList = list;
    state.modelListCount = count;
    pairs.entries = list;
    pairs.count = count;
    pairs.perPair = true;
    return true;
}

void TakePair(const Pairs& pairs, const MPSInfo& pair, CommandData& request)
{
    if (!pairs.perPair)
        return;
    request.periodId = pair.periodId;
    request.scenarioId = pair.scenarioId;
    CopyField(pair.periodName, request.periodName, sizeof request.periodName);
    CopyField(pair.scenarioName, request.scenarioName, sizeof request.scenarioName);
}

// How an engine statement ends when its engine or its pairs are missing.
struct MissingEnds {
    int engineMessage;
    int engineCode;
    int listCode;
};

// Loads the engine and reads the statement's pairs: false with the outcome that ends the
// statement.
bool StartEngine(ProcState& state, StatementEngine& engine, Pairs& pairs, const MissingEnds& ends,
                 StatementOutcome& outcome)
{
    if (!engine.Open()) {
        Post(ends.engineMessage);
        outcome = {ends.engineCode, ORVIK_STATEMENT_GO_ON};
        return false;
    }
    if (!ReadPairs(state, pairs)) {
        Post(kMsgListUnreadable);
        outcome = {ends.listCode, ORVIK_STATEMENT_GO_ON};
        return false;
    }
    return true;
}

// Points the state's current request at the statement's request while it lives.
class CurrentRequest {
public:
    CurrentRequest(ProcState& state, CommandData& request) : m_state(state) { m_state.currentRequest = &request; }
    ~CurrentRequest() { m_state.currentRequest = nullptr; }
    CurrentRequest(const CurrentRequest&) = delete;
    CurrentRequest& operator=(const CurrentRequest&) = delete;

private:
    ProcState& m_state;
};

StatementOutcome RunCalculation(const Statement& statement, CommandData& request, bool calculate)
{
    ProcState& state = *State();
    int code = CurrentReturnCode();
    Post(calculate ? kMsgCalculate : kMsgApply);
    if (!state.loadSeen) {
        Post(kMsgNoLoad);
        return {kCodeNoLoad, ORVIK_STATEMENT_FAILED};
    }
    if (!state.loadValid) {
        Post(kMsgLoadNotValid);
        return {kCodeLoadNotValid, ORVIK_STATEMENT_GO_ON};
    }
    if (PeriodWithoutScenario(state)) {
        Post(kMsgOneScenario, "s", calculate ? "CALCULATE" : "APPLYATTRIBUTES");
        return {kCodeRefused, ORVIK_STATEMENT_FAILED};
    }

    const CurrentRequest current(state, request);
    FillModel(state, request);
    FillSession(state, request);
    if (!OperationId(statement, request.operationId, sizeof request.operationId, &request.operationIdGenerated))
        return {kCodeRefused, ORVIK_STATEMENT_FAILED};
    request.messageLimit = MessageLimit(statement);
    if (calculate) {
        request.driverSeqLimit = EngineLimit(statement.Integer(kSlotDriverSequenceLimit, -1));
        request.driverRules = statement.Switch(kSwitchDriverRulesOn) ? 1 : 0;
        request.defaultOutputQty = GetDefaultOutputQuantity(request.modelId);
    }
    state.databaseType = 0;
    state.databaseType = GetDatabaseType();
    request.databaseType = state.databaseType;

    StatementEngine engine;
    Pairs pairs;
    StatementOutcome missing;
    if (!StartEngine(state, engine, pairs, {kMsgEngineNotLoaded, kCodeEngineNotLoaded, kCodeListUnreadable}, missing))
        return missing;
    const EngineCommandEntryFn entry = calculate ? cppExecuteCalc : cppApplyAttributes;
    for (int i = 0; i < pairs.count; ++i) {
        const MPSInfo& pair = pairs.entries[i];
        const int64_t model = request.modelId;
        // A pair whose status cannot be read or written is not calculated cleanly: the host's
        // reason goes to the log. One that may be published is left alone.
        const auto notRecorded = [&code](int hostCode) {
            HostBlock()->log.xprrlog(hostCode);
            code = kCodeNotCalculated;
        };
        const int published = IsPeriodScenarioPublished(model, pair.periodId, pair.scenarioId);
        if (published < 0) {
            notRecorded(-published);
            continue;
        }
        if (published > 0) {
            Post(kMsgPublished, "ss", pair.periodName, pair.scenarioName);
            continue;
        }
        // One job at a time calculates a pair: the claim is held by this job's database session
        // until the pair's status is written (or the loop is left otherwise). It relies on the
        // host keeping one session per data source and login for the whole job, as orvik does;
        // a connection the host replaces loses the claim with it.
        const PairClaim claim(model, pair.periodId, pair.scenarioId);
        if (claim.Code() != 0) {
            notRecorded(claim.Code());
            continue;
        }
        if (!claim.Held()) {
            Post(kMsgPairBusy, "ss", pair.periodName, pair.scenarioName);
            code = kCodeNotCalculated;
            continue;
        }
        int previous = 0;
        if (const int marked = MarkPairRecalculating(model, pair.periodId, pair.scenarioId, &previous)) {
            notRecorded(marked);
            continue;
        }
        TakePair(pairs, pair, request);
        const long result = entry(&request, &engine.version);
        if (result <= 0) {
            code = kCodeOk;
            if (const int written = SetCalculateStatus(model, pair.periodId, pair.scenarioId, kStatusCalculated))
                notRecorded(written);
        } else if (engine.version != ORVIK_INTERFACE_VERSION) {
            // The engine refused the request untouched: the pair keeps the status it had.
            if (const int written = SetCalculateStatus(model, pair.periodId, pair.scenarioId, previous))
                HostBlock()->log.xprrlog(written);
            Post(kMsgVersionRefused, "ii", engine.version, ORVIK_INTERFACE_VERSION);
            return {kCodeVersionRefused, ORVIK_STATEMENT_FAILED};
        } else {
            code = kCodeNotCalculated;
            if (const int written = SetCalculateStatus(model, pair.periodId, pair.scenarioId,
                                                       result == 1 ? kStatusPartial : kStatusFailed))
                notRecorded(written);
        }
    }
    return {code, ORVIK_STATEMENT_GO_ON};
}

} // namespace

bool StatementEngine::Open()
{
    if (!LoadCalculateModule(&m_module))
        return false;
    if (!RegisterVEK_TO_CPP_Bridge(&m_module)) {
        UnLoadCalculateModule(&m_module);
        return false;
    }
    version = ORVIK_INTERFACE_VERSION;
    return true;
}

void StatementEngine::Release()
{
    if (!m_module)
        return;
    CloseDataSet();
    CloseDataSetContext();
    UnLoadCalculateModule(&m_module);
}

bool PeriodWithoutScenario(const ProcState& state) { return state.periodId != 0 && state.scenarioId == 0; }

StatementOutcome RunCalculate(const Statement& statement, CommandData& request)
{
    return RunCalculation(statement, request, true);
}

StatementOutcome RunApplyAttributes(const Statement& statement, CommandData& request)
{
    return RunCalculation(statement, request, false);
}

StatementOutcome RunModelValidate(const Statement& statement, CommandData& request)
{
    ProcState& state = *State();
    if (!state.loadSeen) {
        Post(kMsgValidateNoLoad, "i", kStatementValidate);
        return {kCodeValidateNoLoad, ORVIK_STATEMENT_FAILED};
    }
    // After a LOAD that failed the state's pair is the previous one under the new names.
    if (!state.loadValid) {
        Post(kMsgLoadNotValid);
        return {kCodeLoadNotValid, ORVIK_STATEMENT_GO_ON};
    }
    if (PeriodWithoutScenario(state)) {
        Post(kMsgOneScenario, "s", "MODELVALIDATE");
        return {kCodeRefused, ORVIK_STATEMENT_FAILED};
    }
    FillModel(state, request);
    if (!OperationId(statement, request.operationId, sizeof request.operationId, &request.operationIdGenerated))
        return {kCodeRefused, ORVIK_STATEMENT_FAILED};
    request.messageLimit = MessageLimit(statement);
    const struct {
        int check;
        int16_t* field;
    } checks[] = {
        {kSwitchCheckOverdriven, &request.checkOverdrivenSource},
        {kSwitchCheckUnassigned, &request.checkUnassignedAccount},
        {kSwitchCheckZeroCost, &request.checkZeroCostAccount},
        {kSwitchCheckEmptyAttribute, &request.checkEmptyAttribute},
        {kSwitchCheckNegative, &request.checkNegativeDriverQty},
    };
    for (const auto& c : checks)
        *c.field = statement.Switch(c.check) ? 1 : 0;
    request.databaseType = state.databaseType;

    StatementEngine engine;
    Pairs pairs;
    StatementOutcome missing;
    if (!StartEngine(state, engine, pairs, {kMsgEngineNotLoadedNothingDone, kCodeEngineNotLoaded, kCodeValidateListUnreadable},
                     missing))
        return missing;
    for (int i = 0; i < pairs.count; ++i) {
        TakePair(pairs, pairs.entries[i], request);
        cppExecuteModelValidate(&request, &engine.version);
    }
    return {kCodeOk, ORVIK_STATEMENT_GO_ON};
}

} // namespace proc
