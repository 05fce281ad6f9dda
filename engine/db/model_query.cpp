/*
 * Turns item types and property lists into SQL text, runs that text through one owned command
 * object, and reads the resulting rows back with null-aware getters. A read goes Open or
 * OpenParts, then MoveNext until it returns nonzero, then the getters on the current row, then
 * Close. BuildSelect or BuildDelete fill separate select, from, where, order and group fragments,
 * and SQLComplete joins them into one statement. The many Open, Delete and Execute variants all
 * funnel into OpenStatement or ExecuteStatement. Both close the command first, so one CModelQuery
 * holds one statement at a time, and Open records the requested property order in m_vecColumns.
 */
#include "engine/db/model_query.h"

#include "engine/foundation/string_util.h"
#include "engine/foundation/text_conv.h"
#include "engine/model/model.h"

#include <algorithm>

using CALCSTL::StringStream;

namespace {

// IsNull treats a column as null exactly when the command reports this status for it, so every
// null-aware getter depends on this value.
constexpr unsigned long kNullStatus = 3;

// IsGroupable and IsOrderable share this set. Under eQrySum these columns are grouped rather than
// summed, and ordering stops at the first property outside it.
const EProperty kGroupable[] = {ePropId,       ePropItemId,   ePropDestinationId,
                                ePropSourceId, ePropParentId, ePropType,
                                ePropLevelId,  ePropDimensionId};

bool InGroupableSet(EProperty property)
{
    return std::find(std::begin(kGroupable), std::end(kGroupable), property) !=
           std::end(kGroupable);
}

// True when any bit of bit is set in flags.
bool Has(EQryFlags flags, EQryFlags bit) { return (flags & bit) != eQryNone; }

// Appends "," when the list already holds an entry.
void Separate(StringStream& list)
{
    if (!list.empty())
        list << ",";
}

// Column names come from the model's property catalogue, narrowed to the char text the statements
// are built in.
std::string ColumnName(CModel& model, EProperty property)
{
    return NarrowName(model.m_oPropMngr.Property(property).ColName());
}

} // namespace

// Joins conditions with a newline, AND and a tab; the first condition gets no prefix. For example,
// "X.Type=5" followed by "X.Id IN (1,2)" becomes "X.Type=5\nAND\tX.Id IN (1,2)".
void AndCondition(StringStream& where)
{
    if (!where.empty())
        where << "\nAND\t";
}

// BuildSelect qualifies every column and condition with this alias, so the generated FROM must
// name the table under the same alias.
std::string ItemAlias(CModel& model, EItemType type)
{
    return NarrowName(model.m_oPropMngr.ItemDef(type).Alias());
}

// ---- life cycle and runners --------------------------------------------------------------------

long CModelQuery::OpenStatement(const StringStream& sql) const
{
    // The StringStream overloads widen the text and go straight to the raw-pointer runners,
    // without the RequireSqlText step that the wstring overloads take.
    const std::wstring wide = WideStatement(sql);
    return OpenStatement(wide.c_str());
}

long CModelQuery::OpenStatement(const wchar_t* sql) const
{
    // Closing first drops any rowset still open from the previous statement. That is why
    // FormDimFieldList runs its dimension query on a separate CModelQuery instead of this one.
    m_oCommand.Close();
    return m_oCommand.Open(sql);
}

void CModelQuery::ExecuteStatement(const StringStream& sql) const
{
    const std::wstring wide = WideStatement(sql);
    ExecuteStatement(wide.c_str());
}

void CModelQuery::ExecuteStatement(const wchar_t* sql) const
{
    m_oCommand.Close();
    m_oCommand.ExecuteSQL(sql);
}

long CModelQuery::OpenStatement(const std::wstring& sql) const
{
    RequireSqlText(sql);
    return OpenStatement(sql.c_str());
}

void CModelQuery::ExecuteStatement(const std::wstring& sql) const
{
    RequireSqlText(sql);
    ExecuteStatement(sql.c_str());
}

// These variants differ only in signature: the model, id and bool arguments are ignored and the
// text is opened as a rowset.
long CModelQuery::OpenSelect(CModel&, StringStream& sql) { return OpenStatement(sql); }
long CModelQuery::OpenSelect(long, StringStream& sql) const { return OpenStatement(sql); }
long CModelQuery::OpenUpdate(CModel&, StringStream& sql) { return OpenStatement(sql); }
long CModelQuery::OpenUpdate(long, StringStream& sql) const { return OpenStatement(sql); }
long CModelQuery::OpenRowset(StringStream& sql, const bool) { return OpenStatement(sql); }
long CModelQuery::OpenRowset(const wchar_t* sql, const bool) { return OpenStatement(sql); }

