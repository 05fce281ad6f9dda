// A fake host with the engine catalogue texts that the summaries render, and a command record of
// model 12, period 3, scenario 1 (named "P" and "S"), operation "A7".
#ifndef ORVIK_ENGINE_REPORT_TESTS_REPORT_FIXTURE_H
#define ORVIK_ENGINE_REPORT_TESTS_REPORT_FIXTURE_H

#include "engine/report/command_context.h"
#include "engine/report/command_records.h"
#include "engine/report/operation_summary.h"
#include "testing/fake_host_test.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace orvik::test {

inline CXML TestRecord(long messageLimit = -1, bool quiet = false)
{
    CXML record;
    record.m_nModelId = 12;
    record.m_nPeriodId = 3;
    record.m_nScenarioId = 1;
    std::strcpy(record.m_szModelName, "Costing");
    std::strcpy(record.m_szPeriodName, "P");
    std::strcpy(record.m_szScenarioName, "S");
    std::strcpy(record.m_szOperationId, "A7");
    std::strcpy(record.m_szCommand, "CALC");
    record.m_nMsgLimit = messageLimit;
    record.m_nQuiet = quiet ? 1 : 0;
    record.m_nDbType = 5;
    return record;
}

// The catalogue texts of the summary's messages.
inline void ScriptSummaryTexts(FakeHost& host)
{
    host.SetMessage(3411, L"Model");
    host.SetMessage(3412, L"Period");
    host.SetMessage(3413, L"Scenario");
    host.SetMessage(3407, L"Information");
    host.SetMessage(3408, L"Warning");
    host.SetMessage(3409, L"Error");
    host.SetMessage(3410, L"Fatal");
    host.SetMessage(3338, L"%1 messages: %2!d!");
    host.SetMessage(3066, L"... %1!d! more");
    host.SetMessage(3414, L"Equation errors");
    host.SetMessage(3415, L"Error code: ");
    host.SetMessage(3327, L"Operation summary");
    host.SetMessage(3328, L"=================");
    host.SetMessage(3157, L"Divide by zero");
    host.SetMessage(3175, L"Operation cancelled");
}

class ReportTest : public FakeHostTest {
protected:
    ReportTest()
    {
        ScriptSummaryTexts(host);
        COperationSummary::m_mapIdStrings.clear();
    }

    // The texts of the lines written through slot 33, with their levels, in order.
    std::vector<std::pair<int, std::string>> LogLines() const
    {
        std::vector<std::pair<int, std::string>> lines;
        for (const LogLine& line : host.Log())
            if (line.slot == slot::WriteMessageToLog)
                lines.emplace_back(line.level, line.text);
        return lines;
    }
};

} // namespace orvik::test

#endif // ORVIK_ENGINE_REPORT_TESTS_REPORT_FIXTURE_H
