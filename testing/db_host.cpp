#include "testing/db_host.h"

#include "engine/foundation/bridge.h"
#include "host/orvik/host.h"
#include "proc/bulk_load.h"
#include "proc/callback_table.h"
#include "proc/module.h"
#include "proc/pass_through.h"
#include "testing/db_rows.h"
#include "testing/proc_session.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace orvik::test {

// The procedure's database slots on the stand-in host, recording as the fake host records.
struct DbHost::Procedure {
    Procedure()
        : orvik(Config(), [](std::string_view line) { Log(line); }, [](std::string_view) {})
    {
        std::string error;
        if (!orvik.Start(error))
            throw std::runtime_error("the stand-in host did not start: " + error);
        mcn_main(orvik.Block(), &orvik);
        session = std::make_unique<ProcSession>(orvik::testing::Database().dsn);
        // The executor keeps the database type for a statement; so does this host.
        session->SetDatabaseType(proc::GetDatabaseType());
    }
    ~Procedure() { session.reset(); }

    static host::HostConfig Config()
    {
        host::HostConfig config;
        config.catalogDir = ORVIK_CATALOG_DIR;
        return config;
    }
    // Dereferences s_procedureHost, which Install sets before it constructs the Procedure.
    static void Log(std::string_view line) { s_procedureHost->AddLog(LogLine{slot::LogText, std::string(line)}); }
    static const BridgeCallbackTable& P() { return proc::CallbackTable(); }
    static DbHost& H() { return *s_procedureHost; }

    // A slot of the procedure's, counted and failed on request as the fake host's slots are;
    // a failing move still releases the record it was passed.
    template <int Slot, auto Member, typename... Args>
    static int Serve(Args... args)
    {
        int code = 0;
        // Enter decides whether this call fails with code. On a failing call with a DBContext**
        // argument, the record is freed so no record is left live.
        if (H().Enter(Slot, code)) {
            if constexpr (sizeof...(Args) > 0 && (std::is_same_v<Args, DBContext**> || ...))
                proc::FreeDBContext(std::get<DBContext**>(std::tuple<Args...>(args...)));
            return code;
        }
        // For these slots the first argument is the SQL text, and it is recorded before the
        // procedure runs it.
        if constexpr (Slot == slot::Open || Slot == slot::GetTableSchema || Slot == slot::ExecuteSQL)
            H().RecordSql(Slot, std::get<0>(std::tuple<Args...>(args...)));
        // Member is a pointer to a member of the callback table and selects the procedure's own
        // slot.
        return (P().*Member)(args...);
    }

    static int CommitToDS(int dbType, const char* table, int16_t lastBatch)
    {
        // The row count and the staged table name are taken before the commit, so the record
        // describes the batch as it was staged.
        const size_t rows = proc::active ? static_cast<size_t>(proc::nRowCount) : 0;
        const std::string staged = proc::gDSContext.table;
        const int result = Serve<slot::CommitToDS, &BridgeCallbackTable::CommitToDS>(dbType, table, lastBatch);
        // Only a successful commit that had rows is recorded, marked as last when lastBatch is 1.
        if (result == 0 && rows > 0)
            H().m_inserts.push_back(StagedInsert{staged, rows, dbType, lastBatch == 1});
        return result;
    }

