// The reference texts of the operation summary: (id, name) rows of accounts (with their module
// tag), cost elements, attributes and calculated drivers.
#include "engine/db/explicit_query.h"

using CALCSTL::StringStream;

// Oracle joins texts with || and writes the derived-table alias without AS. The other databases
// use + and AS, and MySQL uses CONCAT in the outer select instead.
void CExplicitQuery::GetLogAccountDetail(const long model, const std::vector<long>& ids)
{
    const EDbType db = GetDbType();
    const char* concat = db == eDbOracle ? "||" : "+";
    const char* derived = db == eDbOracle ? "" : "AS";
    StringStream sql;
    if (db == eDbMySQL)
        sql << "Select Id, CONCAT(Module, Name) as Name from (Select  Id, (CASE";
    else
        sql << "Select Id, (Mod " << concat << " Name) as Name from (Select  Id, (CASE";
    // The CASE turns ModuleId into a tag put before the name: ModuleId 2 with Name 'Rent' gives
    // '[A] Rent', and any other id gives the name alone.
    sql << "\n"
        << "        WHEN ModuleId=1 THEN '[R] '"
        << "\n"
        << "        WHEN ModuleId=2 THEN '[A] '"
        << "\n"
        << "        WHEN ModuleId=3 THEN '[C] '"
        << "\n"
        << "        WHEN ModuleId=0 THEN '[E] '"
        << "\n"
        << (db == eDbMySQL ? "        ELSE '' END)AS Module, Name"
                           : "        ELSE '' END)AS Mod, Name")
        << "\n"
        << "FROM  " << model_table(model, L"AccountCenter", nullptr) << "\n"
        << "WHERE  Id IN (";
    AppendIdList(sql, ids, ", ");
    sql << ")) " << derived << " TempTable "
        << "\n";
    // Set before OpenStatement so that each row's two columns are read as id and name.
    m_vecColumns = {ePropId, ePropName};
    OpenStatement(sql);
}

// The condition is written directly before 'Id IN (', so it has to end where that clause can
// follow, as 'WHERE  ' does or a condition ending in 'AND    '.
void CExplicitQuery::OpenNameRows(const long model, const wchar_t* table, const char* condition,
                                  const std::set<long>& ids)
{
    StringStream sql;
    sql << "SELECT  Id, Name"
        << "\n"
        << "FROM  " << model_table(model, table, nullptr) << "\n"
        << condition << "Id IN (";
    AppendIdList(sql, ids, ", ");
    sql << ")"
        << "\n";
    m_vecColumns = {ePropId, ePropName};
    OpenStatement(sql);
}

void CExplicitQuery::GetLogCEDetail(const long model, const std::set<long>& ids)
{
    OpenNameRows(model, L"CostElement", "WHERE  ", ids);
}

void CExplicitQuery::GetLogAttrDetail(const long model, const std::set<long>& ids)
{
    OpenNameRows(model, L"Attribute", "WHERE  ", ids);
}

void CExplicitQuery::GetLogDriverDetail(const long model, const std::set<long>& ids)
{
    // Only Driver rows whose Type is 6 are returned.
    OpenNameRows(model, L"Driver", "WHERE  Type = 6\nAND    ", ids);
}
