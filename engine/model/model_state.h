// CModelState: what of a model has been read from the database already. Families with
// properties are tracked per (item type, property); auxiliary sets by one flag each; the
// on-demand name and reference readers per module bit.
#ifndef ORVIK_ENGINE_MODEL_MODEL_STATE_H
#define ORVIK_ENGINE_MODEL_MODEL_STATE_H

#include "engine/foundation/model_types.h"

#include <cstdint>
#include <map>
#include <vector>

// Key of the property map: item type, then property.
struct CItemProp {
    CItemProp() = default;
    CItemProp(EItemType type, EProperty property) : m_eType(type), m_eProperty(property) {}

    bool operator<(const CItemProp& other) const
    {
        return m_eType != other.m_eType ? m_eType < other.m_eType
                                        : m_eProperty < other.m_eProperty;
    }

    EItemType m_eType = static_cast<EItemType>(0);
    EProperty m_eProperty = ePropNone;
};

class CModelState {
public:
    using PropertyList = std::vector<EProperty>;

    CModelState() = default;

    // ---- per (item type, property) ---------------------------------------------------------------
    // False when the pair was never set.
    bool IsLoaded(EItemType type, EProperty property) const;
    // True for an empty list; otherwise true only when every listed property is set true.
    bool IsLoaded(EItemType type, const PropertyList& properties) const;
    void SetLoaded(EItemType type, EProperty property, bool loaded);
    void SetLoaded(EItemType type, const PropertyList& properties, bool loaded);

    bool AccountsLoaded(const PropertyList& p) const { return IsLoaded(eItemAccount, p); }
    void SetAccountsLoaded(const PropertyList& p, bool b) { SetLoaded(eItemAccount, p, b); }
    bool BalanceAdjustmentsLoaded(const PropertyList& p) const
    {
        return IsLoaded(eItemBalanceAdj, p);
    }
    void SetBalanceAdjustmentsLoaded(const PropertyList& p, bool b)
    {
        SetLoaded(eItemBalanceAdj, p, b);
    }
    bool ExternalUnitsLoaded(const PropertyList& p) const { return IsLoaded(eItemExternalUnit, p); }
    void SetExternalUnitsLoaded(const PropertyList& p, bool b)
    {
        SetLoaded(eItemExternalUnit, p, b);
    }
    bool ElementMeasuresLoaded(const PropertyList& p) const { return IsLoaded(eItemEnteredCE, p); }
    void SetElementMeasuresLoaded(const PropertyList& p, bool b)
    {
        SetLoaded(eItemEnteredCE, p, b);
    }
    bool AssignmentsLoaded(const PropertyList& p) const { return IsLoaded(eItemAssignment, p); }
    void SetAssignmentsLoaded(const PropertyList& p, bool b) { SetLoaded(eItemAssignment, p, b); }
    bool IBOCLoaded(const PropertyList& p) const { return IsLoaded(eItemIBOC, p); }
    void SetIBOCLoaded(const PropertyList& p, bool b) { SetLoaded(eItemIBOC, p, b); }
    bool XBOCLoaded(const PropertyList& p) const { return IsLoaded(eItemXBOC, p); }
    void SetXBOCLoaded(const PropertyList& p, bool b) { SetLoaded(eItemXBOC, p, b); }

    // Drivers and attributes as whole families: the pair (item type, property 0).
    bool DriversLoaded() const { return IsLoaded(eItemDriver, ePropNone); }
    void SetDriversLoaded(bool b) { SetLoaded(eItemDriver, ePropNone, b); }
    bool AttributesLoaded() const { return IsLoaded(eItemAttribute, ePropNone); }
    void SetAttributesLoaded(bool b) { SetLoaded(eItemAttribute, ePropNone, b); }

