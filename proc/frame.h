// The procedure frame of costproc: the procedure state kept for a step, the procedure
// entry's helpers, the grammar and parse driver, and the four statement callbacks the host's
// statement parser calls.
#ifndef ORVIK_PROC_FRAME_H
#define ORVIK_PROC_FRAME_H

#include "abi/host.h"
#include "abi/requests.h"

#include <cstdint>

namespace proc {

// Statement codes (slot 1 of a statement record).
inline constexpr int kStatementProc = 0;
inline constexpr int kStatementLoad = 1;
inline constexpr int kStatementList = 3;
inline constexpr int kStatementCalculate = 5;
inline constexpr int kStatementQuery = 7;
inline constexpr int kStatementValidate = 8;
inline constexpr int kStatementAttribute = 9;
inline constexpr int kStatementStage = 10;
inline constexpr int kStatementDimension = 11;
inline constexpr int kStatementFactGen = 12;
inline constexpr int kStatementApplyAttributes = 13;

// Step codes of the frame.
inline constexpr int kStepCodeNoPool = 1;
inline constexpr int kStepCodeNoRoutine = 1012;
inline constexpr int kStepCodeNoGrammarBlock = 1016;

// The macro variables the procedure publishes.
inline constexpr char kReturnCodeVariable[] = "PROCZELTCC";
inline constexpr char kVersionVariable[] = "PROCZELTVER";

// The procedure's memory pool.
inline constexpr char kPoolName[] = "_newreb";
inline constexpr int kPoolBlockSize = 1024;

inline constexpr int kProcStateSize = 10640;

// One (model, period, scenario) entry of the state's list (792 bytes).
struct ModelPeriodScenario {
    int64_t modelId;
    int64_t periodId;
    int64_t scenarioId;
    char modelName[256];
    char periodName[256];
    char scenarioName[256];
};
static_assert(sizeof(ModelPeriodScenario) == 792);

// The procedure state: zero-filled from the host allocator at the start of a step and kept
// for the whole step. Every text is a terminated text in its fixed field.
struct ProcState {
    char libraryName[8];           // never set
    char modelName[256];           // LOAD
    char periodName[256];          // LOAD ("ALL" leaves it)
    char scenarioName[256];        // LOAD
    char userId[32];               // PROC USERID=
    char password[32];             // PROC PASSWORD=
    char dsn[32];                  // PROC DSN=
    char* queryHost;               // BRIX_QUERY_HOST, null when empty
    char* queryPort;               // BRIX_QUERY_PORT, null when empty
    char parserFileDir[256];       // ORVIKROOT + "/misc/brixproczelt/"
    double modelId;
    double periodId;               // 0: every period
    double scenarioId;             // 0: every scenario
    int32_t debug;                 // logger switches of the PROC statement
    int32_t traceToFile;
    int32_t traceToHostLog;
    int32_t benchmark;
    int32_t memoryStats;
    char traceFile[256];           // BRIX_CALC_TFILE
    char benchmarkFile[256];       // BRIX_CALC_BFILE
    char memoryFile[256];          // BRIX_CALC_MFILE
    char* stageNames;              // FACTGEN STAGES=( ), 128 bytes each
    char* attributeNames;          // FACTGEN ATTRIBUTES=( ), 128 bytes each
    int32_t attributeCounter;      // sequence counters of the definition statements
    int32_t stageCounter;
    int32_t dimensionCounter;
    FACT fact;                     // the fact request
    int32_t loadSeen;
    int32_t loadValid;
    char* connection;              // PROC CONNECTION=
    char** jvmOptions;             // JARGS= split into options
    int32_t jvmOptionCount;
    void* javaExtension;
    void* javaEnvironment;
    ModelPeriodScenario* modelList;
    int32_t modelListCount;
    int32_t databaseType;          // 1 Oracle, 2 SQL Server, 5 MySQL
    int64_t runDate;               // Julian day number of the step's start date
    void* solverModule;
    void* solverObject;
    OrvikTranscodeFn sessionToWide;  // the host's transcoders, copied at the step's start
    OrvikTranscodeFn wideToSession;
    OrvikTranscodeFn sessionToUtf8;
    OrvikTranscodeFn utf8ToSession;
    void* pool;                    // the pool "_newreb" of the step
    CommandData* currentRequest;   // the request of a running CALCULATE or APPLYATTRIBUTES call
    int64_t seed;                  // the uniform generator's seed: the run date at the start
    int32_t jvmStarted;
    int32_t connectionFailed;      // the procedure statement's connection check failed
    char reserved[1784];
};
static_assert(sizeof(ProcState) == kProcStateSize, "the procedure state has 10,640 bytes");

// The print record of the running step (the host's per-procedure slot), and its state.
OrvikPrintRecord* PrintRecord();
ProcState* State();

// Publishes a number in a macro variable of the job.
void PublishNumber(const char* name, double value);

// Allocates the print record, hangs it in the host and opens the channels; reads the
// option DEBUG. False when the record cannot be allocated.
bool xinit();

// The start of a step: the state (zero-filled) and the print record hung in the host, the
// macro variables PROCZELTCC and PROCZELTVER, the session's transcoders, the run date and the
// memory pool. 0, or the code the step must end with.
int StartState();

// A new grammar control block holding the procedure's grammar; null (the step ended with
// code 1016) when it cannot be allocated.
OrvikGrammarBlock* zeltprocg();
const OrvikGrammar& ZeltGrammar();

// Runs the parse: binds the host's token and semantic routines and the parse anchor when the
// block has none, then the host parser. Returns 0, or the code the step was ended with.
int xsparse(OrvikGrammarBlock* block, OrvikParserBlock* parser);
int xsctok(OrvikGrammarBlock* block, const char* routine);
int xscsem(OrvikGrammarBlock* block, const char* routine);
void xsctrak(OrvikGrammarBlock* block, void* anchor);

} // namespace proc

extern "C" {
// The statement callbacks.
int32_t ttstok(OrvikPrintRecord* print);
int32_t ttstru(OrvikPrintRecord* print);
int32_t ttstqu(OrvikPrintRecord* print);
int32_t ttstat(OrvikPrintRecord* print);
}

#endif // ORVIK_PROC_FRAME_H
