/*
 * Runs the engine's exported entries. Each one checks the interface version and then, inside
 * `Guarded`, turns the caller's request into a command record and runs a `CCommandDirector` on it.
 * The three `CommandData` entries share `RunCommandEntry`, which names the command in a private
 * copy of the request; the fact entry builds a `FACTCMD` with `BuildFactCommand`. In both paths a
 * `LoggersOfTheCall` is made before `SetLoggers`, so the request's loggers are removed whether the
 * work returns or throws.
 */
#include "engine/entry/entry_points.h"

#include "engine/entry/command_director.h"
#include "engine/foundation/bridge.h"
#include "engine/foundation/exceptions.h"
#include "engine/foundation/log.h"
#include "engine/foundation/text_conv.h"

#include <cstring>
#include <exception>

namespace {

// Fact methods, selected by the method text compared exactly.
int32_t FactMethod(const std::wstring& method)
{
    // The comparisons are exact and case-sensitive: "msc", "MSC " or an empty method all map to 0.
    if (method == L"MSC")
        return 1;
    if (method == L"RC")
        return 2;
    if (method == L"RCI")
        return 3;
    return 0;
}

// Runs an entry's work; a failure of its own steps is written to the host log and gives 3.
template <class Work>
long Guarded(const char* entry, Work&& work)
{
    try {
        return work();
    } catch (const CZELTProcException& e) {
        cppLogText("ERROR: %s could not run the request (%ld): %s", entry, e.Error(),
                   NarrowForHost(e.Description()).c_str());
    } catch (const std::exception& e) {
        cppLogText("ERROR: %s could not run the request: %s", entry, e.what());
    } catch (...) {
        cppLogText("ERROR: %s could not run the request.", entry);
    }
    // Reached only after a handler has logged; when `work` returns normally, its code passes
    // through unchanged.
    return kSummaryFatal;
}

// Removes the loggers that a request installed when its entry returns: their files are closed
// through the host's callbacks while the host serves them, not by the process's exit handlers
// once the procedure is gone (which ended every job with a benchmark file in a crash).
struct LoggersOfTheCall {
    LoggersOfTheCall() = default;
    LoggersOfTheCall(const LoggersOfTheCall&) = delete;
    LoggersOfTheCall& operator=(const LoggersOfTheCall&) = delete;
    ~LoggersOfTheCall() { g_log.ClearAllLoggers(); }
};

using DirectorOperation = long (CCommandDirector::*)(CXML&, std::wstring&, COperationSummary*);

// The shared road of the three command entries.
long RunCommandEntry(const char* entry, const CommandData* request, int* version,
                     const char* commandText, ECommandKind kind, DirectorOperation operation)
{
    // A null or mismatched version word gives 1 here, before the guard, so nothing is logged and
    // the request is never read.
    if (!AcceptVersion(version))
        return 1;
    return Guarded(entry, [&]() -> long {
        // The caller's record stays as it is: the command's own fields go into a copy.
        CommandData data = *request;
        // Set to 1 on every command entry, whatever the caller sent.
        data.flowCost = 1;
        // Zeroing the whole field first and copying at most size-1 bytes keeps a terminator even
        // when the command text would fill the field.
        std::memset(data.commandName, 0, sizeof data.commandName);
        std::strncpy(data.commandName, commandText, sizeof data.commandName - 1);
        data.commandKind = kind;
        CXML command;
        command = data;
        // Declared before `SetLoggers` and before the director, so on return the director is
        // destroyed first and only then are the loggers cleared.
        const LoggersOfTheCall loggers;
        SetLoggers(&data);
        std::wstring operationId = RequestText(data.operationId);
        CCommandDirector director;
        return (director.*operation)(command, operationId, nullptr);
    });
}

// Walks a definition chain, handing each active definition to `take`.
template <class Definition, class Take>
void ForEachActive(const Definition* first, Take&& take)
{
    for (const Definition* d = first; d; d = d->next)
        if (d->active == 1)
            take(*d);
}

} // namespace

