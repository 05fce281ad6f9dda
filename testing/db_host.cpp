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

} // namespace orvik::test
