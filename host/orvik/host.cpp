/*
 * Runs a job text statement by statement and serves the procedures its steps call. RunFile reads
 * the job under a size limit and hands it to RunText. NextJobStatement resolves macro references,
 * echoes each statement to the log and classifies it by its first word. %LET, %PUT and OPTIONS are
 * handled anywhere, while PROC starts RunStep: the procedure is loaded and checked once, then its
 * entry pulls the step's statements through NextStepStatement and Parse. A PROC that ends a step
 * waits in m_pending for the job loop, and the failure flags decide the exit status. Start must
 * succeed first, since it loads the catalogues every message is rendered from and the command-line
 * macros.
 */
#include "host/orvik/host.h"

#include "abi/utf8.h"
#include "host/orvik/job_echo.h"
#include "host/orvik/statement_parser.h"
#include "host/orvik/step_parse.h"
#include "host/orvik/transcode.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace orvik::host {
namespace {

// The most recently constructed host, returned by Current(); a host's destructor clears it only if
// no later host has taken it over.
Host* g_current = nullptr;

// Messages of catalogue 129 the job runner posts.
enum JobMessage : int {
    kMsgUnknownProcedure = 9,  // line, procedure
    kMsgOutsideStep = 10,      // line, word
    kMsgUnresolved = 11,       // name
    kMsgUnreadable = 12,       // path, reason
    kMsgBadMacroName = 13,     // line, name
    kMsgModuleFailed = 14,     // module, reason
    kMsgNotProcedure = 15,     // module
    kMsgStepCode = 16,         // procedure, code
    kMsgBadOptions = 17,       // line, reason
    kMsgJobEnd = 19,           // status
    kMsgMacroTooLong = 21,     // line, name, limit
    kMsgStatementTooLong = 22, // line, limit
};

// The macro variable ObserveStatement reads after each statement: "0" leaves the job as it is,
// while "4" or "x" (no leading number) mark a failed statement.
constexpr char kReturnCodeVariable[] = "PROCZELTCC";
// Shown in place of the name of an unresolved reference that lies inside a secret.
constexpr char kHidden[] = "********";
// Name under which the file table keeps the running job's path; RunFile releases it with an empty
// path once the job ends.
constexpr char kJobFile[] = "the job file";

// Only space characters are stripped; tabs and other blanks stay part of the text.
std::string_view Trim(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// Returns text.size() when only spaces remain, and i itself when i is already at or past the end.
size_t SkipBlanks(const std::string& text, size_t i)
{
    while (i < text.size() && text[i] == ' ')
        ++i;
    return i;
}

// The word at i (a "%" may lead it) and the index after it.
std::string WordAt(const std::string& text, size_t i, size_t& end)
{
    end = i;
    if (end < text.size() && text[end] == '%')
        ++end;
    while (end < text.size() && IsNameChar(text[end]))
        ++end;
    // The word is upper-cased and keeps its "%", so "%let x" gives "%LET"; with no name characters
    // it is empty (or "%" alone) and end stays at i (or i+1).
    return Macros::Upper(std::string_view(text).substr(i, end - i));
}

// The source line of the character at index, as text for a message argument.
std::string Line(const JobStatement& statement, size_t index)
{
    return std::to_string(statement.PositionAt(index).line);
}

// A macro variable's value is counted in characters, as its limit is stated.
bool MacroValueTooLong(std::string_view value)
{
    // size() counts bytes, which are never fewer than UTF-8 characters, so characters are counted
    // only when the bytes exceed the limit; limit+1 bytes holding one two-byte character are limit
    // characters and pass.
    return value.size() > kMaxMacroValue && orvik_utf8_characters(value.data(), value.size()) > kMaxMacroValue;
}

bool IsWord(const OrvikToken& token, const char* upper)
{
    // Compares case-insensitively: the token is upper-cased before it is matched against the
    // upper-case word.
    return token.kind == ORVIK_TOKEN_NAME && Macros::Upper(token.text) == upper;
}

} // namespace

Host::Host(HostConfig config, LineSink log, LineSink print)
    : m_config(std::move(config)), m_log(std::move(log)), m_print(std::move(print)),
      m_modules(m_config.modulePath)
{
    // Makes Current() return this host; a host constructed later replaces it.
    g_current = this;
    // ZELT starts with no bound functions, so StartProcedure loads it from its module the first
    // time a step names it.
    m_procedures["ZELT"] = Procedure{"costproc", "costproc"};
    // Lines from the database and the work library go through Log, so they reach the log sink.
    m_database.SetLog([this](std::string_view line) { Log(line); });
    m_work.SetLog([this](std::string_view line) { Log(line); });
    // A failed write through the file table ends the job by way of OutputFailed.
    m_files.OnWriteFailure([this](const std::string& reason) { OutputFailed(reason); });
    // The job's own files are handed to no procedure (engine trace, benchmark and memory files
    // included): its outputs here, the job file when it runs.
    constexpr const char* kOutputs[] = {"the log", "the printed output"};
    // Only as many output paths as there are names are kept here, at most two.
    for (size_t i = 0; i < std::size(kOutputs) && i < m_config.outputPaths.size(); ++i)
        m_files.Keep(kOutputs[i], m_config.outputPaths[i]);
    m_files.KeepDumpFolder(m_config.dumpWorkDir);
    BuildBlock();
}

Host::~Host()
{
    // The StepParse anchors hold a reference to this host; releasing them first keeps the host
    // whole while they are destroyed.
    m_anchors.clear();
    if (g_current == this)
        g_current = nullptr;
}

Host* Host::Current() { return g_current; }

bool Host::Start(std::string& error)
{
    if (!m_catalogues.Load(m_config.catalogDir, error))
        return false;
    // The folder of --dump-work, with its parents, before the job runs.
    if (!m_config.dumpWorkDir.empty()) {
        std::error_code failure;
        // The non-throwing overload: success is judged by whether the folder exists afterwards, so
        // an existing folder passes and a path naming a file fails.
        std::filesystem::create_directories(m_config.dumpWorkDir, failure);
        if (!std::filesystem::is_directory(m_config.dumpWorkDir)) {
            error = "--dump-work: the folder " + m_config.dumpWorkDir + " cannot be created" +
                    (failure ? ": " + failure.message() : std::string());
            return false;
        }
    }
    // The first too-long value or invalid name stops Start; macros set before it stay set.
    for (const auto& [name, value] : m_config.macros) {
        if (MacroValueTooLong(value)) {
            error = "the value of \"" + name + "\" is longer than " + std::to_string(kMaxMacroValue) + " characters";
            return false;
        }
        if (!m_macros.Set(name, value)) {
            error = "\"" + name + "\" is not a valid macro variable name";
            return false;
        }
    }
    return true;
}

void Host::OutputFailed(const std::string& reason)
{
    // The flag is set on every failure, but only the first non-empty reason is kept and logged, so
    // repeated failures give one log line.
    m_outputFailed = true;
    if (m_outputError.empty() && !reason.empty()) {
        m_outputError = reason;
        Log("ERROR: " + reason + "; the job ends.");
    }
}

void Host::BindProcedure(const std::string& name, OrvikModuleMainFn main, OrvikProcedureFn entry)
{
    // Names are stored upper-case; binding replaces what the name held and resets started, so the
    // next step calls main again before the entry, without loading a module since both functions
    // are present.
    Procedure& procedure = m_procedures[Macros::Upper(name)];
    procedure.main = main;
    procedure.run = entry;
    procedure.started = false;
}

// ---- Output ------------------------------------------------------------------------------------

void Host::Log(std::string_view line)
{
    if (m_log)
        m_log(line);
}

void Host::Print(std::string_view line)
{
    if (m_print)
        m_print(line);
}

void Host::PrintOnSelected(std::string_view line)
{
    // The log and message channels write to the log; every other selected channel writes to the
    // printed output.
    if (m_selected == ORVIK_CHANNEL_LOG || m_selected == ORVIK_CHANNEL_MESSAGE)
        Log(line);
    else
        Print(line);
}

int32_t Host::SelectChannel(int64_t channel)
{
    // DEFAULT selects PRINT; otherwise only the numeric range from OUTPUT to MESSAGE is accepted,
    // and a channel outside it leaves the selection unchanged.
    if (channel == ORVIK_CHANNEL_DEFAULT) {
        m_selected = ORVIK_CHANNEL_PRINT;
        return ORVIK_RC_OK;
    }
    if (channel < ORVIK_CHANNEL_OUTPUT || channel > ORVIK_CHANNEL_MESSAGE)
        return ORVIK_RC_INVALID;
    m_selected = channel;
    return ORVIK_RC_OK;
}

void Host::PostMessage(int catalogue, int number, const std::vector<std::string>& args)
{
    // Every posted message, whatever its catalogue, is rendered into one log line.
    Log(m_catalogues.Render(catalogue, number, args));
}

std::string Host::CodeText(int32_t code) const
{
    switch (code) {
    // OK has no text, so callers can test for an empty string.
    case ORVIK_RC_OK: return std::string();
    case ORVIK_RC_END_OF_DATA: return "End of data.";
    case ORVIK_RC_NOT_FOUND: return "The file or member does not exist.";
    case ORVIK_RC_DB_REJECTED:
    case ORVIK_RC_DB_UNREACHABLE:
    case ORVIK_RC_READ_FAILED: {
        std::string base = code == ORVIK_RC_DB_REJECTED ? "The database rejected the statement."
                           : code == ORVIK_RC_DB_UNREACHABLE
                               ? "The database could not be reached or refused the login."
                               : "A row of the view could not be read.";
        // A wait cut by a time-out is no refused login: the server took the request and did
        // not answer in time.
        if (const int seconds = m_database.TimedOut(code))
            base = "The database gave no answer within " + std::to_string(seconds) + " s.";
        // A non-empty detail is appended after one space, also to the time-out text.
        const std::string detail = m_database.Detail(code);
        return detail.empty() ? base : base + " " + detail;
    }
    case ORVIK_RC_NAME_REFUSED: return "The name is not a table or member name the host takes.";
    case ORVIK_RC_TEXT_TOO_LONG: return "The generated text does not fit its field.";
    case ORVIK_RC_INVALID: return "The request is not valid.";
    case ORVIK_RC_NO_MEMORY: return "Memory is exhausted.";
    case ORVIK_RC_FILE_ERROR: return "The file cannot be opened, read or written.";
    case ORVIK_RC_NEW_FILE: return "The file does not exist yet.";
    case ORVIK_RC_FILE_KEPT:
        return "The file is the job file, the log, the printed output or a data set file of --dump-work; the job "
               "keeps it for itself.";
    case ORVIK_RC_BAD_TEXT: return "The text cannot be converted between encodings.";
    case ORVIK_RC_COMMAND_FAILED: return "The operating-system command could not run.";
    case ORVIK_RC_UNSUPPORTED: return "This host does not serve the request.";
    default: break;
    }
    // Codes without a text are shown in decimal and hex: -1 gives "Host code -1 (0xFFFFFFFF).".
    char text[64];
    std::snprintf(text, sizeof text, "Host code %d (0x%08X).", code, static_cast<unsigned>(code));
    return text;
}

const char* Host::Option(const std::string& name) const
{
    // SetOptions stores names upper-cased, so the lookup is case-insensitive; the pointer stays
    // valid until that option is set again.
    const auto found = m_options.find(Macros::Upper(name));
    return found == m_options.end() ? nullptr : found->second.c_str();
}

void Host::RecordStepCode(int32_t code)
{
    // RunStep reports a non-zero code as a job error once the step has ended.
    m_stepCode = code;
    m_stepExited = true;
}

void* Host::NewAnchor()
{
    // The anchor is owned here until RunStep clears the list at the step's end; Parse casts it
    // back to StepParse when the block's token routine is StepParse::TokenRoutine.
    m_anchors.push_back(std::make_unique<StepParse>(*this));
    return m_anchors.back().get();
}

// ---- Jobs --------------------------------------------------------------------------------------

int Host::RunFile(const std::string& path)
{
    struct stat info {};
    // A folder is refused with its own reason before any open is tried.
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        PostMessage(ORVIK_CATALOGUE_PARSER, kMsgUnreadable, {path, "it is a folder"});
        return kExitJobError;
    }
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) {
        PostMessage(ORVIK_CATALOGUE_PARSER, kMsgUnreadable, {path, std::strerror(errno)});
        return kExitJobError;
    }
    // Read up to one byte beyond the limit: a larger file (or an endless device) is refused.
    std::string text;
    char buffer[65536];
    size_t n = 0;
    // The size is checked before each read, so the text may pass the limit by up to one buffer;
    // exactly kMaxJobBytes bytes still pass.
    while (text.size() <= kMaxJobBytes && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        text.append(buffer, n);
    const bool failed = std::ferror(in) != 0;
    // errno is taken straight after the failed read, before fclose can change it.
    const int error = errno;
    std::fclose(in);
    if (failed) {
        PostMessage(ORVIK_CATALOGUE_PARSER, kMsgUnreadable, {path, std::strerror(error)});
        return kExitJobError;
    }
    if (text.size() > kMaxJobBytes) {
        PostMessage(ORVIK_CATALOGUE_PARSER, kMsgUnreadable,
                    {path, "it is larger than " + std::to_string(kMaxJobBytes) + " bytes"});
        return kExitJobError;
    }
    // While the job runs its file is kept, so no procedure can open it; the empty path releases it
    // afterwards.
    m_files.Keep(kJobFile, path);
    const int status = RunText(std::move(text), path);
    m_files.Keep(kJobFile, std::string());
    return status;
}

