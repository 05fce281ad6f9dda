// LOAD, LIST and QUERY: the model, period and scenario of the step looked up by name or id,
// the list of the database's models, and the query of the loaded model.
#include "proc/executor.h"

#include "proc/catalogue_lookups.h"
#include "proc/frame.h"
#include "proc/kernel.h"
#include "proc/pass_through.h"
#include "proc/query_bridge.h"
#include "proc/statement_slots.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace proc {
namespace {

constexpr char kModelNumbersNotBuilt[] =
    "Model number specification feature for model specification is not yet completed... check back with us "
    "real soon now.";

// A macro variable's text in a new buffer of the host allocator, null when it is empty; the
// previous buffer is freed.
void KeepMacroText(const char* name, char*& buffer)
{
    OrvikMemoryServices& memory = HostBlock()->memory;
    if (buffer)
        memory.free(buffer);
    buffer = nullptr;
    const std::string value = MacroText(name);
    if (value.empty())
        return;
    buffer = static_cast<char*>(memory.alloc(static_cast<int64_t>(value.size()) + 1));
    if (buffer)
        std::memcpy(buffer, value.c_str(), value.size() + 1);
}

// ---- LOAD ------------------------------------------------------------------------------------

constexpr size_t kNameField = sizeof(ProcState::modelName);

struct Lookup {
    int code;
    int message;
};

// A name of LOAD into the state's field; false for one that does not fit (it names nothing).
bool KeepName(std::string_view text, char* field)
{
    if (text.size() >= kNameField)
        return false;
    CopyField(std::string(text).c_str(), field, kNameField);
    return true;
}

bool IsAll(std::string_view text)
{
    return text.size() == 3 && wzbcup(text.data(), "ALL", 3) == 0;
}

// The model of LOAD: by name or folder path, else by id. 0 or the failure's code and message.
Lookup LoadModel(const Statement& statement, ProcState& state)
{
    if (statement.IsText(kSlotModel)) {
        if (!KeepName(statement.Text(kSlotModel), state.modelName))
            return {kCodeModelNameNotFound, kMsgModelNameNotFound};
        int64_t id = 0;
        switch (GetModelIdByName(state.modelName, &id)) {
        case 0: state.modelId = static_cast<double>(id); return {kCodeOk, 0};
        case kModelNameNotUnique: return {kCodeModelNameNotUnique, kMsgModelNameNotUnique};
        default: return {kCodeModelNameNotFound, kMsgModelNameNotFound};
        }
    }
    const int64_t id = statement.Integer(kSlotModel);
    state.modelId = static_cast<double>(id);
    if (GetModelShortNameById(id, state.modelName) != 0)
        return {kCodeModelIdNotFound, kMsgModelIdNotFound};
    return {kCodeOk, 0};
}

// The period or scenario of LOAD: "ALL", a reference, or an id.
struct Dimension {
    int slot;
    double ProcState::*id;
    char (ProcState::*name)[256];
    int (*byName)(const char*, int64_t*);
    int (*byId)(int64_t, char*);
    Lookup nameNotFound;
    Lookup idNotFound;
};
constexpr Dimension kPeriod = {kSlotPeriod, &ProcState::periodId, &ProcState::periodName, &GetPeriodIdByName,
                               &GetPeriodNameById, {kCodePeriodNameNotFound, kMsgPeriodNameNotFound},
                               {kCodePeriodIdNotFound, kMsgPeriodIdNotFound}};
constexpr Dimension kScenario = {kSlotScenario, &ProcState::scenarioId, &ProcState::scenarioName,
                                 &GetScenarioIdByName, &GetScenarioNameById,
                                 {kCodeScenarioNameNotFound, kMsgScenarioNameNotFound},
                                 {kCodeScenarioIdNotFound, kMsgScenarioIdNotFound}};

Lookup LoadDimension(const Statement& statement, ProcState& state, const Dimension& d)
{
    if (statement.IsText(d.slot)) {
        const std::string_view text = statement.Text(d.slot);
        if (IsAll(text)) {
            state.*d.id = 0;
            return {kCodeOk, 0};
        }
        if (!KeepName(text, state.*d.name))
            return d.nameNotFound;
        int64_t id = 0;
        if (d.byName(state.*d.name, &id) != 0)
            return d.nameNotFound;
        state.*d.id = static_cast<double>(id);
        return {kCodeOk, 0};
    }
    const int64_t id = statement.Integer(d.slot);
    state.*d.id = static_cast<double>(id);
    if (d.byId(id, state.*d.name) != 0)
        return d.idNotFound;
    return {kCodeOk, 0};
}

// Whether LOAD can reach the database: after a failed connection check of the procedure
// statement it is checked again (a data source that was not given never is).
bool DatabaseReachable(ProcState& state)
{
    if (!state.connectionFailed)
        return true;
    if (state.dsn[0] == '\0' || !CheckDatabaseConnection())
        return false;
    state.connectionFailed = 0;
    return true;
}

// One entry of LIST: " %s(%d) " into a 43-character field.
void ListField(char (&field)[43], const char* name, int64_t id)
{
    // A longer entry keeps what fits: the list's layout gives each entry this field.
    char whole[320];
    std::snprintf(whole, sizeof whole, " %s(%lld) ", name, static_cast<long long>(id));
    std::snprintf(field, sizeof field, "%.42s", whole);
}

} // namespace

