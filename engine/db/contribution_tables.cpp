// The multi-stage contribution tables: the fact table a request names, with its measure,
// "Attribute<id>" and "Stage<n>" columns, and its "Dim" and "Attr" companions that record which
// dimensions and attributes each stage uses. They are created, widened and cleared per
// (period, scenario); nothing here ever drops a column.
//
// The table name comes from the request and stands unquoted: every operation refuses a name that
// is no identifier before it builds any statement. On SQL Server the CREATE TABLE statements put
// "dbo." in front of it; every other statement writes it plain.
#include "engine/db/explicit_query.h"

#include "engine/model/model.h"
#include "engine/model/stage_scheme.h"

#include <string>

using CALCSTL::StringStream;

namespace {

// The measures of a contribution row, in column order.
const EProperty kMeasures[] = {
    ePropCost,
    ePropRevenue,
    ePropOutputQuantity,
    ePropSoldQuantity,
    ePropUserTotalDriverQuantity,
    ePropUserOutputQuantity,
};

bool Has(EStageFlags flags, EStageFlags bit) { return (flags & bit) != eStageFlagsNone; }

// The definitions of an ALTER TABLE ... ADD, in parentheses when asked.
void AppendAdded(StringStream& sql, const StringStream& columns, bool parentheses)
{
    if (parentheses)
        sql << "(" << columns << ")";
    else
        sql << columns;
}

} // namespace

void CExplicitQuery::AddDropAttributeColumns(CModel& model, const wchar_t* table,
                                             const std::vector<long>& attributes)
{
    RequireIdentifier(table);
    std::set<std::wstring, WStringLessNoCase> existing;
    GetColumnNames(model, table, existing);
    // Ordered without regard to case, each name once.
    std::set<std::wstring, WStringLessNoCase> missing;
    for (long id : attributes) {
        const std::wstring name = L"Attribute" + std::to_wstring(id);
        if (existing.count(name) == 0)
            missing.insert(name);
    }
    if (missing.empty())
        return;

    const EDbType db = GetDbType();
    StringStream columns;
    const char* before = "";
    for (const std::wstring& name : missing) {
        columns << before << col_def(model, db, NarrowName(name.c_str()).c_str(), eDtDouble, true);
        before = ",";
    }
    StringStream sql;
    sql << "ALTER TABLE ";
    AppendWide(sql, table);
    sql << " ADD ";
    // MySQL adds several columns only as a parenthesised list.
    AppendAdded(sql, columns, db == eDbMySQL && missing.size() > 1);
    ExecuteStatement(sql);
}

void CExplicitQuery::CreateTableContribution(CModel& model, const unsigned long stages,
                                             const std::vector<long>& attributes,
                                             const wchar_t* table, const EStageFlags flags)
{
    RequireIdentifier(table);
    const EDbType db = GetDbType();
    StringStream sql;
    if (TableExists(model, table)) {
        const unsigned long highest = MaxStageDefined(model, table);
        AddDropAttributeColumns(model, table, attributes);
        if (highest >= stages)
            return;
        StringStream columns;
        for (unsigned long n = highest + 1; n <= stages && !columns.IsCut(); ++n) {
            if (n > highest + 1)
                columns << ",";
            columns << "\t" << col_def(model, db, "Stage", static_cast<long>(n), eDtInteger, true);
        }
        sql << "ALTER TABLE ";
        AppendWide(sql, table);
        sql << " ADD ";
        AppendAdded(sql, columns, db == eDbOracle || (db == eDbMySQL && stages - highest > 1));
        sql << "\n";
        ExecuteStatement(sql);
        return;
    }

    StringStream columns;
    const char* before = "";
    const auto add = [&](const col_def& column) {
        columns << before << column;
        before = ",\n";
    };
    if (Has(flags, eStageSrcDst))
        add(col_def(model, db, ePropModelId, false));
    add(col_def(model, db, ePropPeriodId, false));
    add(col_def(model, db, ePropScenarioId, false));
    for (EProperty measure : kMeasures)
        add(col_def(model, db, measure, true));
    // A repeated id gets its column once, where it first stands.
    std::set<long> named;
    for (long id : attributes)
        if (named.insert(id).second)
            add(col_def(model, db, "Attribute", id, eDtDouble, true));
    for (unsigned long n = 1; n <= stages && !columns.IsCut(); ++n)
        add(col_def(model, db, "Stage", static_cast<long>(n), eDtInteger, true));
    sql << "CREATE TABLE " << model_table(table, db) << " ("
        << "\n"
        << columns << "\n"
        << ")";
    if (db == eDbSQLServer)
        sql << " ON [PRIMARY]"
            << "\n";
    ExecuteStatement(sql);

    StringStream index;
    if (db == eDbSQLServer) {
        index << "CREATE CLUSTERED INDEX [IX_";
        AppendWide(index, table);
        index << "] "
              << "\n"
              << "ON [";
        AppendWide(index, table);
        index << "](" << (Has(flags, eStageSrcDst) ? "[ModelId]," : "")
              << "[PeriodId], [ScenarioId]) ON [PRIMARY]"
              << "\n";
    } else if (db == eDbOracle) {
        index << "CREATE INDEX BM_";
        AppendWide(index, table);
        index << " ON ";
        AppendWide(index, table);
        index << "( PERIODID,SCENARIOID )";
    } else {
        return;
    }
    ExecuteStatement(index);
}

