// CLoadModelFull: the item families, attribute associations, estimates, names and references on
// demand, and the stage definitions.
#include "engine/io/load_model_full.h"

#include "engine/db/attr_assoc_query.h"
#include "engine/db/explicit_query.h"
#include "engine/db/model_query.h"
#include "engine/io/load_steps.h"

#include <algorithm>

using loading::ForEachRow;
using loading::ReadFamily;
using loading::ReadFamilyOnce;

namespace {

// The module hierarchy's columns: item id, item type, parent id.
const CLoader::PropertyList kHierarchyProperties = {ePropItemId, ePropType, ePropParentId};
// The keys of the balance adjustments: source, destination, id.
const CLoader::PropertyList kBalAdjKeyProperties = {ePropSourceId, ePropDestinationId, ePropId};
// The driver columns in the order the driver converter reads them.
const CLoader::PropertyList kDriverProperties = {
    ePropId, ePropName, ePropImplementationType, ePropFixedQtyFlag, ePropVariableQtyFlag,
    ePropWeightFlag, ePropFormula, ePropSequenceNo, ePropFixedQtyProp, ePropVarQtyProp,
    ePropIdleMethod, ePropAllocCostFlag, ePropQuantityType, ePropUseRuleFormula, ePropRuleFormula,
};
// The attribute columns, also passed to ProcessAttribute so it reads them in this order.
const CLoader::PropertyList kAttributeProperties = {
    ePropId, ePropParentId, ePropType, ePropName, ePropReference, ePropFormula, ePropDefaultValue,
};

// A module whose bit the 64-bit loaded words can hold.
bool HasBit(EModule module) { return module >= 0 && module < 64; }

} // namespace

// ---- item families ------------------------------------------------------------------------------

template <class Loaded, class Convert>
void CLoadModelFull::ReadListed(const PropertyList& list, EItemType type, const char* family,
                                const char* unit, Loaded loaded, Convert convert,
                                EQryFlags flags)
{
    CModelState& state = m_model.m_oState;
    // The loaded test takes the property list, so whether a read is skipped depends on the columns
    // asked for, not only on the item type.
    if ((state.*loaded)(list))
        return;
    ReadFamily<CModelQuery>(
        family, unit, [&](CModelQuery& query) { query.Open(m_model, type, list, {}, flags); },
        [&](CModelQuery& query) { return convert(query); },
        [&] { state.SetLoaded(type, list, true); });
}

void CLoadModelFull::GetAccounts(const PropertyList& list)
{
    ReadListed(list, eItemAccount, "Account", "account", &CModelState::AccountsLoaded,
               [&](CModelQuery& query) { return ProcessAccounts2(list, query); });
}

void CLoadModelFull::GetBalanceAdjustments(const PropertyList& list)
{
    ReadListed(list, eItemBalanceAdj, "Balance Adjustments", "BalAdj",
               &CModelState::BalanceAdjustmentsLoaded,
               [&](CModelQuery& query) { return ProcessBalanceAdjustments(list, query); });
}

void CLoadModelFull::GetDistinctBalAdjKeys()
{
    // Distinct keys across all periods. The loaded mark is kept under this key list, apart from
    // the full balance-adjustment reads.
    ReadListed(kBalAdjKeyProperties, eItemBalanceAdj, "Balance Adjustment Keys", "BalAdjKey",
               &CModelState::BalanceAdjustmentsLoaded,
               [&](CModelQuery& query) {
                   return ProcessBalanceAdjustments(kBalAdjKeyProperties, query);
               },
               eQryDistinct | eQryNoPeriod);
}

void CLoadModelFull::GetDimViewHierarchy()
{
    ReadFamilyOnce<CModelQuery>(
        m_model.m_oState, &CModelState::DimViewHierarchyLoaded,
        &CModelState::SetDimViewHierarchyLoaded, "DimViewHierarchy", "DimViewHierarchy",
        [&](CModelQuery& query) {
            query.Open(m_model, eItemModuleHierarchy, kHierarchyProperties, {}, eQryNone);
        },
        [&](CModelQuery& query) { return ProcessDimViewHierarchy(query); });
}

