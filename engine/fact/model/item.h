// The base of every fact-engine model item. Items live in slots of the model's object cache
// (object_cache.h); an item is polymorphic so that its slot reads as live while it exists.
//
// Releasing a cache runs no destructor, so an item owns nothing outside its slot: names are kept
// in the owning model's text store (model.h) and items hold a pointer to their text.
#ifndef ORVIK_ENGINE_FACT_MODEL_ITEM_H
#define ORVIK_ENGINE_FACT_MODEL_ITEM_H

#include "engine/fact/model/object_cache.h"
#include "engine/foundation/item_types.h"

#include <cstddef>
#include <string>

namespace zeltMSCV2 {

class model;

class item {
public:
    virtual ~item() = default;
    // The item's type number.
    virtual EItemType item_type() const = 0;
    // The item's slot number within its type in the model's cache; -1 here.
    virtual long item_index() const { return -1; }
    // Property access by number: 0.0 and nothing here, and no item class overrides them.
    virtual double get_dbl(EProperty) const { return 0.0; }
    virtual void set_dbl(EProperty, const double&) {}

    // True when p is not null and its slot still holds a live item (a freed slot reads as not
    // live until it is handed out and constructed again).
    static bool is_valid_item(const item* p) { return p && extent::is_valid_obj(p); }

    // The empty text, shared by every item without a name.
    inline static const std::wstring s_szEmpty;

protected:
    // The allocation functions of the item classes: a slot of the type from the model's cache;
    // the slot back to that cache; the slot back through the process-wide page map.
    static void* allocate_slot(model& m, EItemType type);
    static void free_slot(model& m, EItemType type, void* p);
    static void free_slot(EItemType type, void* p);
    // Registers the type with the model's cache with an alignment of 8 bytes.
    static void register_slot(model& m, EItemType type, size_t size);
};

// The three allocation functions of an item class whose slots are of type Type.
#define ZELT_ITEM_ALLOCATION(Type)                                                                  \
    static void* operator new(size_t, model& m) { return allocate_slot(m, EItemType(Type)); }      \
    static void operator delete(void* p, model& m) { free_slot(m, EItemType(Type), p); }           \
    static void operator delete(void* p) { free_slot(EItemType(Type), p); }

} // namespace zeltMSCV2

#endif // ORVIK_ENGINE_FACT_MODEL_ITEM_H
