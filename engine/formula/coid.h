// The object id through which the formula machinery names a model item: an item type and
// two ids. A flow is (its item type, source id, destination id), an attribute association
// (10, item id, attribute id); -1 in a field means none.
#pragma once

#include <cstdint>

struct COID {
    std::int32_t itemType;
    std::int64_t id;
    std::int64_t secondId;
};