// The DDL runners execute without a rowset and return 0 whatever the statement did, because
// ExecuteStatement reports nothing back.
long CModelQuery::OpenDDL(CModel&, StringStream& sql)
{
    ExecuteStatement(sql);
    return 0;
}

long CModelQuery::OpenDDL(CModel&, std::wstring& sql)
{
    ExecuteStatement(sql);
    return 0;
}

long CModelQuery::OpenDDL(long, StringStream& sql) const
{
    ExecuteStatement(sql);
    return 0;
}

long CModelQuery::OpenDDL(long, std::wstring& sql) const
{
    ExecuteStatement(sql);
    return 0;
}

long CModelQuery::OpenDelete(CModel& model, StringStream& sql) { return OpenDDL(model, sql); }

long CModelQuery::OpenDelete(CModel&, const wchar_t* sql)
{
    ExecuteStatement(sql);
    return 0;
}

long CModelQuery::OpenDelete2(CModel& model, StringStream& sql) { return OpenDDL(model, sql); }
long CModelQuery::OpenDelete2(CModel& model, const wchar_t* sql) { return OpenDelete(model, sql); }
// Every rowset delete ends in ExecuteStatement through OpenRowsetExecuteSQL, so no rows are left
// open afterwards.
long CModelQuery::OpenRowsetDelete(StringStream& sql) { return OpenRowsetExecuteSQL(sql); }
long CModelQuery::OpenRowsetDelete(const wchar_t* sql) { return OpenRowsetExecuteSQL(sql); }
long CModelQuery::OpenRowsetDelete2(StringStream& sql) { return OpenRowsetExecuteSQL(sql); }
long CModelQuery::OpenRowsetDelete2(const wchar_t* sql) { return OpenRowsetExecuteSQL(sql); }

long CModelQuery::OpenRowsetExecuteSQL(StringStream& sql, const bool)
{
    ExecuteStatement(sql);
    return 0;
}

long CModelQuery::OpenRowsetExecuteSQL(std::wstring& sql, const bool)
{
    ExecuteStatement(sql);
    return 0;
}

long CModelQuery::OpenRowsetExecuteSQL(const wchar_t* sql, const bool)
{
    ExecuteStatement(sql);
    return 0;
}

// Unlike ExecuteStatement, which leaves the command for the next call to close, Execute closes it
// straight away.
long CModelQuery::Execute(const wchar_t* sql)
{
    ExecuteStatement(sql);
    m_oCommand.Close();
    return 0;
}

// ---- generic reads and deletions -----------------------------------------------------------------

long CModelQuery::OpenParts(StringStream& select, StringStream& from, StringStream& where,
                            StringStream& orderBy, StringStream& groupBy, const EQryFlags flags)
{
    // The caller supplies all five fragments, and they are always assembled as a SELECT.
    StringStream sql;
    SQLComplete(eQrySelect, sql, select, from, where, orderBy, groupBy, flags);
    return OpenStatement(sql);
}

long CModelQuery::Open(CModel& model, const EItemType type,
                       const std::vector<EProperty>& properties, const std::vector<long>& ids,
                       const EQryFlags flags)
{
    StringStream sql;
    BuildStatement(sql, model, type, properties, flags, ids);
    const long result = OpenStatement(sql);
    // Open accepts m_vecColumns itself as the property list; the address check keeps the vector
    // from being assigned onto itself. After this, m_vecColumns gives the property behind each
    // selected column in order.
    if (&properties != &m_vecColumns)
        m_vecColumns = properties;
    return result;
}

// The ids and flags are ignored. With eModuleAll no condition is added; otherwise module 2 appends
// "<alias>.ModuleId=2" after the generic conditions.
long CModelQuery::Open(CModel& model, EModule module, const EItemType type,
                       const std::vector<EProperty>& properties, const std::vector<long>&,
                       const EQryFlags)
{
    return OpenFiltered(model, type, properties, [&](StringStream&, StringStream& where) {
        if (module == eModuleAll)
            return;
        AndCondition(where);
        where << ItemAlias(model, type).c_str() << ".ModuleId=" << static_cast<int>(module);
    });
}