    BridgeCallbackTable Table(const BridgeCallbackTable& fake) const
    {
        using T = BridgeCallbackTable;
        // Starts from the fake host's table, so slots not replaced here keep the fake host's
        // handlers.
        BridgeCallbackTable t = fake;
        t.Open = &Serve<slot::Open, &T::Open, const char*, DBContext**>;
        t.CloseContext = &Serve<slot::CloseContext, &T::CloseContext, DBContext**>;
        t.MoveFirst = &Serve<slot::MoveFirst, &T::MoveFirst, DBContext**>;
        t.MoveNext = &Serve<slot::MoveNext, &T::MoveNext, DBContext**>;
        t.MoveLast = &Serve<slot::MoveLast, &T::MoveLast, DBContext**>;
        t.GetTableSchema = &Serve<slot::GetTableSchema, &T::GetTableSchema, const char*, DBContext**>;
        t.ExecuteSQL = &Serve<slot::ExecuteSQL, &T::ExecuteSQL, const char*>;
        t.GetDatabaseType = &Serve<slot::GetDatabaseType, &T::GetDatabaseType>;
        t.OpenTableForBI = &Serve<slot::OpenTableForBI, &T::OpenTableForBI, const char*, DBContext**>;
        t.InsertDSRow = &Serve<slot::InsertDSRow, &T::InsertDSRow, const wchar_t*>;
        t.InsertDblDSRow = &Serve<slot::InsertDblDSRow, &T::InsertDblDSRow, double*>;
        t.CommitToDS = &CommitToDS;
        t.GetErrorInfo = &Serve<slot::GetErrorInfo, &T::GetErrorInfo, int, BRIXErrInfo*>;
        t.CloseDataSet = &Serve<slot::CloseDataSet, &T::CloseDataSet, int16_t>;
        return t;
    }

    host::Host orvik;
    std::unique_ptr<ProcSession> session;
    BridgeCallbackTable table{};
};

DbHost* DbHost::s_procedureHost = nullptr;

DbHost::DbHost() = default;

DbHost::~DbHost() { Uninstall(); }

bool DbHost::ThroughProcedure()
{
    // Unset or any value other than "proc" keeps the plain fake host.
    const char* bridge = std::getenv("ORVIK_DB_BRIDGE");
    return bridge && std::strcmp(bridge, "proc") == 0;
}

void DbHost::Install()
{
    FakeHost::Install();
    if (!ThroughProcedure())
        return;
    orvik::testing::Database(); // the private data sources, before any ODBC call
    s_procedureHost = this;
    m_procedure = std::make_unique<Procedure>();
    // The wrapped table lives in the Procedure, so the address given to register_funcs stays valid
    // until Uninstall.
    m_procedure->table = m_procedure->Table(Table());
    register_funcs(&m_procedure->table);
}

void DbHost::Uninstall()
{
    FakeHost::Uninstall();
    m_procedure.reset();
    // Clears the pointer only if it still refers to this host.
    if (s_procedureHost == this)
        s_procedureHost = nullptr;
}

size_t DbHost::LiveContexts() const
{
    // With the procedure installed, live records are counted by the procedure rather than by the
    // fake host.
    return m_procedure ? static_cast<size_t>(proc::LiveRowRecords()) : FakeHost::LiveContexts();
}

namespace {

std::vector<Column> Columns(const std::vector<odbc::ColumnInfo>& infos)
{
    std::vector<Column> columns;
    for (const odbc::ColumnInfo& info : infos) {
        if (info.kind == odbc::ColumnKind::Number)
            columns.push_back(Num(info.name));
        else
            columns.push_back(Text(info.name, info.octets > 0 ? static_cast<long>(info.octets) : 255));
    }
    return columns;
}

} // namespace

odbc::Connection& DbHost::Db() { return orvik::testing::ModelDatabase(m_cache); }

void DbHost::Run(const std::string& sql)
{
    const odbc::Status status = Db().Execute(sql);
    EXPECT_TRUE(status.ok()) << sql << "\n" << status.Text();
}

int DbHost::Failed(const odbc::Status& status)
{
    // Keeps one text per code, so a later failure with the same code replaces it.
    m_failures[status.code] = status.Text();
    return status.code;
}

int DbHost::RunQuery(const std::string& sql, ResultSet& result)
{
    // Shared, so the lambda stored in result.more keeps the cursor alive after RunQuery returns.
    auto cursor = std::make_shared<odbc::Cursor>();
    const odbc::Status status = Db().Query(sql, *cursor);
    if (!status.ok())
        return Failed(status);
    result = ResultSet(Columns(cursor->Columns()));
    // The rows stay in the cursor until the engine moves to them.
    result.more = [this, cursor](const DBContext*& record) {
        bool row = false;
        const odbc::Status fetched = cursor->Fetch(row);
        if (!fetched.ok())
            return Failed(fetched);
        // The end of the cursor is reported as kEndOfData, and a fetch error is reported as its
        // recorded code.
        if (!row)
            return kEndOfData;
        record = cursor->Record();
        return 0;
    };
    return 0;
}

