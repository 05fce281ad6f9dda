// The temporary table of a bulk update, per database: its columns, CREATE, drop, merge and
// discard.
#include "engine/db/explicit_query.h"
#include "engine/db/rowset_fast_load.h"
#include "engine/db/string_stream.h"
#include "engine/foundation/exceptions.h"
#include "engine/foundation/log.h"
#include "engine/model/model.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>
#include <set>

// What differs by database in the temporary table's statements.
struct CTempTableDialect {
    // Selects which database's type name each column's data trait supplies.
    EDbType db;
    const char* open;        // after "CREATE TABLE ", the prefix and the name
    const char* quoteOpen;   // around a column name
    const char* quoteClose;
    const char* keyNull;     // after a key column's type
    const char* otherNull;   // after another column's type
    const char* smallInt;    // the system-member column's type, and that of data type 10
    // Closes the column list; Oracle adds NOLOGGING and SQL Server ON [PRIMARY].
    const char* closing;
    const char* discard;     // before the name in the discard statement
};

namespace {

// Oracle puts no blank before "(", quotes no names and adds no null clause to non-key columns.
const CTempTableDialect kOracle = {eDbOracle,   "(",       "",         "",
                                   " NOT NULL", "",        " number(5)", ") NOLOGGING",
                                   "DROP TABLE "};
// The SQL Server discard is DELETE, so the table is emptied rather than dropped.
const CTempTableDialect kSQLServer = {eDbSQLServer, " (",         "[",        "]",
                                      " NOT  NULL", " NULL",      " smallint", ") ON [PRIMARY]",
                                      "DELETE "};
const CTempTableDialect kMySQL = {eDbMySQL,    " (",   "`",            "`",
                                  " NOT  NULL", " NULL", " SMALLINT(5)", ") ",
                                  "DROP TABLE "};

// Any database other than Oracle or SQL Server gets the MySQL dialect.
const CTempTableDialect& DialectOf(EDbType db)
{
    if (db == eDbOracle)
        return kOracle;
    return db == eDbSQLServer ? kSQLServer : kMySQL;
}

// Each char becomes one wchar_t by value, with no locale conversion, unlike NarrowName.
std::wstring Widen(const char* text)
{
    return std::wstring(text, text + std::char_traits<char>::length(text));
}

// The item type's key properties as its catalogue entry marks them.
std::set<int> ItemKeys(const CModel& model, EItemType type)
{
    std::set<int> keys;
    model.m_oPropMngr.ItemDef(type).GetKeys(keys);
    return keys;
}

// A start for the process's sequence of temporary numbers, different in every process.
uint32_t DrawStart()
{
    // Mixes two clocks with 64 bits from random_device; if random_device throws, only the clock
    // mix remains.
    uint64_t seed =
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    seed ^= static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    try {
        std::random_device device;
        seed ^= (static_cast<uint64_t>(device()) << 32) ^ device();
    } catch (...) {
        // No entropy source: the clocks stand alone.
    }
    // Folds the high half into the low half so all 64 bits affect the 32-bit start.
    return static_cast<uint32_t>(seed ^ (seed >> 32));
}

} // namespace

int NextTempTableNumber()
{
    // The static is initialised once, on the first call. fetch_add then gives each call, on any
    // thread, its own value until the counter wraps after 2^32 calls.
    static std::atomic<uint32_t> next{DrawStart()};
    // Clearing the top bit keeps the result non-negative, so 0x80000005 becomes 5.
    return static_cast<int>(next.fetch_add(1) & 0x7fffffffu);
}

// ---- the columns --------------------------------------------------------------------------------

void CRowsetFastLoad::SetUpdateColumns(const std::vector<EProperty>& props,
                                       const std::vector<long>& dims)
{
    m_vecProps = props;
    m_vecDims = dims;
    // Sorting makes the column order independent of the caller's order: dims {7, 2} give Dim2,
    // IsSystemDim2, Dim7, IsSystemDim7.
    std::sort(m_vecDims.begin(), m_vecDims.end());
}

// Period and scenario ids are dropped from the keys. The first count properties must then be
// exactly the remaining keys, in any order. With keys {Id, ItemId, PeriodId} and props [ItemId,
// Id, Value], count is 2 and the result is 2. A duplicate among the leading props shrinks the set
// and throws. Fewer props than keys throws, unless no keys remain, which returns 0.
int CRowsetFastLoad::KeyCount() const
{
    std::set<int> keys = ItemKeys(*m_pModel, m_eItemType);
    keys.erase(ePropPeriodId);
    keys.erase(ePropScenarioId);
    const size_t count = keys.size();
    std::set<int> leading;
    if (m_vecProps.size() >= count)
        leading.insert(m_vecProps.begin(), m_vecProps.begin() + static_cast<long>(count));
    if (leading == keys)
        return static_cast<int>(count);

    const CPropertyManager& catalogue = m_pModel->m_oPropMngr;
    std::wstring names;
    for (int key : keys)
        names += (names.empty() ? L"" : L", ") +
                 std::wstring(catalogue.Property(static_cast<EProperty>(key)).ColName());
    const std::wstring text = L"A bulk update of " +
                              std::wstring(catalogue.ItemDef(m_eItemType).Name()) +
                              L" must list its key columns first: " + names;
    // The message lists the key column names in set order.
    throw CZELTProcException(kBulkInvalidKeys, text.c_str());
}

