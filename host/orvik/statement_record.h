// The statement records the host's semantic routine fills from the parser's actions, with
// the texts and lists a record points to, and the lines the parse traces write: a token for
// the syntax trace, a record for the semantic trace.
#ifndef ORVIK_HOST_ORVIK_STATEMENT_RECORD_H
#define ORVIK_HOST_ORVIK_STATEMENT_RECORD_H

#include "abi/grammar.h"
#include "host/orvik/statement_parser.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace orvik::host {

// Fills statement records and keeps what they point to until Clear.
class RecordFiller {
public:
    int32_t Apply(OrvikStatementRecord* record, const OrvikAction* action);
    void Clear();

private:
    std::deque<std::string> m_texts;
    std::map<int, std::string> m_items;
    std::map<int, std::vector<double>> m_numbers;
};

// The action the semantic routine is called with for a parsed one; it points into `action`.
OrvikAction ActionOf(const RecordAction& action);

// The lines of a record for the semantic trace: its statement code, each slot given and the
// switches set. The actions that filled it tell the lists; a secret value is masked.
std::vector<std::string> DescribeRecord(const OrvikStatementRecord& record,
                                        const std::vector<RecordAction>& actions);

// The line of a token for the syntax trace.
std::string DescribeTraceToken(const OrvikToken& token);

} // namespace orvik::host

#endif // ORVIK_HOST_ORVIK_STATEMENT_RECORD_H
