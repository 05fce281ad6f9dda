/*
 * Implements the engine log: a process-wide stack of timed scopes and a list of owned loggers,
 * which g_log tells each time a scope opens or closes. A CBenchmark pushes a CBenchmarkState
 * through CLog::OnStart, and its destructor calls CLog::OnComplete. That call stops the innermost
 * scope, passes the whole stack to each logger in install order, then pops the scope. Trace
 * loggers turn the stack into indented START and COMPLETED lines; the benchmark file logger
 * appends one CSV row per closing scope. Loggers write only through print, which lprintf feeds
 * with a logger's own text and CLog::printf with broadcast text. SetLoggers and RequestLoggers
 * replace the installed loggers with those a host request asks for.
 */
#include "engine/foundation/log.h"

#include "engine/foundation/bridge.h"
#include "engine/foundation/exceptions.h"
#include "engine/foundation/shims.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

CLog g_log;

namespace {

// Room for one formatted logger text, terminator included.
constexpr size_t kTextSize = 1024;
// Caps the indent, so a scope nested deeper than 63 levels gets no wider indent than one at level
// 63.
constexpr unsigned long kMaxIndent = 255;

// 255 blanks and the terminator; IndentStr returns pointers into the tail of this array instead of
// building strings.
const char kBlanks[kMaxIndent + 1] =
    "                                                                                "
    "                                                                                "
    "                                                                                "
    "               ";
static_assert(sizeof kBlanks == kMaxIndent + 1);

// Read through Now by every scope; SetBenchmarkClock can replace it, for example with a fixed
// clock.
TickFunction g_clock = &GetTickCount;

uint64_t Now() { return g_clock(); }

// For example, 1500 ms gives 1.5 seconds.
double Seconds(uint64_t milliseconds) { return static_cast<double>(milliseconds) / 1000.0; }

// A text field of a host record, read up to its terminator or the end of the field.
template <size_t N>
std::string Field(const char (&field)[N])
{
    // strnlen stops at N, so a field filled to its last byte with no terminator is still read
    // whole and never past its end.
    return std::string(field, strnlen(field, N));
}

// The content of a CSV field between double quotes: embedded quotes doubled, line breaks
// removed.
std::string CsvText(const std::string& text)
{
    // For example, the text a"b followed by a line break becomes a""b.
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\r' || c == '\n')
            continue;
        if (c == '"')
            out += '"';
        out += c;
    }
    return out;
}

// Columns of the CSV header; after Model each row has one quoted name per open scope, outermost
// first, so a depth of 3 fills Algorithm, Phase and Task.
const char* const kBenchColumns[] = {
    "Date",     "Time",      "Seconds", "Work Level", "BuildNo",   "PeriodId",
    "ScenarioId", "Count",   "OperationId", "Operation", "Model",  "Algorithm",
    "Phase",    "Task",      "Subtask", "Level5Subtask",
};

// Appends the text to the file and flushes it.
void WriteFlushed(__FILE*& file, const char* text)
{
    CBridgeCPPProxy::Write(text, &file);
    CBridgeCPPProxy::FlushFile(&file);
}

void CloseQuietly(__FILE*& file)
{
    if (!file)
        return;
    try {
        // Unlike CloseLog, a close failure is swallowed here, because both callers are
        // destructors.
        CBridgeCPPProxy::CloseFile(&file);
    } catch (const CZELTProcException&) {
        // A destructor cannot pass the failure on; the host has reported it in its log.
    }
    // Cleared even after a failed close, so a second call does nothing.
    file = nullptr;
}

} // namespace

TickFunction SetBenchmarkClock(TickFunction clock)
{
    const TickFunction previous = g_clock;
    // A null clock falls back to GetTickCount, so Now never calls through a null pointer.
    g_clock = clock ? clock : &GetTickCount;
    return previous;
}

// ------------------------------------------------------------------------------------------
// CBenchmarkState