// The dimension filter is always added, so only items of that one dimension are returned.
long CModelQuery::Open(CModel& model, long dimensionId, const EItemType type,
                       const std::vector<EProperty>& properties, const std::vector<long>&,
                       const EQryFlags)
{
    return OpenFiltered(model, type, properties, [&](StringStream&, StringStream& where) {
        AndCondition(where);
        where << ItemAlias(model, type).c_str() << ".DimensionId=" << dimensionId;
    });
}

long CModelQuery::OpenDelete(CModel& model, const EItemType type, const std::vector<long>& ids,
                             bool all)
{
    // An empty id list runs nothing unless all is set. With all set, no Id list is added, so every
    // row of the type is deleted, within the current period and scenario when the type is
    // periodic.
    if (ids.empty() && !all)
        return 0;
    // from stays empty because BuildDelete never writes it. SQLComplete relies on that empty from
    // to insert FROM after DELETE on MySQL.
    StringStream select, from, where, orderBy, groupBy, sql;
    BuildDelete(select, from, where, model, type, ids);
    SQLComplete(eQryDelete, sql, select, from, where, orderBy, groupBy, eQryNone);
    ExecuteStatement(sql);
    return 0;
}

long CModelQuery::OpenDelete2(CModel& model, const EItemType type, const std::vector<long>& ids,
                              bool all)
{
    return OpenDelete(model, type, ids, all);
}

// ---- the statement generator ---------------------------------------------------------------------

void CModelQuery::BuildSelect(StringStream& select, StringStream& from, StringStream& where,
                              StringStream& orderBy, StringStream& groupBy, CModel& model,
                              EItemType type, const std::vector<EProperty>& properties,
                              const EQryFlags flags, const std::vector<long>& ids)
{
    // Each property becomes one select column, in the order given; ePropDimensionMemberId is the
    // exception. Some properties live in other tables, so their branch adds a join as well.
    const CPropertyManager& catalogue = model.m_oPropMngr;
    const CItemDef& def = catalogue.ItemDef(type);
    const std::string a = NarrowName(def.Alias());
    const short period = model.m_nPeriod;
    const short scenario = model.m_nScenario;

    from << model_table(model, type, true);

    // Formula and default value share one periodic-attribute join. This flag stops a second join
    // when both are requested.
    bool periodicJoined = false;
    for (EProperty p : properties) {
        // Expands into two columns per dimension, so every later column shifts by twice the
        // dimension count.
        if (p == ePropDimensionMemberId) {
            FormDimFieldList(select, model, a.c_str());
            continue;
        }
        const std::string c = ColumnName(model, p);
        // The parent of centers, accounts and balance adjustments comes from the module hierarchy.
        // The outer join still returns items without a hierarchy row, with a null parent.
        if (p == ePropParentId &&
            (type == eItemCenter || type == eItemAccount || type == eItemBalanceAdj)) {
            const std::string h = ItemAlias(model, eItemModuleHierarchy);
            Separate(select);
            select << h.c_str() << "." << c.c_str();
            from << "\n\tLEFT OUTER JOIN " << model_table(model, eItemModuleHierarchy, true)
                 << " on " << h.c_str() << ".ItemId=" << a.c_str() << ".Id";
        } else if (p == ePropModuleId && type == eItemDimViewOrder) {
            const std::string dv = ItemAlias(model, eItemDimView);
            Separate(select);
            select << dv.c_str() << "." << c.c_str();
            from << "\n\tLEFT OUTER JOIN " << model_table(model, eItemDimView, true) << " on "
                 << dv.c_str() << ".Id=" << a.c_str() << ".DimViewId AND " << dv.c_str()
                 << ".IsDefault=1";
        } else if ((p == ePropFormula || p == ePropDefaultValue) && type == eItemAttribute) {
            const std::string aper = ItemAlias(model, eItemAttrPeriodic);
            Separate(select);
            select << aper.c_str() << "." << c.c_str();
            if (!periodicJoined) {
                periodicJoined = true;
                from << "\n\tLEFT OUTER JOIN " << model_table(model, eItemAttrPeriodic, true)
                     << " on " << aper.c_str() << ".Id=" << a.c_str() << ".Id"
                     << " and " << aper.c_str() << ".PeriodId=" << period << " and "
                     << aper.c_str() << ".ScenarioId=" << scenario;
            }
        } else if (p == ePropType && type == eItemModuleHierarchy) {
            Separate(select);
            select << "ACT." << c.c_str();
            from << "\n\tINNER JOIN " << model_table(model, "AccountCenter", "ACT")
                 << " on ACT.Id=" << a.c_str() << ".ItemId AND ACT.PeriodId=" << period
                 << " AND ACT.ScenarioId=" << scenario;
        } else {
            // With eQrySum, non-groupable columns are wrapped in SUM while groupable ones go to
            // GROUP BY. For example, SourceId and AllocatedCost give "SUM(a.cost)" grouped by
            // "a.source". eQryCount alone only groups.
            const bool groupable = IsGroupable(p);
            Separate(select);
            if (Has(flags, eQrySum) && !groupable)
                select << "SUM(" << a.c_str() << "." << c.c_str() << ")";
            else
                select << a.c_str() << "." << c.c_str();
            if ((Has(flags, eQrySum) || Has(flags, eQryCount)) && groupable) {
                Separate(groupBy);
                groupBy << a.c_str() << "." << c.c_str();
            }
        }
    }
    // The count column comes last, after every property column.
    if (Has(flags, eQryCount)) {
        Separate(select);
        select << "Count(*) as Cnt";
    }

    // Periodic items are limited to the current period and scenario unless eQryNoPeriod is set.
    if ((def.Flags() & eItemFlagPeriodic) == eItemFlagPeriodic && !Has(flags, eQryNoPeriod)) {
        AndCondition(where);
        where << a.c_str() << ".PeriodId=" << period << " AND " << a.c_str()
              << ".ScenarioId=" << scenario;
    }
    // The Type filter is added only when the catalogue reports a Type column for the item's table.
    if (catalogue.HasTypeField(def.Table())) {
        AndCondition(where);
        where << a.c_str() << ".Type=" << static_cast<int>(type);
    }
    if (!ids.empty()) {
        AndCondition(where);
        where << a.c_str() << ".Id IN (";
        AppendIdList(where, ids);
        where << ")";
    }

    // Only the leading run of orderable properties is used. For {Id, a non-orderable property,
    // ParentId}, the rows are ordered by Id alone.
    if (Has(flags, eQryOrder)) {
        for (EProperty p : properties) {
            if (!IsOrderable(p))
                break;
            Separate(orderBy);
            orderBy << a.c_str() << "." << ColumnName(model, p).c_str();
        }
    }
}

