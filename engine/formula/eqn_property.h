// The vocabulary of item properties that formulas name by word (Cost, TDQ, Name, ...): each
// entry ties a name to a property id, the data type the property delivers and the kinds of
// item for which it has a meaning. Names are found without regard to case.
//
// There is one table in the process, g_EqnProperty, built when the library is loaded and only
// read afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "engine/foundation/item_types.h"
#include "engine/foundation/string_util.h"

// A mask of item kinds.
enum EItemPropFlag : int32_t {
    eItemPropNone = 0,
    eItemPropAcct = 1,
    eItemPropExtUnit = 2,
    eItemPropAsgn = 4,
    eItemPropDmem = 8,
};

inline EItemPropFlag operator|(EItemPropFlag a, EItemPropFlag b)
{
    return static_cast<EItemPropFlag>(static_cast<int32_t>(a) | static_cast<int32_t>(b));
}

inline EItemPropFlag operator&(EItemPropFlag a, EItemPropFlag b)
{
    return static_cast<EItemPropFlag>(static_cast<int32_t>(a) & static_cast<int32_t>(b));
}

class EqnProperty;

// One property of the table.
class PropDef {
public:
    PropDef(EProperty id, EDataType type, const std::wstring& name, EqnProperty* owner);

    // True when every bit of mask is set in the flags (a mask of 0 always is).
    bool isItemProp(EItemPropFlag mask) const { return (mask & ~flags) == 0; }
    void setFlag(EItemPropFlag mask) { flags = flags | mask; }
    // Renames the entry, keeping the table's name index right: nothing happens when the name
    // is the same or already belongs to another property.
    void setName(const std::wstring& newName);

    EProperty id;
    EDataType type;
    EItemPropFlag flags = eItemPropNone;
    std::wstring name;

private:
    friend class EqnProperty;
    EqnProperty* owner;
};

class EqnProperty {
public:
    using ById = std::map<EProperty, PropDef>;
    using ByName = std::map<std::wstring, ById::iterator, WStringLessNoCase>;

    // The 51 properties of the formula language with the item kinds they apply to.
    EqnProperty();
    EqnProperty(const EqnProperty&) = delete;
    EqnProperty& operator=(const EqnProperty&) = delete;

    // Inserts an entry with flags 0; a key already present changes nothing in its map.
    void Add(EProperty id, const wchar_t* name, EDataType type);
    // Ors mask into the flags of the entry; an unknown id is ignored.
    void setFlag(EProperty id, EItemPropFlag mask);

    // The entry, or null.
    PropDef* find(EProperty id)
    {
        const int32_t slot = static_cast<int32_t>(id) - kFirstDirectId;
        if (slot >= 0 && slot < kDirectIds)
            return m_direct[static_cast<size_t>(slot)];
        return findOutsideDirectIds(id);
    }
    const PropDef* find(EProperty id) const { return const_cast<EqnProperty*>(this)->find(id); }
    // The entry whose name equals name without regard to case, or null.
    PropDef* find(const std::wstring& name);
    const PropDef* find(const std::wstring& name) const;

    // Counts the changes of the names the table knows (an entry added or renamed), so that
    // a name found missing can be remembered until the names change.
    std::uint32_t namesVersion() const { return m_namesVersion; }

    // The entries in ascending id order, as (id, PropDef) pairs.
    ById::iterator begin() { return m_byId.begin(); }
    ById::iterator end() { return m_byId.end(); }
    ById::const_iterator begin() const { return m_byId.begin(); }
    ById::const_iterator end() const { return m_byId.end(); }

private:
    friend class PropDef;

    void initAcctProps();
    void initExtUnitProps();
    void initAsgnProps();
    void initDmemProps();
    void rename(PropDef& def, const std::wstring& newName);
    PropDef* findOutsideDirectIds(EProperty id);

    // Ids of the table lie in this range; lookups by id inside it are direct.
    static constexpr int32_t kFirstDirectId = 1000;
    static constexpr int32_t kDirectIds = 256;

    ById m_byId;
    ByName m_byName;
    std::array<PropDef*, kDirectIds> m_direct{};
    std::uint32_t m_namesVersion = 0;
};

extern EqnProperty g_EqnProperty;
