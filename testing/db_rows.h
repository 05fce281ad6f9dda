// Query results as text, for tests against the private database server. Header only:
// include it only from tests that link orvik_odbc.
#ifndef ORVIK_TESTING_DB_ROWS_H
#define ORVIK_TESTING_DB_ROWS_H

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/odbc/connection.h"
#include "testing/db_settings.h"

namespace orvik::testing {

using TextRows = std::vector<std::vector<std::string>>;

// The connection of `cache` to the model database with the data source's own login.
inline odbc::Connection& ModelDatabase(odbc::ConnectionCache& cache) {
    odbc::Connection* db = nullptr;
    odbc::Status status = cache.Get(Database().dsn, "", "", db);
    if (!status.ok()) throw std::runtime_error(status.Text());
    return *db;
}

// Every row of `sql`, each value as text: a number with "%.15g" ("NULL" for the null
// measure), a text as the row record holds it. An error fails the current test.
inline TextRows QueryRows(odbc::Connection& db, const std::string& sql) {
    TextRows rows;
    odbc::Cursor cursor;
    odbc::Status status = db.Query(sql, cursor);
    EXPECT_TRUE(status.ok()) << sql << "\n" << status.Text();
    bool row = false;
    while (status.ok() && (status = cursor.Fetch(row)).ok() && row) {
        const DBContext* ctx = cursor.Record();
        std::vector<std::string> values;
        for (std::size_t c = 0; c < static_cast<std::size_t>(ctx->columnCount); ++c) {
            if (ctx->columns[c].type == BRIDGE_COLUMN_NUMERIC) {
                const double v = odbc::NumberAt(*ctx, c);
                char text[64];
                std::snprintf(text, sizeof text, "%.15g", v);
                values.push_back(v == BRIDGE_NULL_MEASURE ? "NULL" : text);
            } else {
                values.emplace_back(odbc::TextAt(*ctx, c));
            }
        }
        rows.push_back(std::move(values));
    }
    EXPECT_TRUE(status.ok()) << sql << "\n" << status.Text();
    return rows;
}

}  // namespace orvik::testing

#endif
