/*
 * Checks output-table names, reads column text, opens CQuery, runs rowsets, picks schema-dependent
 * column names and builds the SQL fragments. Open must run first: it sets the database kind and
 * schema version that LevelCol, NumAttrValCol and the fragments read. Every rowset call closes the
 * command before it runs the next statement. The fragments that put a table name into output-table
 * SQL call RequireFactTableName first, so a bad name throws before any text is built.
 */
#include "engine/fact/db/query.h"

#include "engine/fact/db/data_trait.h"
#include "engine/foundation/bridge.h"

namespace zeltMSCV2 {

namespace {

// The test uses ASCII ranges, so any other character fails, an accented letter included. A
// 61-character name fails before the loop.
template <class Char>
bool IsPlainName(const std::basic_string<Char>& name)
{
    if (name.empty() || name.size() > kMaxFactTableName)
        return false;
    for (const Char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '_';
        if (!ok)
            return false;
    }
    return true;
}

[[noreturn]] void RefuseName(const std::wstring& name)
{
    // The message carries the refused name exactly as it was given.
    const std::wstring text = L"Not a valid fact table name: " + name;
    throw CZELTProcException(kSqlInvalidName, text.c_str());
}

} // namespace

bool IsFactTableName(const std::wstring& name) { return IsPlainName(name); }
bool IsFactTableName(const std::string& name) { return IsPlainName(name); }

void RequireFactTableName(const std::wstring& name)
{
    if (!IsFactTableName(name))
        RefuseName(name);
}

void RequireFactTableName(const std::string& name)
{
    // Each byte is widened to one wide character without decoding; the result is used only for the
    // message.
    if (!IsFactTableName(name))
        RefuseName(std::wstring(name.begin(), name.end()));
}

// ---- DBHelper ------------------------------------------------------------------------------

std::wstring DBHelper::GetWSTR(unsigned long ordinal, const wchar_t* defaultText)
{
    std::wstring text;
    m_oCommand.GetValue(ordinal, text);
    // A null default gives an empty text instead of building a string from a null pointer.
    if (text.empty())
        text = defaultText ? defaultText : L"";
    return text;
}

// ---- CQuery: binding and running -----------------------------------------------------------

CQuery::~CQuery()
{
    // The catch stops an exception from leaving a destructor, which would end the program.
    try {
        m_oCommand.Close();
    } catch (...) {
        // The command's own destructor releases what is left.
    }
}

void CQuery::Open(const std::wstring&, const long model, const short period, const short scenario)
{
    m_nModelId = model;
    m_nPeriodId = period;
    m_nScenarioId = scenario;
    // Until Open runs, the fields stay zero; for example, schema major 0 makes LevelCol give
    // "LevelId".
    m_eDbType = static_cast<EDbType>(CBridgeCPPProxy::GetDatabaseType());
    const DBVersion version = GetSchemaVersionInternal();
    m_nSchemaMajor = version.major;
    m_nSchemaMinor = version.minor;
}

int64_t CQuery::OpenRowset(const CALCSTL::StringStream& sql, bool)
{
    return OpenRowset(WideStatement(sql));
}

int64_t CQuery::OpenRowset(const std::wstring& sql, bool)
{
    // Closing first releases the previous rowset, which the command keeps open until the next
    // statement.
    m_oCommand.Close();
    return m_oCommand.Open(sql.c_str());
}

int64_t CQuery::OpenRowsetExecuteSQL(const CALCSTL::StringStream& sql, bool)
{
    return OpenRowsetExecuteSQL(WideStatement(sql));
}

int64_t CQuery::OpenRowsetExecuteSQL(const std::wstring& sql, bool)
{
    m_oCommand.Close();
    m_oCommand.ExecuteSQL(sql.c_str());
    // ExecuteSQL's result is not passed on, so the caller always gets 0.
    return 0;
}

std::string CQuery::LevelCol() const
{
    // Only major version 1 takes the old name: 1.54 gives "Level", while 1.55 or 2.0 gives
    // "LevelId".
    return m_nSchemaMajor == 1 && m_nSchemaMinor < 55 ? "Level" : "LevelId";
}

std::string CQuery::NumAttrValCol() const
{
    return m_nSchemaMajor == 1 && m_nSchemaMinor < 60 ? "Value" : "NumericValue";
}

// ---- fragments -----------------------------------------------------------------------------

model_table::model_table(const CQuery& query, const std::string& name) : model_table(query, name, "") {}

model_table::model_table(const CQuery& query, const std::string& name, const std::string& alias)
{
    // For example, model 7, name "Account" and alias "a" give "M7_Account a". The name is not
    // checked here.
    m_text << "M" << static_cast<long>(query.ModelId()) << "_" << name.c_str();
    if (!alias.empty())
        m_text << " " << alias.c_str();
}

model_table::model_table(const std::string& name, const EDbType db)
{
    RequireFactTableName(name);
    // For example, "M7_Contribution" on SQL Server gives "dbo.M7_Contribution".
    if (db == eDbSQLServer)
        m_text << "dbo.";
    m_text << name.c_str();
}

col_def::col_def(const CQuery& query, const std::string& name, const EDataType type, const bool nullable)
{
    Render(query, name.c_str(), type, nullable);
}

col_def::col_def(const CQuery& query, const std::wstring& name, const EDataType type, const bool nullable)
{
    Render(query, NarrowName(name).c_str(), type, nullable);
}

col_def::col_def(const CQuery& query, const std::string& name, const int number, const EDataType type,
                 const bool nullable)
{
    CALCSTL::StringStream numbered;
    // The number follows the name with no separator: "Attribute" and 12 give "Attribute12".
    numbered << name.c_str() << number;
    Render(query, numbered.c_str(), type, nullable);
    // An empty append with the cut flag marks the fragment cut, so operator<< cuts the whole
    // statement and it is refused.
    if (numbered.IsCut())
        m_text.Append("", 0, true);
}

void col_def::Render(const CQuery& query, const char* name, const EDataType type, const bool nullable)
{
    // The column type comes from the data type's trait for the query's database kind.
    const std::string dbName = NarrowName(CDataTrait::Get(type).DbName(query.DbType()));
    m_text << name << "  " << dbName.c_str() << "  " << (nullable ? "NULL" : "NOT NULL");
}

create_index::create_index(const CQuery& query, const std::string& table, const std::string& columns)
{
    RequireFactTableName(table);
    const char* t = table.c_str();
    // A database kind other than these three leaves the text empty.
    switch (query.DbType()) {
    case eDbSQLServer:
        m_text << " CREATE CLUSTERED INDEX [IX_" << t << "] \n"
               << " ON [" << t << "]" << " (" << columns.c_str() << ") ON [PRIMARY]\n";
        break;
    case eDbOracle:
        m_text << " CREATE INDEX BM_" << t << " ON " << t << " (" << columns.c_str() << ")\n";
        break;
    case eDbMySQL:
        m_text << " CREATE INDEX IX_" << t << " ON " << t << " (" << columns.c_str() << ")\n";
        break;
    }
}

drop_index::drop_index(const CQuery& query, const std::string& table, const std::string&)
{
    RequireFactTableName(table);
    // For example, table "T1" on Oracle gives " DROP INDEX BM_T1".
    if (query.DbType() == eDbOracle)
        m_text << " DROP INDEX BM_" << table.c_str() << "\n";
}

} // namespace zeltMSCV2
