// Bulk operations on the private MariaDB server through the database-backed host: the seed
// model's catalogue read from the database, on MySQL, and rows read back exactly.
#ifndef ORVIK_ENGINE_DB_TESTS_BULK_DB_FIXTURE_H
#define ORVIK_ENGINE_DB_TESTS_BULK_DB_FIXTURE_H

#include "engine/db/tests/bulk_fixture.h"
#include "testing/db_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvik::test {

using Rows = std::vector<std::vector<Cell>>;

class BulkDbHostTest : public DbHostTest {
protected:
    void SetUp() override
    {
        InitializeModel(model);
        model.m_oContext.m_oXml.m_nDbType = eDbMySQL;
    }

    // Every row of the query: numbers exactly as the database returns them (NULL missing),
    // texts as read.
    Rows Read(const std::string& sql)
    {
        Rows rows;
        orvik::odbc::Cursor cursor;
        orvik::odbc::Status status = host.Db().Query(sql, cursor);
        EXPECT_TRUE(status.ok()) << sql << "\n" << status.Text();
        bool row = false;
        while (status.ok() && (status = cursor.Fetch(row)).ok() && row) {
            const DBContext& record = *cursor.Record();
            std::vector<Cell> cells;
            for (size_t c = 0; c < static_cast<size_t>(record.columnCount); ++c) {
                if (record.columns[c].type != BRIDGE_COLUMN_NUMERIC) {
                    cells.emplace_back(std::string(orvik::odbc::TextAt(record, c)));
                    continue;
                }
                const double value = orvik::odbc::NumberAt(record, c);
                cells.push_back(value == kNull ? Missing() : Cell(value));
            }
            rows.push_back(std::move(cells));
        }
        return rows;
    }

    CModel model;
};

} // namespace orvik::test

#endif // ORVIK_ENGINE_DB_TESTS_BULK_DB_FIXTURE_H