// The table name goes into select, not from, and conditions use the full table name rather than an
// alias. Unlike BuildSelect, the period filter here cannot be switched off.
void CModelQuery::BuildDelete(StringStream& select, StringStream&, StringStream& where,
                              CModel& model, const EItemType type, const std::vector<long>& ids)
{
    const CPropertyManager& catalogue = model.m_oPropMngr;
    const CItemDef& def = catalogue.ItemDef(type);
    const model_table t(model, type, false);
    select << t;
    if (catalogue.HasTypeField(def.Table())) {
        AndCondition(where);
        where << t << ".Type=" << static_cast<int>(type);
    }
    if ((def.Flags() & eItemFlagPeriodic) == eItemFlagPeriodic) {
        AndCondition(where);
        where << t << ".PeriodId=" << model.m_nPeriod << " AND " << t
              << ".ScenarioId=" << model.m_nScenario;
    }
    if (!ids.empty()) {
        AndCondition(where);
        where << t << ".Id IN (";
        AppendIdList(where, ids);
        where << ")";
    }
}

// A fragment counts only when it is longer than one character. On MySQL, a delete with table "t"
// and condition "t.Type=5" becomes "DELETE  \t\nFROM\tt\nWHERE\tt.Type=5"; on other databases FROM
// is omitted.
void CModelQuery::SQLComplete(EQryType kind, StringStream& out, StringStream& select,
                              StringStream& from, StringStream& where, StringStream& orderBy,
                              StringStream& groupBy, const EQryFlags flags) const
{
    if (!select.empty()) {
        if (kind == eQryDelete) {
            out << "DELETE  \t";
            if (from.length() <= 1 && GetDbType() == eDbMySQL)
                out << "\nFROM\t";
        } else if (kind == eQrySelect) {
            out << "SELECT  \t";
            if (Has(flags, eQryDistinct))
                out << "DISTINCT ";
        }
        out << select;
    }
    if (from.length() > 1)
        out << "\nFROM\t" << from;
    if (where.length() > 1)
        out << "\nWHERE\t" << where;
    if (groupBy.length() > 1)
        out << "\nGROUP\tBY " << groupBy;
    if (orderBy.length() > 1)
        out << "\nORDER\tBY " << orderBy;
}

