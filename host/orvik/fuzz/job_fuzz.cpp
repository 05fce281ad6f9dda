// Fuzz target for the job reader and the statement parser: arbitrary bytes as a job, read
// statement by statement with its macro references resolved (%LET sets a variable as the job
// runner does), every statement scanned and parsed against the grammar of procedure ZELT, its
// echo and its tokens shown as the log would show them. No database and no procedure run.
// Read and syntax errors are expected; a crash, a sanitizer report, a secret token shown in
// clear or a statement beyond its limit is a fault.
#include "abi/utf8.h"
#include "host/orvik/job_text.h"
#include "host/orvik/statement_parser.h"
#include "proc/frame.h"
#include "proc/host_access.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

// The grammar stands here without the rest of its module: no host block.
OrvikHostBlock* proc::v_global_gcb_anchor = nullptr;

namespace {

using namespace orvik::host;

void require(bool condition)
{
    if (!condition)
        std::abort();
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

void Parse(const JobStatement& statement, size_t from, bool procedure)
{
    const StatementTokens scanned = ScanStatement(statement, from);
    for (const OrvikToken& token : scanned.tokens) {
        const std::string shown = DescribeToken(&token);
        require(!token.secret || shown == "********");
    }
    if (scanned.tokens.empty())
        return;
    const StatementParse parsed = ParseStatement(proc::ZeltGrammar(), scanned.tokens, scanned.end, procedure);
    require(parsed.actions.empty() || parsed.actions.front().kind == ORVIK_ACTION_CODE);
    std::map<int, size_t> items; // per list
    for (const RecordAction& action : parsed.actions) {
        require(action.numbers.size() <= kMaxListNumbers);
        if (action.kind == ORVIK_ACTION_ITEM)
            require(++items[action.slot] <= kMaxListItems);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    JobText job(std::string(reinterpret_cast<const char*>(data), size));
    for (int line = 1; line <= job.LineCount(); ++line)
        MaskSecrets(job.Line(line));
    Macros macros;
    macros.Set("DSN", "orvik");
    macros.Set("PW", "se\"cret tail");
    bool inStep = false;
    JobStatement raw;
    JobTextError error;
    while (job.Next(raw, error) == JobText::Read::Statement) {
        JobStatement statement;
        std::vector<std::string> unresolved;
        if (!macros.Resolve(raw, statement, unresolved))
            continue;
        require(statement.text.size() <= kMaxStatementBytes);
        size_t end = 0;
        const size_t start = SkipBlanks(statement.text, 0);
        const std::string word = WordAt(statement.text, start, end);
        if (word == "%LET") {
            Let(macros, statement.text, end);
        } else if (word == "PROC") {
            const size_t name = SkipBlanks(statement.text, end);
            inStep = WordAt(statement.text, name, end) == "ZELT";
            if (inStep)
                Parse(statement, name, true);
        } else if (word == "QUIT") {
            inStep = false;
        } else if (inStep && word != "%PUT" && word != "OPTIONS" && word != "RUN") {
            Parse(statement, 0, false);
        }
    }
    return 0;
}