int Host::RunText(std::string text, const std::string& name)
{
    m_job = std::make_unique<JobText>(std::move(text));
    m_echo.emplace(*m_job, [this](std::string_view line) { Log(line); });
    m_jobName = name;
    // A PROC statement left pending by an earlier job is dropped.
    m_pending.reset();
    // All four flags are reset per job; they decide the status below.
    m_jobError = m_statementFailed = m_hostFailed = m_outputFailed = false;
    // Only host or output failures stop the loop; job errors and failed statements let it go on to
    // the end.
    while (!m_hostFailed && !m_outputFailed) {
        JobStatement statement;
        Kind kind = Kind::Empty;
        if (!NextJobStatement(statement, kind))
            break;
        switch (kind) {
        case Kind::Empty:
        case Kind::Run:
        case Kind::Quit:
            break;
        case Kind::Let:
        case Kind::Put:
        case Kind::Options:
            HandleGlobal(kind, statement);
            break;
        case Kind::Proc: {
            size_t end = 0;
            // Skips the PROC word so that RunStep gets the index of the procedure name.
            WordAt(statement.text, SkipBlanks(statement.text, 0), end);
            RunStep(statement, SkipBlanks(statement.text, end));
            break;
        }
        case Kind::Other: {
            size_t start = SkipBlanks(statement.text, 0);
            size_t end = 0;
            // A statement outside a step is named by its first word.
            JobError(kMsgOutsideStep, {Line(statement, start), WordAt(statement.text, start, end)});
            break;
        }
        }
    }
    if (!m_hostFailed)
        EchoThrough(m_job->LineCount());
    if (!m_config.dumpWorkDir.empty()) {
        std::vector<std::string> kept = m_config.outputPaths;
        kept.push_back(name);
        std::string error;
        // A failed dump counts as an output failure and so gives the host-failure status.
        if (!m_work.Dump(m_config.dumpWorkDir, kept, error))
            OutputFailed(error);
    }
    m_work.Clear();
    // The worst outcome wins: a job with a syntax error and a non-zero return-code variable ends
    // with kExitJobError.
    const int status = m_hostFailed || m_outputFailed ? kExitHostFailed
                       : m_jobError ? kExitJobError
                       : m_statementFailed ? kExitStatementFailed
                                           : kExitOk;
    // Posted while the job is still held, before the echo and the text are released.
    PostMessage(ORVIK_CATALOGUE_PARSER, kMsgJobEnd, {m_jobName, std::to_string(status)});
    m_echo.reset();
    m_job.reset();
    return status;
}

