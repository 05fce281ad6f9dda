// The fixture of the calculation's database tests: model 21, a model of the test's own in the
// private MariaDB server (its tables made like model 12's on first use and emptied before every
// test, its id allocator at 5000), period 3, scenario 1. Tests insert the model's rows, run the
// command objects as the command director runs them (one summary, one record) and read the
// stored rows back as numbers.
#ifndef ORVIK_ENGINE_ALGO_TESTS_CALC_DB_FIXTURE_H
#define ORVIK_ENGINE_ALGO_TESTS_CALC_DB_FIXTURE_H

#include "engine/algo/commands.h"
#include "engine/db/take_a_number.h"
#include "engine/report/operation_summary.h"
#include "engine/report/tests/report_fixture.h"
#include "host/odbc/row_record.h"
#include "testing/db_host.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <initializer_list>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace orvik::test {

// Within 1e-9 of the expected value, relative (absolute below 1); NaN stands for NULL and
// matches only NULL.
#define EXPECT_STORED(actual, expected)                                                         \
    do {                                                                                       \
        const double a_ = (actual), e_ = (expected);                                           \
        if (std::isnan(e_))                                                                    \
            EXPECT_TRUE(std::isnan(a_)) << "expected NULL, stored " << a_;                     \
        else                                                                                   \
            EXPECT_NEAR(a_, e_, 1e-9 * std::max(1.0, std::fabs(e_)));                          \
    } while (false)

class CalcDbTest : public DbHostTest {
protected:
    static constexpr long kModel = 21;
    static constexpr double kNullRead = std::numeric_limits<double>::quiet_NaN();
    // Module ids.
    static constexpr int kExternal = 0, kResource = 1, kActivity = 2, kCostObject = 3;

    CalcDbTest()
    {
        ScriptSummaryTexts(host);
        COperationSummary::m_mapIdStrings.clear();
        cTakeANumber::Reset();
        for (const char* table : kTables) {
            host.Run(std::string("CREATE TABLE IF NOT EXISTS M21_") + table + " LIKE M12_" +
                     table);
            host.Run(std::string("DELETE FROM M21_") + table);
        }
        host.Run("INSERT INTO M21_TakeANumber (PropertyGroupName, NextNumber) "
                 "VALUES ('ItemId', 5000)");
    }

    // A calculation of model 21 under operation "DBT-CALC", no message or sequence limit.
    static CXML CalcRecord()
    {
        CXML calc = TestRecord();
        calc.m_nModelId = kModel;
        calc.m_nSeqDriverLimit = -1;
        std::strcpy(calc.m_szOperationId, "DBT-CALC");
        return calc;
    }

