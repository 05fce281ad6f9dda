// The fact engine's output-table statements (CREATE TABLE, the fact index, the writer's own
// statements) and its small statements around loading and writing: the state of the model, the
// existence and column probes, the deletion of a pair's rows and the collation comparison.
#include "engine/fact/db/query.h"
#include "engine/fact/request/algo_except.h"
#include "engine/foundation/bridge.h"
#include "engine/foundation/string_util.h"

namespace zeltMSCV2 {

namespace {

// The index that CreateFactIndex builds and DropFactIndex removes covers the same two columns that
// Delete filters on.
constexpr const char* kIndexColumns = "PeriodId, ScenarioId";
// Every fact table gets these six measure columns, in this order, after its key columns.
constexpr const char* kMeasures[] = {"Cost", "OutputQuantity", "Revenue", "SoldQuantity",
                                     "UserTotalDriverQuantity", "UserOutputQuantity"};

// A fact table name after the refusal of anything but a plain identifier.
std::string CheckedName(const std::wstring& table)
{
    // The name is refused before it is narrowed, so every statement that splices it gets only a
    // name that passed RequireFactTableName.
    RequireFactTableName(table);
    return NarrowName(table);
}

// The host is asked on each call. ProbeTable, IndexExists, Delete and CompareNoCaseDB use this
// value, while the CREATE statements use m_eDbType.
EDbType HostDbType() { return static_cast<EDbType>(CBridgeCPPProxy::GetDatabaseType()); }

// Delete runs nothing for any type outside these three.
bool IsKnownDbType(const EDbType db) { return db == eDbOracle || db == eDbSQLServer || db == eDbMySQL; }

// The content of a string literal: every single quote doubled, as every literal of the engine
// (the host runs MySQL sessions without backslash escapes, so a backslash stands for itself). A
// zero character is refused.
std::string Literal(const std::wstring& text, const EDbType)
{
    // The check comes before encoding, so a text holding a zero character never reaches a
    // statement.
    if (text.find(L'\0') != std::wstring::npos)
        throw CZELTProcException(kInvalidArgument, L"A text holding a zero character was not compared");
    std::wstring encoded = text;
    EncodeStringW(encoded);
    return NarrowThroughHost(encoded.c_str());
}

} // namespace

// ---- output tables ---------------------------------------------------------------------------

void CQuery::CreateFactTbl(const std::wstring& table, const std::vector<std::wstring>& keys,
                           const std::vector<long>& attrs)
{
    const std::string name = CheckedName(table);
    // A table that already exists returns here; its columns are not compared with keys or attrs.
    if (ProbeTable(name))
        return;
    CALCSTL::StringStream sql;
    // Columns are PeriodId and ScenarioId (not null), then one nullable integer per key, the six
    // measures, and one nullable double per attribute id. For keys {Dept} and attrs {12} that
    // gives ten columns.
    sql << " CREATE TABLE " << model_table(name, m_eDbType) << " (\n"
        << col_def(*this, "  PeriodId", eDtSmallInt, false) << "\n"
        << ", " << col_def(*this, "ScenarioId", eDtSmallInt, false) << "\n";
    for (const std::wstring& key : keys)
        sql << ", " << col_def(*this, key, eDtInteger, true) << "\n";
    for (const char* measure : kMeasures)
        sql << ", " << col_def(*this, measure, eDtDouble, true) << "\n";
    // Attribute values keep every digit, as the measures and the columns that completing a
    // table adds: the same double type in every database.
    for (const long id : attrs)
        sql << ", " << col_def(*this, "Attribute", static_cast<int>(id), eDtDouble, true) << "\n";
    sql << ")\n";
    // Only SQL Server gets the filegroup clause.
    if (m_eDbType == eDbSQLServer)
        sql << " ON [PRIMARY]";
    OpenRowsetExecuteSQL(sql);
    // A table that exists is kept as it is, never given its index later: a new table whose index
    // cannot be made goes again, so that the next run makes both. A failing drop does not replace
    // the failure.
    try {
        // Passing true makes the index on every database, not only Oracle.
        CreateFactIndex(table, true);
    } catch (...) {
        try {
            CALCSTL::StringStream drop;
            drop << " DROP TABLE " << model_table(name, m_eDbType) << "\n";
            OpenRowsetExecuteSQL(drop);
        } catch (...) {
        }
        throw;
    }
}

std::wstring CQuery::CreateDimUsageTbl(const std::wstring& table)
{
    // The usage table is the fact name plus Dim, keyed by DimensionId. DeleteDimUsage appends the
    // same suffix, so it takes the fact table name, not this returned one.
    return CreateUsageTbl(table, "Dim", "DimensionId");
}

std::wstring CQuery::CreateAttrUsageTbl(const std::wstring& table)
{
    return CreateUsageTbl(table, "Attr", "AttributeId");
}

// Creates the fact name plus suffix (Sales and Attr give SalesAttr) with four non-null columns
// when it is missing, and returns the wide name either way.
std::wstring CQuery::CreateUsageTbl(const std::wstring& table, const char* suffix, const char* column)
{
    const std::string usage = CheckedName(table) + suffix;
    const std::wstring wide(usage.begin(), usage.end());
    if (ProbeTable(usage))
        return wide;
    CALCSTL::StringStream sql;
    sql << " CREATE TABLE ";
    // The usage name may exceed the fact table names' limit by its suffix.
    if (m_eDbType == eDbSQLServer)
        sql << "dbo.";
    sql << usage.c_str() << " (\n"
        << col_def(*this, "PeriodId", eDtSmallInt, false) << ", \n"
        << col_def(*this, "ScenarioId", eDtSmallInt, false) << ", \n"
        << col_def(*this, "Stage", eDtSmallInt, false) << ", \n"
        << col_def(*this, column, eDtInteger, false) << "\n"
        << ")\n";
    if (m_eDbType == eDbSQLServer)
        sql << " ON [PRIMARY]";
    OpenRowsetExecuteSQL(sql);
    return wide;
}

// With always false this does nothing except on Oracle.
void CQuery::CreateFactIndex(const std::wstring& table, const bool always)
{
    const std::string name = CheckedName(table);
    if (!always && m_eDbType != eDbOracle)
        return;
    CALCSTL::StringStream sql;
    sql << create_index(*this, name, kIndexColumns);
    OpenRowsetExecuteSQL(sql);
}

void CQuery::DropFactIndex(const std::wstring& table)
{
    const std::string name = CheckedName(table);
    CALCSTL::StringStream sql;
    sql << drop_index(*this, name, kIndexColumns);
    // drop_index may give no text for a database; then no statement runs.
    if (sql.empty())
        return;
    OpenRowsetExecuteSQL(sql);
}

void CQuery::UpdateFactTbl(const std::wstring& sql) { OpenRowsetExecuteSQL(sql); }

// ---- state of the model ----------------------------------------------------------------------

bool CQuery::IsCalculated()
{
    // True only when the pair's row exists and its CalcStatus is 1 or 4. A missing row reads as
    // not calculated.
    CALCSTL::StringStream sql;
    sql << " SELECT  mps.CalcStatus, mps.modelid\n"
        << " FROM    ModelPeriodScenario mps\n"
        << " WHERE   mps.modelId=" << static_cast<long>(m_nModelId) << "\n"
        << " AND mps.periodId=" << static_cast<int>(m_nPeriodId) << "\n"
        << " AND mps.scenarioId=" << static_cast<int>(m_nScenarioId) << "\n";
    OpenRowset(sql);
    bool calculated = false;
    // A zero from MoveNext means a row was read, as in the other readers here.
    if (m_oCommand.MoveNext() == 0) {
        int status = 0;
        m_oCommand.GetValue(1, &status);
        calculated = status == 4 || status == 1;
    }
    m_oCommand.Close();
    return calculated;
}

// The model's default output quantity, or 0 when the model has no row.
double CQuery::DefaultOutputQty()
{
    CALCSTL::StringStream sql;
    sql << " SELECT  moi.DefaultOutputQty\n"
        << " FROM    ModelOptionsInternal moi\n"
        << " WHERE   moi.modelId=" << static_cast<long>(m_nModelId) << "\n";
    OpenRowset(sql);
    double quantity = 0.0;
    // A NULL value stores no quantity either.
    if (m_oCommand.MoveNext() == 0 && !m_oCommand.IsNull(1))
        m_oCommand.GetValue(1, &quantity);
    m_oCommand.Close();
    return quantity;
}

std::wstring CQuery::GetModelPropertiesXML()
{
    CALCSTL::StringStream sql;
    sql << " SELECT  Options\n"
        << " FROM    Model\n"
        << " WHERE   Id=" << static_cast<long>(m_nModelId) << "\n";
    // A negative result from OpenRowset is thrown as algo_db_error. An empty Options value becomes
    // an empty ModelOptions element.
    if (OpenRowset(sql) < 0)
        throw algo_db_error(3299);
    std::wstring options;
    m_oCommand.GetValue(1, options);
    return options.empty() ? L"<ModelOptions/>" : options;
}

// The name of the workspace node whose type-1 object has this model as its default. Only the first
// row is read.
std::wstring CQuery::GetModelName()
{
    CALCSTL::StringStream sql;
    sql << " SELECT wn.Name from workspacenode wn inner join WorkspaceObject wo on wo.id=wn.objectid "
        << " WHERE wo.type =1 and wo.defaultModelId = " << static_cast<long>(m_nModelId) << "\n";
    OpenRowset(sql);
    m_oCommand.MoveNext();
    std::wstring name;
    m_oCommand.GetValue(1, name);
    return name;
}

// The row with the highest id in SchemaVersion. value is reset between the two reads so the minor
// part cannot carry the major's number.
DBVersion CQuery::GetSchemaVersionInternal()
{
    CALCSTL::StringStream sql;
    sql << " SELECT  MajorVersion, MinorVersion\n"
        << " FROM    SchemaVersion\n"
        << " WHERE   id = (select max(Id) from SchemaVersion)\n";
    OpenRowset(sql);
    m_oCommand.MoveNext();
    DBVersion version;
    int value = 0;
    m_oCommand.GetValue(1, &value);
    version.major = value;
    value = 0;
    m_oCommand.GetValue(2, &value);
    version.minor = value;
    return version;
}

// The id is appended to statement, so each caller passes text ending in "id=". The first column of
// the first row is the name.
std::wstring CQuery::ReadName(const char* statement, short id)
{
    CALCSTL::StringStream sql;
    sql << statement << static_cast<int>(id) << "\n";
    OpenRowset(sql);
    m_oCommand.MoveNext();
    std::wstring name;
    m_oCommand.GetValue(1, name);
    return name;
}

std::wstring CQuery::GetPeriodName()
{
    return ReadName(" SELECT name from PeriodDefinition where id=", m_nPeriodId);
}

std::wstring CQuery::GetScenarioName()
{
    return ReadName(" SELECT name from ScenarioDefinition where id=", m_nScenarioId);
}

// Derived only from the stored schema parts: major 1 with minor 48 gives {6, 3}, minor 47 gives
// {6, 2}, and any other major gives {0, 0}.
ProductVersion CQuery::BrixVersion() const
{
    if (m_nSchemaMajor != 1)
        return {0, 0};
    return {6, m_nSchemaMinor >= 48 ? 3 : 2};
}

// ---- probes and maintenance ------------------------------------------------------------------

bool CQuery::CountIsOne()
{
    // The probes select COUNT(*); only an exact count of one reads as true.
    double count = 0.0;
    m_oCommand.GetValue(1, &count);
    return count == 1.0;
}

// The wide overload checks and narrows through CheckedName, then the narrow one checks again, so
// both entry points refuse the same names.
bool CQuery::TableExists(const std::wstring& table) { return TableExists(CheckedName(table)); }

bool CQuery::TableExists(const std::string& table)
{
    RequireFactTableName(table);
    return ProbeTable(table);
}

// Does no name check of its own. Its callers in this file pass names that came through
// CheckedName.
bool CQuery::ProbeTable(const std::string& table)
{
    const char* t = table.c_str();
    CALCSTL::StringStream sql;
    // Each database is asked through its own catalog, and Oracle compares names in upper case. An
    // unknown type answers false without running any statement.
    switch (HostDbType()) {
    case eDbOracle:
        sql << " SELECT COUNT(*) COUNT FROM USER_TABLES WHERE upper(TABLE_NAME) = upper('" << t << "')";
        break;
    case eDbSQLServer:
        sql << " SELECT COUNT(*) COUNT FROM dbo.sysobjects where id = object_id(N'[dbo].[" << t << "]') \n"
            << " AND OBJECTPROPERTY(id, N'IsUserTable') = 1";
        break;
    case eDbMySQL:
        sql << " SELECT COUNT(*) COUNT FROM information_schema.tables WHERE table_schema = SCHEMA() "
               "and TABLE_NAME = '"
            << t << "'";
        break;
    default:
        return false;
    }
    OpenRowset(sql);
    const bool exists = CountIsOne();
    CBridgeCPPProxy::LogText(exists ? "TableExists() TRUE" : "TableExists() FALSE");
    return exists;
}

bool CQuery::IndexExists(const std::wstring& table) { return IndexExists(CheckedName(table)); }

bool CQuery::IndexExists(const std::string& table)
{
    RequireFactTableName(table);
    // Only Oracle is looked up, by index name BM_ plus the table name in upper case. Other
    // databases answer false.
    if (HostDbType() != eDbOracle)
        return false;
    const char* t = table.c_str();
    CALCSTL::StringStream sql;
    sql << " SELECT COUNT(*) COUNT FROM USER_INDEXES "
        << " WHERE upper(TABLE_NAME) = upper('" << t << "')"
        << " AND INDEX_NAME = upper('BM_" << t << "')";
    OpenRowset(sql);
    const bool exists = CountIsOne();
    CBridgeCPPProxy::LogText(exists ? "IndexExists() TRUE" : "IndexExists() FALSE");
    return exists;
}

// Runs a statement that returns no rows but opens the table's column set, which GetColumnCount and
// GetColumnName then read. perModel 0 uses the bare name; any other value uses the model_table
// form.
void CQuery::SelectNoRows(const std::wstring& table, const long perModel)
{
    const std::string name = CheckedName(table);
    CALCSTL::StringStream sql;
    sql << " SELECT  *\n"
        << " FROM  ";
    if (perModel == 0)
        sql << name.c_str();
    else
        sql << model_table(*this, name);
    sql << "\n"
        << " WHERE   1=0\n";
    OpenRowset(sql);
}

long CQuery::GetColumnCount() { return static_cast<long>(m_oCommand.GetColumnCount()); }

std::wstring CQuery::GetColumnName(unsigned long ordinal) { return m_oCommand.GetColumnName(ordinal); }

void CQuery::DeleteFacts(const std::wstring& table) { Delete(table, ""); }
void CQuery::DeleteAttrUsage(const std::wstring& table) { Delete(table, "Attr"); }
void CQuery::DeleteDimUsage(const std::wstring& table) { Delete(table, "Dim"); }

// Deletes the current pair's rows from the fact name plus suffix (Sales and Dim give SalesDim).
// SQL Server is written without FROM.
void CQuery::Delete(const std::wstring& table, const char* suffix)
{
    const std::string name = CheckedName(table);
    const EDbType db = HostDbType();
    if (!IsKnownDbType(db))
        return;
    CALCSTL::StringStream sql;
    sql << "DELETE ";
    if (db != eDbSQLServer)
        sql << " FROM ";
    sql << name.c_str() << suffix << "\n"
        << " WHERE   PeriodId=" << static_cast<int>(m_nPeriodId) << "\n"
        << " AND     ScenarioId=" << static_cast<int>(m_nScenarioId) << "\n";
    OpenRowsetExecuteSQL(sql);
}

// The database orders the two literals under its own collation. The result is 1 only when it
// reports them equal, and 0 when one is less or greater or no row comes back.
int CQuery::CompareNoCaseDB(const std::wstring& a, const std::wstring& b)
{
    const EDbType db = HostDbType();
    const std::string left = Literal(a, db);
    const std::string right = Literal(b, db);
    CALCSTL::StringStream sql;
    sql << " select case when '" << left.c_str() << "' < '" << right.c_str() << "'  then -1 else (case when '"
        << left.c_str() << "' = '" << right.c_str() << "' then 0 else 1 end) end\n";
    OpenRowset(sql);
    if (m_oCommand.MoveNext() != 0)
        return 0;
    int order = 1;
    m_oCommand.GetValue(1, &order);
    if (order == 0) {
        CBridgeCPPProxy::LogText("Strings are equal");
        return 1;
    }
    CBridgeCPPProxy::LogText(order < 0 ? "String 1 is less than string2" : "String 1 is greater than string2");
    return 0;
}

} // namespace zeltMSCV2