void Host::EchoThrough(int line)
{
    if (m_echo)
        m_echo->Through(line);
}

void Host::JobError(int number, const std::vector<std::string>& args)
{
    PostMessage(ORVIK_CATALOGUE_PARSER, number, args);
    // A job error marks the status but never stops the job.
    m_jobError = true;
}

bool Host::NextJobStatement(JobStatement& out, Kind& kind)
{
    if (m_pending) {
        // A PROC statement that ended the previous step comes back first, as a Proc, without being
        // read or echoed again.
        out = std::move(*m_pending);
        m_pending.reset();
        kind = Kind::Proc;
        return true;
    }
    if (!m_job)
        return false;
    JobStatement raw;
    JobTextError error;
    switch (m_job->Next(raw, error)) {
    case JobText::Read::End:
        return false;
    case JobText::Read::Error:
        // What was read of the statement, its secrets hidden, and the rest as it stands.
        m_echo->Partial(raw);
        EchoThrough(m_job->LineCount());
        // error.message is the catalogue message number; returning false ends the job loop.
        JobError(error.message, {std::to_string(error.where.line), std::to_string(error.where.column)});
        return false;
    case JobText::Read::Statement:
        break;
    }
    std::vector<Macros::Unresolved> unresolved;
    const int firstLine = raw.firstLine;
    // The echo hides the secrets of the statement as it is resolved, or as it is written when
    // it cannot be.
    JobStatement written;
    // A copy as written is made only when the statement holds an '&', since only then can
    // resolution change it.
    if (raw.text.find('&') != std::string::npos)
        written = raw;
    // When resolution fails the echo shows the copy, the too-long message is posted and the
    // statement becomes Empty, so the job goes on with the next one.
    if (!m_macros.Resolve(std::move(raw), out, unresolved)) {
        m_echo->Statement(written);
        JobError(kMsgStatementTooLong, {std::to_string(firstLine), std::to_string(kMaxStatementBytes)});
        out = JobStatement();
        kind = Kind::Empty;
        return true;
    }
    // Once resolved, the copy is dropped and the resolved statement is echoed instead.
    written = JobStatement();
    m_echo->Statement(out);
    // A reference inside a secret is part of the secret: it is not named.
    for (const Macros::Unresolved& reference : unresolved)
        PostMessage(ORVIK_CATALOGUE_PARSER, kMsgUnresolved,
                    {out.Secret(reference.at, reference.at + 1) ? kHidden : "&" + reference.name});
    // The first word decides the kind: "  proc zelt data=a" gives PROC and Proc; RUN and QUIT
    // count only standing alone, so "RUN x" is Other, and a statement of blanks is Empty.
    size_t end = 0;
    const size_t start = SkipBlanks(out.text, 0);
    const std::string word = WordAt(out.text, start, end);
    const bool alone = SkipBlanks(out.text, end) == out.text.size();
    if (start == out.text.size())
        kind = Kind::Empty;
    else if (word == "%LET")
        kind = Kind::Let;
    else if (word == "%PUT")
        kind = Kind::Put;
    else if (word == "OPTIONS")
        kind = Kind::Options;
    else if (word == "PROC")
        kind = Kind::Proc;
    else if (word == "RUN" && alone)
        kind = Kind::Run;
    else if (word == "QUIT" && alone)
        kind = Kind::Quit;
    else
        kind = Kind::Other;
    return true;
}

