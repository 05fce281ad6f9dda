// The engine log: nested, named benchmark scopes and the pluggable loggers that turn their
// opening and closing into trace lines, benchmark CSV rows or nothing.
//
// One process-wide CLog, g_log, holds the stack of open scopes and the installed loggers. Code
// opens a scope by creating a CBenchmark on its stack and closes it when that object goes out
// of scope; SetLoggers installs the loggers that a request asks for. Files are reached only
// through the callback bridge; durations are milliseconds of the tick count, shown in seconds.
#ifndef ORVIK_ENGINE_FOUNDATION_LOG_H
#define ORVIK_ENGINE_FOUNDATION_LOG_H

#include "abi/bridge.h"
#include "abi/requests.h"

#include <cstdint>
#include <string>
#include <vector>

// The millisecond clock of the scopes, GetTickCount unless replaced. Returns the previous
// clock; null restores GetTickCount.
using TickFunction = unsigned long (*)();
TickFunction SetBenchmarkClock(TickFunction clock);

// One open or closing scope.
class CBenchmarkState {
public:
    CBenchmarkState(const std::string& name, bool oneLine);

    const std::string& Name() const { return m_name; }
    double Ellapsed() const { return static_cast<double>(m_elapsed) / 1000.0; }
    double Interval() const;   // seconds since the scope opened
    // Sets the elapsed time to now minus the start and returns it in seconds.
    double Stop();
    bool isOneLine() const { return m_oneLine; }
    double Count() const { return m_count; }
    const std::string& UOM() const { return m_units; }
    // The count, and the units when not null.
    void SetCount(double count, const char* units);

private:
    uint64_t m_start;
    uint64_t m_elapsed = 0;
    std::string m_name;
    std::string m_units;
    double m_count = 0.0;
    bool m_oneLine;
};

using BenchmarkStack = std::vector<CBenchmarkState>;

// A logger. print's flag tells free trace text broadcast by CLog::printf (true) from a piece of
// the logger's own output (false).
class CLogger {
public:
    CLogger() = default;
    CLogger(const CLogger&) = delete;
    CLogger& operator=(const CLogger&) = delete;
    virtual ~CLogger() = default;
    virtual void OnStart(const BenchmarkStack&) {}
    virtual void OnComplete(const BenchmarkStack&) {}
    virtual void print(bool broadcast, const char* text) = 0;
    // Forgets the logger's file without closing it: the module whose callbacks opened it may
    // be gone. Nothing is written afterwards.
    virtual void ForgetFile() {}

    // The engine's interface version.
    static long ProcVer();
    // Formats at most 1,023 bytes and prints them as the logger's own output.
    void lprintf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // False for a null name, else whether the host has the file.
    static bool FileExists(const char* name);

protected:
    // The operation text of the request (benchmark loggers only).
    std::string m_operation;
};

// Writes the START and COMPLETED trace lines of the scopes.
class CTraceLogger : public CLogger {
public:
    void OnStart(const BenchmarkStack& scopes) override;
    void OnComplete(const BenchmarkStack& scopes) override;
};

// Trace into a file opened for appending; without a file it writes nothing.
class CTraceFileLogger : public CTraceLogger {
public:
    explicit CTraceFileLogger(const char* fileName);
    ~CTraceFileLogger() override;
    void print(bool broadcast, const char* text) override;
    void ForgetFile() override { m_file = nullptr; }

private:
    __FILE* m_file = nullptr;
};

// Trace into the host log.
class CTraceORVIKLogger : public CTraceLogger {
public:
    CTraceORVIKLogger() = default;
    void print(bool broadcast, const char* text) override;
};

// One CSV row per closing scope, appended to a file; a file that did not exist when the
// logger opened it gets the header line before the first row. Texts are quoted as CSV
// fields: embedded double quotes doubled, line breaks removed.
class CBenchFileLogger : public CLogger {
public:
    CBenchFileLogger(const char* model, const char* fileName);
    CBenchFileLogger(const char* model, const char* fileName, short period, short scenario,
                     const char* operation, const char* operationId);
    ~CBenchFileLogger() override;
    void OnStart(const BenchmarkStack& scopes) override;
    void OnComplete(const BenchmarkStack& scopes) override;
    // Ignores broadcast text.
    void print(bool broadcast, const char* text) override;
    void ForgetFile() override { m_file = nullptr; }
    virtual void WriteHeader();
    // Opens a file as the constructor does (a file already open is closed first).
    void OpenLog(const char* fileName);

protected:
    void CloseLog();

