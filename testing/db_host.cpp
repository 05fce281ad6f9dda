#include "testing/db_host.h"

#include "testing/db_rows.h"

#include <cstring>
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

// The current row of a cursor as cells, one per column.
std::vector<Cell> Cells(const DBContext& record)
{
    std::vector<Cell> cells;
    for (int64_t c = 0; c < record.columnCount; ++c) {
        const DBColumnDesc& desc = record.columns[c];
        const char* value = record.row + desc.offset;
        if (desc.type == BRIDGE_COLUMN_NUMERIC) {
            double number = 0.0;
            std::memcpy(&number, value, sizeof number);
            cells.emplace_back(number);
        } else {
            cells.emplace_back(std::string(value, static_cast<size_t>(desc.length)));
        }
    }
    return cells;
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
    odbc::Cursor cursor;
    odbc::Status status = Db().Query(sql, cursor);
    if (!status.ok())
        return Failed(status);
    result = ResultSet(Columns(cursor.Columns()));
    bool row = false;
    while ((status = cursor.Fetch(row)).ok() && row)
        result.rows.push_back(Cells(*cursor.Record()));
    return status.ok() ? 0 : Failed(status);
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