// Lists the dimension ids ordered by Id and writes two columns for each. For example, dimensions 1
// and 4 under alias X give "X.Dim1,X.IsSystemDim1,X.Dim4,X.IsSystemDim4".
void CModelQuery::FormDimFieldList(StringStream& select, CModel& model, const char* alias)
{
    CModelQuery dimensions;
    StringStream sql;
    dimensions.BuildStatement(sql, model, eItemDimension, {ePropId}, eQryOrder, {});
    dimensions.OpenStatement(sql);
    while (dimensions.MoveNext() == 0) {
        // Column 1 is the query's only column, the dimension Id; a null Id reads as 0.
        const long id = dimensions.GetItemId(model, 1, 0);
        Separate(select);
        select << alias << ".Dim" << id << "," << alias << ".IsSystemDim" << id;
    }
    dimensions.Close();
}

void CModelQuery::BuildStatement(StringStream& out, CModel& model, const EItemType type,
                                 const std::vector<EProperty>& properties, const EQryFlags flags,
                                 const std::vector<long>& ids)
{
    StringStream select, from, where, orderBy, groupBy;
    BuildSelect(select, from, where, orderBy, groupBy, model, type, properties, flags, ids);
    SQLComplete(eQrySelect, out, select, from, where, orderBy, groupBy, flags);
}

// ---- row walk and getters -------------------------------------------------------------------------

long CModelQuery::MoveNext() { return m_oCommand.MoveNext(); }
void CModelQuery::Close() { m_oCommand.Close(); }

// The null check comes first, so a null column returns def without reading any value.
template <class T>
T CModelQuery::ValueOr(unsigned long col, T def)
{
    if (IsNull(col))
        return def;
    T value = def;
    m_oCommand.GetValue(col, &value);
    return value;
}

bool CModelQuery::IsNull(unsigned long col)
{
    // If GetStatus writes nothing, the initial 0 means the column is not null.
    unsigned long status = 0;
    m_oCommand.GetStatus(col, &status);
    return status == kNullStatus;
}

long CModelQuery::GetItemId(CModel&, unsigned long col, const long def)
{
    return ValueOr(col, def);
}

short CModelQuery::GetSmallItemId(CModel&, unsigned long col, const short def)
{
    return ValueOr(col, def);
}

// The type is read as a short and cast, and the default takes the same path.
EItemType CModelQuery::GetItemType(CModel& model, unsigned long col, const EItemType def)
{
    return static_cast<EItemType>(GetSmallItemId(model, col, static_cast<short>(def)));
}

EProperty CModelQuery::GetEProperty(CModel& model, unsigned long col, const EProperty def)
{
    return static_cast<EProperty>(GetSmallItemId(model, col, static_cast<short>(def)));
}

EAttributeType CModelQuery::GetAttributeType(CModel& model, unsigned long col,
                                             const EItemType def)
{
    return static_cast<EAttributeType>(GetSmallItemId(model, col, static_cast<short>(def)));
}

double CModelQuery::GetDouble(CModel&, unsigned long col, const double def)
{
    return ValueOr(col, def);
}

bool CModelQuery::GetBool(CModel&, unsigned long col, const bool def)
{
    if (IsNull(col))
        return def;
    // A non-null column starts from false, not from def, before the read.
    bool value = false;
    m_oCommand.GetValue(col, &value);
    return value;
}

std::wstring CModelQuery::GetWSTR(unsigned long col)
{
    // No null check here: the result is whatever the command writes into the initially empty
    // string.
    std::wstring text;
    m_oCommand.GetValue(col, &text);
    return text;
}

