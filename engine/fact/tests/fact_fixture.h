// A fake host with the catalogue texts that the fact engine's reports and summary render, and a
// fact request of model 12, period 3, scenario 1 ("March", "Actual"), operation "F7".
#ifndef ORVIK_ENGINE_FACT_TESTS_FACT_FIXTURE_H
#define ORVIK_ENGINE_FACT_TESTS_FACT_FIXTURE_H

#include "engine/fact/request/operation_summary.h"
#include "engine/fact/request/xmlcmd.h"
#include "engine/report/command_records.h"
#include "engine/report/tests/report_fixture.h"
#include "testing/fake_host_test.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orvik::test {

inline FACTCMD TestFact(long messageLimit = -1)
{
    FACTCMD fact;
    fact.m_nModelId = 12;
    fact.m_nPeriodId = 3;
    fact.m_nScenarioId = 1;
    fact.m_nPairCount = 1;
    std::strcpy(fact.m_szModelName, "Costing");
    std::strcpy(fact.m_szPeriodName, "March");
    std::strcpy(fact.m_szScenarioName, "Actual");
    fact.m_strOperationId = L"F7";
    fact.m_nMsgLimit = messageLimit;
    fact.m_nMethod = 1;
    fact.m_strMethod = L"MSC";
    fact.m_strFactTable = L"Facts";
    fact.m_strExternalName = L"Cube";
    fact.m_nDbType = 5;
    fact.m_nCubeConfigId = 4;
    return fact;
}

// The catalogue texts of the summaries and of the fact engine's reports.
inline void ScriptFactTexts(FakeHost& host)
{
    ScriptSummaryTexts(host);
    const std::pair<int, const wchar_t*> texts[] = {
        {3089, L"Unexpected error"},                    {3254, L"Operation cancelled"},
        {3334, L"%s"},          {3333, L"%s in %s"},    {3335, L"Cycle %d"},
        {3337, L"%s rows for %s"},                      {3339, L"%1 / %2"},
        {3341, L"%s stopped: %s"},                      {3297, L"rows counted"},
        {3292, L"Multi-stage"}, {3293, L"Resource contribution"},
        {3295, L"Build"},       {3296, L"Count rows"},
    };
    for (const auto& [id, text] : texts)
        host.SetMessage(id, text);
}

// The messages of a summary as "level/number: entry entry".
inline std::vector<std::string> SummaryReports(zeltMSCV2::COperationSummaryMSCV2& summary)
{
    std::vector<std::string> out;
    for (auto& [level, messages] : summary.Messages())
        for (auto& [key, entries] : messages) {
            std::string line = std::to_string(level) + "/" + std::to_string(key.GetResourceId()) + ":";
            for (const auto& entry : entries)
                line += " " + std::string(entry.GetMessage().begin(), entry.GetMessage().end());
            out.push_back(line);
        }
    return out;
}

// A request object over a fake host: the summary and the request are built per test.
class FactTest : public ReportTest {
protected:
    FactTest() { ScriptFactTexts(host); }

    void Start(FACTCMD request)
    {
        fact = std::move(request);
        summary = std::make_unique<zeltMSCV2::COperationSummaryMSCV2>(fact);
        cmd = std::make_unique<zeltMSCV2::xmlcmd>(fact, summary.get());
    }

    std::vector<std::string> Reports() { return SummaryReports(*summary); }

    FACTCMD fact;
    std::unique_ptr<zeltMSCV2::COperationSummaryMSCV2> summary;
    std::unique_ptr<zeltMSCV2::xmlcmd> cmd;
};

} // namespace orvik::test

#endif // ORVIK_ENGINE_FACT_TESTS_FACT_FIXTURE_H
