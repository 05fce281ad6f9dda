// zeltMSCV2::CDataTrait: the fact engine's registry of column data types. Each trait names a data
// type, gives its size in bytes and the SQL column type to use per database kind; the registry
// is built on first use and never changes afterwards. The fact engine's column definitions
// (col_def) take their type texts from it.
#ifndef ORVIK_ENGINE_FACT_DB_DATA_TRAIT_H
#define ORVIK_ENGINE_FACT_DB_DATA_TRAIT_H

#include "engine/foundation/db_type.h"
#include "engine/foundation/item_types.h"

#include <cstdint>
#include <map>
#include <string>

namespace zeltMSCV2 {

class CDataTrait {
public:
    CDataTrait() = default;
    CDataTrait(EDataType type, uint64_t size, const std::wstring& name);
    CDataTrait(const CDataTrait&) = default;
    CDataTrait& operator=(const CDataTrait&) = default;

    // The registered trait of the code; the registry is built by the first call. A code that is
    // not registered throws std::out_of_range.
    static const CDataTrait& Get(EDataType type);
    // Fills the registry with the nine traits (a code already present is kept).
    static void Initialize();

    EDataType Type() const { return m_eType; }
    std::wstring Name() const { return m_strName; }
    uint64_t Size() const { return m_nSize; }
    // The column type text for the database kind; empty when none is registered for it.
    std::wstring DbName(EDbType db) const;
    // Registers the text for the database kind, replacing an earlier one.
    void setDbName(EDbType db, const std::wstring& name);

    static std::map<EDataType, CDataTrait> s_mapDataTrait;

private:
    EDataType m_eType = eDtEmpty;
    uint64_t m_nSize = 0;
    std::wstring m_strName;
    std::map<EDbType, std::wstring> m_mapDbNames;
};

} // namespace zeltMSCV2

#endif // ORVIK_ENGINE_FACT_DB_DATA_TRAIT_H
