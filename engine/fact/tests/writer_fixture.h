// What the tests of the fact-table writer and its layouts share: a request over the fake host
// (MySQL unless a test says otherwise) with stages S1 to S3 at level 2 below Resource, Activity
// and CostObject, an empty model with a builder, fact tables of the fake host with their columns,
// and the rows the writer stages, shown column by column.
#ifndef ORVIK_ENGINE_FACT_TESTS_WRITER_FIXTURE_H
#define ORVIK_ENGINE_FACT_TESTS_WRITER_FIXTURE_H

#include "engine/fact/model/model.h"
#include "engine/fact/request/progress.h"
#include "engine/fact/request/xmlcmd.h"
#include "engine/fact/tests/fact_fixture.h"
#include "engine/fact/tests/fact_model_fixture.h"
#include "engine/fact/tests/recording_notifier.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace orvik::test {

// The stage columns and measures of a stage-only user table of stages S1 to S3.
inline std::vector<std::string> StageTableColumns()
{
    return {"PeriodId", "ScenarioId", "Stage1", "Stage2", "Stage3", "Cost", "OutputQuantity", "Revenue",
            "SoldQuantity", "UserTotalDriverQuantity", "UserOutputQuantity", "TotalDriverQuantity"};
}

class WriterTest : public FactTest {
protected:
    WriterTest()
    {
        host.SetDatabaseType(5);
        for (int id : {3276, 3301, 3317, 3318})
            host.SetMessage(id, L"M" + std::to_wstring(id));
        s1 = f.b.Stage(L"S1", 101, zeltMSCV2::model::eResource);
        s2 = f.b.Stage(L"S2", 102, zeltMSCV2::model::eActivity);
        s3 = f.b.Stage(L"S3", 103, zeltMSCV2::model::eCostObject);
        f.m.assign_smem_level_ordinal();
        Request();
    }

    // A request for the stages S1 to S3 (key flags as given) into the table.
    void Request(std::vector<int> keys = {0, 0, 0}, bool suppressZeroCosts = false, bool null2None = false,
                 const wchar_t* table = L"Facts")
    {
        FACTCMD request = TestFact();
        request.m_nSuppressZeroCosts = suppressZeroCosts ? 1 : 0;
        request.m_nNullToNone = null2None ? 1 : 0;
        request.m_strFactTable = table;
        Start(request);
        std::vector<zeltMSCV2::user_stage_filter> stages;
        for (size_t i = 0; i < keys.size(); ++i) {
            const std::wstring name = L"S" + std::to_wstring(i + 1);
            stages.push_back({-1, name, name, keys[i], {}});
        }
        cmd->set_user_filters(stages);
    }

    // A table of the fake host: its columns for the schema step and for the bulk writer; it
    // exists (as every table does) unless Missing says otherwise.
    void Table(const std::string& name, const std::vector<std::string>& columns)
    {
        std::vector<Column> numeric;
        for (const std::string& c : columns)
            numeric.push_back(Num(c));
        host.ScriptMatching("FROM  " + name + "\n WHERE   1=0", ResultSet(numeric));
        host.Script("SELECT * FROM " + name, ResultSet(numeric));
        host.DefineTable(name, numeric);
    }
    // Every table exists: the existence probes count 1.
    void TablesExist() { host.ScriptMatching("COUNT\\(\\*\\) COUNT", ResultSet({Num("COUNT")}).Row({1})); }
    // The stage-only table Facts with its usage tables.
    void StageTables(std::vector<std::string> extra = {})
    {
        std::vector<std::string> columns = StageTableColumns();
        columns.insert(columns.end(), extra.begin(), extra.end());
        Table("Facts", columns);
        Table("FactsDim", {"PeriodId", "ScenarioId", "Stage", "DimensionId"});
        Table("FactsAttr", {"PeriodId", "ScenarioId", "Stage", "AttributeId"});
        TablesExist();
    }

    // Rows staged from here on are the ones Rows shows; the records of the host start afresh.
    void Mark()
    {
        host.ClearRecords();
        m_nFirstBatch = host.Batches().size();
    }

    // The rows staged into a table since the mark, each shown as its values in the columns named, joined by
    // " " ("-" for NULL, numbers with "%.15g").
    std::vector<std::string> Rows(const std::string& table, const std::vector<std::string>& columns) const
    {
        std::vector<std::string> out;
        for (size_t n = m_nFirstBatch; n < host.Batches().size(); ++n) {
            const BulkBatch& batch = host.Batches()[n];
            if (batch.table != table)
                continue;
            for (const auto& row : batch.rows) {
                std::string line;
                for (const std::string& name : columns) {
                    size_t i = 0;
                    while (i < batch.columns.size() && batch.columns[i].name != name)
                        ++i;
                    std::string value = "?";
                    if (i < row.size()) {
                        char text[40];
                        std::snprintf(text, sizeof text, "%.15g", row[i].Number());
                        value = row[i].IsMissing() ? "-" : text;
                    }
                    line += (line.empty() ? "" : " ") + value;
                }
                out.push_back(line);
            }
        }
        return out;
    }

    zeltMSCV2::model& m() { return f.m; }
    FactModelBuilder& b() { return f.b; }

    FreshModel f{2};
    zeltMSCV2::smem *s1, *s2, *s3;
    RecordingNotifier notify{1};
    size_t m_nFirstBatch = 0;
};

} // namespace orvik::test

#endif // ORVIK_ENGINE_FACT_TESTS_WRITER_FIXTURE_H