    // ---- one flag each ---------------------------------------------------------------------------
    bool DimViewHierarchyLoaded() const { return m_bDimViewHierarchyLoaded; }
    void SetDimViewHierarchyLoaded(bool b) { m_bDimViewHierarchyLoaded = b; }
    bool CyclesLoaded() const { return m_bCyclesLoaded; }
    void SetCyclesLoaded(bool b) { m_bCyclesLoaded = b; }
    bool GenAssignIdLoaded() const { return m_bGenAssignIdLoaded; }
    void SetGenAssignIdLoaded(bool b) { m_bGenAssignIdLoaded = b; }
    bool GenAssignUserValuesLoaded() const { return m_bGenAssignUserValuesLoaded; }
    void SetGenAssignUserValuesLoaded(bool b) { m_bGenAssignUserValuesLoaded = b; }
    bool DimensionIdsLoaded() const { return m_bDimensionIdsLoaded; }
    void SetDimensionIdsLoaded(bool b) { m_bDimensionIdsLoaded = b; }
    bool ModuleDimensionsLoaded() const { return m_bModuleDimensionsLoaded; }
    void SetModuleDimensionsLoaded(bool b) { m_bModuleDimensionsLoaded = b; }
    bool ModuleMembersLoaded() const { return m_bModuleMembersLoaded; }
    void SetModuleMembersLoaded(bool b) { m_bModuleMembersLoaded = b; }
    bool PeriodMembersLoaded() const { return m_bPeriodMembersLoaded; }
    void SetPeriodMembersLoaded(bool b) { m_bPeriodMembersLoaded = b; }
    bool ScenarioMembersLoaded() const { return m_bScenarioMembersLoaded; }
    void SetScenarioMembersLoaded(bool b) { m_bScenarioMembersLoaded = b; }
    bool DimMemberParentsLoaded() const { return m_bDimMemberParentsLoaded; }
    void SetDimMemberParentsLoaded(bool b) { m_bDimMemberParentsLoaded = b; }
    bool StageDimensionIdLoaded() const { return m_bStageDimensionIdLoaded; }
    void SetStageDimensionIdLoaded(bool b) { m_bStageDimensionIdLoaded = b; }
    bool ModuleStageDefsLoaded() const { return m_bModuleStageDefsLoaded; }
    void SetModuleStageDefsLoaded(bool b) { m_bModuleStageDefsLoaded = b; }
    // One flag serves every dimension; the id is not used.
    bool DimensionStageDefsLoaded(long) const { return m_bDimensionStageDefsLoaded; }
    void SetDimensionStageDefsLoaded(long, bool b) { m_bDimensionStageDefsLoaded = b; }
    bool AttributeListForCubesLoaded() const { return m_bAttributeListForCubesLoaded; }
    void SetAttributeListForCubesLoaded(bool b) { m_bAttributeListForCubesLoaded = b; }
    bool AttributeAssociationsLoaded() const { return m_bAttributeAssociationsLoaded; }
    void SetAttributeAssociationsLoaded(bool b) { m_bAttributeAssociationsLoaded = b; }

    bool m_bDimViewHierarchyLoaded = false;
    bool m_bCyclesLoaded = false;
    bool m_bGenAssignIdLoaded = false;
    bool m_bGenAssignUserValuesLoaded = false;
    bool m_bDimensionIdsLoaded = false;
    bool m_bModuleDimensionsLoaded = false;
    bool m_bModuleMembersLoaded = false;
    bool m_bPeriodMembersLoaded = false;
    bool m_bScenarioMembersLoaded = false;
    bool m_bDimMemberParentsLoaded = false;
    bool m_bStageDimensionIdLoaded = false;
    bool m_bModuleStageDefsLoaded = false;
    bool m_bDimensionStageDefsLoaded = false;
    bool m_bAttributeListForCubesLoaded = false;
    bool m_bAttributeAssociationsLoaded = false;
    std::map<CItemProp, bool> m_mapLoaded;
    // Bit (1 << module) set when the names (references) of that module's accounts have been read;
    // bit 0 also stands for the external units. No module starts as read: the first formula that
    // asks for a name or reference of a module's item has the loader read that module's.
    uint64_t m_nNamesLoaded = 0;
    uint64_t m_nRefsLoaded = 0;
};

#endif // ORVIK_ENGINE_MODEL_MODEL_STATE_H