int DbHost::RunSchemaQuery(const std::string& sql, ResultSet& result)
{
    std::vector<odbc::ColumnInfo> columns;
    const odbc::Status status = Db().Describe(sql, columns);
    if (!status.ok())
        return Failed(status);
    // The result gets columns only and no source of rows.
    result = ResultSet(Columns(columns));
    return 0;
}

int DbHost::RunStatement(const std::string& sql)
{
    const odbc::Status status = Db().Execute(sql);
    return status.ok() ? 0 : Failed(status);
}

int DbHost::DatabaseType() { return Db().Kind(); }

std::string DbHost::ErrorText(int code)
{
    const auto it = m_failures.find(code);
    // Codes this host did not record fall back to the fake host's text.
    return it != m_failures.end() ? it->second : FakeHost::ErrorText(code);
}

// ---- staged bulk rows (slots 38 to 41, 45) ------------------------------------------------------

int DbHost::OnOpenTableForBI(const std::string& table)
{
    const odbc::Status status = m_stage.Open(Db(), table);
    return status.ok() ? 0 : Failed(status);
}

int DbHost::OnInsertDSRow(const wchar_t* row)
{
    if (!m_stage.IsOpen()) {
        // With no open stage, the row is only logged and the call still returns 0.
        AddLog(LogLine{slot::InsertDSRow, "add row xvput error"});
        return 0;
    }
    if (!m_stage.AddTextRow(row))
        AddLog(LogLine{slot::InsertDSRow, "not a number: " + m_stage.BadField()});
    return 0;
}

int DbHost::OnInsertDblDSRow(const double* values)
{
    if (!m_stage.IsOpen()) {
        AddLog(LogLine{slot::InsertDblDSRow, "add row xvput error"});
        return 0;
    }
    m_stage.AddNumberRow(values);
    return 0;
}

int DbHost::OnCommitToDS(int dbType, const std::string& table, int16_t lastBatch)
{
    // lastBatch 1 marks the final batch; any other value means another batch follows.
    const bool next = lastBatch != 1;
    // The next batch of the same table keeps the open batch's layout.
    const bool sameTable = m_stage.IsOpen() && m_stage.Table() == table;
    int result = 0;
    if (m_stage.IsOpen()) {
        const size_t rows = m_stage.Rows();
        const std::string staged = m_stage.Table();
        const odbc::Status status = m_stage.Insert(Db(), next && sameTable);
        // Inserts the staged rows and passes the second argument `next && sameTable`, so only a
        // following batch of the same table keeps the layout. For example, two batches of table T
        // call with lastBatch 0 and then 1: both insert, neither reopens, and only the second is
        // recorded as the last.
        if (!status.ok())
            result = Failed(status);
        else if (rows > 0)
            m_inserts.push_back(StagedInsert{staged, rows, dbType, !next});
    }
    // A following batch for a different table, or for a host with no open stage, opens a fresh
    // stage on the named table.
    if (next && !sameTable) {
        const odbc::Status status = m_stage.Open(Db(), table);
        if (!status.ok() && result == 0)
            result = Failed(status);
    }
    // Stays true once any commit has announced a following batch.
    m_stageReopened = m_stageReopened || next;
    return result;
}

int DbHost::OnCloseDataSet()
{
    // Returns 1 when no stage was ever reopened, 0 when one was reopened but none is open now, and
    // otherwise closes the stage and returns 1.
    if (!m_stageReopened)
        return 1;
    if (!m_stage.IsOpen())
        return 0;
    m_stage.Close();
    return 1;
}

} // namespace orvik::test
