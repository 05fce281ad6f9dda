// CAttrAssocQuery: the attribute associations of the model's period and scenario that are not
// system rows, of one attribute type (9 for all) or of a list of attribute ids. The result
// columns are always item id, item type, attribute id, attribute type, text value, numeric value
// and member value (properties 1057, 1238, 1123, 1124, 1310, 1311, 1329).
#ifndef ORVIK_ENGINE_DB_ATTR_ASSOC_QUERY_H
#define ORVIK_ENGINE_DB_ATTR_ASSOC_QUERY_H

#include "engine/db/model_query.h"

class CAttrAssocQuery : public CModelQuery {
public:
    CAttrAssocQuery() = default;

    // The associations of one attribute type; 9 (the item type Attribute) stands for all types.
    long Open(CModel& model, const EItemType attributeType);
    // The associations of the listed attributes, whatever their type. An empty list selects no
    // attribute: nothing is run and the result has no rows.
    long Open(CModel& model, const std::vector<long>& attributeIds);

    // Adds the non-system condition, the attribute-type condition and the join with
    // AttributePeriodic.
    void FilterAttrType(CALCSTL::StringStream& from, CALCSTL::StringStream& where, CModel& model,
                        const EItemType attributeType);
    // Adds the attribute-id condition and the non-system condition.
    void FilterAttrId(CALCSTL::StringStream& where, CModel& model,
                      const std::vector<long>& attributeIds);

private:
    void SetResultColumns();
};

#endif // ORVIK_ENGINE_DB_ATTR_ASSOC_QUERY_H
