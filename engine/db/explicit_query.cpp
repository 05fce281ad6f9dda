/*
 * Provides the schema probes and lookups of CExplicitQuery. The column names and the highest stage
 * come from the column metadata of a zero-row SELECT. Whether a table exists is asked of each
 * database's catalogue. The dimension id and the top-level members come from the model's tables.
 * Each method opens its statement on the shared command, and the caller or the method then reads
 * that command's metadata or rows.
 */
#include "engine/db/explicit_query.h"

#include "engine/foundation/shims.h"
#include "engine/model/model.h"

#include <cwchar>

using CALCSTL::StringStream;

// WHERE 1=0 returns no rows but still describes every column, numbered from 1.
void CExplicitQuery::GetColumnNames(CModel&, const wchar_t* table,
                                    std::set<std::wstring, WStringLessNoCase>& columns)
{
    RequireIdentifier(table);
    StringStream sql;
    sql << "SELECT * FROM ";
    AppendWide(sql, table);
    sql << " WHERE 1=0";
    OpenStatement(sql);
    for (unsigned long i = 1; i <= GetColumnCount(); ++i)
        columns.insert(GetColumnName(i));
}

unsigned long CExplicitQuery::MaxStageDefined(CModel&, const wchar_t* table)
{
    RequireIdentifier(table);
    StringStream sql;
    sql << "select  *"
        << "\n"
        << "from  ";
    AppendWide(sql, table);
    sql << " MSC"
        << "\n"
        << "where  1=0"
        << "\n";
    if (OpenStatement(sql) < 0)
        return 0;
    unsigned long highest = 0;
    for (unsigned long i = 1; i <= GetColumnCount(); ++i) {
        const std::wstring name = GetColumnName(i);
        if (cmplefti(L"Stage", name.c_str()) != 0)
            continue;
        // Offset 5 skips "Stage": "Stage12" gives 12, and a name with no digits there gives 0,
        // which never raises the highest.
        const unsigned long stage = std::wcstoul(name.c_str() + 5, nullptr, 10);
        if (stage > highest)
            highest = stage;
    }
    return highest;
}

bool CExplicitQuery::TableExists(CModel& model, const wchar_t* table)
{
    // The name stands inside quotes in every catalogue statement, so its single quotes are
    // doubled.
    const std::wstring name = SqlLiteral(table);
    StringStream sql;
    switch (GetDbType()) {
    case eDbOracle:
        sql << "SELECT COUNT(*) COUNT FROM USER_TABLES WHERE upper(TABLE_NAME) = upper('";
        AppendWide(sql, name.c_str());
        sql << "')";
        break;
    case eDbSQLServer:
        sql << "SELECT COUNT(*) COUNT FROM dbo.sysobjects where id = object_id(N'[dbo].[";
        AppendWide(sql, name.c_str());
        sql << "]') "
            << "\n"
            << "and OBJECTPROPERTY(id, N'IsUserTable') = 1";
        break;
    case eDbMySQL:
        sql << "SELECT COUNT(*) COUNT FROM information_schema.tables WHERE table_schema = "
               "SCHEMA() and TABLE_NAME = '";
        AppendWide(sql, name.c_str());
        sql << "'";
        break;
    // No catalogue statement exists for other database kinds, so nothing is run.
    default:
        return false;
    }
    OpenStatement(sql);
    // Only a count of exactly 1 means the table exists; a count of 2 also gives false.
    return GetDouble(model, 1, 0.0) == 1.0;
}

long CExplicitQuery::GetDimIdByName(CModel& model, const wchar_t* name)
{
    // The name is escaped and then uppercased, to match UPPER(name) in the statement.
    std::wstring upper = SqlLiteral(name);
    _wcsupr(upper.data());
    StringStream sql;
    sql << "Select  Id"
        << "\n"
        << "From  " << model_table(model, eItemDimension, true) << "\n"
        << "Where  UPPER(name)='";
    AppendWide(sql, upper.c_str());
    sql << "'"
        << "\n";
    OpenStatement(sql);
    // The id starts at -1 and is returned as GetValue leaves it.
    long id = -1;
    m_oCommand.GetValue(1, &id);
    return id;
}

void CExplicitQuery::GetFirstLevelNames(CModel& model, const long dimensionId)
{
    const std::string alias = ItemAlias(model, eItemDimMember);
    StringStream sql;
    sql << "Select  Id, Name"
        << "\n"
        << "FROM  " << model_table(model, eItemDimMember, true) << "\n"
        << "WHERE  " << alias.c_str() << ".DimensionId=" << dimensionId << "\n"
        << "AND    " << alias.c_str() << ".ParentId = 0"
        << "\n"
        << "ORDER  BY Name"
        << "\n";
    // Lists the properties of the selected columns, Id then Name, in the order the statement
    // selects them.
    m_vecColumns = {ePropId, ePropName};
    OpenStatement(sql);
}
