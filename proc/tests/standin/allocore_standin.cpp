// A stand-in engine module for the procedure's tests: the five entries the procedure binds by
// name and a registration that keeps the callback table it is handed.
//
// Each entry describes the request it received in log lines through the callback table
// ("STANDIN ...", never a password) and answers as the environment variable
// ORVIK_STANDIN_ENGINE scripts it, a list of settings separated by ";":
//   calc=R1,R2,...  apply=...  validate=...  facts=...
//       the results of the entry's calls in one statement, in order; the last one repeats
//       (0 when none is given)
//   version=N[@ID]
//               the engine's interface version (324 when none is given), for the requests
//               with operation id ID only when one is given: a caller's word that differs is
//               answered with N written into it and 1, as the engine refuses a request
//   stage=TABLE each call (also a refused one) opens a staging batch on TABLE (of at most 64
//               columns) and stages one row, left open
// Trace and benchmark files named by the request, with their switches on, get one line per
// call through the file slots.
#include "abi/bridge.h"
#include "abi/requests.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const BridgeCallbackTable* g_table = nullptr;
int g_calls[4] = {};

enum Entry { kCalc, kApply, kValidate, kFacts };
const char* const kEntryNames[] = {"cppExecuteCalc", "cppApplyAttributes", "cppExecuteModelValidate",
                                   "cppExecuteFactGen"};
const char* const kScriptKeys[] = {"calc", "apply", "validate", "facts"};

// The value of one setting of the script, empty when it is not given.
std::string Setting(const char* key)
{
    const char* script = std::getenv("ORVIK_STANDIN_ENGINE");
    const std::string text = script ? script : "";
    const std::string prefix = std::string(key) + "=";
    size_t at = 0;
    while (at <= text.size()) {
        const size_t end = std::min(text.find(';', at), text.size());
        const std::string item = text.substr(at, end - at);
        if (item.compare(0, prefix.size(), prefix) == 0)
            return item.substr(prefix.size());
        at = end + 1;
    }
    return std::string();
}

// The call-th number of a list setting; the last one repeats, `none` without a list.
long Nth(const char* key, int call, long none)
{
    const std::string list = Setting(key);
    std::vector<long> values;
    for (size_t at = 0; at < list.size();) {
        const size_t end = std::min(list.find(',', at), list.size());
        values.push_back(std::strtol(list.substr(at, end - at).c_str(), nullptr, 10));
        at = end + 1;
    }
    if (values.empty())
        return none;
    return values[static_cast<size_t>(call) < values.size() ? static_cast<size_t>(call) : values.size() - 1];
}

void Log(const std::string& line)
{
    if (g_table && g_table->LogText)
        g_table->LogText("%s", line.c_str());
}

std::string Text(const char* field, size_t capacity)
{
    return std::string(field, strnlen(field, capacity));
}
template <size_t N>
std::string Text(const char (&field)[N])
{
    return Text(field, N);
}
std::string Path(const char* path) { return path ? path : "(null)"; }

// The password is described by its length only.
std::string Login(const char (&uid)[32], const char (&pwd)[32], const char (&dsn)[32])
{
    return "login=[" + Text(uid) + "|" + std::to_string(strnlen(pwd, sizeof pwd)) + "|" + Text(dsn) + "]";
}

std::string Flags(std::initializer_list<long> flags)
{
    std::string out;
    for (long f : flags)
        out += std::to_string(f);
    return out;
}

void WriteLine(int on, const char* path, const std::string& line)
{
    if (!on || !path[0] || !g_table)
        return;
    __FILE* file = nullptr;
    g_table->CreateFile(path, "a+", &file);
    if (!file)
        return;
    g_table->LineWrite(line.c_str(), &file);
    g_table->CloseFile(&file);
}