std::wstring CModelQuery::GetWSTR(CModel&, unsigned long col) { return GetWSTR(col); }
std::wstring CModelQuery::GetNText(CModel&, unsigned long col) { return GetWSTR(col); }
std::wstring CModelQuery::GetNTextBS(CModel&, unsigned long col) { return GetWSTR(col); }
void CModelQuery::GetWSTR(unsigned long col, wchar_t* out) { m_oCommand.GetValue(col, out); }
void CModelQuery::GetWSTR(unsigned long col, std::wstring* out) { m_oCommand.GetValue(col, out); }

// A null column gives VT_NULL. Smallint and error are read as short and widened to VT_LONG,
// boolean is read as short and converted to VT_BOOL, and unlisted types become VT_NULL. The result
// is always true.
bool CModelQuery::GetVariant(unsigned long col, const EDataType type, CCALCVariant& value)
{
    if (IsNull(col)) {
        value = CCALCVariant(VT_NULL);
        return true;
    }
    switch (type) {
    case eDtSmallInt:
    case eDtError: {
        short small = 0;
        m_oCommand.GetValue(col, &small);
        value = small;
        value.ChangeType(VT_LONG);
        break;
    }
    case eDtInteger: {
        long number = 0;
        m_oCommand.GetValue(col, &number);
        value = number;
        break;
    }
    case eDtDouble: {
        double number = 0.0;
        m_oCommand.GetValue(col, &number);
        value = number;
        break;
    }
    case eDtBoolean: {
        short small = 0;
        m_oCommand.GetValue(col, &small);
        value = small;
        value.ChangeType(VT_BOOL);
        break;
    }
    default:
        value = CCALCVariant(VT_NULL);
        break;
    }
    return true;
}

bool CModelQuery::IsGroupable(EProperty property) const { return InGroupableSet(property); }
bool CModelQuery::IsOrderable(EProperty property) const { return InGroupableSet(property); }

// ---- pass-throughs ----------------------------------------------------------------------------------

template <class T>
bool CModelQuery::PassValue(unsigned long col, T out)
{
    // Always returns true, whatever the command did with the read.
    m_oCommand.GetValue(col, out);
    return true;
}

bool CModelQuery::GetValue(unsigned long col, std::wstring* out) { return PassValue(col, out); }
bool CModelQuery::GetValue(unsigned long col, std::wstring& out) { return PassValue(col, &out); }
bool CModelQuery::GetValue(unsigned long col, wchar_t* out) { return PassValue(col, out); }
bool CModelQuery::GetValue(unsigned long col, bool* out) { return PassValue(col, out); }
bool CModelQuery::GetValue(unsigned long col, short* out) { return PassValue(col, out); }
bool CModelQuery::GetValue(unsigned long col, int* out) { return PassValue(col, out); }
bool CModelQuery::GetValue(unsigned long col, long* out) { return PassValue(col, out); }
bool CModelQuery::GetValue(unsigned long col, double* out) { return PassValue(col, out); }

bool CModelQuery::GetValue(unsigned long col, char* out)
{
    return PassValue(col, static_cast<const char*>(out));
}

char* CModelQuery::GetValue(unsigned long col) { return m_oCommand.GetValue(col); }
unsigned long CModelQuery::GetLength(unsigned long col) const { return m_oCommand.GetLength(col); }

bool CModelQuery::GetLength(unsigned long col, unsigned long* length) const
{
    return m_oCommand.GetLength(col, length);
}

// Both status pass-throughs return true regardless of the command's outcome.
bool CModelQuery::GetStatus(unsigned long col, unsigned long* status)
{
    m_oCommand.GetStatus(col, status);
    return true;
}

bool CModelQuery::SetStatus(unsigned long col, unsigned long status)
{
    m_oCommand.SetStatus(col, status);
    return true;
}

std::wstring CModelQuery::GetColumnName(unsigned long col) { return m_oCommand.GetColumnName(col); }
unsigned short CModelQuery::GetColumnType(unsigned long col) { return m_oCommand.GetColumnType(col); }

void CModelQuery::GetColumnType(unsigned long col, unsigned short* type) const
{
    m_oCommand.GetColumnType(col, type);
}

unsigned long CModelQuery::GetColumnCount() { return m_oCommand.GetColumnCount(); }

// Rewrites col in place through the reference, using the command's own translation.
bool CModelQuery::TranslateColumnNo(unsigned long& col) const
{
    return m_oCommand.TranslateColumnNo(col);
}

// SQLComplete uses this to choose the MySQL delete form.
EDbType CModelQuery::GetDbType() const { return ::GetDbType(); }