void CLoadModelFull::GetExternalUnits(const PropertyList& list)
{
    ReadListed(list, eItemExternalUnit, "External Units", "ExtUnit",
               &CModelState::ExternalUnitsLoaded,
               [&](CModelQuery& query) { return ProcessExternalUnits(list, query); });
}

void CLoadModelFull::GetElementMeasures(const PropertyList& list)
{
    ReadListed(list, eItemEnteredCE, "Entered CE", "EnteredCE",
               &CModelState::ElementMeasuresLoaded,
               [&](CModelQuery& query) { return ProcessElementMeasures(list, query); });
}

void CLoadModelFull::GetAssignments(const PropertyList& list, const bool keep)
{
    // keep is passed through to the converter unchanged; the IBOC and XBOC reads below do the
    // same.
    ReadListed(list, eItemAssignment, "Assignment", "Assignment",
               &CModelState::AssignmentsLoaded,
               [&](CModelQuery& query) { return ProcessAssignments2(list, query, keep); });
}

void CLoadModelFull::GetIBOC(const PropertyList& list, const bool keep)
{
    ReadListed(list, eItemIBOC, "IBOC", "InternalCE", &CModelState::IBOCLoaded,
               [&](CModelQuery& query) { return ProcessIBOC(list, query, keep); });
}

void CLoadModelFull::GetXBOC(const PropertyList& list, const bool keep)
{
    ReadListed(list, eItemXBOC, "XBOC", "ExternalCE", &CModelState::XBOCLoaded,
               [&](CModelQuery& query) { return ProcessXBOC(list, query, keep); });
}

// Every driver and attribute comes fresh from the database: their maps are emptied first.
void CLoadModelFull::GetDrivers2()
{
    ReadFamilyOnce<CModelQuery>(
        m_model.m_oState, &CModelState::DriversLoaded, &CModelState::SetDriversLoaded, "Drivers",
        "Drivers",
        [&](CModelQuery& query) {
            // Cleared inside the open step, so the map is emptied only when the read actually
            // runs, not when the drivers are already loaded.
            m_model.m_mapDrivers.clear();
            query.Open(m_model, eItemDriver, kDriverProperties, {}, eQryNone);
        },
        [&](CModelQuery& query) { return ProcessDrivers2(query); });
}

void CLoadModelFull::GetAttributes()
{
    ReadFamilyOnce<CModelQuery>(
        m_model.m_oState, &CModelState::AttributesLoaded, &CModelState::SetAttributesLoaded,
        "Attribute", "Attribute",
        [&](CModelQuery& query) {
            // Emptying the attributes also drops their associations-loaded marks, which live on
            // the attribute objects.
            m_model.m_mapAttributes.clear();
            query.Open(m_model, eItemAttribute, kAttributeProperties, {}, eQryNone);
        },
        [&](CModelQuery& query) { return ProcessAttribute(kAttributeProperties, query); });
}

// ---- attribute associations ---------------------------------------------------------------------

void CLoadModelFull::GetAttriAssoc(EItemType type) const
{
    // One read for the whole state, marked by AttributeAssociationsLoaded, separate from the
    // per-attribute marks used by the id overloads.
    ReadFamilyOnce<CAttrAssocQuery>(
        m_model.m_oState, &CModelState::AttributeAssociationsLoaded,
        &CModelState::SetAttributeAssociationsLoaded, "Attribute Association", "AttrAssoc",
        [&](CAttrAssocQuery& query) { query.Open(m_model, type); },
        [&](CAttrAssocQuery& query) { return ProcessAttriAssoc(query); });
}

