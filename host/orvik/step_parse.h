// The parse anchor of a step: the host's token routine reads the step's statements through
// it, token by token as the parser asks for them, and its semantic routine fills statement
// records from the parser's actions, keeping the texts and lists a record points to until the
// next statement starts.
#ifndef ORVIK_HOST_ORVIK_STEP_PARSE_H
#define ORVIK_HOST_ORVIK_STEP_PARSE_H

#include "abi/grammar.h"
#include "host/orvik/statement_parser.h"
#include "host/orvik/statement_record.h"

#include <optional>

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

    // The host's parser reads a statement's tokens straight from its scanner: the next
    // statement of the step (null at the step's end), and its end token, after which the
    // rest of the statement is not read.
    StatementScanner* Begin();
    OrvikToken End();

private:
    Host& m_host;
    bool m_inStatement = false;
    JobStatement m_statement;
    std::optional<StatementScanner> m_scanner;
    size_t m_next = 0;
    RecordFiller m_records;
};

} // namespace orvik::host

#endif // ORVIK_HOST_ORVIK_STEP_PARSE_H