bool AcceptVersion(int* version)
{
    if (!version)
        return false;
    // The word is rewritten in both cases; on a match the write leaves it as it was.
    const bool match = *version == ORVIK_INTERFACE_VERSION;
    *version = ORVIK_INTERFACE_VERSION;
    return match;
}

std::wstring RequestText(const char* field, size_t capacity)
{
    if (!field)
        return std::wstring();
    // `strnlen` stops at `capacity`, so a field with no NUL yields exactly `capacity` bytes and is
    // never read past its end.
    const std::string text(field, strnlen(field, capacity));
    std::wstring wide;
    if (LocaleToWide(text.c_str(), wide))
        return wide;
    // Reached only when the locale conversion reports failure; the host's transcoder then gets the
    // same bounded bytes with their length.
    return WidenThroughHost(text.c_str(), text.size());
}

void getMemberFilter(const DIMDEF* definition, long& index, int& length, int& capacity,
                     FACTCMD& fact)
{
    length = 0;
    capacity = 0;
    index = 0;
    // A null array counts as empty whatever its count says; a zero or negative count also skips
    // both loops, leaving `index` at 0.
    const int64_t idCount = definition->memberIds ? definition->memberIdCount : 0;
    const int64_t refCount = definition->memberRefs ? definition->memberRefCount : 0;
    if (idCount > 0) {
        for (; index < idCount; ++index) {
            MEMDEF1 member;
            member.m_nDimensionId = definition->dimensionId;
            member.m_nMemberId = definition->memberIds[index];
            // References are paired by position: with 3 ids and 1 reference, only the first member
            // gets a reference and the other two keep an empty one.
            if (index < refCount)
                member.m_strReference = RequestText(definition->memberRefs[index]);
            fact.m_vecMemDefs.push_back(std::move(member));
        }
    } else if (refCount > 0) {
        // Used only when there are no ids at all; each member is then identified by its reference
        // alone.
        for (; index < refCount; ++index) {
            MEMDEF1 member;
            member.m_nDimensionId = definition->dimensionId;
            member.m_nMemberId = -1;
            member.m_strReference = RequestText(definition->memberRefs[index]);
            fact.m_vecMemDefs.push_back(std::move(member));
        }
    }
}

