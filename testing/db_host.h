// The fake host with a real database behind it: the query, schema, statement, database-type and
// error-text slots (0 to 6, 37, 44) are served by the private MariaDB server through the host's
// ODBC layer; every other slot stays the fake host's. Scripts and queued results of the fake
// host are not consulted: every query goes to the database.
//
// Texts travel as the host hands them over: the statement as the engine narrowed it, rows in the
// host's row records (numbers as doubles, NULL as 1.618e300, texts as UTF-8). A query's rows
// stay in its cursor until the engine moves to them; each move hands over a copy of the
// cursor's record, freed on the next move.
#ifndef ORVIK_TESTING_DB_HOST_H
#define ORVIK_TESTING_DB_HOST_H

#include "host/odbc/connection.h"
#include "testing/fake_host.h"
#include "testing/fake_host_test.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace orvik::test {

class DbHost : public FakeHost {
public:
    DbHost() = default;

    // The connection to the model database (the data source's own login), opened on first use.
    // Throws std::runtime_error when the server is not running.
    odbc::Connection& Db();
    // Runs a statement directly, outside the callback table; a failure fails the current test.
    void Run(const std::string& sql);

protected:
    int RunQuery(const std::string& sql, ResultSet& result) override;
    // Describes the query's columns without fetching its rows.
    int RunSchemaQuery(const std::string& sql, ResultSet& result) override;
    int RunStatement(const std::string& sql) override;
    int DatabaseType() override;
    // The driver's text of the last failure that returned this code.
    std::string ErrorText(int code) override;

private:
    int Failed(const odbc::Status& status);

    odbc::ConnectionCache m_cache;
    std::map<int, std::string> m_failures;
};

// A test with the database-backed host installed.
using DbHostTest = HostTest<DbHost>;

} // namespace orvik::test

#endif // ORVIK_TESTING_DB_HOST_H