    __FILE* m_file = nullptr;
    std::string m_model;
    std::string m_operationId;
    short m_period = 0;
    short m_scenario = 0;
    bool m_headerPending = false;
};

// Installed for a memory-statistics request; gathers and writes nothing.
class CBenchMemLogger : public CBenchFileLogger {
public:
    using CBenchFileLogger::CBenchFileLogger;
    void OnStart(const BenchmarkStack&) override {}
    void OnComplete(const BenchmarkStack&) override {}
    void WriteHeader() override {}
};

class CLog {
public:
    CLog() = default;
    CLog(const CLog&) = delete;
    CLog& operator=(const CLog&) = delete;
    // Deletes the loggers still installed without a call into the host: at process exit the
    // module whose callback table opened their files may have been unloaded already.
    ~CLog();

    // Pushes a copy of the scope, then tells every logger in order.
    void OnStart(const CBenchmarkState& scope);
    // Stops the innermost scope, tells every logger in order (the scope still on the stack),
    // then removes it; nothing on an empty stack.
    void OnComplete();
    // Appends a logger; the log owns it.
    void AddLogger(CLogger* logger);
    // Deletes the loggers from the last installed to the first.
    void ClearAllLoggers();
    // Free trace text (at most 1,023 bytes) to every logger.
    void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The same from a wide format ("%s" reads a wide text), narrowed.
    void wprintf(const wchar_t* format, ...);

    static unsigned long IndentPerLevel() { return 4; }
    // min(4 * depth, 255) blanks; min(4 * level, 255) blanks.
    const char* IndentStr() const;
    static const char* IndentStr(unsigned long level);

    // Seconds since the innermost scope (or the scope at stack position level, 0 outermost)
    // opened, the innermost scope's count, and setting it; 0 and nothing without a scope.
    double Interval() const;
    double Interval(unsigned long level) const;
    double Count() const;
    void SetCount(double count, const char* units);

    const BenchmarkStack& Scopes() const { return m_scopes; }
    const std::vector<CLogger*>& Loggers() const { return m_loggers; }

private:
    BenchmarkStack m_scopes;
    std::vector<CLogger*> m_loggers;
};

extern CLog g_log;

// A scope of g_log for the lifetime of the object.
class CBenchmark {
public:
    explicit CBenchmark(const std::string& name, bool oneLine = false);
    explicit CBenchmark(const std::wstring& name, bool oneLine = false);
    CBenchmark(const CBenchmark&) = delete;
    CBenchmark& operator=(const CBenchmark&) = delete;
    ~CBenchmark();

    // Set the count (and the units when not null) of the innermost open scope.
    void SetCount(double count, const char* units);
    void SetCount(double count, const wchar_t* units);
    double Interval() const { return g_log.Interval(); }
    double Interval(unsigned long level) const { return g_log.Interval(level); }
    double Count() const { return g_log.Count(); }
};

// Installs the loggers that a request asks for, after removing the previous request's: a trace
// to the host log, a trace file, a benchmark file, a memory-statistics logger. A null request
// leaves no logger installed.
void SetLoggers(const CommandData* record);
void SetLoggers(const FACT* request);

// The loggers of one request for the lifetime of the object: installed by the constructor,
// removed (their files closed) by the destructor, so that nothing of the engine calls back
// into the host after the request has returned.
class RequestLoggers {
public:
    // A logger that cannot be installed leaves none installed.
    explicit RequestLoggers(const CommandData* record);
    explicit RequestLoggers(const FACT* request);
    RequestLoggers(const RequestLoggers&) = delete;
    RequestLoggers& operator=(const RequestLoggers&) = delete;
    ~RequestLoggers();
};

// The progress reporter of long loops: measures time and prints nothing.
class DotProgressManual {
public:
    DotProgressManual(const std::string title, int dots, int perDot, const int perLine);
    virtual ~DotProgressManual() = default;

    void start();
    double Interval() const;
    double count() const { return m_pulses + m_count; }
    void pulse() {}
    void final() {}
    void write_grp(const char*) {}

private:
    std::string m_title;
    int m_dots;
    int m_perDot;
    int m_perLine;
    int m_pulses = 0;
    double m_count = 0.0;
    unsigned long m_start;
};

class DotProgress : public DotProgressManual {
public:
    using DotProgressManual::DotProgressManual;
};

#endif // ORVIK_ENGINE_FOUNDATION_LOG_H
