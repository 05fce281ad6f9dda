/*
 * Keeps zsnap_ copies of tables and puts their rows back on demand. The constructor drops any old
 * copy, creates a new one with the source's definition and copies every row. Restore empties each
 * table and refills it from its copy, and the destructor drops the copies. RowsText and
 * DatabaseTables turn QueryRows results into text or names.
 */
#include "testing/table_snapshot.h"

#include "testing/db_rows.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace orvik::test {
namespace {

std::string Copy(const std::string& table) { return "zsnap_" + table; }

} // namespace

TableSnapshot::TableSnapshot(DbHost& host, std::vector<std::string> tables)
    : m_host(host), m_tables(std::move(tables))
{
    for (const std::string& table : m_tables) {
        // Dropping first stops a copy left behind by an earlier run from making CREATE TABLE fail.
        m_host.Run("DROP TABLE IF EXISTS " + Copy(table));
        m_host.Run("CREATE TABLE " + Copy(table) + " LIKE " + table);
        m_host.Run("INSERT INTO " + Copy(table) + " SELECT * FROM " + table);
    }
}

TableSnapshot::~TableSnapshot()
{
    for (const std::string& table : m_tables)
        m_host.Run("DROP TABLE IF EXISTS " + Copy(table));
}

void TableSnapshot::Restore()
{
    for (const std::string& table : m_tables) {
        // Deleting every row first also removes rows added since the snapshot, so the table ends
        // up exactly as copied.
        m_host.Run("DELETE FROM " + table);
        m_host.Run("INSERT INTO " + table + " SELECT * FROM " + Copy(table));
    }
}

std::string RowsText(DbHost& host, const std::string& sql)
{
    std::string text;
    for (const std::vector<std::string>& row : orvik::testing::QueryRows(host.Db(), sql)) {
        for (size_t c = 0; c < row.size(); ++c)
            text += (c ? "|" : "") + row[c];
        text += '\n';
    }
    return text;
}

std::vector<std::string> DatabaseTables(DbHost& host)
{
    std::vector<std::string> tables;
    for (const std::vector<std::string>& row : orvik::testing::QueryRows(
             host.Db(), "SELECT LOWER(table_name) FROM information_schema.tables WHERE "
                        "table_schema = SCHEMA() ORDER BY 1"))
        tables.push_back(row.front());
    return tables;
}

} // namespace orvik::test
