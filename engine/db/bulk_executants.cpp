/*
 * Runs bulk inserts and bulk updates for the database type in use. Inserts pass the staged data to
 * the host through cppCommitToDS. Updates are written as SQL text from the model table, a temp
 * table and its columns (keys first, then values). An index on the temp table's keys is run first,
 * then the update, both through cppExecuteSQL. The period and scenario are read from the temp
 * table's name. Each holder creates one executant for a given type, by default the host's, and
 * forwards every call to it. A nonzero host code is passed to ThrowHostError.
 */
#include "engine/db/bulk_executants.h"

#include "engine/db/string_stream.h"
#include "engine/foundation/bridge.h"
#include "engine/foundation/exceptions.h"

#include <cstdlib>

namespace {

// The separator goes only between parts, so an empty list gives an empty string and one part comes
// back as it is.
std::string Join(const std::vector<std::string>& parts, const char* separator)
{
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            text += separator;
        text += parts[i];
    }
    return text;
}

// "A.<column> = B.<column>".
std::string Assignment(const std::string& column) { return "A." + column + " = B." + column; }

// The host reports the type as an int, which is cast to the enum without a range check.
EDbType HostDatabaseType() { return static_cast<EDbType>(CBridgeCPPProxy::GetDatabaseType()); }

} // namespace

// Only Oracle, SQL Server and MySQL pass. Any other value throws kBulkUnsupportedDb with the
// number in the text.
void RequireBulkDbType(int type)
{
    if (type == eDbOracle || type == eDbSQLServer || type == eDbMySQL)
        return;
    const std::wstring text = L"No bulk operation for database type " + std::to_wstring(type);
    throw CZELTProcException(kBulkUnsupportedDb, text.c_str());
}

void CheckBulkHostCode(int code)
{
    if (code != 0)
        CBridgeCPPProxy::ThrowHostError(code);
}

// ---- insert executants --------------------------------------------------------------------------

long CBulkInsert2::CommitStaged(EDbType code, const wchar_t* table, bool final)
{
    // Code 0 is success. Any other code goes to ThrowHostError before 0 is returned.
    CheckBulkHostCode(cppCommitToDS(code, table, final));
    return 0;
}

// The data file, batch size, fields and separator are not used here. Only the table and the final
// flag reach the host.
long CBulkInsertSQLServer::Execute(const wchar_t* table, const wchar_t*, long,
                                   std::vector<std::wstring>, const wchar_t*, bool final)
{
    return CommitStaged(eDbSQLServer, table, final);
}

long CBulkInsertOracle::Execute(const wchar_t* table, const wchar_t*, long,
                                std::vector<std::wstring>, const wchar_t*, bool final)
{
    return CommitStaged(eDbOracle, table, final);
}

long CBulkInsertMySQL::Execute(const wchar_t* table, const wchar_t*, long,
                               std::vector<std::wstring>, const wchar_t*, bool final)
{
    return CommitStaged(eDbMySQL, table, final);
}

// ---- update executants --------------------------------------------------------------------------

void CBulkUpdate2::ExtractPS(const wchar_t* tempTable, short& period, short& scenario)
{
    // The period is the number after the first 'P' in the name, and the scenario is the number
    // after the first 'S' that follows it. For example, "ZZ_P3S12" gives period 3 and scenario 12.
    // atoi stops at the first non-digit and gives 0 when no digit follows. The search is
    // case-sensitive.
    const std::string name = NarrowName(tempTable);
    // Both are reset first, so a name with no 'P' yields period 0 and scenario 0.
    period = 0;
    scenario = 0;
    const size_t p = name.find('P');
    if (p == std::string::npos)
        return;
    period = static_cast<short>(std::atoi(name.c_str() + p + 1));
    const size_t s = name.find('S', p);
    if (s != std::string::npos)
        scenario = static_cast<short>(std::atoi(name.c_str() + s + 1));
}