void CLoadModelFull::ReadAssociations(const std::vector<long>& ids,
                                      const std::vector<long>& marked) const
{
    // The empty last step leaves the state unmarked; loaded marks go on the attributes instead.
    ReadFamily<CAttrAssocQuery>(
        "Attribute Association", "AttrAssoc",
        [&](CAttrAssocQuery& query) { query.Open(m_model, ids); },
        [&](CAttrAssocQuery& query) {
            const unsigned long rows = ProcessAttriAssoc(query);
            // Every attribute of marked that exists is marked, including those already loaded and
            // skipped from ids.
            for (long id : marked) {
                const auto it = m_model.m_mapAttributes.find(id);
                if (it != m_model.m_mapAttributes.end())
                    it->second.SetAssociationsLoaded(true);
            }
            return rows;
        },
        [] {});
}

void CLoadModelFull::GetAttriAssoc(const std::vector<long>& ids)
{
    // Only known attributes whose associations are not loaded are queried. For example, ids {5, 7,
    // 9} with 7 loaded and 9 unknown query {5} and then mark 5 and 7.
    std::vector<long> unread;
    for (long id : ids) {
        const auto it = m_model.m_mapAttributes.find(id);
        if (it != m_model.m_mapAttributes.end() && !it->second.AssociationsLoaded())
            unread.push_back(id);
    }
    // No query when nothing is left to read.
    if (!unread.empty())
        ReadAssociations(unread, ids);
}

void CLoadModelFull::GetAttriAssoc(long id) const
{
    const auto it = m_model.m_mapAttributes.find(id);
    // An unknown id or one already loaded costs no query.
    if (it != m_model.m_mapAttributes.end() && !it->second.AssociationsLoaded())
        ReadAssociations({id}, {id});
}

void CLoadModelFull::GetAttributeListForCubes()
{
    std::vector<long>& list = m_model.m_vecCubeAttributes;
    m_model.m_oContext.m_oModelContext.Options()->GetNumericAttributesInCubes(list);
    // The cube attribute ids are kept in ascending order.
    std::sort(list.begin(), list.end());
}

// ---- estimates ----------------------------------------------------------------------------------

long CLoadModelFull::EstimateItemCount(EItemType type) const
{
    CModelQuery query;
    query.Open(m_model, type, {ePropType}, {}, eQryCount);
    // 0 when the count query yields no row; otherwise the value comes from column 2 of its first
    // row.
    return query.MoveNext() == 0 ? query.GetItemId(m_model, 2, 0) : 0;
}

long CLoadModelFull::EstimateNumberOfAccounts() const { return EstimateItemCount(eItemAccount); }
long CLoadModelFull::EstimateNumberOfAssignments() const
{
    return EstimateItemCount(eItemAssignment);
}
long CLoadModelFull::EstimateNumberOfIBOCs() const { return EstimateItemCount(eItemIBOC); }
long CLoadModelFull::EstimateNumberOfXBOCs() const { return EstimateItemCount(eItemXBOC); }
long CLoadModelFull::EstimateNumberOfExternalUnits() const
{
    return EstimateItemCount(eItemExternalUnit);
}
long CLoadModelFull::EstimateNumberOfEnteredCEs() const
{
    return EstimateItemCount(eItemEnteredCE);
}

// ---- names and references on demand --------------------------------------------------------------

template <class Items, class Set>
void CLoadModelFull::ReadTexts(const char* scope, Items& items, EItemType type, EModule module,
                               EProperty text, uint64_t& word, Set set)
{
    // Created before the checks, so the scope also runs on an early return.
    CBenchmark benchmark(scope);
    // An account read before its module holds module -1: there is no bit to test or set.
    if (!HasBit(module))
        return;
    // One bit per module: module 5 gives 0x20. Account and external-unit texts share the same
    // word, the external units under eModuleExternal's bit.
    const uint64_t bit = uint64_t(1) << static_cast<unsigned>(module);
    if ((word & bit) != 0)
        return;
    CModelQuery query;
    query.Open(m_model, module, type, {ePropId, text}, {}, eQryNone);
    while (query.MoveNext() == 0) {
        const auto it = items.find(query.GetItemId(m_model, 1, 0));
        // Only items already loaded get texts; other ids are skipped.
        if (it != items.end())
            set(it->second, query.GetWSTR(m_model, 2).c_str());
    }
    // The bit is set only after a read that ran, also when no row matched an item.
    word |= bit;
}

