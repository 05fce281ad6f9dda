// Jobs of procedure ZELT run on the in-process host, with what each statement ended with: the
// statement code, PROCZELTCC, the callback result the parser got, and what was still open
// (WORK handles, staged data set, modules). The engine module is the build's allocore or the
// stand-in of proc/tests/standin, scripted through ORVIK_STANDIN_ENGINE.
#ifndef ORVIK_PROC_TESTS_JOB_FIXTURE_H
#define ORVIK_PROC_TESTS_JOB_FIXTURE_H

#include "proc/bulk_load.h"
#include "testing/orvik_host.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

namespace proc {

struct StatementEnd {
    int statement = -1; // slot 1
    int code = 0;       // PROCZELTCC after it
    int result = 0;     // the statement callback's result
    bool operator==(const StatementEnd& o) const
    {
        return statement == o.statement && code == o.code && result == o.result;
    }
};

inline void PrintTo(const StatementEnd& e, std::ostream* os)
{
    *os << "{statement " << e.statement << ", code " << e.code << ", result " << e.result << "}";
}

// What the engine statements left behind after each statement.
struct Leftovers {
    size_t workHandles = 0;
    int stagingActive = 0;
    size_t modules = 0;
};

// Hooks the host's parser so that every statement callback is observed; C callbacks, so one
// recorder per process.
class StatementRecorder {
public:
    explicit StatementRecorder(orvik::host::Host& host) : m_host(host)
    {
        Self() = this;
        m_parse = host.Block()->parser.xsproc;
        m_run = host.Block()->submit.xalproc;
        host.Block()->parser.xsproc = &Parse;
        host.Block()->submit.xalproc = &Submit;
    }
    ~StatementRecorder()
    {
        m_host.Block()->parser.xsproc = m_parse;
        m_host.Block()->submit.xalproc = m_run;
        Self() = nullptr;
    }
    StatementRecorder(const StatementRecorder&) = delete;
    StatementRecorder& operator=(const StatementRecorder&) = delete;

    const std::vector<StatementEnd>& Ends() const { return m_ends; }
    const std::vector<Leftovers>& Left() const { return m_left; }
    // Every submission fails from the statement with this index of the job on (0 is the
    // procedure statement of the first step), after the first `passing` submissions of that
    // statement: the database is gone.
    void FailDatabaseFrom(size_t index, int passing = 0)
    {
        m_failFrom = index;
        m_passing = passing;
    }
    // The submissions of each statement.
    const std::vector<int>& Submissions() const { return m_submissions; }
    void Clear()
    {
        m_ends.clear();
        m_left.clear();
        m_submissions.clear();
    }

private:
    static StatementRecorder*& Self()
    {
        static StatementRecorder* self = nullptr;
        return self;
    }

    static int32_t Statement(OrvikPrintRecord* print)
    {
        StatementRecorder& r = *Self();
        const OrvikValueSlot& slot = print->statement->slots[ORVIK_STATEMENT_CODE_SLOT];
        const int statement = slot.present ? static_cast<int>(slot.value.number) : -1;
        r.m_submissions.push_back(0);
        const int32_t result = r.m_statement(print);
        double code = -1;
        OrvikMacroServices& macro = r.m_host.Block()->macro;
        macro.xjsymgn(macro.xalanch(), "PROCZELTCC", &code);
        r.m_ends.push_back({statement, static_cast<int>(code), result});
        r.m_left.push_back({r.m_host.WorkLibrary().OpenHandles(), active, r.m_host.ModuleTable().Loaded()});
        return result;
    }

    static int32_t Parse(OrvikGrammarBlock* block, OrvikPrintRecord* print, int32_t trace, OrvikParserBlock* parser)
    {
        StatementRecorder& r = *Self();
        r.m_statement = parser->statement;
        parser->statement = &Statement;
        return r.m_parse(block, print, trace, parser);
    }

    static int32_t Submit(void* session)
    {
        StatementRecorder& r = *Self();
        const size_t statement = r.m_submissions.size() - 1;
        const int submission = r.m_submissions.empty() ? 0 : r.m_submissions.back()++;
        const bool failing = !r.m_submissions.empty() &&
                             (statement > r.m_failFrom || (statement == r.m_failFrom && submission >= r.m_passing));
        return failing ? ORVIK_RC_DB_UNREACHABLE : r.m_run(session);
    }

    orvik::host::Host& m_host;
    decltype(OrvikParserServices::xsproc) m_parse = nullptr;
    decltype(OrvikSubmitServices::xalproc) m_run = nullptr;
    OrvikStatementFn m_statement = nullptr;
    std::vector<StatementEnd> m_ends;
    std::vector<Leftovers> m_left;
    std::vector<int> m_submissions;
    size_t m_failFrom = static_cast<size_t>(-1);
    int m_passing = 0;
};

// A job fixture over a host fixture (OrvikHostTest or one derived from it).
template <typename Base>
class JobTest : public Base {
protected:
    using Base::Base;

    // The module folder of the stand-in engine (it holds no solver).
    static orvik::host::HostConfig StandIn()
    {
        orvik::host::HostConfig config = Base::Config();
        config.modulePath = std::string(ORVIK_BUILD_DIR) + "/standin";
        return config;
    }

    void SetUp() override
    {
        Base::SetUp();
        recorder = std::make_unique<StatementRecorder>(this->host);
    }
    void TearDown() override
    {
        recorder.reset();
        unsetenv("ORVIK_STANDIN_ENGINE");
        Base::TearDown();
    }

    // The stand-in engine's answers (see allocore_standin.cpp).
    static void Script(const std::string& script) { setenv("ORVIK_STANDIN_ENGINE", script.c_str(), 1); }

    // Runs one step: the procedure statement with its options, the statements, quit; `before`
    // stands in the job before the step.
    int Step(const std::string& procOptions, const std::string& statements, const std::string& before = "")
    {
        recorder->Clear();
        this->log.clear();
        return this->Run(before + "proc zelt " + procOptions + ";\n" + statements + "\nquit;\n");
    }

    const std::vector<StatementEnd>& Ends() const { return recorder->Ends(); }
    StatementEnd Last() const { return Ends().empty() ? StatementEnd{} : Ends().back(); }

    // The procedure's messages in the log, as "807-N", in order.
    std::vector<std::string> Messages() const
    {
        static const std::regex kMessage("^(NOTE|WARNING|ERROR) (807-[0-9]+):");
        std::vector<std::string> found;
        for (const std::string& line : this->log) {
            std::smatch m;
            if (std::regex_search(line, m, kMessage))
                found.push_back(m[2]);
        }
        return found;
    }

    // The stand-in engine's lines that start with "STANDIN " and the prefix.
    std::vector<std::string> Engine(const std::string& prefix = "") const
    {
        std::vector<std::string> found;
        for (const std::string& line : this->log) {
            if (line.rfind("STANDIN " + prefix, 0) == 0)
                found.push_back(line);
        }
        return found;
    }

    std::unique_ptr<StatementRecorder> recorder;
};

} // namespace proc

#endif // ORVIK_PROC_TESTS_JOB_FIXTURE_H