CBulkUpdate2::Merge CBulkUpdate2::Prepare(const wchar_t* modelTable, const wchar_t* tempTable,
                                          const std::vector<std::wstring>& columns, int keyCount,
                                          const CMergeTypeMatch& typeMatch)
{
    // A merge with no key column could not match rows, so it is refused with kBulkInvalidKeys.
    if (keyCount < 1) {
        const std::wstring text =
            L"A bulk update needs at least one key column, not " + std::to_wstring(keyCount);
        throw CZELTProcException(kBulkInvalidKeys, text.c_str());
    }
    Merge merge;
    const size_t keys = static_cast<size_t>(keyCount);
    // The first keyCount columns become keys and the rest become values. If keyCount is larger
    // than the list, every column is a key and there are no values.
    for (size_t i = 0; i < columns.size(); ++i)
        (i < keys ? merge.keys : merge.values).push_back(NarrowName(columns[i].c_str()));
    ExtractPS(tempTable, merge.period, merge.scenario);
    merge.modelTable = NarrowName(modelTable);
    merge.tempTable = NarrowName(tempTable);
    // An empty match column leaves typeColumn empty, and later steps then add no item-type
    // condition.
    if (!typeMatch.column.empty()) {
        merge.typeColumn = NarrowName(typeMatch.column);
        merge.itemType = typeMatch.itemType;
    }
    return merge;
}

std::wstring CBulkUpdate2::IndexStatement(const std::string& tempTable,
                                          const std::vector<std::string>& keys)
{
    BulkStatementStream sql;
    // The index is named IX_ followed by the temp table's name and covers the key columns in
    // order.
    sql << "CREATE INDEX IX_" << tempTable.c_str() << " ON " << tempTable.c_str() << "( "
        << Join(keys, ", ").c_str() << " )";
    return WideStatement(sql);
}

void CBulkUpdate2::Run(const std::wstring& sql) { CheckBulkHostCode(cppExecuteSQL(sql.c_str())); }

// A is the model table and B is the temp table. For keys {Id}, values {Cost}, period 3 and
// scenario 12, the SET part is "A.Id = B.Id, A.Cost = B.Cost" and the condition is "A.PERIODID = 3
// AND A.SCENARIOID = 12 AND A.Id = B.Id". Unlike the Oracle form, the period and scenario
// condition is always written, even when they are 0.
std::wstring CBulkUpdate2::JoinedUpdateStatement(const Merge& m, EDbType type)
{
    std::vector<std::string> assignments;
    for (const std::string& key : m.keys)
        assignments.push_back(Assignment(key));
    for (const std::string& value : m.values)
        assignments.push_back(Assignment(value));
    const std::string setList = Join(assignments, ", ");
    std::string condition = "A.PERIODID = " + std::to_string(m.period) +
                            " AND A.SCENARIOID = " + std::to_string(m.scenario);
    for (const std::string& key : m.keys)
        condition += " AND " + Assignment(key);
    if (!m.typeColumn.empty())
        condition += " AND A." + m.typeColumn + " = " + std::to_string(m.itemType);

    BulkStatementStream sql;
    // SQL Server takes the UPDATE A ... FROM form. Every other type gets the multi-table UPDATE
    // ... SET form.
    if (type == eDbSQLServer)
        sql << "UPDATE A"
            << " SET " << setList.c_str() << " FROM " << m.modelTable.c_str() << "  A, "
            << m.tempTable.c_str() << "  B WHERE  " << condition.c_str();
    else
        sql << "UPDATE " << m.modelTable.c_str() << " A, " << m.tempTable.c_str() << "  B"
            << " SET " << setList.c_str() << "  WHERE  " << condition.c_str();
    return WideStatement(sql);
}

long CBulkUpdate2::MergeJoined(const wchar_t* modelTable, const wchar_t* tempTable,
                               const std::vector<std::wstring>& columns, int keyCount,
                               const CMergeTypeMatch& typeMatch, EDbType type)
{
    // Both statements are formed before either runs: one that cannot be sent whole stops both.
    const Merge m = Prepare(modelTable, tempTable, columns, keyCount, typeMatch);
    const std::wstring index = IndexStatement(m.tempTable, m.keys);
    const std::wstring update = JoinedUpdateStatement(m, type);
    // The index runs first. A failing code there throws, so the update never runs.
    Run(index);
    Run(update);
    return 0;
}

// The update text is only returned. Nothing is run and no index is made.
std::wstring CBulkUpdate2::JoinedUpdate(const wchar_t* modelTable, const wchar_t* tempTable,
                                        const std::vector<std::wstring>& columns, int keyCount,
                                        const CMergeTypeMatch& typeMatch, EDbType type)
{
    return JoinedUpdateStatement(Prepare(modelTable, tempTable, columns, keyCount, typeMatch),
                                 type);
}