void Host::HandleGlobal(Kind kind, const JobStatement& statement)
{
    const std::string& text = statement.text;
    size_t end = 0;
    const size_t start = SkipBlanks(text, 0);
    WordAt(text, start, end);
    if (kind == Kind::Put) {
        // %PUT logs the rest of the statement after its word, trimmed of spaces.
        Log(Trim(std::string_view(text).substr(end)));
        return;
    }
    if (kind == Kind::Options) {
        SetOptions(statement, end);
        return;
    }
    const size_t equals = text.find('=', end);
    // %LET takes the name between the word and the first '=': "%let x = 5" gives name "x" and
    // value "5"; without '=' the name is the whole rest and is reported.
    const std::string name(Trim(std::string_view(text).substr(end, equals == std::string::npos ? std::string::npos : equals - end)));
    if (equals == std::string::npos || !Macros::ValidName(name)) {
        JobError(kMsgBadMacroName, {Line(statement, start), name});
        return;
    }
    const std::string_view value = Trim(std::string_view(text).substr(equals + 1));
    if (MacroValueTooLong(value)) {
        JobError(kMsgMacroTooLong, {Line(statement, start), Macros::Upper(name), std::to_string(kMaxMacroValue)});
        return;
    }
    m_macros.Set(name, std::string(value));
}