void BuildFactCommand(const FACT& request, FACTCMD& fact, std::vector<int64_t>& filters)
{
    fact.m_strUserId = RequestText(request.userId);
    fact.m_strFactTable = RequestText(request.factTable);
    fact.m_strExternalName = RequestText(request.factExternalName);
    fact.m_strOperationId = RequestText(request.operationId);
    fact.m_strPassword = RequestText(request.password);
    fact.m_strDataSource = RequestText(request.dsn);
    fact.m_strStageDefinition = RequestText(request.stageDefKind);
    fact.m_strMethod = RequestText(request.method);
    fact.m_strFormat = RequestText(request.format);
    fact.m_strCubeAction = RequestText(request.factAction);
    fact.m_strTraceFile = RequestText(request.traceFile);
    fact.m_strBenchmarkFile = RequestText(request.benchmarkFile);
    fact.m_strMemFile = RequestText(request.memoryStatsFile);
    CopyField(fact.m_szModelName, request.modelName);
    fact.m_nDebug = request.debug;
    fact.m_nTraceToFile = request.traceToFile;
    fact.m_nTraceToHostLog = request.traceToHostLog;
    fact.m_nBenchmark = request.benchmark;
    fact.m_nMemStats = request.memoryStats;
    fact.m_nMethod = FactMethod(fact.m_strMethod);

    fact.m_nSuppressZeroCosts = request.suppressZeroCosts;
    // A generated operation id makes the fact run quiet.
    fact.m_nQuiet = request.operationIdGenerated;
    fact.m_nDbType = request.databaseType;
    fact.m_nModelId = request.modelId;
    // Cleared dimension keys hold the None member unless the format "6.3" was asked for.
    fact.m_nNullToNone = request.notFormat63;
    fact.m_nMsgLimit = request.messageLimit;
    fact.m_nCubeConfigId = request.cubeConfigId;
    fact.m_nPeriodId = request.periodId;
    fact.m_nScenarioId = request.scenarioId;
    fact.m_nPairCount = 1;
    CopyField(fact.m_szPeriodName, request.periodName);
    CopyField(fact.m_szScenarioName, request.scenarioName);
    CopyField(fact.m_szFilterType, request.filterType);
    CopyField(fact.m_szFactTable, request.factTable);
    // A null value array or a negative count both give an empty copy, and the command's pointer is
    // then null rather than pointing into an empty vector.
    const int32_t filterCount = request.filterValues ? request.filterCount : 0;
    filters.assign(request.filterValues, request.filterValues + (filterCount > 0 ? filterCount : 0));
    fact.m_nStageFilterCount = static_cast<int32_t>(filters.size());
    // The pointer aims into `filters`, so that vector must not grow or be destroyed while the
    // command is in use; `cppExecuteFactGen` keeps both in the same scope.
    fact.m_pStageFilterIds = filters.empty() ? nullptr : filters.data();

    // Only definitions whose `active` is exactly 1 are taken, in chain order; any other value,
    // including 2, skips them.
    ForEachActive(request.stageDefs, [&](const STAGEDEF& d) {
        STAGEDEF1 stage;
        stage.m_nId = d.sequence;
        stage.m_strName = RequestText(d.name);
        stage.m_strReference = RequestText(d.reference);
        stage.m_strType = RequestText(d.typeText);
        stage.m_strCostFlow = RequestText(d.costFlow);
        stage.m_nStageId = static_cast<long>(d.stageId);
        fact.m_vecStageDefs.push_back(std::move(stage));
    });
    ForEachActive(request.dimensionDefs, [&](const DIMDEF& d) {
        DIMDEF1 dimension;
        dimension.m_nId = d.sequence;
        dimension.m_strName = RequestText(d.name);
        dimension.m_strReference = RequestText(d.reference);
        long index = 0;
        int length = 0, capacity = 0;
        // The members are appended to the command's own member list, not to `dimension`, and
        // before the dimension itself is pushed; the three counters are discarded.
        getMemberFilter(&d, index, length, capacity, fact);
        dimension.m_nDimensionId = d.dimensionId;
        dimension.m_nLevel = static_cast<long>(d.dimensionLevel);
        fact.m_vecDimDefs.push_back(std::move(dimension));
    });
    ForEachActive(request.attributeDefs, [&](const ATTRDEF& d) {
        ATTRDEF1 attribute;
        attribute.m_nId = d.sequence;
        attribute.m_strName = RequestText(d.name);
        attribute.m_nAttrId = d.attributeId;
        fact.m_vecAttrDefs.push_back(std::move(attribute));
    });
}

extern "C" {

long cppExecuteCalc(CommandData* request, int* version)
{
    // Each command entry differs only in its log name, its command text, its kind and the director
    // method it calls.
    return RunCommandEntry("cppExecuteCalc", request, version, "CALC", eCmdCalculate,
                           &CCommandDirector::UseThisExecute);
}

long cppApplyAttributes(CommandData* request, int* version)
{
    return RunCommandEntry("cppApplyAttributes", request, version, "APPLYATTRS",
                           eCmdApplyAttributes, &CCommandDirector::ApplyAttributes);
}

long cppExecuteModelValidate(CommandData* request, int* version)
{
    return RunCommandEntry("cppExecuteModelValidate", request, version, "MDLVRFY", eCmdVerify,
                           &CCommandDirector::ExecuteModelValidate);
}

long cppExecuteFactGen(FACT* request, int* version)
{
    // As in the command entries, a failed version check returns 1 before the request is touched.
    if (!AcceptVersion(version))
        return 1;
    return Guarded("cppExecuteFactGen", [&]() -> long {
        FACTCMD fact;
        std::vector<int64_t> filters;
        BuildFactCommand(*request, fact, filters);
        // Made before `SetLoggers`, which here reads the caller's own `FACT`, so the loggers are
        // removed after the director has gone out of scope.
        const LoggersOfTheCall loggers;
        SetLoggers(request);
        CCommandDirector director;
        return director.ExecuteMSCV2(fact);
    });
}

} // extern "C"
