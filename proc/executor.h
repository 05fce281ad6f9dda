// The statement executor of costproc: ttstok runs one parsed statement per call, keeps the
// procedure state across statements (connection and logger settings, the loaded model, the
// definition chains) and publishes each statement's return code in PROCZELTCC.
//
// The statement record's reader is in statement_record.cpp, the shared helpers in
// statement_helpers.cpp; the statements are in proc_statement.cpp (ZELT), load_list_query.cpp,
// engine_statements.cpp and definitions.cpp; executor.cpp holds ttstok, which dispatches them.
//
// Every statement ends with an outcome: the return code it publishes and the result the
// statement callback hands the host's parser (0 go on, 2 the statement failed, 4 end the step).
#ifndef ORVIK_PROC_EXECUTOR_H
#define ORVIK_PROC_EXECUTOR_H

#include "abi/grammar.h"
#include "abi/host.h"
#include "abi/requests.h"
#include "proc/host_access.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace proc {

struct ProcState;

struct StatementOutcome {
    int code = 0;
    int32_t result = ORVIK_STATEMENT_GO_ON;
};

// Return codes of the statements.
inline constexpr int kCodeOk = 0;
inline constexpr int kCodeFlagged = 2;
inline constexpr int kCodeConnectionFirst = 22;
inline constexpr int kCodeConnectionSecond = 23;
inline constexpr int kCodeModelNumber = 24;
inline constexpr int kCodeLoadNoConnection = 25;
inline constexpr int kCodeModelNameNotFound = 26;
inline constexpr int kCodeModelNameNotUnique = 27;
inline constexpr int kCodeModelIdNotFound = 28;
inline constexpr int kCodePeriodNameNotFound = 29;
inline constexpr int kCodePeriodIdNotFound = 30;
inline constexpr int kCodeScenarioNameNotFound = 31;
inline constexpr int kCodeScenarioIdNotFound = 32;
inline constexpr int kCodeLoadNotValid = 35;   // the last LOAD failed: engine statements refused
inline constexpr int kCodeVersionRefused = 37;
inline constexpr int kCodeEngineNotLoaded = 39; // every engine statement
inline constexpr int kCodeParserPathTooLong = 40;
inline constexpr int kCodeNotCalculated = 41;  // the engine's result was above 0
inline constexpr int kCodeSchemaDiffers = 65;
inline constexpr int kCodeCheckEngine = 66;
inline constexpr int kCodeCheckSolver = 67;
inline constexpr int kCodeCheckDfa = 68;
inline constexpr int kCodeCheckLlr = 69;
inline constexpr int kCodeListUnreadable = 81;
inline constexpr int kCodeNoLoad = 112;
inline constexpr int kCodeValidateNoLoad = 150;
inline constexpr int kCodeValidateListUnreadable = 152;
inline constexpr int kCodeFactNoLoad = 170;
inline constexpr int kCodeNoStageDefinitions = 171;
inline constexpr int kCodeNoAttributeDefinitions = 176;
inline constexpr int kCodeFactPairBusy = 177;
inline constexpr int kCodeFactAllPeriods = 178;
inline constexpr int kCodeFactVersionRefused = 179;
inline constexpr int kCodeRefused = 190;
inline constexpr int kCodeNoMemory = 3260;

// Messages of the procedure's catalogue 807.
enum ProcMessage : int {
    kMsgUserIdCut = 2,
    kMsgDsnCut = 3,
    kMsgPasswordCut = 4,
    kMsgTextCut = 5,
    kMsgList = 6,
    kMsgLoad = 7,
    kMsgCalculate = 8,
    kMsgQuery = 9,
    kMsgApply = 17,
    kMsgNoBenchmarkFile = 57,
    kMsgNoTraceFile = 58,
    kMsgNoMemoryFile = 59,
    kMsgOperationIdCut = 62,
    kMsgEngineNotLoaded = 64,
    kMsgEngineNotLoadedNothingDone = 65,
    kMsgCheckEngine = 66,
    kMsgCheckSolver = 67,
    kMsgCheckDfa = 68,
    kMsgCheckLlr = 69,
    kMsgCheckSchemaEqual = 70,
    kMsgCheckSchemaDiffers = 76,
    kMsgModelNameNotFound = 77,
    kMsgModelIdNotFound = 78,
    kMsgPeriodNameNotFound = 79,
    kMsgPeriodIdNotFound = 80,
    kMsgScenarioIdNotFound = 81,
    kMsgScenarioNameNotFound = 82,
    kMsgModelNameNotUnique = 83,
    kMsgLoadNotValid = 84,
    kMsgNoConnection = 85,
    kMsgInstallationCheck = 86,
    kMsgListUnreadable = 87,
    kMsgVersionRefused = 89,
    kMsgPublished = 90,
    kMsgValidateNoLoad = 91,
    kMsgNoLoad = 92,
    kMsgFactNoLoad = 93,
    kMsgStageNotDefined = 94,
    kMsgAttributeNotDefined = 95,
    kMsgFactAllPeriods = 96,
    kMsgNoStageDefinitions = 97,
    kMsgNoAttributeDefinitions = 98,
    kMsgRefused = 200,
    kMsgOneScenario = 201,
    kMsgPairBusy = 202,
    kMsgNoDataSource = 203,
    kMsgJobFileNamed = 204,
};

// ---- The statement record ------------------------------------------------------------------

