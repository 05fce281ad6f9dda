// The fixture of the algorithm tests: a fake host with the summary texts, a calculation record of
// model 12, period 3, scenario 1 (operation "A7", no message limit, no sequenced-driver limit),
// and a model bound to it with the pipeline's companions: a loader that reads nothing, a saver
// that saves nothing, the real equation adaptor and the sequenced-driver engine. Models are
// built in code.
#ifndef ORVIK_ENGINE_ALGO_TESTS_ALGO_FIXTURE_H
#define ORVIK_ENGINE_ALGO_TESTS_ALGO_FIXTURE_H

#include "engine/formula/equation_adaptor.h"
#include "engine/formula/seq_driver_engine.h"
#include "engine/io/loader.h"
#include "engine/io/saver.h"
#include "engine/report/tests/report_fixture.h"
#include "testing/fake_host_test.h"
#include "testing/model_builder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orvik::test {

constexpr double kNull = 1.618e300;

// Every posted message entry as "<number> <level> <item type> <source>-><destination>", or
// "<number> <level> <item type> <item>" for an entry of one item (a message without entries
// as "<number> <level>"), by level, then message, then posting order.
inline std::vector<std::string> PostedEntries(COperationSummary& summary)
{
    std::vector<std::string> posted;
    for (const auto& [level, messages] : summary.Messages())
        for (const auto& [key, entries] : messages) {
            if (entries.empty())
                posted.push_back(std::to_string(key.GetResourceId()) + " " +
                                 std::to_string(level));
            for (const CErrorMessageEntry& entry : entries) {
                const auto id = [](unsigned long value) {
                    return std::to_string(static_cast<long>(value));
                };
                const bool item = entry.GetSourceId() == 0 && entry.GetDestinationId() == 0 &&
                                  entry.GetItemId() != 0;
                posted.push_back(std::to_string(key.GetResourceId()) + " " +
                                 std::to_string(level) + " " +
                                 std::to_string(entry.GetItemType()) + " " +
                                 (item ? id(entry.GetItemId())
                                       : id(entry.GetSourceId()) + "->" +
                                             id(entry.GetDestinationId())));
            }
        }
    return posted;
}

// Every posted equation error as "<code> <item type> <id> <second id>".
inline std::vector<std::string> PostedEqnErrorsOf(COperationSummary& summary)
{
    std::vector<std::string> posted;
    for (const auto& [code, entries] : summary.EqnErrors())
        for (const CEqnErrorEntry& entry : entries)
            posted.push_back(std::to_string(code) + " " + std::to_string(entry.GetItemType()) +
                             " " + std::to_string(entry.GetItemId()) + " " +
                             std::to_string(entry.GetSecondId()));
    return posted;
}

class AlgoTest : public FakeHostTest {
protected:
    AlgoTest()
    {
        ScriptSummaryTexts(host);
        COperationSummary::m_mapIdStrings.clear();
        record.m_nSeqDriverLimit = -1;
        Bind();
    }

    // The model's working context is a copy of the command's, which outlives it.
    void Bind()
    {
        context.emplace(record, L"Calculate", &summary);
        m.m_oContext = *context;
    }

    // A driver with every setting given (sequence 1 unless told).
    CDriver& Driver(long id, EDriverType type, bool fixed, bool variable, bool weighted,
                    int idleMethod = 0, long sequence = 1, const std::wstring& formula = L"")
    {
        return m.m_mapDrivers
            .insert_or_assign(id, CDriver(id, L"D" + std::to_wstring(id), type, fixed, variable,
                                          weighted, formula, sequence, ePropNone, ePropNone,
                                          EIdleQuantity(idleMethod), false, EDriverQuantityType(0),
                                          false, L""))
            .first->second;
    }

    std::vector<std::string> Posted() { return PostedEntries(summary); }
    std::vector<std::string> PostedEqnErrors() { return PostedEqnErrorsOf(summary); }

    std::wstring operationId = L"A7";
    CXML record = TestRecord();
    COperationSummary summary{record, operationId};
    std::optional<CCommandContext> context;
    CModel m;
    ModelBuilder b{m};
    CLoadAssertion loader{m};
    CSaver saver{m};
    CEquationAdaptor adaptor{m, loader};
    CSeqDrvrEngine engine{m, adaptor};
};

// A pass that records every account visit and flow it is handed ("v<id>", "A<source>><dest>"
// for assignments, "I" for internal and "X" for external cost elements), then does what the
// pass does.
template <class Pass>
class RecordingPass : public Pass {
public:
    using Pass::Pass;

    void VisitAccount(CAccount& a) override
    {
        visits.push_back("v" + std::to_string(a.Id()));
        Pass::VisitAccount(a);
    }
    void VisitAssignment(CAssignment& f) override
    {
        Add("A", f);
        Pass::VisitAssignment(f);
    }
    void VisitIBOC(CIBOC& f) override
    {
        Add("I", f);
        Pass::VisitIBOC(f);
    }
    void VisitXBOC(CXBOC& f) override
    {
        Add("X", f);
        Pass::VisitXBOC(f);
    }

    std::vector<std::string> visits;

protected:
    void Add(const char* kind, const CAllocation& flow)
    {
        visits.push_back(std::string(kind) + std::to_string(flow.SrcId()) + ">" +
                         std::to_string(flow.DestId()));
    }
};

} // namespace orvik::test

#endif // ORVIK_ENGINE_ALGO_TESTS_ALGO_FIXTURE_H
