// A model of the test database (model 12, period 3, scenario 1) whose catalogue the fake host
// serves, with two dimensions (7 and 9) for the dimension columns; and the table of statement
// texts per database that the statement tests run on it.
#ifndef ORVIK_ENGINE_DB_TESTS_QUERY_FIXTURE_H
#define ORVIK_ENGINE_DB_TESTS_QUERY_FIXTURE_H

#include "engine/foundation/db_type.h"
#include "engine/model/model.h"
#include "testing/catalogue.h"
#include "testing/fake_host_test.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace orvik::test {

// The statement that finds the model's dimensions for the dimension columns.
inline constexpr char kDimensionIdsSql[] =
    "SELECT  \tDIM.Id\nFROM\tM12_Dimension DIM\nORDER\tBY DIM.Id";

class ModelQueryTest : public FakeHostTest {
protected:
    void SetUp() override
    {
        ScriptCatalogue(host);
        host.Script(kDimensionIdsSql, ResultSet({Num("Id")}).Row({7}).Row({9}));
        InitializeModel(model);
        host.ClearRecords();
    }

    CModel model;
};

using Texts = std::vector<std::string>;

// What an operation sends to the host on each database, in order.
struct StatementCase {
    const char* name;
    std::function<void(CModel&)> run;
    Texts oracle;
    Texts sqlServer;
    Texts mySql;
};

inline void PrintTo(const StatementCase& c, std::ostream* out) { *out << c.name; }

// A case whose texts are the same for every database.
inline StatementCase Same(const char* name, std::function<void(CModel&)> run, Texts texts)
{
    return {name, std::move(run), texts, texts, texts};
}

// The case's name as a test name.
inline std::string CaseName(const ::testing::TestParamInfo<StatementCase>& info)
{
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

class StatementTest : public ModelQueryTest, public ::testing::WithParamInterface<StatementCase> {
protected:
    // Runs the case once per database and compares what the host received; no record is left
    // unreleased.
    void ExpectTexts()
    {
        const StatementCase& c = GetParam();
        const std::pair<int, const Texts*> databases[] = {
            {eDbOracle, &c.oracle}, {eDbSQLServer, &c.sqlServer}, {eDbMySQL, &c.mySql}};
        for (const auto& [db, expected] : databases) {
            host.SetDatabaseType(db);
            host.ClearRecords();
            c.run(model);
            EXPECT_EQ(host.Sql(), *expected) << "database " << db;
            EXPECT_EQ(host.LiveContexts(), 0u) << "database " << db;
        }
    }
};

} // namespace orvik::test

#endif // ORVIK_ENGINE_DB_TESTS_QUERY_FIXTURE_H