CBenchmarkState::CBenchmarkState(const std::string& name, bool oneLine)
    : m_start(Now()), m_name(name), m_oneLine(oneLine)
{
}

double CBenchmarkState::Interval() const { return Seconds(Now() - m_start); }

double CBenchmarkState::Stop()
{
    // Computed with the same clock as the start; the stored milliseconds are what Ellapsed later
    // reports in seconds.
    m_elapsed = Now() - m_start;
    return Ellapsed();
}

void CBenchmarkState::SetCount(double count, const char* units)
{
    m_count = count;
    // A null units pointer keeps the units already set, which lets a caller update only the count.
    if (units)
        m_units = units;
}

// ------------------------------------------------------------------------------------------
// CLogger

long CLogger::ProcVer() { return ORVIK_INTERFACE_VERSION; }

void CLogger::lprintf(const char* format, ...)
{
    char text[kTextSize];
    va_list args;
    va_start(args, format);
    FormatNarrowV(text, sizeof text, format, args);
    va_end(args);
    // Passes false, so CBenchFileLogger writes this text to its file, unlike broadcast text from
    // CLog::printf.
    print(false, text);
}

bool CLogger::FileExists(const char* name)
{
    return name && CBridgeCPPProxy::FileExists(name);
}

// ------------------------------------------------------------------------------------------
// Trace loggers

void CTraceLogger::OnStart(const BenchmarkStack& scopes)
{
    if (scopes.empty())
        return;
    const CBenchmarkState& scope = scopes.back();
    // Depth minus one, so the outermost scope has no indent and its first child gets 4 blanks.
    const char* indent = CLog::IndentStr(scopes.size() - 1);
    // A one-line scope prints its name with no line break, so OnComplete's elapsed text follows it
    // on the same line.
    if (scope.isOneLine())
        lprintf("%s%s", indent, scope.Name().c_str());
    else
        lprintf("\n%s%s START\n", indent, scope.Name().c_str());
}

void CTraceLogger::OnComplete(const BenchmarkStack& scopes)
{
    if (scopes.empty())
        return;
    const CBenchmarkState& scope = scopes.back();
    // Only multi-line scopes repeat the name, since a one-line scope's name already starts the
    // line.
    if (!scope.isOneLine())
        lprintf("%s%s COMPLETED,", CLog::IndentStr(scopes.size() - 1), scope.Name().c_str());
    const double seconds = scope.Ellapsed();
    lprintf(" ellapsed time: %5.3f secs", seconds);
    if (scope.Count() > 0) {
        const char* units = scope.UOM().empty() ? "units" : scope.UOM().c_str();
        // For example, a count of 300 over 1.5 seconds gives 200.000 units/sec; a zero duration
        // reports a rate of 0 rather than dividing by zero.
        const double rate = seconds == 0 ? 0.0 : scope.Count() / seconds;
        lprintf(", count: %1.0f %s, rate: %5.3f %s/sec", scope.Count(), units, rate, units);
    }
    lprintf("\n");
}

CTraceFileLogger::CTraceFileLogger(const char* fileName)
{
    // With a null name m_file stays null, and print then writes nothing.
    if (fileName)
        CBridgeCPPProxy::CreateFile(fileName, "a+", &m_file);
}

CTraceFileLogger::~CTraceFileLogger() { CloseQuietly(m_file); }

void CTraceFileLogger::print(bool, const char* text)
{
    if (m_file)
        WriteFlushed(m_file, text);
}

void CTraceORVIKLogger::print(bool, const char* text)
{
    // The text is finished: handed over as the argument of "%s", never as a format.
    cppLogText("%s", text ? text : "");
}

// ------------------------------------------------------------------------------------------
// Benchmark loggers

CBenchFileLogger::CBenchFileLogger(const char* model, const char* fileName)
    : CBenchFileLogger(model, fileName, 0, 0, "", "")
{
}