void Host::SetOptions(const JobStatement& statement, size_t from)
{
    const std::string& text = statement.text;
    // The index of a "name =" at i, or npos.
    auto optionAt = [&](size_t i, std::string& name) {
        if (i >= text.size() || !IsNameStart(text[i]))
            return std::string::npos;
        size_t end = i;
        while (end < text.size() && IsNameChar(text[end]))
            ++end;
        const size_t eq = SkipBlanks(text, end);
        if (eq >= text.size() || text[eq] != '=')
            return std::string::npos;
        name = Macros::Upper(std::string_view(text).substr(i, end - i));
        return eq + 1;
    };
    // Pairs are stored as they are read; the first malformed pair is reported and the rest of the
    // statement is dropped.
    size_t i = SkipBlanks(text, from);
    while (i < text.size()) {
        std::string name;
        const size_t valueStart = optionAt(i, name);
        if (valueStart == std::string::npos) {
            JobError(kMsgBadOptions, {Line(statement, i), "expecting NAME=VALUE at \"" + text.substr(i) + "\""});
            return;
        }
        i = SkipBlanks(text, valueStart);
        std::string value;
        if (i < text.size() && (text[i] == '\'' || text[i] == '"')) {
            const size_t end = QuotedEnd(text, i);
            if (end == std::string::npos) {
                JobError(kMsgBadOptions, {Line(statement, i), "the quoted value is not terminated"});
                return;
            }
            value = Unquote(std::string_view(text).substr(i, end - i));
            // end is taken as the index just past the quoted value.
            i = end;
        } else {
            // Words up to the next "name =".
            std::string next;
            // An unquoted value is its space-separated words joined by single spaces until a word
            // starts "name =": "a=1 2 b = x" stores A="1 2" and B="x".
            while (i < text.size() && optionAt(i, next) == std::string::npos) {
                size_t end = i;
                while (end < text.size() && text[end] != ' ')
                    ++end;
                value += (value.empty() ? "" : " ") + text.substr(i, end - i);
                i = SkipBlanks(text, end);
            }
        }
        // A later setting of the same name replaces the earlier one.
        m_options[name] = value;
        i = SkipBlanks(text, i);
    }
}