// The result starts with a blank. A property with a column name but no database type, and data
// type eDtError, gets the dialect's smallInt. Any property without a column name throws.
std::string CRowsetFastLoad::TempColumnType(EProperty prop,
                                            const CTempTableDialect& dialect) const
{
    const CPropertyTrait& trait = m_pModel->m_oPropMngr.Property(prop);
    const CDataTrait* data = trait.DataTrait();
    const wchar_t* columnType = data ? data->DbName(dialect.db) : L"";
    if (*trait.ColName() && *columnType)
        return " " + NarrowName(columnType);
    if (*trait.ColName() && trait.DataType() == eDtError)
        return dialect.smallInt;
    const std::wstring text = L"A bulk update has no column type for property " +
                              std::to_wstring(prop) + L" (data type " +
                              std::to_wstring(trait.DataType()) + L")";
    throw CZELTProcException(kInvalidArgument, text.c_str());
}

// Runs the same refusals as CreateTempTableAs and discards the results, so a column list can be
// rejected without touching the database.
void CRowsetFastLoad::CheckUpdateColumns() const
{
    KeyCount();
    for (EProperty prop : m_vecProps)
        TempColumnType(prop, DialectOf(m_eDbType));
}

// Only assignment, IBOC and XBOC rows are matched on their Type column against the item type's
// value. Other item types get a value-initialised CMergeTypeMatch.
CMergeTypeMatch CRowsetFastLoad::MergeTypeMatch() const
{
    if (m_eItemType != eItemAssignment && m_eItemType != eItemIBOC && m_eItemType != eItemXBOC)
        return {};
    return {m_pModel->m_oPropMngr.Property(ePropType).ColName(), static_cast<long>(m_eItemType)};
}

// ---- the steps ----------------------------------------------------------------------------------

void CRowsetFastLoad::RunStatement(const std::wstring& sql)
{
    CModelQuery query;
    std::wstring text = sql;
    query.OpenDDL(*m_pModel, text);
}

bool CRowsetFastLoad::TempTableExists()
{
    CExplicitQuery query;
    return query.TableExists(*m_pModel, TableNameW().c_str());
}

// The key check, every column type and the widening of the finished statement, which throws if it
// was cut, all happen before DropTempTable. A refused column list therefore leaves any existing
// table as it is.
void CRowsetFastLoad::CreateTempTableAs(const CTempTableDialect& dialect)
{
    // Everything that can be refused is refused before the first statement.
    KeyCount();
    const std::set<int> keys = ItemKeys(*m_pModel, m_eItemType);
    BulkStatementStream columns;
    std::vector<std::wstring> names;
    for (size_t i = 0; i < m_vecProps.size(); ++i) {
        const EProperty prop = m_vecProps[i];
        const std::string type = TempColumnType(prop, dialect);
        const wchar_t* name = m_pModel->m_oPropMngr.Property(prop).ColName();
        if (i > 0)
            columns << ", ";
        columns << dialect.quoteOpen << NarrowName(name).c_str() << dialect.quoteClose
                << type.c_str() << (keys.count(prop) ? dialect.keyNull : dialect.otherNull);
        names.emplace_back(name);
    }
    for (size_t i = 0; i < m_vecDims.size(); ++i) {
        const long dim = m_vecDims[i];
        // A comma is needed when any property column precedes this one, or for every dimension
        // after the first.
        if (!m_vecProps.empty() || i > 0)
            columns << ", ";
        // On SQL Server, dims [3] add [Dim3] int NULL, [IsSystemDim3] smallint NULL.
        columns << dialect.quoteOpen << "Dim" << dim << dialect.quoteClose << " int NULL, "
                << dialect.quoteOpen << "IsSystemDim" << dim << dialect.quoteClose
                << dialect.smallInt << " NULL";
        // Names are recorded in column order, two per dimension, for the merge statements.
        names.push_back(szDimPrefix + std::to_wstring(dim));
        names.push_back(szIsSystemPrefix + std::to_wstring(dim));
    }

    BulkStatementStream sql;
    sql << "CREATE TABLE " << TablePrefix() << TableName() << dialect.open << columns
        << dialect.closing;
    const std::wstring text = WideStatement(sql);

    // Removes a table left under the same name before it is created again.
    DropTempTable();
    // Appends to whatever m_vecTempColumns already holds; it is not cleared here.
    m_vecTempColumns.insert(m_vecTempColumns.end(), names.begin(), names.end());
    RunStatement(text);
}