CBenchFileLogger::CBenchFileLogger(const char* model, const char* fileName, short period,
                                   short scenario, const char* operation,
                                   const char* operationId)
    : m_model(model ? model : ""),
      m_operationId(operationId ? operationId : ""),
      m_period(period),
      m_scenario(scenario)
{
    // Assigned in the body because m_operation belongs to the CLogger base and cannot be set in
    // this initializer list.
    m_operation = operation ? operation : "";
    OpenLog(fileName);
}

CBenchFileLogger::~CBenchFileLogger() { CloseQuietly(m_file); }

void CBenchFileLogger::OpenLog(const char* fileName)
{
    if (!fileName)
        return;
    CloseLog();
    // Checked before opening, because opening with "a+" creates the file and the check would then
    // always find it.
    m_headerPending = !CBridgeCPPProxy::FileExists(fileName);
    CBridgeCPPProxy::CreateFile(fileName, "a+", &m_file);
}

void CBenchFileLogger::CloseLog()
{
    // A close failure propagates from here, unlike CloseQuietly.
    if (m_file)
        CBridgeCPPProxy::CloseFile(&m_file);
    m_file = nullptr;
}

void CBenchFileLogger::OnStart(const BenchmarkStack&)
{
    CBridgeCPPProxy::LogText("***** CBenchFileLogger::OnStart");
}

void CBenchFileLogger::WriteHeader()
{
    // Runs once per file, and only for a file that did not exist when it was opened; the flag is
    // cleared after the header is written.
    if (!m_file || !m_headerPending)
        return;
    std::string header;
    for (const char* column : kBenchColumns) {
        if (!header.empty())
            header += ", ";
        header += column;
    }
    header += "\n";
    print(false, header.c_str());
    m_headerPending = false;
}

void CBenchFileLogger::OnComplete(const BenchmarkStack& scopes)
{
    // Called before the file check, so the header precedes the first row even when the stack is
    // empty.
    WriteHeader();
    if (!m_file || scopes.empty())
        return;
    const CBenchmarkState& scope = scopes.back();
    _SYSTEMTIME now{};
    GetLocalTime(&now);
    // The date is written month first, for example 03/07/2024.
    lprintf("%02u/%02u/%04u", unsigned{now.wMonth}, unsigned{now.wDay}, unsigned{now.wYear});
    lprintf(", %02u:%02u:%02u", unsigned{now.wHour}, unsigned{now.wMinute},
            unsigned{now.wSecond});
    lprintf(", %f", scope.Ellapsed());
    // The Work Level column holds the stack depth, counting the closing scope.
    lprintf(", %i", static_cast<int>(scopes.size()));
    lprintf(", %d, %i, %i, %1.0f, \"%s\", \"%s\", \"%s\"", static_cast<int>(ProcVer()),
            int{m_period}, int{m_scenario}, scope.Count(), CsvText(m_operationId).c_str(),
            CsvText(m_operation).c_str(), CsvText(m_model).c_str());
    for (const CBenchmarkState& open : scopes)
        lprintf(", \"%s\"", CsvText(open.Name()).c_str());
    lprintf("\n");
}

void CBenchFileLogger::print(bool broadcast, const char* text)
{
    // Broadcast text is dropped so that free trace text does not corrupt the CSV rows.
    if (m_file && !broadcast)
        WriteFlushed(m_file, text);
}

// ------------------------------------------------------------------------------------------
// CLog

CLog::~CLog()
{
    // Nulls each file first, so the deletes below never call back into the host to close files.
    for (CLogger* logger : m_loggers)
        logger->ForgetFile();
    ClearAllLoggers();
}

void CLog::OnStart(const CBenchmarkState& scope)
{
    // Pushed before the loggers run, so they see the new scope as the innermost one.
    m_scopes.push_back(scope);
    try {
        for (CLogger* logger : m_loggers)
            logger->OnStart(m_scopes);
    } catch (...) {
        // The scope does not open: the caller's CBenchmark is never built and never closes it.
        m_scopes.pop_back();
        throw;
    }
}