// ---- Steps -------------------------------------------------------------------------------------

bool Host::StartProcedure(const std::string& name, Procedure& procedure)
{
    // main runs once per binding; later steps of the same procedure go straight to the entry.
    if (procedure.started)
        return true;
    // A module is loaded only when either function is missing; bound procedures skip it.
    if (!procedure.main || !procedure.run) {
        std::string error;
        OrvikModule* module = m_modules.Load(procedure.module, error);
        if (!module) {
            PostMessage(ORVIK_CATALOGUE_PARSER, kMsgModuleFailed, {procedure.module, error});
            return false;
        }
        std::wstring mainName;
        std::wstring entryName;
        // Both symbols are looked up by wide names; the main symbol has the same name in every
        // module.
        ToWide("mcn_main", mainName);
        ToWide(procedure.entry, entryName);
        procedure.main = reinterpret_cast<OrvikModuleMainFn>(
            module->findSymbol(module, mainName.c_str(), static_cast<int32_t>(mainName.size()), 0));
        procedure.run = reinterpret_cast<OrvikProcedureFn>(
            module->findSymbol(module, entryName.c_str(), static_cast<int32_t>(entryName.size()), 0));
        if (!procedure.main || !procedure.run) {
            PostMessage(ORVIK_CATALOGUE_PARSER, kMsgNotProcedure, {procedure.module});
            return false;
        }
    }
    // main gets the host's block and the host; only a descriptor carrying the image tag and tag
    // value is accepted.
    const OrvikModuleDescriptor* descriptor = procedure.main(&m_block, this);
    if (!descriptor || std::memcmp(descriptor->tag, ORVIK_IMAGE_TAG, sizeof descriptor->tag) != 0 ||
        descriptor->tagValue != ORVIK_IMAGE_TAG_VALUE) {
        PostMessage(ORVIK_CATALOGUE_PARSER, kMsgNotProcedure,
                    {procedure.module.empty() ? name : procedure.module});
        return false;
    }
    procedure.started = true;
    return true;
}

