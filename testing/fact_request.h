// A fact-generation request as the host procedure hands it to the engine: a FACT record with its
// chains of stage, dimension and attribute definitions, built in code and run through the engine's
// fact entry cppExecuteFactGen (on whatever host is installed, typically DbHost).
//
// This is how fact tables are written: a FACTGEN from a job only counts (COUNTROWS) or validates,
// while a request with an empty fact action writes the table. The request owns its definition
// records and arrays; definitions are chained in the order they were added, each active.
#ifndef ORVIK_TESTING_FACT_REQUEST_H
#define ORVIK_TESTING_FACT_REQUEST_H

#include "abi/requests.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace orvik::test {

class FactRequest {
public:
    // A request of method "MSC" for the model's pair, fact action empty (write), format "6.3"
    // unless changed, MySQL, operation id "FACT-1" given by the user, no message limit.
    FactRequest(long model, long period, long scenario);
    FactRequest(const FactRequest&) = delete;
    FactRequest& operator=(const FactRequest&) = delete;

    FACT& Record() { return *m_fact; }

    FactRequest& Method(const std::string& method);
    // "CountRows", "Ignore" or empty (write).
    FactRequest& Action(const std::string& action);
    FactRequest& Table(const std::string& table);
    // Sets the format and the "6.3" flag as the procedure does.
    FactRequest& Format(const std::string& format);
    FactRequest& StageDefinition(const std::string& kind);
    FactRequest& OperationId(const std::string& id, bool generated = false);
    FactRequest& Filters(std::vector<int64_t> values, const std::string& type);

    // A STAGE statement: name, cost flow ("IN", "OUT" or empty), id, reference. A negative id
    // finds the stage by its reference or name (the procedure passes ID=, 0 when absent).
    STAGEDEF& Stage(const std::string& name, const std::string& costFlow = "IN", int64_t id = -1,
                    const std::string& reference = "");
    // A DIMENSION statement of a stage with member ids and member references.
    DIMDEF& Dimension(const std::string& stage, const std::string& dimension, int64_t id,
                      std::vector<int64_t> memberIds = {}, std::vector<std::string> memberRefs = {},
                      int64_t level = 99);
    ATTRDEF& Attribute(const std::string& name, int64_t id);

    // cppExecuteFactGen with the interface version 324; the word is left in `version`.
    long Run();
    int version = ORVIK_INTERFACE_VERSION;

private:
    template <class Definition>
    void Link(Definition*& head, Definition& definition);

    std::unique_ptr<FACT> m_fact;
    std::deque<STAGEDEF> m_stages;
    std::deque<DIMDEF> m_dimensions;
    std::deque<ATTRDEF> m_attributes;
    std::deque<std::vector<int64_t>> m_ids;
    std::deque<std::vector<char[128]>> m_refs;
    std::vector<int64_t> m_filters;
    int m_nStageSequence = 0, m_nDimensionSequence = 0, m_nAttributeSequence = 0;
};

// Copies a text into a fixed field, cut to leave its terminator.
template <size_t N>
void SetField(char (&field)[N], const std::string& text)
{
    const size_t n = text.size() < N - 1 ? text.size() : N - 1;
    text.copy(field, n);
    field[n] = '\0';
}

} // namespace orvik::test

#endif // ORVIK_TESTING_FACT_REQUEST_H
