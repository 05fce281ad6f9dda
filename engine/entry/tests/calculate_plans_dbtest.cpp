// The keys a model database needs for speed: every statement that a calculation (with its balance
// adjustments and rollup) sends about the flows table, run through EXPLAIN on a generated model of
// 20,000 flows (testing/scale_model.h, tables made like the sample model's). Only the full reads
// of the flow kinds the model has may read the period's whole flows; no other statement scans
// the table, and the deletion of generated assignments, which the model has none of, is not sent.
#include "engine/entry/entry_points.h"

#include "engine/db/explicit_query.h"
#include "engine/model/model.h"
#include "testing/catalogue.h"
#include "testing/db_host.h"
#include "testing/db_rows.h"
#include "testing/fact_request.h"
#include "testing/scale_model.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <cstring>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace orvik::test {
namespace {

using orvik::testing::TextRows;

class CalculatePlansDbTest : public DbHostTest {
protected:
    CalculatePlansDbTest()
    {
        model.model = 71;
        model.accounts = 2000;
        model.flows = 20000;
        orvik::testing::CreateScaleModel(host.Db(), model);
    }
    ~CalculatePlansDbTest() override { orvik::testing::DropScaleModel(host.Db(), model); }

    CommandData Command() const
    {
        CommandData data;
        std::memset(&data, 0, sizeof data);
        data.modelId = model.model;
        data.periodId = model.period;
        data.scenarioId = model.scenario;
        SetField(data.modelName, "Scale 71");
        SetField(data.periodName, "P03");
        SetField(data.scenarioName, "ACT");
        SetField(data.operationId, "DBT-PLANS");
        data.messageLimit = -1;
        data.driverSeqLimit = -1;
        data.databaseType = 5;
        return data;
    }

    orvik::testing::ScaleModel model;
};

// The names under which a statement reads the flows table: the table's own and its aliases.
std::set<std::string> FlowNames(const std::string& sql, const std::string& table)
{
    static const std::set<std::string> kWords = {"WHERE", "INNER", "LEFT", "JOIN", "SET", "ON", "GROUP", "ORDER"};
    std::set<std::string> names = {table};
    const std::regex alias(table + R"(\s+(?:AS\s+)?([A-Za-z_]\w*))", std::regex::icase);
    for (std::sregex_iterator it(sql.begin(), sql.end(), alias), end; it != end; ++it) {
        std::string name = (*it)[1];
        std::string upper = name;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (!kWords.count(upper))
            names.insert(name);
    }
    return names;
}

// A full read: a query of the flows table alone, of the period's flows of one kind the model has
// (entered costs, 4, or assignments, 5) or of every kind.
bool IsFullRead(const std::string& sql, const std::string& table)
{
    static const std::regex kOther(R"(\bJOIN\b|,\s*M\d+_)", std::regex::icase);
    if (sql.rfind("SELECT", 0) != 0 || std::regex_search(sql, kOther))
        return false;
    std::smatch type;
    static const std::regex kType(R"(\.Type=(\d+))");
    return sql.find(table) != std::string::npos &&
           (!std::regex_search(sql, type, kType) || type[1] == "4" || type[1] == "5");
}

// Fails the test for each row of the statement's plan that reads the whole flows table, or a
// quarter of it or more.
void ExpectNoFlowScan(DbHost& host, const std::string& sql, const orvik::testing::ScaleModel& model)
{
    const std::string flows = model.Table("CostElement");
    const std::set<std::string> names = FlowNames(sql, flows);
    // id, select_type, table, type, possible_keys, key, key_len, ref, rows, Extra
    for (const auto& row : orvik::testing::QueryRows(host.Db(), "EXPLAIN " + sql)) {
        ASSERT_GE(row.size(), 9u);
        if (!names.count(row[2]))
            continue;
        const bool whole = row[3] == "ALL" || row[3] == "index" ||
                           std::atof(row[8].c_str()) >= static_cast<double>(model.flows) / 4;
        EXPECT_FALSE(whole) << "reads the whole flows table (" << row[3] << ", key " << row[5] << ", " << row[8]
                            << " rows):\n"
                            << sql;
    }
}

TEST_F(CalculatePlansDbTest, NoStatementOfACalculationScansTheFlowsTableBesideTheFullReads)
{
    host.ClearRecords();
    CommandData data = Command();
    int version = 324;
    ASSERT_EQ(cppExecuteCalc(&data, &version), 0);
    const std::string flows = model.Table("CostElement");
    int explained = 0, fullReads = 0;
    for (const std::string& sql : host.Sql()) {
        if (sql.find(flows) == std::string::npos)
            continue;
        EXPECT_NE(sql.rfind("DELETE", 0), 0u) << "a deletion the model needs none of:\n" << sql;
        if (sql.rfind("SELECT", 0) != 0 && sql.rfind("UPDATE", 0) != 0 && sql.rfind("DELETE", 0) != 0)
            continue;
        if (IsFullRead(sql, flows)) {
            ++fullReads;
            continue;
        }
        ++explained;
        // A merge's table of staged rows is gone once the merge ran: a stand-in with the flows'
        // columns and rows takes its place for the plan.
        std::smatch staged;
        static const std::regex kStaged(R"(\bM\d+P\d+S\d+_\d+\b)");
        const bool merge = std::regex_search(sql, staged, kStaged);
        if (merge)
            host.Run("CREATE TABLE " + staged.str() + " AS SELECT * FROM " + flows);
        ExpectNoFlowScan(host, sql, model);
        if (merge)
            host.Run("DROP TABLE " + staged.str());
    }
    // The calculation's, the balance adjustments' and the rollup's reads of the assignments, and
    // the statements about the other kinds and the generated flows.
    EXPECT_GE(fullReads, 3);
    EXPECT_GT(explained, 0);
    // The calculation was whole: every cost reached a cost object.
    const TextRows sums = orvik::testing::QueryRows(
        host.Db(), "SELECT ROUND((SELECT SUM(Cost) FROM " + model.Table("AccountCenter") +
                       " WHERE Type = 3 AND ModuleId = 3) - (SELECT SUM(CostFixed) FROM " + flows +
                       " WHERE Type = 4), 6)");
    EXPECT_EQ(sums, (TextRows{{"0"}}));
}

// With sources of a sales-volume driver, the deletion of their generated flows finds them through
// the keys and takes theirs only.
TEST_F(CalculatePlansDbTest, TheDeletionOfGeneratedFlowsFindsThemByTheKeys)
{
    host.Run("INSERT INTO " + model.Table("Driver") +
             " (Id, Name, Refnum, Type, ImplementationType, VariableQtyFlag, SequenceNo, UseRuleFormula) VALUES "
             "(3, 'Sales volume', 'SVOL', 6, 7, 1, 1, 0)");
    host.Run("UPDATE " + model.Table("AccountCenter") + " SET DriverId = 3 WHERE Id IN (1, 2, 3)");
    const std::string flows = model.Table("CostElement");
    const TextRows kept = orvik::testing::QueryRows(
        host.Db(), "SELECT COUNT(*) FROM " + flows + " WHERE SourceId IS NULL OR SourceId NOT IN (1, 2, 3)");
    CModel loaded;
    InitializeModel(loaded, model.model, model.period, model.scenario);
    host.ClearRecords();
    CExplicitQuery().DeleteGenAssignments(loaded, false);
    ASSERT_EQ(host.Sql().size(), 1u);
    EXPECT_EQ(orvik::testing::QueryRows(host.Db(), "SELECT COUNT(*) FROM " + flows), kept);
    ExpectNoFlowScan(host, host.Sql()[0], model);
}

} // namespace
} // namespace orvik::test