// Oracle form: SET (values) = (SELECT values FROM temp WHERE keys match), limited by EXISTS to
// rows with a match in the temp table.
long CBulkUpdateOracle::Execute(const wchar_t* modelTable, const wchar_t* tempTable,
                                std::vector<std::wstring> columns, int keyCount,
                                const CMergeTypeMatch& typeMatch)
{
    const Merge m = Prepare(modelTable, tempTable, columns, keyCount, typeMatch);
    // With no value columns there is nothing to set, so not even the index is created.
    if (m.values.empty())
        return 0;
    std::vector<std::string> filters;
    // The period and scenario condition is added only when both are positive. A name without them
    // updates matching rows of every period.
    if (m.period > 0 && m.scenario > 0)
        filters.push_back("PeriodId = " + std::to_string(m.period) +
                          " AND ScenarioId = " + std::to_string(m.scenario));
    if (!m.typeColumn.empty())
        filters.push_back(m.typeColumn + " = " + std::to_string(m.itemType));
    const std::string filter = Join(filters, " AND ");
    const std::string valueList = Join(m.values, ", ");
    std::vector<std::string> matches;
    for (const std::string& key : m.keys)
        matches.push_back(m.modelTable + "." + key + " = " + m.tempTable + "." + key);
    const std::string match = Join(matches, " AND ");
    std::string outer = " WHERE EXISTS (SELECT 1 FROM " + m.tempTable + " WHERE " + match + ")";
    // With no filter, only a space follows the EXISTS clause.
    outer += filter.empty() ? " " : "  AND " + filter;

    BulkStatementStream sql;
    sql << "UPDATE " << m.modelTable.c_str() << " SET (" << valueList.c_str() << ") = (SELECT "
        << valueList.c_str() << " FROM " << m.tempTable.c_str() << " WHERE " << match.c_str()
        << ") " << outer.c_str();
    const std::wstring index = IndexStatement(m.tempTable, m.keys);
    const std::wstring update = WideStatement(sql);
    Run(index);
    Run(update);
    return 0;
}

// ---- holders ------------------------------------------------------------------------------------

BulkInsertExecutant::BulkInsertExecutant() : BulkInsertExecutant(HostDatabaseType()) {}
BulkInsertExecutant::BulkInsertExecutant(EDbType type) { Create(type); }
BulkInsertExecutant::~BulkInsertExecutant() = default;

void BulkInsertExecutant::Create(EDbType type)
{
    // An executant that already exists is kept, so a later Create with another type changes
    // nothing.
    if (!m_pExecutant)
        m_pExecutant =
            MakeForDbType<CBulkInsert2, CBulkInsertOracle, CBulkInsertSQLServer, CBulkInsertMySQL>(
                type);
}

long BulkInsertExecutant::Execute(const wchar_t* table, const wchar_t* dataFile, long batchSize,
                                  std::vector<std::wstring> fields, const wchar_t* separator,
                                  bool final)
{
    return m_pExecutant->Execute(table, dataFile, batchSize, std::move(fields), separator, final);
}

BulkUpdateExecutant::BulkUpdateExecutant() : BulkUpdateExecutant(HostDatabaseType()) {}
BulkUpdateExecutant::BulkUpdateExecutant(EDbType type) { Create(type); }
BulkUpdateExecutant::~BulkUpdateExecutant() = default;

void BulkUpdateExecutant::Create(EDbType type)
{
    if (!m_pExecutant)
        m_pExecutant =
            MakeForDbType<CBulkUpdate2, CBulkUpdateOracle, CBulkUpdateSQLServer, CBulkUpdateMySQL>(
                type);
}

long BulkUpdateExecutant::Execute(const wchar_t* modelTable, const wchar_t* tempTable,
                                  std::vector<std::wstring> columns, long keyCount)
{
    // Forwards with a default-built CMergeTypeMatch.
    return Execute(modelTable, tempTable, std::move(columns), keyCount, CMergeTypeMatch());
}

long BulkUpdateExecutant::Execute(const wchar_t* modelTable, const wchar_t* tempTable,
                                  std::vector<std::wstring> columns, long keyCount,
                                  const CMergeTypeMatch& typeMatch)
{
    // keyCount is narrowed from long to int for the executant.
    return m_pExecutant->Execute(modelTable, tempTable, std::move(columns),
                                 static_cast<int>(keyCount), typeMatch);
}