StatementOutcome RunLoad(const Statement& statement)
{
    ProcState& state = *State();
    Post(kMsgLoad);
    state.loadValid = 0;
    if (statement.Has(kSlotModelNumbers)) {
        HostBlock()->log.xpslog("%s", kModelNumbersNotBuilt);
        return {kCodeModelNumber, ORVIK_STATEMENT_GO_ON};
    }
    // Without the database every lookup fails: that is said, not that the model is missing.
    if (!DatabaseReachable(state)) {
        Post(kMsgNoConnection);
        return {kCodeLoadNoConnection, ORVIK_STATEMENT_GO_ON};
    }
    state.databaseType = 0;
    state.databaseType = GetDatabaseType();

    for (const Dimension* d : {static_cast<const Dimension*>(nullptr), &kPeriod, &kScenario}) {
        const Lookup lookup = d ? LoadDimension(statement, state, *d) : LoadModel(statement, state);
        if (lookup.code != kCodeOk) {
            Post(lookup.message);
            return {lookup.code, ORVIK_STATEMENT_GO_ON};
        }
    }
    KeepMacroText("BRIX_QUERY_HOST", state.queryHost);
    KeepMacroText("BRIX_QUERY_PORT", state.queryPort);
    state.loadSeen = 1;
    state.loadValid = 1;
    return {kCodeOk, ORVIK_STATEMENT_GO_ON};
}

StatementOutcome RunList(const Statement&)
{
    ProcState& state = *State();
    const int code = CurrentReturnCode();
    Post(kMsgList);
    if (RefreshModelList(state) != 0) {
        Post(kMsgListUnreadable);
        return {kCodeListUnreadable, ORVIK_STATEMENT_GO_ON};
    }
    for (int k = 0; k < state.modelListCount; ++k) {
        const MPSInfo& e = state.modelList[k];
        char model[43];
        char period[43];
        char scenario[43];
        ListField(model, e.modelName, e.modelId);
        ListField(period, e.periodName, e.periodId);
        ListField(scenario, e.scenarioName, e.scenarioId);
        HostBlock()->log.xpslog(" %4d   %-1.46s  %-1.20s   %-1.20s", k + 1, model, period, scenario);
    }
    return {code, ORVIK_STATEMENT_GO_ON};
}

StatementOutcome RunQuery(const Statement&)
{
    Post(kMsgQuery);
    if (!State()->loadValid) {
        Post(kMsgLoadNotValid);
        return {kCodeVersionRefused, ORVIK_STATEMENT_FAILED};
    }
    return {Contributions(), ORVIK_STATEMENT_GO_ON};
}

} // namespace proc
