/*
 * Implements the bulk-load rowset's column bookkeeping and row filling: key-to-ordinal maps built
 * from the loaded table's column names, lazily formed table names, and value stores routed to
 * either the text row or the doubles-only row. SetModel and SetItemType configure the rowset;
 * OpenRowset reads TableName's columns, sizes the active row and fills the maps; the Set calls
 * then write the current row by ordinal; InsertRow passes the row to the data-set writer and
 * Commit has the writer execute. The doubles-only flag decides which row is sized and written, so
 * SetItemType must precede OpenRowset.
 */
#include "engine/db/rowset_fast_load.h"

#include "abi/bridge.h"
#include "engine/db/string_stream.h"
#include "engine/foundation/log.h"
#include "engine/foundation/shims.h"
#include "engine/model/model.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

// Matched case-insensitively by cmplefti, tried in this order by NumberedColumn.
const wchar_t szStagePrefix[] = L"Stage";
const wchar_t szAttrPrefix[] = L"Attribute";
const wchar_t szDimPrefix[] = L"Dim";
const wchar_t szIsSystemPrefix[] = L"IsSystemDim";

namespace {

// Formed table names have at most this many characters.
constexpr size_t kTableNameSize = 260;

// Only codes 0 to 255 go through C toupper, whose argument must fit an unsigned char; higher codes
// compare unchanged, so they match only in exact case.
int Upper(wchar_t c)
{
    const auto code = static_cast<unsigned long>(c);
    return code <= 255 ? std::toupper(static_cast<int>(code)) : static_cast<int>(code);
}

// ASCII digits only, independent of the locale.
bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// A doubles-only row takes every number as a double (bool as 0 or 1); a text row takes each
// value through its own setter.
template <class T>
void StoreNumber(CBulkOpRow& text, CBulkOpDblRow& dbl, bool doublesOnly, T value, long ordinal)
{
    if (doublesOnly)
        dbl.SetValue(static_cast<double>(value), ordinal);
    else
        text.SetValue(value, ordinal);
}

} // namespace

// ---- CBulkColumnMap -----------------------------------------------------------------------------

bool CBulkColumnMap::Insert(long key, unsigned long ordinal)
{
    // Keeps m_entries sorted by key so that Find can binary-search; an equal key found here means
    // a duplicate.
    const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), key,
                                     [](const auto& entry, long k) { return entry.first < k; });
    if (it != m_entries.end() && it->first == key)
        return false;
    m_entries.insert(it, {key, ordinal});
    // Index the keys directly while they span at most kDenseSpan numbers.
    constexpr unsigned long kDenseSpan = 4096;
    // The dense index is rebuilt from scratch on each insert. The span uses unsigned arithmetic,
    // so negative keys still give the right distance: keys 3 and 10 give span 7 and eight slots,
    // with slot 0 holding key 3's ordinal, slot 7 key 10's, and the gaps 0. Keys 1 and 5000 exceed
    // kDenseSpan, so the index stays empty.
    m_vecDense.clear();
    const unsigned long span = static_cast<unsigned long>(m_entries.back().first) -
                               static_cast<unsigned long>(m_entries.front().first);
    if (span < kDenseSpan) {
        m_nDenseBase = m_entries.front().first;
        m_vecDense.assign(span + 1, 0);
        for (const auto& [k, o] : m_entries)
            m_vecDense[static_cast<unsigned long>(k) - static_cast<unsigned long>(m_nDenseBase)] =
                o;
    }
    return true;
}

unsigned long CBulkColumnMap::Find(long key) const
{
    if (!m_vecDense.empty()) {
        // A key below the base wraps to a huge unsigned offset, so the single bound test rejects
        // both sides: base 3, key 2 gives the maximum value and returns 0.
        const unsigned long offset =
            static_cast<unsigned long>(key) - static_cast<unsigned long>(m_nDenseBase);
        return offset < m_vecDense.size() ? m_vecDense[offset] : 0;
    }
    const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), key,
                                     [](const auto& entry, long k) { return entry.first < k; });
    // Binary-search fallback when the keys are too spread out; 0 is free to mean absent because
    // ordinals are 1-based.
    return it != m_entries.end() && it->first == key ? it->second : 0;
}

void CBulkColumnMap::clear()
{
    m_entries.clear();
    m_vecDense.clear();
}

// ---- CRowsetFastLoad ----------------------------------------------------------------------------

CRowsetFastLoad::CRowsetFastLoad() { m_oDataSetWriter.Initialize(kBulkBatchSize); }

CRowsetFastLoad::~CRowsetFastLoad() = default;

void CRowsetFastLoad::SetItemType(EItemType type)
{
    m_eItemType = type;
    // Only sets the flag, so a later call with another type keeps the doubles-only row.
    if (type == eItemRCFacts)
        m_bDoublesOnly = 1;
    // The scope's timing line tells which row kind the operation uses.
    CBenchmark scope(IsDoublesOnly() ? "RowsetFastLoad - doubles only " : "RowsetFastLoad - mixed ",
                     true);
}