// The merge runs only while m_bMergePending is set, and the flag is cleared only after it
// succeeds. If the merge throws, the flag stays set and the discard is not run. Otherwise the
// discard runs on every call.
void CRowsetFastLoad::MergeIntoModelTable()
{
    if (m_bMergePending) {
        m_oDataSetWriter.ExecuteBulkUpdate(Widen(ModelTableName()), TableNameW(), m_vecTempColumns,
                                           KeyCount(), MergeTypeMatch());
        m_bMergePending = false;
    }
    CBenchmark scope("Delete Temp Data", true);
    RunStatement(DeleteSQL());
}

// Built once and cached, so the dialect passed on later calls is ignored. The discard names the
// table without TablePrefix.
const wchar_t* CRowsetFastLoad::DeleteSQLAs(const CTempTableDialect& dialect)
{
    if (m_strDeleteSQL.empty()) {
        BulkStatementStream sql;
        sql << dialect.discard << TableName();
        m_strDeleteSQL = WideStatement(sql);
    }
    return m_strDeleteSQL.c_str();
}

// ---- Oracle -------------------------------------------------------------------------------------

void CRowsetFastLoadOracle::CreateTempTable() { CreateTempTableAs(kOracle); }

// Does nothing unless the database is Oracle and the table exists.
void CRowsetFastLoadOracle::DropTempTable()
{
    if (m_eDbType != eDbOracle || !TempTableExists())
        return;
    BulkStatementStream sql;
    sql << "DROP TABLE " << TableName() << " CASCADE CONSTRAINTS";
    RunStatement(WideStatement(sql));
}

void CRowsetFastLoadOracle::UpdateModelTable() { MergeIntoModelTable(); }

const wchar_t* CRowsetFastLoadOracle::DeleteSQL() { return DeleteSQLAs(kOracle); }

// ---- SQL Server ---------------------------------------------------------------------------------

void CRowsetFastLoadSQLServer::CreateTempTable() { CreateTempTableAs(kSQLServer); }

// The existence test runs in the statement itself, against dbo; only an empty name skips it.
void CRowsetFastLoadSQLServer::DropTempTable()
{
    const char* name = TableName();
    if (!*name)
        return;
    BulkStatementStream sql;
    sql << "IF exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[" << name
        << "]') and OBJECTPROPERTY(id, N'IsUserTable') = 1)  BEGIN DROP TABLE [dbo].[" << name
        << "] End ";
    RunStatement(WideStatement(sql));
}

void CRowsetFastLoadSQLServer::UpdateModelTable() { MergeIntoModelTable(); }

// Cached on first use from m_vecTempColumns, so it must follow CreateTempTable; later column
// changes are not reflected.
const wchar_t* CRowsetFastLoadSQLServer::UpdateSQL()
{
    if (m_strUpdateSQL.empty())
        m_strUpdateSQL = CBulkUpdateSQLServer().UpdateStatement(
            Widen(ModelTableName()).c_str(), TableNameW().c_str(), m_vecTempColumns, KeyCount(),
            MergeTypeMatch());
    return m_strUpdateSQL.c_str();
}

const wchar_t* CRowsetFastLoadSQLServer::DeleteSQL() { return DeleteSQLAs(kSQLServer); }

// ---- MySQL --------------------------------------------------------------------------------------

void CRowsetFastLoadMySQL::CreateTempTable() { CreateTempTableAs(kMySQL); }

// Skipped for an empty name or a table that does not exist.
void CRowsetFastLoadMySQL::DropTempTable()
{
    if (TableNameW().empty() || !TempTableExists())
        return;
    BulkStatementStream sql;
    sql << "DROP TABLE " << TableName();
    RunStatement(WideStatement(sql));
}

void CRowsetFastLoadMySQL::UpdateModelTable() { MergeIntoModelTable(); }

// Cached like the SQL Server form; it needs the temp columns recorded first.
const wchar_t* CRowsetFastLoadMySQL::UpdateSQL()
{
    if (m_strUpdateSQL.empty())
        m_strUpdateSQL = CBulkUpdateMySQL().UpdateStatement(Widen(ModelTableName()).c_str(),
                                                            TableNameW().c_str(),
                                                            m_vecTempColumns, KeyCount(),
                                                            MergeTypeMatch());
    return m_strUpdateSQL.c_str();
}

const wchar_t* CRowsetFastLoadMySQL::DeleteSQL() { return DeleteSQLAs(kMySQL); }