void CLog::OnComplete()
{
    if (m_scopes.empty())
        return;
    // Stopped before any logger runs, so every logger reports the same elapsed time.
    m_scopes.back().Stop();
    // Pops the scope when this call exits, including when a logger throws, so the stack stays
    // balanced with the CBenchmark objects.
    struct PopOnExit {
        BenchmarkStack& scopes;
        ~PopOnExit() { scopes.pop_back(); }
    } pop{m_scopes};
    for (CLogger* logger : m_loggers)
        logger->OnComplete(m_scopes);
}

void CLog::AddLogger(CLogger* logger)
{
    if (!logger)
        return;
    try {
        // If the push fails the logger is deleted, so the log owns the pointer from the moment of
        // the call, success or not.
        m_loggers.push_back(logger);
    } catch (...) {
        delete logger;
        throw;
    }
}

void CLog::ClearAllLoggers()
{
    while (!m_loggers.empty()) {
        // Deletes before popping; the vector still lists the logger until it is gone, and the last
        // installed goes first.
        delete m_loggers.back();
        m_loggers.pop_back();
    }
}

void CLog::printf(const char* format, ...)
{
    char text[kTextSize];
    va_list args;
    va_start(args, format);
    FormatNarrowV(text, sizeof text, format, args);
    va_end(args);
    // Passes true, so the benchmark file loggers ignore this text and the trace loggers write it.
    for (CLogger* logger : m_loggers)
        logger->print(true, text);
}

void CLog::wprintf(const wchar_t* format, ...)
{
    wchar_t text[kTextSize];
    va_list args;
    va_start(args, format);
    FormatWideV(text, kTextSize, format, args);
    va_end(args);
    // Narrowed once and shared by every logger.
    const std::string narrow = NarrowForHost(text);
    for (CLogger* logger : m_loggers)
        logger->print(true, narrow.c_str());
}

const char* CLog::IndentStr() const { return IndentStr(m_scopes.size()); }

const char* CLog::IndentStr(unsigned long level)
{
    // For example, level 2 gives 8 blanks and returns kBlanks + 247; level 100 would need 400
    // blanks, is capped to 255, and returns kBlanks itself.
    const unsigned long blanks = std::min(IndentPerLevel() * level, kMaxIndent);
    return kBlanks + (kMaxIndent - blanks);
}

double CLog::Interval() const { return m_scopes.empty() ? 0.0 : m_scopes.back().Interval(); }

double CLog::Interval(unsigned long level) const
{
    // Level 0 is the outermost scope; any level at or past the depth gives 0.
    return level < m_scopes.size() ? m_scopes[level].Interval() : 0.0;
}

double CLog::Count() const { return m_scopes.empty() ? 0.0 : m_scopes.back().Count(); }

void CLog::SetCount(double count, const char* units)
{
    if (!m_scopes.empty())
        m_scopes.back().SetCount(count, units);
}

// ------------------------------------------------------------------------------------------
// CBenchmark

CBenchmark::CBenchmark(const std::string& name, bool oneLine)
{
    // If a logger throws, OnStart has already popped the scope, and this object is never built, so
    // its destructor will not pop it again.
    g_log.OnStart(CBenchmarkState(name, oneLine));
}

CBenchmark::CBenchmark(const std::wstring& name, bool oneLine)
    : CBenchmark(NarrowForHost(name.c_str()), oneLine)
{
}

CBenchmark::~CBenchmark()
{
    try {
        g_log.OnComplete();
    } catch (...) {
        // A destructor cannot pass a failed write on; the scope is closed all the same.
    }
}

void CBenchmark::SetCount(double count, const char* units) { g_log.SetCount(count, units); }