// The host's staging context knows the table's columns; a row of 64 values covers a table of
// at most 64 columns.
void Stage()
{
    const std::string table = Setting("stage");
    if (table.empty() || !g_table)
        return;
    DBContext* ctx = nullptr;
    const int code = g_table->OpenTableForBI(table.c_str(), &ctx);
    if (code != 0) {
        Log("STANDIN batch failed " + std::to_string(code));
        return;
    }
    std::vector<double> row(64, BRIDGE_NULL_MEASURE);
    Log("STANDIN batch row " + std::to_string(g_table->InsertDblDSRow(row.data())));
}

// The version check of every entry: true when the request may run.
bool Accepts(const char* operationId, int* version)
{
    const std::string setting = Setting("version");
    const size_t at = setting.find('@');
    int engine = ORVIK_INTERFACE_VERSION;
    if (!setting.empty() && (at == std::string::npos || setting.substr(at + 1) == operationId))
        engine = std::atoi(setting.substr(0, at).c_str());
    if (!version)
        return true;
    if (*version != engine) {
        *version = engine;
        return false;
    }
    return true;
}

long Command(Entry entry, CommandData* r, int* version)
{
    const int call = g_calls[entry]++;
    if (!r)
        return 0;
    Stage();
    if (!Accepts(r->operationId, version)) {
        Log(std::string("STANDIN ") + kEntryNames[entry] + " refused version");
        return 1;
    }
    Log(std::string("STANDIN ") + kEntryNames[entry] + " model=" + std::to_string(r->modelId) + " " +
        Text(r->modelName) + " period=" + std::to_string(r->periodId) + " " + Text(r->periodName) +
        " scenario=" + std::to_string(r->scenarioId) + " " + Text(r->scenarioName) + " opid=" +
        Text(r->operationId) + " generated=" + std::to_string(r->operationIdGenerated) +
        " msglimit=" + std::to_string(r->messageLimit) + " dsl=" + std::to_string(r->driverSeqLimit) +
        " rules=" + std::to_string(r->driverRules) + " doq=" + std::to_string(r->defaultOutputQty) +
        " dbtype=" + std::to_string(r->databaseType) +
        " checks=" +
        Flags({r->checkOverdrivenSource, r->checkUnassignedAccount, r->checkZeroCostAccount, r->checkEmptyAttribute,
               r->checkNegativeDriverQty}) +
        " loggers=" + Flags({r->debug, r->traceToFile, r->traceToHostLog, r->benchmark, r->memoryStats}) +
        " files=[" + Text(r->traceFile) + "|" + Text(r->benchmarkFile) + "|" + Text(r->memoryStatsFile) + "] " +
        Login(r->userId, r->password, r->dsn) + " lib=[" + Text(r->libName) + "] dir=" + Path(r->parserFileDir));
    if (g_table) {
        Log("STANDIN paths temp3=" + Path(g_table->GetTempFilePath(3)) +
            " bench1=" + Path(g_table->GetBenchmarkDataPath(1)) + " trace2=" + Path(g_table->GetBenchmarkDataPath(2)));
    }
    WriteLine(r->traceToFile, r->traceFile, std::string("trace of ") + kEntryNames[entry]);
    WriteLine(r->benchmark, r->benchmarkFile, std::string("benchmark of ") + kEntryNames[entry]);
    return Nth(kScriptKeys[entry], call, 0);
}

