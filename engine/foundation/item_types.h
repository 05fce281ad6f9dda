// The numbering shared by the model, the formula language and the operation summary: item
// types, properties, data types and attribute types, and COID, the formula language's
// reference to a model item.
//
// Item types and properties are the database's own ids and are used as numbers throughout, so
// their enumerations are open: any int is a valid value.
#ifndef ORVIK_ENGINE_FOUNDATION_ITEM_TYPES_H
#define ORVIK_ENGINE_FOUNDATION_ITEM_TYPES_H

#include <cstdint>

// Item type ids of the database (2 center, 3 account, 5 assignment, 6 driver, 9 attribute,
// 10 attribute association, 11 and 12 internal and external cost elements, 13 external unit,
// 24 dimension, 37 dimension member, ...); -1 means none.
enum EItemType : int32_t {};

// Property ids, equal to PropertyDefinition.Id of the database.
enum EProperty : int32_t {};

// Data type codes, equal to the OLE DB type codes. The catalogue uses 2, 3, 5, 8, 10, 11,
// 128, 133 and 135; formula values use 3, 5, 8, 10 (error or null), 11 and 132 (object id),
// and 12 (any), 13 (unknown) and 131 (number) in checks and type names.
enum EDataType : int32_t {
    eDtEmpty = 0,
    eDtSmallInt = 2,
    eDtInteger = 3,
    eDtDouble = 5,
    eDtWString = 8,
    eDtError = 10,
    eDtBoolean = 11,
    eDtAny = 12,
    eDtUnknown = 13,
    eDtBinary = 128,
    eDtNumber = 131,
    eDtOID = 132,
    eDtDate = 133,
    eDtTimeStamp = 135,
};

// Attribute value types.
enum EAttributeType : int32_t {
    eAttrBoolean = 30,
    eAttrText = 31,
    eAttrDouble = 32,
    eAttrInteger = 33,
};

// A reference to a model item: item type, id and second id; -1 in a field means none. A flow
// is (its item type, source id, destination id), an attribute association (10, item id,
// attribute id). A default COID is unresolved: all three fields -1.
struct COID {
    COID() = default;
    COID(EItemType itemType, long itemId, long secondId = -1)
        : type(itemType), id(itemId), id2(secondId)
    {
    }

    EItemType type = EItemType(-1);
    long id = -1;
    long id2 = -1;
};

#endif // ORVIK_ENGINE_FOUNDATION_ITEM_TYPES_H