void CBenchmark::SetCount(double count, const wchar_t* units)
{
    if (!units) {
        g_log.SetCount(count, nullptr);
        return;
    }
    // The narrowed text lives until the end of this statement, and SetCount copies it into the
    // scope's units.
    g_log.SetCount(count, NarrowForHost(units).c_str());
}

// ------------------------------------------------------------------------------------------
// SetLoggers

namespace {

// The fields that SetLoggers reads, from either kind of request.
struct LoggerRequest {
    short period;
    short scenario;
    std::string model;
    std::string traceFile;
    std::string benchmarkFile;
    std::string operationId;
    std::string operation;
    bool traceToFile;
    bool traceToHostLog;
    bool benchmark;
    bool memoryStats;
};

// The low 32 bits of a 64-bit id, narrowed to 16 bits.
short ShortId(int64_t id) { return static_cast<short>(static_cast<int32_t>(id)); }

// Serves both request kinds, which share these field names; the operation text is passed
// separately because it lives in a differently named field of each.
template <class Record>
LoggerRequest Read(const Record& r, const char (&operation)[32])
{
    return LoggerRequest{ShortId(r.periodId),       ShortId(r.scenarioId),
                         Field(r.modelName),         Field(r.traceFile),
                         Field(r.benchmarkFile),     Field(r.operationId),
                         Field(operation),           r.traceToFile != 0,
                         r.traceToHostLog != 0,      r.benchmark != 0,
                         r.memoryStats != 0};
}

void Install(const LoggerRequest& r)
{
    // Loggers are added in this fixed order, and each is installed as soon as it is built, so a
    // later failure leaves the earlier ones in place.
    if (r.traceToHostLog)
        g_log.AddLogger(new CTraceORVIKLogger());
    if (r.traceToFile)
        g_log.AddLogger(new CTraceFileLogger(r.traceFile.c_str()));
    if (r.benchmark)
        g_log.AddLogger(new CBenchFileLogger(r.model.c_str(), r.benchmarkFile.c_str(), r.period,
                                             r.scenario, r.operation.c_str(),
                                             r.operationId.c_str()));
    if (r.memoryStats)
        g_log.AddLogger(new CBenchMemLogger(r.model.c_str(), r.benchmarkFile.c_str(), r.period,
                                            r.scenario, r.operation.c_str(),
                                            r.operationId.c_str()));
}

} // namespace

void SetLoggers(const CommandData* record)
{
    // Deletes the previous request's loggers first, which closes their files.
    g_log.ClearAllLoggers();
    if (record)
        Install(Read(*record, record->commandName));
}

void SetLoggers(const FACT* request)
{
    g_log.ClearAllLoggers();
    if (request)
        Install(Read(*request, request->method));
}

namespace {

template <class Request>
void InstallForRequest(const Request* request)
{
    // If any logger fails to build or install, the ones already added are removed before the
    // exception goes on.
    try {
        SetLoggers(request);
    } catch (...) {
        g_log.ClearAllLoggers();
        throw;
    }
}

} // namespace

RequestLoggers::RequestLoggers(const CommandData* record) { InstallForRequest(record); }
RequestLoggers::RequestLoggers(const FACT* request) { InstallForRequest(request); }

RequestLoggers::~RequestLoggers()
{
    // A file that cannot be closed has been reported in the host log by the host.
    g_log.ClearAllLoggers();
}

// ------------------------------------------------------------------------------------------
// DotProgressManual

DotProgressManual::DotProgressManual(const std::string title, int dots, int perDot,
                                     const int perLine)
    : m_title(title), m_dots(dots), m_perDot(perDot), m_perLine(perLine), m_start(GetTickCount())
{
}

void DotProgressManual::start()
{
    // Restarts both the clock and the pulse count, so Interval and count measure from this call.
    m_start = GetTickCount();
    m_pulses = 0;
}

// Uses GetTickCount directly, not the replaceable benchmark clock.
double DotProgressManual::Interval() const { return Seconds(GetTickCount() - m_start); }