    // ---- model rows ---------------------------------------------------------------------------------
    // kind: 1 evenly assigned, 2 percentage, 3 quantity-based, 7 sales volume, 6 calculated.
    void Driver(long id, int kind, bool fixed = true, bool variable = false, int sequence = 1,
                const std::string& formula = "", bool rule = false, const std::string& ruleText = "")
    {
        host.Run("INSERT INTO M21_Driver (Id, Name, Refnum, Type, ImplementationType, "
                 "FixedQtyFlag, VariableQtyFlag, WeightFlag, Formula, SequenceNo, UseRuleFormula, "
                 "RuleFormula) VALUES (" +
                 std::to_string(id) + ", 'D" + std::to_string(id) + "', 'DRV" +
                 std::to_string(id) + "', 6, " + std::to_string(kind) + ", " +
                 std::to_string(fixed) + ", " + std::to_string(variable) + ", 0, " +
                 Text(formula) + ", " + std::to_string(sequence) + ", " + std::to_string(rule) +
                 ", " + Text(ruleText) + ")");
    }
    // An account (entered cost 0: none) with its driver.
    void Account(long id, int module, long driver, double entered = 0.0,
                 const std::string& more = "", const std::string& values = "")
    {
        Item(id, 3, module, driver, more, values);
        if (entered != 0.0)
            Flow(900000 + id, 4, 0, id, 0.0, "CostFixed", entered);
    }
    void Center(long id, int module) { Item(id, 2, module, 0); }
    void Unit(long id, double unitCost)
    {
        Item(id, 13, kExternal, 0, ", UnitCost", ", " + Number(unitCost));
    }
    // A flow row (type 4 entered, 5 assignment, 11 internal, 12 external cost element) with its
    // fixed quantity, and one further column when named. Source 0: none.
    void Flow(long id, int type, long source, long destination, double fixedQuantity,
              const std::string& column = "", double value = 0.0)
    {
        host.Run("INSERT INTO M21_CostElement (Id, Type, PeriodId, ScenarioId, SourceId, "
                 "DestinationId, FixedQuantity" +
                 (column.empty() ? "" : ", " + column) + ") VALUES (" + std::to_string(id) + ", " +
                 std::to_string(type) + ", 3, 1, " +
                 (source == 0 ? std::string("NULL") : std::to_string(source)) + ", " +
                 std::to_string(destination) + ", " +
                 (type == 4 ? std::string("NULL") : Number(fixedQuantity)) +
                 (column.empty() ? "" : ", " + Number(value)) + ")");
    }
    void Under(long item, long parent)
    {
        static long row = 0;
        host.Run("INSERT INTO M21_DimViewHierarchy (Id, DimViewId, ItemId, ParentId) VALUES (" +
                 std::to_string(++row) + ", 1, " + std::to_string(item) + ", " +
                 std::to_string(parent) + ")");
    }

    // ---- commands -----------------------------------------------------------------------------------
    // Runs the command as the director does; false when it threw (the summary has the reason).
    template <class Command>
    bool Run()
    {
        Command command;
        try {
            command.Execute(record, &summary);
        } catch (const CZELTProcException& e) {
            thrown = e.Error();
            return false;
        }
        return true;
    }
    // The calculation's three commands in order, each after the one before succeeded.
    bool Calculate()
    {
        return Run<CAlgoCalculate>() && Run<CAlgoBalanceAdjusts>() && Run<CAlgoRollup>();
    }

