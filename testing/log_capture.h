// Collects the free trace text that the engine log broadcasts (CLog::printf) while it lives;
// the log's loggers are cleared when it ends.
#ifndef ORVIK_TESTING_LOG_CAPTURE_H
#define ORVIK_TESTING_LOG_CAPTURE_H

#include "engine/foundation/log.h"

#include <string>

namespace orvik::test {

class LogCapture {
public:
    LogCapture() { g_log.AddLogger(new Recorder(text)); }
    ~LogCapture() { g_log.ClearAllLoggers(); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string text;

private:
    class Recorder : public CLogger {
    public:
        explicit Recorder(std::string& text) : m_text(text) {}
        void print(bool, const char* text) override { m_text += text; }

    private:
        std::string& m_text;
    };
};

} // namespace orvik::test

#endif // ORVIK_TESTING_LOG_CAPTURE_H