EDbType CRowsetFastLoad::GetDbType()
{
    // Re-read on every call, replacing any value given to SetDbType.
    m_eDbType = static_cast<EDbType>(m_pModel->m_oContext.xml().m_nDbType);
    return m_eDbType;
}

int CRowsetFastLoad::cmplefti(const wchar_t* prefix, const wchar_t* text) const
{
    // Stops at prefix's terminator; a shorter text meets its own terminator against a nonzero
    // prefix character first, so reading never passes its end: "Dim" against "di" gives 'M' minus
    // 0.
    for (; *prefix; ++prefix, ++text) {
        const int difference = Upper(*prefix) - Upper(*text);
        if (difference != 0)
            return difference;
    }
    return 0;
}

long CRowsetFastLoad::Commit(bool final)
{
    m_oDataSetWriter.Execute(final);
    return 0;
}

long CRowsetFastLoad::OpenRowset()
{
    // Passes true, so IsSystemDim columns are mapped too.
    MapTableColumns(true);
    return 0;
}

CBulkColumnMap* CRowsetFastLoad::NumberedColumn(const std::wstring& name, bool isSystem,
                                                long& number)
{
    struct Family {
        const wchar_t* prefix;
        CBulkColumnMap* map;
    };
    // With isSystem false the IsSystemDim family has no map, so such names are reported unmapped
    // rather than tested against the later families.
    const Family families[] = {{szStagePrefix, &m_mapStages},
                               {szAttrPrefix, &m_mapAttrs},
                               {szDimPrefix, &m_mapDims},
                               {szIsSystemPrefix, isSystem ? &m_mapIsSystem : nullptr}};
    for (const Family& family : families) {
        if (cmplefti(family.prefix, name.c_str()) != 0)
            continue;
        // The first prefix that fits decides; a name without a number above 0 after it is
        // not mapped.
        const wchar_t* rest = name.c_str() + std::char_traits<wchar_t>::length(family.prefix);
        if (!family.map || !IsDigit(*rest))
            return nullptr;
        // _wtol reads the leading digits: "Dim12x" gives 12, "Dim0" is rejected here, and "Dim-3"
        // was already rejected by the digit test.
        number = _wtol(rest);
        return number > 0 ? family.map : nullptr;
    }
    return nullptr;
}

long CRowsetFastLoad::MapTableColumns(bool isSystem)
{
    // The open's result is only passed back; the count, sizing and mapping run regardless. The row
    // is sized before mapping so every ordinal up to count is a valid slot.
    const long result = OpenTable(TableName());
    const unsigned long count = GetColumnCount();
    if (IsDoublesOnly())
        m_oDblRow.SetColumnCount(count);
    else
        m_oTextRow.SetColumnCount(count);
    const CPropertyManager& properties = m_pModel->m_oPropMngr;
    for (unsigned long i = 1; i <= count; ++i) {
        const std::wstring name = GetColumnName(i);
        // A property column name wins over the numbered prefixes. The maps are not cleared here,
        // so a repeated call keeps the earlier keys, and Insert refuses a duplicate key.
        if (const CPropertyTrait* trait = properties.PropertyColName2(name)) {
            m_mapProps.Insert(trait->Type(), i);
            continue;
        }
        long number = 0;
        if (CBulkColumnMap* map = NumberedColumn(name, isSystem, number))
            map->Insert(number, i);
    }
    return result;
}

long CRowsetFastLoad::CloseRowset()
{
    CloseTable();
    return 0;
}

long CRowsetFastLoad::InsertRow()
{
    // The first inserted row marks a merge as pending; nothing in this file clears either flag.
    if (!m_bRowInserted) {
        m_bRowInserted = true;
        m_bMergePending = true;
    }
    if (IsDoublesOnly())
        m_oDataSetWriter.InsertRow(m_oDblRow);
    else
        m_oDataSetWriter.InsertRow(m_oTextRow);
    return 0;
}

const char* CRowsetFastLoad::TableName()
{
    // Formed once and kept. m_nTempNumber is drawn only while negative, so after ClearTableNames
    // the re-formed name reuses the same number.
    if (m_strTableName.empty()) {
        char name[kTableNameSize];
        if (m_nTempNumber < 0)
            m_nTempNumber = NextTempTableNumber();
        // snprintf cuts the name to 259 characters plus terminator.
        std::snprintf(name, sizeof name, "M%liP%dS%d_%d", m_pModel->m_nModel, m_pModel->m_nPeriod,
                      m_pModel->m_nScenario, m_nTempNumber);
        m_strTableName = name;
    }
    return m_strTableName.c_str();
}

std::wstring CRowsetFastLoad::TableNameW()
{
    const char* name = TableName();
    // Each char becomes one wchar_t, which matches for the ASCII the format produces.
    return std::wstring(name, name + std::char_traits<char>::length(name));
}