// Read access to the record the host's parser filled; what the statement did not give reads
// as absent.
class Statement {
public:
    explicit Statement(const OrvikStatementRecord* record) : m_record(record) {}

    int Code() const;
    bool Has(int slot) const;
    bool IsText(int slot) const;
    // A number slot as a 64-bit integer (clamped), `absent` when the slot was not given.
    int64_t Integer(int slot, int64_t absent = 0) const;
    std::string_view Text(int slot) const;
    bool Switch(int number) const;
    // A text list: the items as written (quotes included), each ending in a NUL byte.
    std::string_view Items(int slot) const;
    // A number list: its values and their count.
    const double* Numbers(int slot, int64_t* count) const;

private:
    const OrvikValueSlot* Slot(int slot) const;
    const OrvikStatementRecord* m_record;
};

// ---- Reporting ------------------------------------------------------------------------------

// The executor's one way to report: a message of a catalogue with its parameters (kinds as
// the host's message service reads them: 'i' int, 'l' int64_t, 's' text), or else a text
// written to the log as it stands.
template <typename... Args>
void postVEKErrorToBRIX(int /*errorCode*/, const CommandData* /*request*/, const char* text, int catalogue,
                        int number, const char* kinds = "", Args... args)
{
    if (catalogue != 0) {
        HostBlock()->log.xpmlog(catalogue, number, kinds, args...);
        return;
    }
    if (text)
        HostBlock()->log.xpslog("%s", text);
}

// A message of the procedure's catalogue.
template <typename... Args>
void Post(int number, const char* kinds = "", Args... args)
{
    postVEKErrorToBRIX(0, nullptr, nullptr, ORVIK_CATALOGUE_PROCEDURE, number, kinds, args...);
}

// The value PROCZELTCC has now (0 when it holds no number).
int CurrentReturnCode();

// ---- Helpers the statements share --------------------------------------------------------

// A copy of a macro variable's text (empty when it is absent).
std::string MacroText(const char* name);

// Reads the state's list of models, periods and scenarios anew: the lookup's code.
int RefreshModelList(ProcState& state);
// Frees the state's list of models, periods and scenarios; it is empty after.
void FreeModelList(ProcState& state);

// A double as a 64-bit integer, clamped to the integer's range (0 for not-a-number).
int64_t ClampToInt64(double value);

// Copies a text into a field of `capacity` bytes: at most capacity - 1 bytes (cut on a
// character boundary), terminated. Posts `message` when the text is longer than the
// capacity; returns whether the text was cut.
bool CutInto(std::string_view text, char* field, size_t capacity, int message = kMsgTextCut);

// Copies a terminated text into a field of `capacity` bytes, cut to fit.
void CopyField(const char* text, char* field, size_t capacity);

// A limit for the engine, which holds its limits in 32 bits: clamped to that range, so that a
// larger number is not read modulo 2^32 (a limit of 2^32 would read as 0).
int64_t EngineLimit(int64_t value);

// The message limit of MSGLIMIT=: -1 stays -1; absent or below 1 gives 50; above the engine's
// range its largest value.
int64_t MessageLimit(const Statement& statement);

// The operation id of OPID= (slot 5), cut to 63 characters (message 62 above 64), or a
// generated unique id. False (message 200 posted) for a given id holding anything but
// letters, digits and ". _ : -".
bool OperationId(const Statement& statement, char* field, size_t capacity, int32_t* generated);

// Posts the refusal message 200: the option, its value (masked when secret) and the rule.
void PostRefused(const char* option, std::string_view value, const char* rule, bool secret = false);

// The engine module of one statement. Open loads and binds it and sets the interface version
// word; once loaded, every end of the statement (the destructor) closes the staged data set
// and its context and releases the module.
class StatementEngine {
public:
    StatementEngine() = default;
    ~StatementEngine() { Release(); }
    StatementEngine(const StatementEngine&) = delete;
    StatementEngine& operator=(const StatementEngine&) = delete;

    // False when the module cannot be loaded or lacks an entry (nothing stays loaded).
    bool Open();
    void Release();

    int version = 0;

private:
    OrvikModule* m_module = nullptr;
};

// Whether the last LOAD named a period with every scenario: an engine statement would run
// scenario 0.
bool PeriodWithoutScenario(const ProcState& state);

// Parses the JARGS= text in place into JVM options; the array comes from the host allocator
// and holds *count option addresses (an empty array for none).
char** parseArgs(char* text, int length, void* unused, int32_t* count);

// The statements.
StatementOutcome RunProc(const Statement& statement);
StatementOutcome RunLoad(const Statement& statement);
StatementOutcome RunList(const Statement& statement);
StatementOutcome RunQuery(const Statement& statement);
StatementOutcome RunCalculate(const Statement& statement, CommandData& request);
StatementOutcome RunApplyAttributes(const Statement& statement, CommandData& request);
StatementOutcome RunModelValidate(const Statement& statement, CommandData& request);
StatementOutcome RunAttribute(const Statement& statement);
StatementOutcome RunStage(const Statement& statement);
StatementOutcome RunDimension(const Statement& statement);
StatementOutcome RunFactGen(const Statement& statement);

// The installation check: kind 1 the engine, solver, parser files and schema version; kind 2
// the query bridge. Its code.
int diagnostic(int kind);

} // namespace proc

#endif // ORVIK_PROC_EXECUTOR_H