namespace {

// The item types are bound by these parameter types: the mapped values of the maps passed to
// ReadTexts must bind to CNameItem or CRefNameItem references.
const auto kSetName = [](CNameItem& item, const wchar_t* text) { item.SetName(text); };
const auto kSetReference = [](CRefNameItem& item, const wchar_t* text) {
    item.SetReference(text);
};

} // namespace

void CLoadModelFull::GetAccountNames(EModule module)
{
    ReadTexts("Load Account Names", m_model.m_mapAccounts, eItemAccount, module, ePropName,
              m_model.m_oState.m_nNamesLoaded, kSetName);
}

void CLoadModelFull::GetAccountRefs(EModule module)
{
    ReadTexts("Load Account References", m_model.m_mapAccounts, eItemAccount, module,
              ePropReference, m_model.m_oState.m_nRefsLoaded, kSetReference);
}

void CLoadModelFull::GetExtUnitNames()
{
    ReadTexts("Load ExtUnit Names", m_model.m_mapExtUnits, eItemExternalUnit, eModuleExternal,
              ePropName, m_model.m_oState.m_nNamesLoaded, kSetName);
}

void CLoadModelFull::GetExtUnitRefs()
{
    ReadTexts("Load ExtUnit References", m_model.m_mapExtUnits, eItemExternalUnit,
              eModuleExternal, ePropReference, m_model.m_oState.m_nRefsLoaded, kSetReference);
}

// ---- stage definitions ---------------------------------------------------------------------------

long CLoadModelFull::GetStageDimensionId()
{
    CBenchmark scope("StageDimensionId", true);
    CExplicitQuery query;
    // The id comes from a lookup of the dimension by the name "Stages".
    return query.GetDimIdByName(m_model, L"Stages");
}

void CLoadModelFull::GetModuleStageDefs()
{
    CModelState& state = m_model.m_oState;
    // Module stages are read once per state.
    if (state.ModuleStageDefsLoaded())
        return;
    // The vector is appended to, not cleared, so module stages follow any entries already there.
    std::vector<StageDef>& stages = m_model.m_vecStageDefs;
    ReadFamily<CModelQuery>(
        nullptr, "ModuleDefs",
        [&](CModelQuery& query) {
            query.Open(m_model, eItemModuleDef, {ePropId, ePropName}, {}, eQryOrder);
        },
        [&](CModelQuery& query) {
            return ForEachRow(query, [&] {
                // Each module becomes a stage with flag 0 and its name; the flags are set after
                // the read.
                stages.push_back({query.GetSmallItemId(m_model, 1, 0), 0,
                                  query.GetWSTR(m_model, 2)});
            });
        },
        [&] {
            // The fourth and later stages keep the last account of a path.
            for (size_t i = 3; i < stages.size(); ++i)
                stages[i].m_nFlag = 1;
            // Marked in the final step, after the flags are set.
            state.SetModuleStageDefsLoaded(true);
        });
}

void CLoadModelFull::GetDimensionStageDefs(long dimension) const
{
    // No loaded mark: each call appends the first-level names of the dimension again.
    CBenchmark scope("StageDefinitions", true);
    std::vector<StageDef>& stages = m_model.m_vecStageDefs;
    CExplicitQuery query;
    query.GetFirstLevelNames(m_model, dimension);
    const unsigned long rows = ForEachRow(query, [&] {
        // Each first-level name becomes a stage with flag 0, in the order the query returns them.
        stages.push_back({query.GetItemId(m_model, 1, 0), 0, query.GetWSTR(m_model, 2)});
    });
    scope.SetCount(static_cast<double>(rows), "StageDefinitions");
    // Only the last entry gets flag 1. For example, four names appended to an empty vector leave
    // flags 0, 0, 0, 1. An empty vector is left alone.
    if (!stages.empty())
        stages.back().m_nFlag = 1;
}
