// The base of every fact-engine model item. Items live in slots of the model's object cache
// (object_cache.h); an item is polymorphic so that its slot reads as live while it exists.
#ifndef ORVIK_ENGINE_FACT_ITEM_H
#define ORVIK_ENGINE_FACT_ITEM_H

#include "engine/fact/object_cache.h"
#include "engine/foundation/item_types.h"

namespace zeltMSCV2 {

class item {
public:
    virtual ~item() = default;
    // The item's type number.
    virtual EItemType item_type() const = 0;

    // True when p is not null and its slot still holds a live item (a freed slot reads as not
    // live until it is handed out and constructed again).
    static bool is_valid_item(const item* p) { return p && extent::is_valid_obj(p); }
};

} // namespace zeltMSCV2

#endif // ORVIK_ENGINE_FACT_ITEM_H