void DescribeDefinitions(const FACT& f)
{
    for (const ATTRDEF* a = f.attributeDefs; a; a = a->next) {
        Log("STANDIN attribute seq=" + std::to_string(a->sequence) + " name=" + Text(a->name) +
            " id=" + std::to_string(a->attributeId) + " remove=" + Text(a->removeFlag) +
            " active=" + std::to_string(a->active));
    }
    for (const STAGEDEF* s = f.stageDefs; s; s = s->next) {
        Log("STANDIN stage seq=" + std::to_string(s->sequence) + " name=" + Text(s->name) + " ref=" +
            Text(s->reference) + " type=" + Text(s->typeText) + " flow=" + Text(s->costFlow) +
            " remove=" + Text(s->removeFlag) + " id=" + std::to_string(s->stageId) +
            " active=" + std::to_string(s->active));
    }
    for (const DIMDEF* d = f.dimensionDefs; d; d = d->next) {
        std::string ids;
        for (int64_t i = 0; i < d->memberIdCount; ++i)
            ids += (i ? "," : "") + std::to_string(d->memberIds[i]);
        std::string refs;
        for (int64_t i = 0; i < d->memberRefCount; ++i)
            refs += (i ? "|" : "") + Text(d->memberRefs[i]);
        Log("STANDIN dimension seq=" + std::to_string(d->sequence) + " name=" + Text(d->name) + " ref=" +
            Text(d->reference) + " id=" + std::to_string(d->dimensionId) +
            " level=" + std::to_string(d->dimensionLevel) + " remove=" + Text(d->removeFlag) +
            " active=" + std::to_string(d->active) + " ids=" + ids + " refs=" + refs);
    }
}

} // namespace

STANDIN_EXPORT long cppExecuteCalc(CommandData* r, int* version) { return Command(kCalc, r, version); }
STANDIN_EXPORT long cppApplyAttributes(CommandData* r, int* version) { return Command(kApply, r, version); }
STANDIN_EXPORT long cppExecuteModelValidate(CommandData* r, int* version) { return Command(kValidate, r, version); }

STANDIN_EXPORT long cppExecuteFactGen(FACT* f, int* version)
{
    const int call = g_calls[kFacts]++;
    if (!f)
        return 0;
    Stage();
    if (!Accepts(f->operationId, version)) {
        Log("STANDIN cppExecuteFactGen refused version");
        DescribeDefinitions(*f);
        return 1;
    }
    std::string filters;
    for (int i = 0; i < f->filterCount; ++i)
        filters += (i ? "," : "") + std::to_string(f->filterValues[i]);
    Log("STANDIN cppExecuteFactGen model=" + std::to_string(f->modelId) + " " + Text(f->modelName) +
        " period=" + std::to_string(f->periodId) + " " + Text(f->periodName) +
        " scenario=" + std::to_string(f->scenarioId) + " " + Text(f->scenarioName) +
        " one=" + std::to_string(f->one) + " opid=" + Text(f->operationId) +
        " generated=" + std::to_string(f->operationIdGenerated) + " msglimit=" + std::to_string(f->messageLimit) +
        " action=" + Text(f->factAction) + " method=" + Text(f->method) + " name=" + Text(f->factTable) +
        " ext=" + Text(f->factExternalName) + " stagedef=" + Text(f->stageDefKind) +
        " filtertype=" + Text(f->filterType) + " format=" + Text(f->format) +
        " suppress=" + std::to_string(f->suppressZeroCosts) + " not63=" + std::to_string(f->notFormat63) +
        " ccid=" + std::to_string(f->cubeConfigId) + " dbtype=" + std::to_string(f->databaseType) +
        " counts=" + std::to_string(f->stageNameCount) + "," + std::to_string(f->dimensionStmtCount) + "," +
        std::to_string(f->attributeNameCount) + " filters=" + filters +
        " loggers=" + Flags({f->debug, f->traceToFile, f->traceToHostLog, f->benchmark, f->memoryStats}) +
        " files=[" + Text(f->traceFile) + "|" + Text(f->benchmarkFile) + "|" + Text(f->memoryStatsFile) + "] " +
        Login(f->userId, f->password, f->dsn));
    DescribeDefinitions(*f);
    WriteLine(f->traceToFile, f->traceFile, "trace of cppExecuteFactGen");
    WriteLine(f->benchmark, f->benchmarkFile, "benchmark of cppExecuteFactGen");
    return Nth(kScriptKeys[kFacts], call, 0);
}

STANDIN_EXPORT const BridgeCallbackTable* register_funcs(const BridgeCallbackTable* table)
{
    g_table = table;
    return table;
}
STANDIN_EXPORT const BridgeCallbackTable* standin_registered_table(void) { return g_table; }