// How a usage table differs from the other: its id column and where it stands beside "Stage",
// the end of its CREATE TABLE text, and the columns of its index.
struct CExplicitQuery::UsageLayout {
    const wchar_t* suffix;
    EProperty idColumn;
    bool stageFirst;            // "Stage" before the id column
    const char* close;          // after the column list
    const char* serverClose;    // after that on SQL Server
    const char* indexColumns;
};

void CExplicitQuery::CreateUsageTable(CModel& model, const wchar_t* table, const UsageLayout& layout)
{
    RequireIdentifier(table);
    const std::wstring name = std::wstring(table) + layout.suffix;
    if (TableExists(model, name.c_str()))
        return;
    const EDbType db = GetDbType();
    const col_def stage(model, db, "Stage", eDtSmallInt, false);
    const col_def id(model, db, layout.idColumn, false);
    StringStream sql;
    sql << "CREATE TABLE " << model_table(name.c_str(), db) << " ("
        << "\n"
        << col_def(model, db, ePropPeriodId, false) << ",\n"
        << col_def(model, db, ePropScenarioId, false) << ",\n";
    if (layout.stageFirst)
        sql << stage << ",\n" << id;
    else
        sql << id << ",\n" << stage;
    sql << layout.close;
    if (db == eDbSQLServer)
        sql << layout.serverClose;
    ExecuteStatement(sql);

    StringStream index;
    index << "CREATE UNIQUE INDEX IX_";
    AppendWide(index, name.c_str());
    index << " ON ";
    AppendWide(index, name.c_str());
    index << "\n"
          << layout.indexColumns << "\n";
    if (db == eDbSQLServer)
        index << " ON [PRIMARY]"
              << "\n";
    ExecuteStatement(index);
}

void CExplicitQuery::CreateTableContributionDim(CModel& model, const wchar_t* table)
{
    static const UsageLayout layout = {L"Dim", ePropDimensionId, true, "\n)", " ON [PRIMARY]",
                                       "(PeriodId, ScenarioId, Stage, DimensionId) "};
    CreateUsageTable(model, table, layout);
}

void CExplicitQuery::CreateTableContributionAttr(CModel& model, const wchar_t* table)
{
    static const UsageLayout layout = {L"Attr", ePropAttributeId, false, ")\n", " ON [PRIMARY]\n",
                                       "(PeriodId, ScenarioId, Stage, AttributeId) "};
    CreateUsageTable(model, table, layout);
}

void CExplicitQuery::DeleteContribution(CModel& model, const long period, const long scenario,
                                        const EStageFlags flags, const wchar_t* table)
{
    RequireIdentifier(table);
    const char* head = GetDbType() == eDbMySQL ? "DELETE FROM " : "DELETE ";
    const auto remove = [&](const std::wstring& name, bool ofModel) {
        StringStream sql;
        sql << head;
        AppendWide(sql, name.c_str());
        sql << " WHERE PeriodId=" << period << " AND   ScenarioId=" << scenario;
        if (ofModel)
            sql << " AND ModelId=" << model.m_nModel;
        OpenRowsetDelete(sql);
    };
    remove(table, Has(flags, eStageSrcDst));
    if (Has(flags, eStageDimUsage))
        remove(std::wstring(table) + L"Dim", false);
    if (Has(flags, eStageAttrUsage))
        remove(std::wstring(table) + L"Attr", false);
}
