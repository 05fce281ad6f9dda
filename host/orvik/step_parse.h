// The parse anchor of a step: the host's token routine reads the step's statements through
// it, and its semantic routine fills statement records from the parser's actions, keeping the
// texts and lists a record points to until the next statement starts.
#ifndef ORVIK_HOST_ORVIK_STEP_PARSE_H
#define ORVIK_HOST_ORVIK_STEP_PARSE_H

#include "abi/grammar.h"
#include "host/orvik/statement_parser.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace orvik::host {

class Host;

class StepParse {
public:
    explicit StepParse(Host& host) : m_host(host) {}

    // The host routines bound into grammar blocks ("xttk" and "xsem").
    static int32_t TokenRoutine(void* anchor, OrvikToken* token);
    static int32_t SemanticRoutine(void* anchor, OrvikStatementRecord* record,
                                   const OrvikAction* action);

    int32_t NextToken(OrvikToken* token);
    int32_t Apply(OrvikStatementRecord* record, const OrvikAction* action);

private:
    Host& m_host;
    bool m_inStatement = false;
    StatementTokens m_tokens;
    size_t m_next = 0;
    // What the records of the current statement point to.
    std::deque<std::string> m_texts;
    std::map<int, std::string> m_items;
    std::map<int, std::vector<double>> m_numbers;
};

// The lines of a record for the semantic trace: its statement code, each slot given and the
// switches set. The actions that filled it tell the lists; a secret value is masked.
std::vector<std::string> DescribeRecord(const OrvikStatementRecord& record,
                                        const std::vector<RecordAction>& actions);

// The line of a token for the syntax trace.
std::string DescribeTraceToken(const OrvikToken& token);

} // namespace orvik::host

#endif // ORVIK_HOST_ORVIK_STEP_PARSE_H
