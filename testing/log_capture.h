// Collects the free trace text that the engine log broadcasts (CLog::printf) while it lives;
// the log's loggers are cleared when it ends. With the scope trace it also collects the START
// and COMPLETED lines of the benchmark scopes, as a trace logger writes them.
#ifndef ORVIK_TESTING_LOG_CAPTURE_H
#define ORVIK_TESTING_LOG_CAPTURE_H

#include "engine/foundation/log.h"

#include <string>

namespace orvik::test {

class LogCapture {
public:
    enum Content { FreeText, WithScopeTrace };

    explicit LogCapture(Content content = FreeText)
    {
        g_log.AddLogger(content == WithScopeTrace
                            ? static_cast<CLogger*>(new Recorder<CTraceLogger>(text))
                            : new Recorder<CLogger>(text));
    }
    ~LogCapture() { g_log.ClearAllLoggers(); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string text;

private:
    // Appends what the logger prints: broadcast text, and for a trace logger its scope lines.
    template <class Logger>
    class Recorder : public Logger {
    public:
        explicit Recorder(std::string& text) : m_text(text) {}
        void print(bool, const char* text) override { m_text += text; }

    private:
        std::string& m_text;
    };
};

} // namespace orvik::test

#endif // ORVIK_TESTING_LOG_CAPTURE_H
