// Query tests on the private MariaDB server: the seed model (model 12, period 3, scenario 1)
// with its catalogue read from the database, and rows read back as text.
#ifndef ORVIK_ENGINE_DB_TESTS_QUERY_DB_FIXTURE_H
#define ORVIK_ENGINE_DB_TESTS_QUERY_DB_FIXTURE_H

#include "engine/db/model_query.h"
#include "engine/model/model.h"
#include "testing/catalogue.h"
#include "testing/db_host.h"
#include "testing/db_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace orvik::test {

using Rows = std::vector<std::vector<std::string>>;

inline EProperty P(int id) { return static_cast<EProperty>(id); }

inline std::vector<EProperty> Props(std::initializer_list<int> ids)
{
    std::vector<EProperty> properties;
    for (int id : ids)
        properties.push_back(P(id));
    return properties;
}

class QueryDbTest : public DbHostTest {
protected:
    void SetUp() override
    {
        InitializeModel(model);
        host.ClearRecords();
    }

    // Every row of the open result, each value as text: a number with "%.15g" ("NULL" when
    // NULL), a text as read.
    Rows ReadAll(CModelQuery& query)
    {
        Rows rows;
        while (query.MoveNext() == 0) {
            std::vector<std::string> row;
            for (unsigned long c = 1; c <= query.GetColumnCount(); ++c) {
                if (query.GetColumnType(c) == 5) {
                    char text[64];
                    std::snprintf(text, sizeof text, "%.15g", query.GetDouble(model, c, 0.0));
                    row.push_back(query.IsNull(c) ? "NULL" : text);
                } else {
                    const std::wstring wide = query.GetWSTR(c);
                    row.emplace_back(wide.begin(), wide.end());
                }
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }

    // ReadAll, sorted as text.
    Rows ReadSorted(CModelQuery& query)
    {
        Rows rows = ReadAll(query);
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    Rows Select(EItemType type, std::vector<EProperty> properties, EQryFlags flags = eQryNone,
                std::vector<long> ids = {})
    {
        CModelQuery query;
        EXPECT_EQ(query.Open(model, type, properties, ids, flags), 0);
        return ReadSorted(query);
    }

    Rows Direct(const std::string& sql) { return orvik::testing::QueryRows(host.Db(), sql); }

    CModel model;
};

} // namespace orvik::test

#endif // ORVIK_ENGINE_DB_TESTS_QUERY_DB_FIXTURE_H