const char* CRowsetFastLoad::ModelTableName()
{
    if (m_strModelTableName.empty()) {
        // The catalogue's table name of the item type, narrowed for the printf format.
        const std::string table = NarrowName(m_pModel->m_oPropMngr.ItemDef(m_eItemType).Table());
        char name[kTableNameSize];
        std::snprintf(name, sizeof name, "M%li_%s", m_pModel->m_nModel, table.c_str());
        m_strModelTableName = name;
    }
    return m_strModelTableName.c_str();
}

void CRowsetFastLoad::ClearTableNames()
{
    m_strTableName.clear();
    m_strModelTableName.clear();
}

unsigned short CRowsetFastLoad::GetPropType(const EProperty prop)
{
    // A missing property has ordinal 0, so GetColumnType is never asked for column 0.
    const unsigned long ordinal = m_mapProps.Find(prop);
    return ordinal != 0 ? GetColumnType(ordinal) : 0;
}

unsigned long CRowsetFastLoad::GetPropLength(const EProperty prop)
{
    const unsigned long ordinal = m_mapProps.Find(prop);
    return ordinal != 0 ? GetLength(ordinal) : 0;
}

bool CRowsetFastLoad::PropExists(const EProperty prop) { return m_mapProps.Contains(prop); }
bool CRowsetFastLoad::StageExists(const EProperty stage) { return m_mapStages.Contains(stage); }
bool CRowsetFastLoad::AttrExists(const EProperty attributeId)
{
    return m_mapAttrs.Contains(attributeId);
}
bool CRowsetFastLoad::DimExists(const EProperty dimensionId)
{
    return m_mapDims.Contains(dimensionId);
}

bool CRowsetFastLoad::SetNullByKey(const CBulkColumnMap& map, long key)
{
    // The doubles-only row marks NULL with the bridge's null measure; the text row marks it with
    // empty text.
    if (IsDoublesOnly())
        return SetByKey(map, key, BRIDGE_NULL_MEASURE);
    return SetByKey(map, key, L"");
}

bool CRowsetFastLoad::SetPropNull(const EProperty prop) { return SetNullByKey(m_mapProps, prop); }
// The short stage widens to the long key used when the map was built.
bool CRowsetFastLoad::SetStageNull(const short stage) { return SetNullByKey(m_mapStages, stage); }
bool CRowsetFastLoad::SetAttrNull(const long attributeId)
{
    return SetNullByKey(m_mapAttrs, attributeId);
}
bool CRowsetFastLoad::SetDimNull(const long dimensionId)
{
    return SetNullByKey(m_mapDims, dimensionId);
}

bool CRowsetFastLoad::SetStage(const short stage, const long id)
{
    return SetByKey(m_mapStages, stage, id);
}

bool CRowsetFastLoad::SetAttr(const long attributeId, const double& value)
{
    return SetByKey(m_mapAttrs, attributeId, value);
}

bool CRowsetFastLoad::SetDim(const long dimensionId, const long memberId)
{
    return SetByKey(m_mapDims, dimensionId, memberId);
}

// In a doubles-only row the flag is stored as 0.0 or 1.0 through StoreNumber.
bool CRowsetFastLoad::SetIsSystem(const long dimensionId, const bool isSystem)
{
    return SetByKey(m_mapIsSystem, dimensionId, isSystem);
}

void CRowsetFastLoad::Reset()
{
    // Resets only the row the current mode writes; the other row keeps its values.
    if (IsDoublesOnly())
        m_oDblRow.Reset();
    else
        m_oTextRow.Reset();
}

void CRowsetFastLoad::SetValue(const wchar_t* value, long ordinal)
{
    if (IsDoublesOnly())
        m_oDblRow.SetValue(value, ordinal);
    else
        m_oTextRow.SetValue(value, ordinal);
}

void CRowsetFastLoad::SetValue(double value, long ordinal)
{
    // Each numeric overload funnels through StoreNumber, so the doubles-only row stores every
    // width as a double.
    StoreNumber(m_oTextRow, m_oDblRow, IsDoublesOnly(), value, ordinal);
}

void CRowsetFastLoad::SetValue(float value, long ordinal)
{
    StoreNumber(m_oTextRow, m_oDblRow, IsDoublesOnly(), value, ordinal);
}

void CRowsetFastLoad::SetValue(short value, long ordinal)
{
    StoreNumber(m_oTextRow, m_oDblRow, IsDoublesOnly(), value, ordinal);
}

void CRowsetFastLoad::SetValue(int value, long ordinal)
{
    StoreNumber(m_oTextRow, m_oDblRow, IsDoublesOnly(), value, ordinal);
}

void CRowsetFastLoad::SetValue(long value, long ordinal)
{
    StoreNumber(m_oTextRow, m_oDblRow, IsDoublesOnly(), value, ordinal);
}

void CRowsetFastLoad::SetValue(unsigned long value, long ordinal)
{
    StoreNumber(m_oTextRow, m_oDblRow, IsDoublesOnly(), value, ordinal);
}

void CRowsetFastLoad::SetValue(bool value, long ordinal)
{
    StoreNumber(m_oTextRow, m_oDblRow, IsDoublesOnly(), value, ordinal);
}
