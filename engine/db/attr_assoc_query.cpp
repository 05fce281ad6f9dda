/*
 * Builds the SQL of CAttrAssocQuery. Each Open first fixes the seven result columns, then passes
 * OpenFiltered a callback that writes this query's own conditions into the FROM and WHERE streams.
 * The type filter also left-joins the periodic attribute table on id, period and scenario. The id
 * filter adds conditions only.
 */
#include "engine/db/attr_assoc_query.h"

#include "engine/model/model.h"

using CALCSTL::StringStream;

void CAttrAssocQuery::SetResultColumns()
{
    m_vecColumns = {ePropItemId,        ePropItemType,      ePropAttributeId, ePropAttributeType,
                    ePropTextValue,     ePropNumericValue,  ePropMemberValue};
}

long CAttrAssocQuery::Open(CModel& model, const EItemType attributeType)
{
    SetResultColumns();
    return OpenFiltered(model, eItemAttrAssoc, m_vecColumns,
                        [&](StringStream& from, StringStream& where) {
                            FilterAttrType(from, where, model, attributeType);
                        });
}

long CAttrAssocQuery::Open(CModel& model, const std::vector<long>& attributeIds)
{
    SetResultColumns();
    // An empty list would form the invalid text "in ()", so the query is closed and reports 0
    // without running.
    if (attributeIds.empty()) {
        Close();
        return 0;
    }
    return OpenFiltered(model, eItemAttrAssoc, m_vecColumns,
                        [&](StringStream&, StringStream& where) {
                            FilterAttrId(where, model, attributeIds);
                        });
}

void CAttrAssocQuery::FilterAttrType(StringStream& from, StringStream& where, CModel& model,
                                     const EItemType attributeType)
{
    const std::string aa = ItemAlias(model, eItemAttrAssoc);
    const std::string aper = ItemAlias(model, eItemAttrPeriodic);
    AndCondition(where);
    where << "(" << aa.c_str() << ".IsSystem=0 OR " << aa.c_str() << ".IsSystem IS NULL)";
    // eItemAttribute stands for every type, so no type condition is added for it.
    if (attributeType != eItemAttribute) {
        AndCondition(where);
        where << aa.c_str() << ".AttributeType=" << static_cast<int>(attributeType);
    }
    // The outer join keeps associations that have no periodic attribute row for the same period
    // and scenario.
    from << "\n\tLEFT OUTER JOIN " << model_table(model, eItemAttrPeriodic, true) << " on "
         << aper.c_str() << ".Id=" << aa.c_str() << ".AttributeId"
         << " and " << aper.c_str() << ".PeriodId=" << aa.c_str() << ".PeriodId"
         << " and " << aper.c_str() << ".ScenarioId=" << aa.c_str() << ".ScenarioId";
}

void CAttrAssocQuery::FilterAttrId(StringStream& where, CModel& model,
                                   const std::vector<long>& attributeIds)
{
    const std::string aa = ItemAlias(model, eItemAttrAssoc);
    AndCondition(where);
    where << aa.c_str() << ".AttributeId in (";
    AppendIdList(where, attributeIds);
    where << ")";
    AndCondition(where);
    where << "(" << aa.c_str() << ".IsSystem = 0 OR " << aa.c_str() << ".IsSystem IS NULL)";
}
