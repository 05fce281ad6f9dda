// Fuzz target for the job reader and the statement parser: arbitrary bytes as a job, read
// statement by statement with its macro references resolved (%LET sets a variable as the job
// runner does), every statement of a ZELT step scanned and parsed against the grammar of
// procedure ZELT, and every line the run writes of it collected: the echo, the job runner's and
// the parser's messages, the syntax and semantic traces. No database and no procedure run.
//
// Read and syntax errors are expected; a crash, a sanitizer report or a statement beyond its
// limit is a fault, and so is a secret shown: the macro variables PW and PWS hold a marker text
// (PWS in pieces between characters that split it into several tokens or pairs); when every
// marker of the job, written or resolved, stands in a password (PASSWORD=, PW= or a connection
// text's PWD= or PASSWORD= as the parse records it), no line the run writes may hold one.
#include "abi/connection_text.h"
#include "abi/utf8.h"
#include "host/orvik/job_echo.h"
#include "host/orvik/job_text.h"
#include "host/orvik/statement_parser.h"
#include "host/orvik/statement_record.h"
#include "proc/frame.h"
#include "proc/host_access.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// The grammar stands here without the rest of its module: no host block.
OrvikHostBlock* proc::v_global_gcb_anchor = nullptr;

namespace {

using namespace orvik::host;

constexpr char kMarker[] = "Zq9";
// The passwords of the job's macro variables PW and PWS; PWS has marker pieces between the
// characters that end a token, a quoted string, a connection text's value or a reference.
constexpr char kPassword[] = "Zq9pass Zq9word";
constexpr char kSplitPassword[] = "Zq9a\"Zq9b Zq9c;Zq9d=Zq9e'Zq9f}Zq9g&Zq9h";
constexpr int kSlotConnection = 15;
constexpr int kSlotPassword = 20;

void require(bool condition)
{
    if (!condition)
        std::abort();
}

size_t Count(std::string_view text, std::string_view what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

size_t SkipBlanks(const std::string& text, size_t i)
{
    while (i < text.size() && text[i] == ' ')
        ++i;
    return i;
}

// The upper-cased word at i ("%" may lead it) and the index after it.
std::string WordAt(const std::string& text, size_t i, size_t& end)
{
    end = i < text.size() && text[i] == '%' ? i + 1 : i;
    while (end < text.size() && IsNameChar(text[end]))
        ++end;
    return Macros::Upper(std::string_view(text).substr(i, end - i));
}

void Let(Macros& macros, const std::string& text, size_t from)
{
    const size_t equals = text.find('=', from);
    if (equals == std::string::npos)
        return;
    std::string name = text.substr(SkipBlanks(text, from), equals - SkipBlanks(text, from));
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    const std::string value = text.substr(SkipBlanks(text, equals + 1));
    if (orvik_utf8_characters(value.data(), value.size()) <= kMaxMacroValue)
        macros.Set(name, value);
}

class Run {
public:
    explicit Run(std::string text) : m_job(std::move(text)), m_echo(m_job, [this](std::string_view line) { Write(line); })
    {
        m_macros.Set("DSN", "orvik");
        m_macros.Set("PW", kPassword);
        m_macros.Set("PWS", kSplitPassword);
    }

    void Job()
    {
        bool inStep = false;
        for (;;) {
            JobStatement raw;
            JobTextError error;
            const JobText::Read read = m_job.Next(raw, error);
            if (read == JobText::Read::End)
                break;
            if (read == JobText::Read::Error) {
                m_echo.Partial(raw);
                m_echo.Through(m_job.LineCount());
                Message(error.message, {std::to_string(error.where.line), std::to_string(error.where.column)});
                return;
            }
            m_written += Count(raw.text, kMarker);
            JobStatement written;
            if (raw.text.find('&') != std::string::npos)
                written = raw;
            JobStatement statement;
            std::vector<Macros::Unresolved> unresolved;
            if (!m_macros.Resolve(std::move(raw), statement, unresolved)) {
                m_said += Count(written.text, kMarker);
                m_echo.Statement(written);
                Message(22, {std::to_string(written.firstLine)});
                continue;
            }
            m_echo.Statement(statement);
            for (const Macros::Unresolved& reference : unresolved)
                Message(11, {statement.Secret(reference.at, reference.at + 1) ? "********" : "&" + reference.name});
            require(statement.text.size() <= kMaxStatementBytes);
            m_said += Count(statement.text, kMarker);
            size_t end = 0;
            const size_t start = SkipBlanks(statement.text, 0);
            const std::string word = WordAt(statement.text, start, end);
            if (word == "%LET") {
                Let(m_macros, statement.text, end);
            } else if (word == "PROC") {
                const size_t name = SkipBlanks(statement.text, end);
                inStep = WordAt(statement.text, name, end) == "ZELT";
                if (inStep) {
                    statement.DropHead(name);
                    Parse(statement, true);
                }
            } else if (word == "QUIT") {
                inStep = false;
            } else if (inStep && word != "%PUT" && word != "OPTIONS" && word != "RUN") {
                Parse(statement, false);
            }
        }
        m_echo.Through(m_job.LineCount());
    }

    // Every marker of the job stands in a password: no line may show one.
    void CheckSecrets() const
    {
        if (m_said != m_secret || m_written != Count(m_job.Text(), kMarker))
            return;
        if (!m_shown.empty()) {
            std::fprintf(stderr, "a secret is shown: %s\n", m_shown.front().c_str());
            std::abort();
        }
    }

private:
    // The lines that show a marker are kept.
    void Write(std::string_view line)
    {
        if (line.find(kMarker) != std::string_view::npos)
            m_shown.emplace_back(line);
    }

    void Message(int number, const std::vector<std::string>& args)
    {
        std::string line = "129-" + std::to_string(number) + ":";
        for (const std::string& arg : args)
            line += " " + arg;
        Write(line);
    }

    void Parse(JobStatement& statement, bool procedure)
    {
        StatementScanner scanner(statement);
        // A token's trace line can show a marker only when its text holds one: the tokens of a
        // statement without one (which can be millions) are not traced.
        if (statement.text.find(kMarker) != std::string::npos) {
            scanner.onToken = [this](const OrvikToken& token) {
                if (std::strstr(token.text, kMarker))
                    Write("SYN: " + DescribeTraceToken(token));
            };
        }
        if (!scanner.At(0))
            return;
        const StatementParse parsed = ParseStatement(proc::ZeltGrammar(), scanner, procedure);
        require(parsed.actions.empty() || parsed.actions.front().kind == ORVIK_ACTION_CODE);
        if (parsed.error) {
            Message(parsed.error->message, parsed.error->Arguments());
        }
        RecordFiller filler;
        OrvikStatementRecord record{};
        std::map<int, size_t> items; // per list
        for (const RecordAction& action : parsed.actions) {
            require(action.numbers.size() <= kMaxListNumbers);
            if (action.kind == ORVIK_ACTION_ITEM)
                require(++items[action.slot] <= kMaxListItems);
            const OrvikAction a = ActionOf(action);
            filler.Apply(&record, &a);
            CountSecret(action);
        }
        for (const std::string& line : DescribeRecord(record, parsed.actions))
            Write("SEM: " + line);
    }

    // The markers of a value the parse took for a password.
    void CountSecret(const RecordAction& action)
    {
        if (action.kind != ORVIK_ACTION_VALUE)
            return;
        if (action.slot == kSlotPassword)
            m_secret += Count(action.text, kMarker);
        if (action.slot != kSlotConnection)
            return;
        size_t at = 0;
        OrvikConnectionPair pair{};
        while (orvik_connection_next(action.text.data(), action.text.size(), &at, &pair)) {
            if (orvik_connection_is_password(action.text.data(), &pair))
                m_secret += Count(std::string_view(action.text).substr(pair.valueStart, pair.valueEnd - pair.valueStart),
                                  kMarker);
        }
    }

    JobText m_job;
    JobEcho m_echo;
    Macros m_macros;
    std::vector<std::string> m_shown;
    size_t m_written = 0; // markers in the statements as written
    size_t m_said = 0;    // markers in the statements as resolved
    size_t m_secret = 0;  // of these, markers in passwords
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Run run(std::string(reinterpret_cast<const char*>(data), size));
    run.Job();
    run.CheckSecrets();
    return 0;
}
