// The bulk operations over the recording fake host: the model of the test catalogue on MySQL,
// a recorder of the engine log's closing scopes, and tables defined for the rowset's schema query
// and the host's staging.
#ifndef ORVIK_ENGINE_DB_TESTS_BULK_FIXTURE_H
#define ORVIK_ENGINE_DB_TESTS_BULK_FIXTURE_H

#include "engine/db/bulk_ops.h"
#include "engine/foundation/log.h"
#include "engine/model/model.h"
#include "testing/catalogue.h"
#include "testing/fake_host_test.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace orvik::test {

inline constexpr double kNull = 1.618e300;

inline Cell Missing() { return Cell::Missing(); }

inline EProperty P(int id) { return static_cast<EProperty>(id); }

// The engine log's closing scopes: name, count and units.
struct Scope {
    std::string name;
    double count;
    std::string units;
};

class ScopeRecorder : public CLogger {
public:
    explicit ScopeRecorder(std::vector<Scope>& scopes) : m_scopes(scopes) {}
    void OnComplete(const BenchmarkStack& stack) override
    {
        m_scopes.push_back({stack.back().Name(), stack.back().Count(), stack.back().UOM()});
    }
    void print(bool, const char*) override {}

private:
    std::vector<Scope>& m_scopes;
};

// Deletes the operation at the end of the scope.
using BulkOp = std::unique_ptr<CBulkIns, void (*)(CBulkIns*)>;
using UpdateOp = std::unique_ptr<CBulkUpd, void (*)(CBulkUpd*)>;

// A bulk update through the factory, ended when the pointer goes.
inline UpdateOp BeginUpdate(CModel& model, EItemType type, const std::vector<EProperty>& props,
                            const std::vector<long>& dims = {})
{
    return UpdateOp(CBulkOpFactory::BeginBulkUpdateOp(model, type, props, dims),
                    &CBulkOpFactory::EndBulkUpdateOp);
}

class BulkTest : public FakeHostTest {
protected:
    void SetUp() override
    {
        ScriptCatalogue(host);
        InitializeModel(model);
        model.m_oContext.m_oXml.m_nDbType = eDbMySQL;
        host.SetDatabaseType(eDbMySQL);
        DefineTable("M12_Cycle", {Num("Id"), Num("ItemId"), Num("PeriodId"), Num("ScenarioId")});
        DefineTable("M12_ContribRes", {Num("PeriodId"), Num("ScenarioId"), Num("SourceId"),
                                       Num("DestinationId"), Num("Contribution")});
        g_log.AddLogger(new ScopeRecorder(scopes));
        host.ClearRecords();
    }
    void TearDown() override { g_log.ClearAllLoggers(); }

    // The table's columns for the rowset's schema query (slot 5) and the host's staging (38).
    void DefineTable(const std::string& name, std::vector<Column> columns)
    {
        host.Script("SELECT * FROM " + name, ResultSet(columns));
        host.DefineTable(name, std::move(columns));
    }

    BulkOp Begin(EItemType type)
    {
        return BulkOp(CBulkOpFactory::BeginBulkInsertOp(model, type),
                      &CBulkOpFactory::EndBulkInsertOp);
    }

    // The counts of the "Write to database" lines, in order.
    std::vector<double> WriteCounts() const
    {
        std::vector<double> counts;
        for (const Scope& scope : scopes) {
            if (scope.name == "Write to database") {
                EXPECT_EQ(scope.units, "rows");
                counts.push_back(scope.count);
            }
        }
        return counts;
    }

    std::vector<size_t> BatchSizes() const
    {
        std::vector<size_t> sizes;
        for (const BulkBatch& batch : host.Batches())
            sizes.push_back(batch.rows.size());
        return sizes;
    }

    CModel model;
    std::vector<Scope> scopes;
};

} // namespace orvik::test

#endif // ORVIK_ENGINE_DB_TESTS_BULK_FIXTURE_H
