// Database state for tests that run a command many times from the same start (the fault sweeps):
// a snapshot of tables that can be restored, the rows of a query as one text, and the tables of
// the model database.
#ifndef ORVIK_TESTING_TABLE_SNAPSHOT_H
#define ORVIK_TESTING_TABLE_SNAPSHOT_H

#include "testing/db_host.h"

#include <string>
#include <vector>

namespace orvik::test {

// Copies the tables (each into a table named after it with the prefix "zsnap_") while it lives.
class TableSnapshot {
public:
    TableSnapshot(DbHost& host, std::vector<std::string> tables);
    ~TableSnapshot();
    TableSnapshot(const TableSnapshot&) = delete;
    TableSnapshot& operator=(const TableSnapshot&) = delete;

    // Puts the copied rows back into each table, replacing what it holds.
    void Restore();

private:
    DbHost& m_host;
    std::vector<std::string> m_tables;
};

// Every row of the query, one line each, its values as text separated by "|".
std::string RowsText(DbHost& host, const std::string& sql);

// The names of the tables of the model database, lower-cased, in order.
std::vector<std::string> DatabaseTables(DbHost& host);

} // namespace orvik::test

#endif // ORVIK_TESTING_TABLE_SNAPSHOT_H
