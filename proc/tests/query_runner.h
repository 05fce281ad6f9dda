// Runs QUERY statements of the procedure on a started state (orvik::test::ProcSession): the
// statement record with the query text and OUT=, the state's connection text, login and JVM
// options as the procedure statement leaves them; and reads what the statement left behind,
// the procedure's messages in the log and the output data set in WORK.
#ifndef ORVIK_PROC_TESTS_QUERY_RUNNER_H
#define ORVIK_PROC_TESTS_QUERY_RUNNER_H

#include "host/orvik/host.h"
#include "proc/frame.h"
#include "proc/query_bridge.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace proc {

class QueryRunner {
public:
    QueryRunner() = default;
    QueryRunner(const QueryRunner&) = delete;
    QueryRunner& operator=(const QueryRunner&) = delete;
    ~QueryRunner()
    {
        if (ProcState* state = State()) {
            state->connection = nullptr;
            state->jvmOptions = nullptr;
            state->jvmOptionCount = 0;
            PrintRecord()->statement = nullptr;
        }
    }

    // CONNECTION= of the procedure statement; none when not given.
    void Connection(std::optional<std::string> text)
    {
        m_connection = std::move(text);
        State()->connection = m_connection ? m_connection->data() : nullptr;
    }
    // USERID= and PASSWORD= as the procedure statement keeps them: 13 blanks when absent.
    void Login(const std::optional<std::string>& user, const std::optional<std::string>& password)
    {
        Field(user, State()->userId);
        Field(password, State()->password);
    }
    // JARGS= split into options.
    void JvmOptions(std::vector<std::string> options)
    {
        m_options = std::move(options);
        m_optionTexts.clear();
        for (std::string& option : m_options)
            m_optionTexts.push_back(option.data());
        State()->jvmOptions = m_optionTexts.data();
        State()->jvmOptionCount = static_cast<int32_t>(m_optionTexts.size());
    }
    // The names LOAD keeps.
    void Names(const std::string& model, const std::string& period, const std::string& scenario)
    {
        Copy(model, State()->modelName);
        Copy(period, State()->periodName);
        Copy(scenario, State()->scenarioName);
    }

    // Runs QUERY 'query' with OUT= when `out` is not empty; its result.
    int Run(const std::string& query, const std::string& out = std::string())
    {
        m_query = query;
        m_out = out;
        std::memset(&m_record, 0, sizeof m_record);
        m_record.slots[ORVIK_STATEMENT_CODE_SLOT].present = 1;
        m_record.slots[ORVIK_STATEMENT_CODE_SLOT].type = ORVIK_VALUE_NUMBER;
        m_record.slots[ORVIK_STATEMENT_CODE_SLOT].value.number = kStatementQuery;
        SetText(m_record.slots[12], m_query.data(), m_query.size());
        if (!m_out.empty())
            SetText(m_record.slots[14], m_out.data(), m_out.size());
        PrintRecord()->statement = &m_record;
        return Contributions();
    }

private:
    template <size_t N>
    static void Field(const std::optional<std::string>& value, char (&field)[N])
    {
        Copy(value ? *value : std::string(13, ' '), field);
    }
    template <size_t N>
    static void Copy(const std::string& value, char (&field)[N])
    {
        std::memset(field, 0, N);
        std::memcpy(field, value.data(), std::min(value.size(), N - 1));
    }
    static void SetText(OrvikValueSlot& slot, char* text, size_t length)
    {
        slot.present = 1;
        slot.type = ORVIK_VALUE_TEXT;
        slot.value.length = static_cast<int32_t>(length);
        slot.address = text;
    }

    std::optional<std::string> m_connection;
    std::vector<std::string> m_options;
    std::vector<char*> m_optionTexts;
    std::string m_query;
    std::string m_out;
    OrvikStatementRecord m_record{};
};

// The numbers of the procedure's messages among log lines, in order.
inline std::vector<int> ProcedureMessages(const std::vector<std::string>& log)
{
    std::vector<int> numbers;
    for (const std::string& line : log) {
        const size_t at = line.find(" 807-");
        if (at != std::string::npos)
            numbers.push_back(std::stoi(line.substr(at + 5)));
    }
    return numbers;
}

// A data set of WORK as the query wrote it.
struct WorkDataSet {
    std::vector<std::string> names;
    std::vector<int32_t> types;
    std::vector<int32_t> lengths;
    std::vector<int32_t> offsets;
    std::vector<std::vector<std::string>> texts;  // the text variables of each row
    std::vector<double> costs;                    // the number variable of each row
};

inline std::optional<WorkDataSet> ReadWork(orvik::host::Host& host, const std::string& name)
{
    const auto member = host.WorkLibrary().DataSet(name);
    if (!member)
        return std::nullopt;
    WorkDataSet out;
    for (const orvik::host::Variable& v : member->variables) {
        out.names.push_back(v.name);
        out.types.push_back(v.type);
        out.lengths.push_back(v.length);
        out.offsets.push_back(v.offset);
    }
    for (size_t r = 0; r < member->rows.Rows(); ++r) {
        std::vector<std::string> texts;
        for (size_t c = 0; c < member->variables.size(); ++c) {
            const auto& values = member->rows.Values(c);
            if (member->variables[c].type == ORVIK_VARIABLE_NUMBER) {
                out.costs.push_back(values.numbers[r]);
            } else {
                texts.push_back(values.length[r] < 0 ? std::string()
                                                     : values.bytes.substr(values.start[r],
                                                                           static_cast<size_t>(values.length[r])));
            }
        }
        out.texts.push_back(std::move(texts));
    }
    return out;
}

} // namespace proc

#endif // ORVIK_PROC_TESTS_QUERY_RUNNER_H