void Host::RunStep(JobStatement& statement, size_t nameStart)
{
    size_t end = 0;
    const std::string name = WordAt(statement.text, nameStart, end);
    const auto found = m_procedures.find(name);
    m_inStep = true;
    m_stepOver = false;
    m_stepFirst.reset();
    // An unknown procedure's statements are skipped to the step's end, so they are not reported
    // again as outside a step.
    if (found == m_procedures.end() || name.empty()) {
        JobError(kMsgUnknownProcedure, {Line(statement, nameStart), name.empty() ? "(no name)" : name});
        SkipStep();
        m_inStep = false;
        return;
    }
    if (!StartProcedure(name, found->second)) {
        // A start failure is a host failure, which ends the job loop in RunText.
        m_hostFailed = true;
        m_inStep = false;
        return;
    }
    // The step's first statement is the procedure statement: the text from the name on.
    statement.DropHead(nameStart);
    m_stepFirst = std::move(statement);
    // Each step gets its own pool under the root, deleted when the step ends.
    m_stepPool = m_pools.Create("STEP", 0, m_pools.Root());
    m_stepCode = 0;
    m_stepExited = false;
    m_selected = ORVIK_CHANNEL_PRINT;

    // While the entry runs, m_inStep lets NextStepStatement hand it the step's statements.
    found->second.run();

    // Statements the procedure left unread are consumed, so the job loop resumes at the step's
    // boundary.
    SkipStep();
    if (m_stepCode != 0)
        JobError(kMsgStepCode, {name, std::to_string(m_stepCode)});
    m_block.procedureSlot = nullptr;
    m_work.EndStep();
    m_anchors.clear();
    m_pools.Delete(m_stepPool);
    m_stepPool = nullptr;
    m_inStep = false;
}

void Host::SkipStep()
{
    JobStatement ignored;
    while (NextStepStatement(ignored)) {
    }
}

bool Host::NextStepStatement(JobStatement& out)
{
    // Nothing more is given once the step has ended or an output has failed.
    if (!m_inStep || m_stepOver || m_outputFailed)
        return false;
    if (m_stepFirst) {
        out = std::move(*m_stepFirst);
        m_stepFirst.reset();
        return true;
    }
    for (;;) {
        Kind kind = Kind::Empty;
        if (!NextJobStatement(out, kind)) {
            m_stepOver = true;
            return false;
        }
        switch (kind) {
        // Global statements are handled inside a step too and never reach the procedure.
        case Kind::Let:
        case Kind::Put:
        case Kind::Options:
            HandleGlobal(kind, out);
            continue;
        case Kind::Quit:
            m_stepOver = true;
            return false;
        case Kind::Proc:
            // The PROC that ends this step is kept for the job loop, which runs it next.
            m_pending = std::move(out);
            m_stepOver = true;
            return false;
        case Kind::Empty:
            continue;
        default:
            // Other statements, and RUN, go to the procedure; Parse treats a lone RUN itself.
            return true;
        }
    }
}

void Host::ObserveStatement()
{
    const std::string* value = m_macros.Get(kReturnCodeVariable);
    if (!value)
        return;
    double code = 0;
    const auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), code);
    // from_chars reads only a leading number, so "0abc" counts as zero, while "x" or "" counts as
    // failed.
    if (ec != std::errc() || code != 0)
        m_statementFailed = true;
}