    // ---- stored rows ----------------------------------------------------------------------------------
    using Row = std::vector<double>;
    // The rows of the query as numbers (NULL as NaN).
    std::vector<Row> Read(const std::string& sql)
    {
        std::vector<Row> rows;
        odbc::Cursor cursor;
        odbc::Status status = host.Db().Query(sql, cursor);
        EXPECT_TRUE(status.ok()) << sql << "\n" << status.Text();
        bool more = false;
        while (status.ok() && (status = cursor.Fetch(more)).ok() && more) {
            const DBContext& context = *cursor.Record();
            Row row;
            for (size_t c = 0; c < static_cast<size_t>(context.columnCount); ++c) {
                const double value = odbc::NumberAt(context, c);
                row.push_back(value == 1.618e300 ? kNullRead : value);
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }
    // Rows compared cell by cell as EXPECT_STORED compares.
    static void ExpectRows(const std::vector<Row>& actual, const std::vector<Row>& expected)
    {
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(actual[i].size(), expected[i].size()) << "row " << i;
            for (size_t c = 0; c < expected[i].size(); ++c) {
                SCOPED_TRACE("row " + std::to_string(i) + ", column " + std::to_string(c));
                EXPECT_STORED(actual[i][c], expected[i][c]);
            }
        }
    }
    // The named columns of the period's row of the item, in order.
    Row Stored(const std::string& table, long id, const std::string& columns,
               const std::string& more = "")
    {
        const std::vector<Row> rows =
            Read("SELECT " + columns + " FROM M21_" + table + " WHERE PeriodId = 3 AND "
                 "ScenarioId = 1 AND Id = " + std::to_string(id) + more);
        EXPECT_EQ(rows.size(), 1u) << table << " " << id;
        return rows.empty() ? Row() : rows.front();
    }
    double Value(const std::string& table, long id, const std::string& column,
                 const std::string& more = "")
    {
        const Row row = Stored(table, id, column, more);
        return row.empty() ? -1.0 : row.front();
    }
    // A column of an account, external unit, center or balance adjustment row.
    double Item(long id, const std::string& column) { return Value("AccountCenter", id, column); }
    // A column of the assignment (or other flow kind) between the two ids.
    double FlowValue(long source, long destination, const std::string& column, int type = 5)
    {
        const std::vector<Row> rows =
            Read("SELECT " + column + " FROM M21_CostElement WHERE PeriodId = 3 AND "
                 "ScenarioId = 1 AND Type = " + std::to_string(type) + " AND SourceId = " +
                 std::to_string(source) + " AND DestinationId = " + std::to_string(destination));
        EXPECT_EQ(rows.size(), 1u) << source << "->" << destination;
        return rows.empty() ? -1.0 : rows.front().front();
    }
    // The statements sent (slots 0, 5 and 6) that contain every one of the texts, ignoring case.
    std::vector<std::string> Sent(std::initializer_list<std::string> texts)
    {
        const auto lower = [](std::string text) {
            for (char& c : text)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return text;
        };
        std::vector<std::string> found;
        for (const std::string& sql : host.Sql()) {
            bool all = true;
            for (const std::string& text : texts)
                all = all && lower(sql).find(lower(text)) != std::string::npos;
            if (all)
                found.push_back(sql);
        }
        return found;
    }
    // The descriptions of the entries of a message at a level.
    std::vector<std::wstring> Texts(int level, unsigned long message)
    {
        std::vector<std::wstring> texts;
        for (const auto& [key, entries] : summary.Messages()[static_cast<short>(level)])
            if (key.GetResourceId() == message)
                for (const CErrorMessageEntry& entry : entries)
                    texts.push_back(entry.GetDescription());
        return texts;
    }
    size_t Entries(int level, unsigned long message) { return Texts(level, message).size(); }
    // The posted message numbers at a level.
    std::vector<unsigned long> Messages(int level)
    {
        std::vector<unsigned long> ids;
        for (const auto& [at, messages] : summary.Messages())
            if (static_cast<int>(at) == level)
                for (const auto& [key, entries] : messages)
                    ids.push_back(key.GetResourceId());
        return ids;
    }

    static std::string Number(double value)
    {
        char text[64];
        std::snprintf(text, sizeof text, "%.17g", value);
        return text;
    }
    static std::string Text(const std::string& text)
    {
        return text.empty() ? "NULL" : "'" + text + "'";
    }

    static constexpr const char* kTables[] = {
        "AccountCenter",  "CostElement",         "Driver",      "Dimension",
        "DimMember",      "DimLevel",            "DimView",     "DimViewOrder",
        "DimViewHierarchy", "Attribute",         "AttributePeriodic",
        "AttributeAssociation", "Cycle",         "OPERATIONCANCEL", "OPERATIONSTATUS",
        "OPERATIONSUMMARY", "TakeANumber"};

    std::wstring operationId = L"DBT-CALC";
    CXML record = CalcRecord();
    COperationSummary summary{record, operationId};
    long thrown = -1;

private:
    void Item(long id, int type, int module, long driver, const std::string& more = "",
              const std::string& values = "")
    {
        host.Run("INSERT INTO M21_AccountCenter (Id, Type, PeriodId, ScenarioId, ModuleId, Name, "
                 "Refnum, DriverId" +
                 more + ") VALUES (" + std::to_string(id) + ", " + std::to_string(type) +
                 ", 3, 1, " + std::to_string(module) + ", 'I" + std::to_string(id) + "', 'R" +
                 std::to_string(id) + "', " +
                 (driver == 0 ? std::string("NULL") : std::to_string(driver)) + values + ")");
    }
};

} // namespace orvik::test

#endif // ORVIK_ENGINE_ALGO_TESTS_CALC_DB_FIXTURE_H
