/*
 * Keeps the per (item type, property) loaded flags of CModelState in one ordered map. The list
 * forms only loop over the single-pair forms, so the list query stops at the first pair that is
 * not set true.
 */
#include "engine/model/model_state.h"

bool CModelState::IsLoaded(EItemType type, EProperty property) const
{
    const auto it = m_mapLoaded.find(CItemProp(type, property));
    return it != m_mapLoaded.end() && it->second;
}

bool CModelState::IsLoaded(EItemType type, const PropertyList& properties) const
{
    for (EProperty property : properties)
        if (!IsLoaded(type, property))
            return false;
    return true;
}

void CModelState::SetLoaded(EItemType type, EProperty property, bool loaded)
{
    m_mapLoaded[CItemProp(type, property)] = loaded;
}

void CModelState::SetLoaded(EItemType type, const PropertyList& properties, bool loaded)
{
    for (EProperty property : properties)
        SetLoaded(type, property, loaded);
}
