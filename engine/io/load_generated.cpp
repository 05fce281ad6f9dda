// CLoadModelFull: what the calculation needs of the flows that drivers generate: the stored ids
// of generated assignments and the user values of the flows of rule drivers.
#include "engine/db/explicit_query.h"
#include "engine/io/load_model_full.h"
#include "engine/io/load_steps.h"

using loading::ReadFamilyOnce;

void CLoadModelFull::GetGenAssignId(bool rules) const
{
    ReadFamilyOnce<CExplicitQuery>(
        m_model.m_oState, &CModelState::GenAssignIdLoaded, &CModelState::SetGenAssignIdLoaded,
        "GetGenAssignId", "ProcessGenAssignId",
        [&](CExplicitQuery& query) { query.GetGenAssignKeyDistinct(m_model, rules); },
        [&](CExplicitQuery& query) { return ProcessGenAssignId(query); });
}

void CLoadModelFull::GetGenAssignUserValues()
{
    ReadFamilyOnce<CExplicitQuery>(
        m_model.m_oState, &CModelState::GenAssignUserValuesLoaded,
        &CModelState::SetGenAssignUserValuesLoaded, "GetGenAssignUserValues",
        "ProcessGenAssignUserValues",
        [&](CExplicitQuery& query) { query.GetGetAssignUserValues(m_model); },
        [&](CExplicitQuery& query) { return ProcessGenAssignUserValues(query); });
}
