#include "testing/db_host.h"

#include "testing/db_rows.h"

#include <memory>
#include <utility>
#include <vector>

namespace orvik::test {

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

// ---- staged bulk rows (slots 38 to 41, 45) ------------------------------------------------------

int DbHost::OnOpenTableForBI(const std::string& table)
{
    const odbc::Status status = m_stage.Open(Db(), table);
    return status.ok() ? 0 : Failed(status);
}

int DbHost::OnInsertDSRow(const wchar_t* row)
{
    if (!m_stage.IsOpen()) {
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
    const bool next = lastBatch != 1;
    // The next batch of the same table keeps the open batch's layout.
    const bool sameTable = m_stage.IsOpen() && m_stage.Table() == table;
    int result = 0;
    if (m_stage.IsOpen()) {
        const size_t rows = m_stage.Rows();
        const std::string staged = m_stage.Table();
        const odbc::Status status = m_stage.Insert(Db(), next && sameTable);
        if (!status.ok())
            result = Failed(status);
        else if (rows > 0)
            m_inserts.push_back(StagedInsert{staged, rows, dbType, !next});
    }
    if (next && !sameTable) {
        const odbc::Status status = m_stage.Open(Db(), table);
        if (!status.ok() && result == 0)
            result = Failed(status);
    }
    m_stageReopened = m_stageReopened || next;
    return result;
}

int DbHost::OnCloseDataSet()
{
    if (!m_stageReopened)
        return 1;
    if (!m_stage.IsOpen())
        return 0;
    m_stage.Close();
    return 1;
}

} // namespace orvik::test