int32_t Host::Parse(OrvikGrammarBlock* block, OrvikPrintRecord* print, int32_t trace,
                    OrvikParserBlock* parser)
{
    // Any missing routine, grammar, anchor or record, or another grammar format, refuses the whole
    // request before any token is read.
    if (!block || block->format != ORVIK_GRAMMAR_FORMAT || !block->grammar || !print || !parser ||
        !block->tokenRoutine || !block->semanticRoutine || !block->anchor)
        return ORVIK_RC_INVALID;
    auto token = reinterpret_cast<OrvikTokenFn>(block->tokenRoutine);
    auto semantic = reinterpret_cast<OrvikSemanticFn>(block->semanticRoutine);
    const bool syntaxTrace = (trace & ORVIK_TRACE_SYNTAX) != 0;
    const bool semanticTrace = (trace & ORVIK_TRACE_SEMANTIC) != 0;
    // With the host's own token routine the parser reads the statement's scanner straight, only
    // as far as the parse goes; another routine's tokens are all read first.
    StepParse* step = token == &StepParse::TokenRoutine ? static_cast<StepParse*>(block->anchor) : nullptr;
    bool first = true;
    for (;;) {
        std::vector<OrvikToken> read;
        std::optional<TokenList> list;
        TokenSource* tokens = nullptr;
        if (step) {
            // Begin gives one scanner per statement and null when the step has no more.
            StatementScanner* scanner = step->Begin();
            if (!scanner) {
                if (syntaxTrace)
                    Log("SYN: end of step");
                break;
            }
            if (syntaxTrace)
                scanner->onToken = [this](const OrvikToken& t) { Log("SYN: " + DescribeTraceToken(t)); };
            tokens = scanner;
        } else {
            OrvikToken t{};
            bool endOfStep = false;
            SourcePos end;
            for (;;) {
                // A non-zero code from the token routine returns at once, without calling quit.
                if (const int32_t code = token(block->anchor, &t))
                    return code;
                if (syntaxTrace)
                    Log("SYN: " + DescribeTraceToken(t));
                if (t.kind == ORVIK_TOKEN_END_OF_STEP) {
                    endOfStep = true;
                    break;
                }
                if (t.kind == ORVIK_TOKEN_END_OF_STATEMENT) {
                    end = SourcePos{t.line, t.column};
                    break;
                }
                read.push_back(t);
            }
            // An end of step with tokens still read parses them as a last statement; with none the
            // loop ends.
            if (endOfStep && read.empty())
                break;
            list.emplace(read, end);
            tokens = &*list;
        }
        // The rest of the statement is not read.
        const auto endStatement = [&] {
            if (!step)
                return;
            const OrvikToken end = step->End();
            if (syntaxTrace)
                Log("SYN: " + DescribeTraceToken(end));
        };
        // An empty statement, such as a lone ';', is skipped.
        if (!tokens->At(0)) {
            endStatement();
            continue;
        }
        // A lone RUN after the first statement calls the run callback instead of being parsed; as
        // the first statement it is parsed like any other.
        if (!first && IsWord(*tokens->At(0), "RUN") && !tokens->At(1)) {
            endStatement();
            if (parser->run)
                parser->run(print);
            continue;
        }
        // first tells the grammar this is the procedure statement.
        const StatementParse parsed = ParseStatement(*block->grammar, *tokens, first);
        endStatement();
        first = false;
        OrvikStatementRecord record{};
        for (const RecordAction& a : parsed.actions) {
            const OrvikAction action = ActionOf(a);
            // The actions are applied to the record in order through the module's semantic
            // routine.
            semantic(block->anchor, &record, &action);
        }
        // A statement with a syntax error is still handed to the statement callback, with the
        // print record's status set.
        if (parsed.error) {
            PostMessage(ORVIK_CATALOGUE_PARSER, parsed.error->message, parsed.error->Arguments());
            print->status = ORVIK_STATUS_SYNTAX_ERROR;
            m_jobError = true;
        }
        if (semanticTrace) {
            for (const std::string& line : DescribeRecord(record, parsed.actions))
                Log("SEM: " + line);
        }
        // The record is local, so its pointer is valid only during the callback and is cleared
        // after it.
        print->statement = &record;
        m_database.NextStatement();
        // Without a statement callback the parse goes on.
        const int32_t result = parser->statement ? parser->statement(print) : ORVIK_STATEMENT_GO_ON;
        print->statement = nullptr;
        ObserveStatement();
        if (result == ORVIK_STATEMENT_END_STEP)
            break;
    }
    // quit is called however the loop ended, except when the token routine returned a failure.
    if (parser->quit)
        parser->quit(print);
    return ORVIK_RC_OK;
}

} // namespace orvik::host
