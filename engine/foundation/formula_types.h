// Types that the formula layer, the cost model and the operation summary share: the key and
// the detail of a collected equation error, and for_all. COID comes from item_types.h.
//
// The first id of a key is the attribute id for errors of attribute formulas and the driver id
// for errors of driver rules; the item id is the item the formula was evaluated for.
#ifndef ORVIK_ENGINE_FOUNDATION_FORMULA_TYPES_H
#define ORVIK_ENGINE_FOUNDATION_FORMULA_TYPES_H

#include "engine/foundation/eqn_error_codes.h"
#include "engine/foundation/item_types.h"
#include "engine/foundation/item_value.h"

#include <tuple>
#include <utility>

struct CEqnErrorInstanceKey {
    CEqnErrorInstanceKey() = default;
    CEqnErrorInstanceKey(long first, long item, EEqnError errorCode)
        : firstId(first), itemId(item), code(errorCode)
    {
    }

    // Ordered by first id, then item id, then code.
    bool operator<(const CEqnErrorInstanceKey& other) const
    {
        return std::tie(firstId, itemId, code) < std::tie(other.firstId, other.itemId, other.code);
    }

    long firstId = -1;
    long itemId = -1;
    EEqnError code = eErrNoError;
};

// One collected equation error: the item it belongs to and the value that holds the error.
struct CEqnErrorInstanceDetail {
    CEqnErrorInstanceDetail() = default;
    CEqnErrorInstanceDetail(EItemType type, long item, long second, const CItemValue& error)
        : itemType(type), itemId(item), secondId(second), value(error)
    {
    }

    EItemType itemType = EItemType(-1);
    long itemId = -1;
    long secondId = -1;
    CItemValue value;
};

// Applies f to every (key, value) entry of the map in key order and returns f.
template <class Map, class Functor>
Functor for_all(Map& map, Functor f)
{
    for (auto& entry : map)
        f(entry);
    return f;
}

#endif // ORVIK_ENGINE_FOUNDATION_FORMULA_TYPES_H
