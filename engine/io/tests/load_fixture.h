// A model of the test database (model 12, period 3, scenario 1) whose catalogue the fake host
// serves with the data types of every property the loader reads, and helpers that hand the
// converters scripted rows laid out as the host lays them.
#ifndef ORVIK_ENGINE_IO_TESTS_LOAD_FIXTURE_H
#define ORVIK_ENGINE_IO_TESTS_LOAD_FIXTURE_H

#include "engine/db/model_query.h"
#include "engine/io/load_model_full.h"
#include "engine/model/model.h"
#include "testing/catalogue.h"
#include "testing/fake_host_test.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace orvik::test {

inline constexpr double kNull = 1.618e300;

inline Cell Missing() { return Cell::Missing(); }

inline std::vector<EProperty> Props(std::initializer_list<int> ids)
{
    std::vector<EProperty> properties;
    for (int id : ids)
        properties.push_back(static_cast<EProperty>(id));
    return properties;
}

// The test catalogue with the data types of the database's catalogue for the loader's
// properties.
inline std::vector<PropertyRow> LoaderProperties()
{
    std::vector<PropertyRow> rows = StandardProperties();
    const std::vector<std::pair<long, int>> extra = {
        {1002, 5}, {1003, 5}, {1009, 5}, {1017, 5}, {1018, 5}, {1023, 5}, {1024, 5},
        {1026, 5}, {1027, 5}, {1043, 5}, {1044, 2}, {1046, 2}, {1048, 5}, {1049, 5},
        {1076, 5}, {1079, 5}, {1082, 5}, {1084, 5}, {1092, 3}, {1135, 5}, {1139, 5},
        {1153, 5}, {1154, 5}, {1164, 5}, {1210, 2}, {1211, 2}, {1212, 2}, {1214, 2},
        {1216, 2}, {1217, 2}, {1218, 2}, {1219, 5}, {1228, 5}, {1231, 2}, {1233, 5},
        {1238, 2}, {1317, 128}, {1319, 2},
    };
    for (const auto& [id, type] : extra)
        rows.push_back({id, type, "P" + std::to_string(id), "P" + std::to_string(id)});
    return rows;
}

class LoaderTest : public FakeHostTest {
protected:
    void SetUp() override
    {
        ScriptCatalogue(host, LoaderProperties());
        InitializeModel(model);
        host.ClearRecords();
    }

    // Opens a query on the next queued result, whatever its text.
    void OpenOn(CModelQuery& query, ResultSet rows)
    {
        host.Queue(std::move(rows));
        query.OpenRowset(L"SELECT scripted");
    }

    // The SQL texts sent since the last ClearRecords.
    std::vector<std::string> Sent() const { return host.Sql(); }

    CModel model;
};

} // namespace orvik::test

#endif // ORVIK_ENGINE_IO_TESTS_LOAD_FIXTURE_H
