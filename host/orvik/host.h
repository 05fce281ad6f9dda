// The stand-in host orvik: it runs job files of procedure steps and serves the procedure
// modules through the global control block and the extension handle (abi/host.h).
//
// A job is read statement by statement: %LET, %PUT and OPTIONS anywhere; PROC name starts a
// step, which the procedure's module runs until QUIT, the next PROC or the end of the file;
// RUN is ignored. Each statement's lines are echoed to the log as it is read, its secrets
// masked; &NAME and &NAME. are resolved once in the job text.
//
// One host at a time per process: the control block's services reach it as Host::Current().
#ifndef ORVIK_HOST_ORVIK_HOST_H
#define ORVIK_HOST_ORVIK_HOST_H

#include "abi/host.h"
#include "host/orvik/catalog.h"
#include "host/orvik/files.h"
#include "host/orvik/job_echo.h"
#include "host/orvik/job_text.h"
#include "host/orvik/modules.h"
#include "host/orvik/pools.h"
#include "host/orvik/work.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvik::host {

// Exit statuses of a job.
enum ExitStatus : int {
    kExitOk = 0,           // every statement published 0
    kExitStatementFailed = 1, // some statement published another code
    kExitJobError = 2,     // unreadable job, syntax error, unknown procedure, non-zero step code
    kExitHostFailed = 3,   // the host could not start: options, module or catalogue missing
};

struct HostConfig {
    std::vector<std::pair<std::string, std::string>> macros; // --set
    std::string modulePath;                                  // folder of the modules
    std::string catalogDir;                                  // folder of the catalogues
    bool allowOsCommands = false;
    std::string dumpWorkDir;                                 // WORK's data sets as CSV at job end
    std::vector<std::string> outputPaths;                    // the log and printed output files, in this order
};

// The largest job file a job runs from (bytes).
inline constexpr size_t kMaxJobBytes = 16u << 20;

// Receives one line of the log or of the print output, without its line end.
using LineSink = std::function<void(std::string_view)>;

class StepParse;

class Host {
public:
    Host(HostConfig config, LineSink log, LineSink print);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    static Host* Current();

    // Reads the catalogues and sets the macro variables of the configuration; false with
    // the reason when the host cannot start.
    bool Start(std::string& error);

    // Runs a job; returns its exit status.
    int RunFile(const std::string& path);
    int RunText(std::string text, const std::string& name = "(text)");

    // A write of the log, the printed output or a file failed: the job ends at its next
    // statement with exit status 3. The first reason given is kept for standard error.
    void OutputFailed(const std::string& reason = std::string());
    const std::string& OutputError() const { return m_outputError; }

    // Binds a procedure to entries in this process instead of a module of the module folder.
    void BindProcedure(const std::string& name, OrvikModuleMainFn main, OrvikProcedureFn entry);

    OrvikHostBlock* Block() { return &m_block; }
    const OrvikExtensionHandle* Extension() const { return &m_extension; }
    Catalogues& Catalog() { return m_catalogues; }
    Macros& MacroTable() { return m_macros; }
    Pools& MemoryPools() { return m_pools; }
    Files& FileTable() { return m_files; }
    Modules& ModuleTable() { return m_modules; }
    Database& Db() { return m_database; }
    Work& WorkLibrary() { return m_work; }
    Pool* CurrentPool() const { return m_stepPool ? m_stepPool : m_pools.Root(); }

    // The code of the last step (xexit).
    int StepCode() const { return m_stepCode; }

    // ---- What the services use ------------------------------------------------------------
    void Log(std::string_view line);
    void Print(std::string_view line);
    void PrintOnSelected(std::string_view line);
    int32_t SelectChannel(int64_t channel);
    void PostMessage(int catalogue, int number, const std::vector<std::string>& args);
    std::string CodeText(int32_t code) const;
    const char* Option(const std::string& name) const;
    bool AllowOsCommands() const { return m_config.allowOsCommands; }
    void RecordStepCode(int32_t code);
    void* NewAnchor();
    int32_t Parse(OrvikGrammarBlock* block, OrvikPrintRecord* print, int32_t trace,
                  OrvikParserBlock* parser);
    std::map<std::wstring, std::wstring>& Registry() { return m_registry; }

    // The next statement of the running step; false at its end (QUIT, PROC, end of file).
    bool NextStepStatement(JobStatement& out);

private:
    enum class Kind { Empty, Let, Put, Options, Proc, Run, Quit, Other };
    struct Procedure {
        std::string module;
        std::string entry;
        OrvikModuleMainFn main = nullptr;
        OrvikProcedureFn run = nullptr;
        bool started = false;
    };

    void BuildBlock();
    bool NextJobStatement(JobStatement& out, Kind& kind);
    void EchoThrough(int line);
    void HandleGlobal(Kind kind, const JobStatement& statement);
    void SetOptions(const JobStatement& statement, size_t from);
    void RunStep(JobStatement& statement, size_t nameStart);
    bool StartProcedure(const std::string& name, Procedure& procedure);
    void SkipStep();
    void JobError(int number, const std::vector<std::string>& args);
    void ObserveStatement();

    HostConfig m_config;
    LineSink m_log;
    LineSink m_print;
    Catalogues m_catalogues;
    Macros m_macros;
    std::map<std::string, std::string> m_options;
    Pools m_pools;
    Files m_files;
    Modules m_modules;
    Database m_database;
    Work m_work{m_database};
    std::map<std::wstring, std::wstring> m_registry;
    std::map<std::string, Procedure> m_procedures;
    int64_t m_selected = ORVIK_CHANNEL_PRINT;

    OrvikHostBlock m_block{};
    OrvikExtensionHandle m_extension{};
    OrvikLocale m_locale{};

    // The running job.
    std::unique_ptr<JobText> m_job;
    std::string m_jobName;
    std::optional<JobStatement> m_pending; // a PROC read by a step, for the job to run
    std::optional<JobEcho> m_echo;
    bool m_jobError = false;
    bool m_statementFailed = false;
    bool m_hostFailed = false;
    bool m_outputFailed = false;
    std::string m_outputError;

    // The running step.
    bool m_inStep = false;
    bool m_stepOver = false;
    std::optional<JobStatement> m_stepFirst;
    Pool* m_stepPool = nullptr;
    int m_stepCode = 0;
    bool m_stepExited = false;
    std::vector<std::unique_ptr<StepParse>> m_anchors;
};

} // namespace orvik::host

#endif // ORVIK_HOST_ORVIK_HOST_H
