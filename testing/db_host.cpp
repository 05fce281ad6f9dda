#include "testing/db_host.h"

#include "engine/foundation/bridge.h"
#include "host/orvik/host.h"
#include "proc/callback_table.h"
#include "proc/module.h"
#include "proc/pass_through.h"
#include "testing/db_rows.h"
#include "testing/proc_session.h"

#include <cstdlib>
#include <cstring>
#include <memory>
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
    static void Log(std::string_view line) { s_procedureHost->AddLog(LogLine{slot::LogText, std::string(line)}); }
    static const BridgeCallbackTable& P() { return proc::CallbackTable(); }
    static DbHost& H() { return *s_procedureHost; }

    static int Open(const char* sql, DBContext** ctx)
    {
        H().Count(slot::Open);
        H().RecordSql(slot::Open, sql);
        return P().Open(sql, ctx);
    }
    static int GetTableSchema(const char* sql, DBContext** ctx)
    {
        H().Count(slot::GetTableSchema);
        H().RecordSql(slot::GetTableSchema, sql);
        return P().GetTableSchema(sql, ctx);
    }
    static int ExecuteSQL(const char* sql)
    {
        H().Count(slot::ExecuteSQL);
        H().RecordSql(slot::ExecuteSQL, sql);
        return P().ExecuteSQL(sql);
    }

    BridgeCallbackTable Table(const BridgeCallbackTable& fake) const
    {
        BridgeCallbackTable t = fake;
        const BridgeCallbackTable& p = P();
        t.Open = &Open;
        t.CloseContext = p.CloseContext;
        t.MoveFirst = p.MoveFirst;
        t.MoveNext = p.MoveNext;
        t.MoveLast = p.MoveLast;
        t.GetTableSchema = &GetTableSchema;
        t.ExecuteSQL = &ExecuteSQL;
        t.GetDatabaseType = p.GetDatabaseType;
        t.OpenTableForBI = p.OpenTableForBI;
        t.InsertDSRow = p.InsertDSRow;
        t.InsertDblDSRow = p.InsertDblDSRow;
        t.CommitToDS = p.CommitToDS;
        t.GetErrorInfo = p.GetErrorInfo;
        t.CloseDataSet = p.CloseDataSet;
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
    m_procedure->table = m_procedure->Table(Table());
    register_funcs(&m_procedure->table);
}

void DbHost::Uninstall()
{
    FakeHost::Uninstall();
    m_procedure.reset();
    if (s_procedureHost == this)
        s_procedureHost = nullptr;
}

size_t DbHost::LiveContexts() const
{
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
    m_failures[status.code] = status.Text();
    return status.code;
}

int DbHost::RunQuery(const std::string& sql, ResultSet& result)
{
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
    return it != m_failures.end() ? it->second : FakeHost::ErrorText(code);
}

} // namespace orvik::test
