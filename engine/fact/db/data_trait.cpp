/*
 * Builds the registry of column data types on first use from two tables. The first table gives one
 * trait per type code, with its byte size and name. The second gives, for each database kind, six
 * SQL column type texts, which are paired by index with the codes in kTypedCodes. Once built, Get
 * only looks codes up.
 */
#include "engine/fact/db/data_trait.h"

#include <stdexcept>

namespace zeltMSCV2 {

std::map<EDataType, CDataTrait> CDataTrait::s_mapDataTrait;

namespace {

struct TraitRow {
    EDataType type;
    uint64_t size;
    const wchar_t* name;
};

// The registered types, in the order they are inserted.
const TraitRow kTraits[] = {
    {eDtInteger, 8, L"Integer"},    {eDtDouble, 8, L"Double"},     {eDtWString, 0, L"BSTR"},
    {eDtBoolean, 1, L"Boolean"},    {eDtSmallInt, 2, L"SmallInt"}, {eDtBinary, 0, L"Binary"},
    {eDtTimeStamp, 0, L"TimeStamp"}, {eDtDate, 0, L"Date"},        {eDtError, 2, L"SmallInt"},
};

// The column type texts per database kind, for the types that have one, in the order
// Integer, Double, Boolean, SmallInt, Binary, BSTR.
const EDataType kTypedCodes[] = {eDtInteger, eDtDouble, eDtBoolean, eDtSmallInt, eDtBinary, eDtWString};

struct DbTexts {
    EDbType db;
    const wchar_t* texts[6];
};

const DbTexts kDbTexts[] = {
    {eDbSQLServer, {L"Integer", L"Float", L"Bit", L"SmallInt", L"NText", L"NVarChar(2000)"}},
    {eDbOracle, {L"NUMBER(10)", L"FLOAT(53)", L"NUMBER(1)", L"NUMBER(5)", L"NCLOB", L"NVARCHAR2(2000)"}},
    {eDbMySQL, {L"INT(10)", L"FLOAT(53)", L"SMALLINT(1)", L"SMALLINT(5)", L"LONGTEXT", L"VARCHAR(2000)"}},
};

} // namespace

CDataTrait::CDataTrait(EDataType type, uint64_t size, const std::wstring& name)
    : m_eType(type), m_nSize(size), m_strName(name)
{
}

const CDataTrait& CDataTrait::Get(EDataType type)
{
    // The map is filled only while it is empty, so the first Get builds it and later calls reuse
    // it.
    if (s_mapDataTrait.empty())
        Initialize();
    const auto found = s_mapDataTrait.find(type);
    if (found == s_mapDataTrait.end())
        throw std::out_of_range("no column data trait for data type " + std::to_string(type));
    return found->second;
}

void CDataTrait::Initialize()
{
    for (const TraitRow& row : kTraits)
        s_mapDataTrait.emplace(row.type, CDataTrait(row.type, row.size, row.name));
    for (const DbTexts& db : kDbTexts)
        for (size_t i = 0; i < std::size(kTypedCodes); ++i)
            s_mapDataTrait[kTypedCodes[i]].setDbName(db.db, db.texts[i]);
}

std::wstring CDataTrait::DbName(EDbType db) const
{
    const auto found = m_mapDbNames.find(db);
    // A kind with no registered text gives an empty string. For example, eDtDate gets no texts
    // above, so it is empty for every kind.
    return found == m_mapDbNames.end() ? std::wstring() : found->second;
}

void CDataTrait::setDbName(EDbType db, const std::wstring& name) { m_mapDbNames[db] = name; }

} // namespace zeltMSCV2
