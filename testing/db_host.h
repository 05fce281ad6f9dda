// The fake host with a real database behind it: the query, schema, statement, database-type,
// error-text and staging slots (0 to 6, 37, 38 to 41, 44, 45) are served by the private MariaDB
// server through the host's ODBC layer; every other slot stays the fake host's. Scripts and
// queued results of the fake host are not consulted: every query goes to the database.
//
// Texts travel as the host hands them over: the statement as the engine narrowed it, rows in the
// host's row records (numbers as doubles, NULL as 1.618e300, texts as UTF-8). A query's rows
// stay in its cursor until the engine moves to them; each move hands over a copy of the
// cursor's record, freed on the next move.
//
// Staged bulk rows go as the host stages them (host/odbc/bulk_stage.h): slot 38 describes the
// target table without reading it, 39 and 40 add rows to the open batch, 41 inserts the batch
// in one transaction and opens the next one unless it is the last, 45 drops an open batch. Only
// the open batch is kept (no Batches() records in this mode).
//
// With ORVIK_DB_BRIDGE=proc in the environment the same slots are served instead by costproc's
// own callback table on the stand-in host in this process (testing/proc_session.h): statements
// and queries go out as the procedure's generated source, rows come back as the procedure's row
// records. The SQL texts are recorded as in the other mode; LiveContexts counts the procedure's
// row records. The engine's database suites run in both modes.
#ifndef ORVIK_TESTING_DB_HOST_H
#define ORVIK_TESTING_DB_HOST_H

#include "host/odbc/bulk_stage.h"
#include "host/odbc/connection.h"
#include "testing/fake_host.h"
#include "testing/fake_host_test.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orvik::test {

class DbHost : public FakeHost {
public:
    DbHost();
    ~DbHost() override;

    // Whether this process serves the database slots through the procedure (ORVIK_DB_BRIDGE).
    static bool ThroughProcedure();
    // FakeHost's, then, through the procedure, the table with the procedure's database slots.
    void Install();
    void Uninstall();
    size_t LiveContexts() const;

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

    // ---- staged bulk rows (slots 38 to 41, 45) --------------------------------------------------
    int OnOpenTableForBI(const std::string& table) override;
    int OnInsertDSRow(const wchar_t* row) override;
    int OnInsertDblDSRow(const double* values) override;
    // A further batch that cannot be opened fails the commit, so that no later row is lost
    // unnoticed.
    int OnCommitToDS(int dbType, const std::string& table, int16_t lastBatch) override;
    int OnCloseDataSet() override;

public:
    // One batch that slot 41 inserted.
    struct StagedInsert {
        std::string table;
        std::size_t rows = 0;
        int dbType = 0;
        bool last = false;
    };
    const std::vector<StagedInsert>& StagedInserts() const { return m_inserts; }

private:
    int Failed(const odbc::Status& status);
    struct Procedure;
    static DbHost* s_procedureHost;
    std::unique_ptr<Procedure> m_procedure;

    odbc::ConnectionCache m_cache;
    std::map<int, std::string> m_failures;

    odbc::BulkStage m_stage;
    bool m_stageReopened = false;   // a commit has opened a further batch
    std::vector<StagedInsert> m_inserts;
};

// A test with the database-backed host installed.
using DbHostTest = HostTest<DbHost>;

} // namespace orvik::test

#endif // ORVIK_TESTING_DB_HOST_H
