// Dimensions: the stored dimensions with their ids and members, which dimensions each module
// uses, the three system dimensions "Module" (100), "Period" (101) and "Scenario" (102) with
// members numbered by the loader from key 200 on, their levels, and member names and references
// on demand. Also the dimension-member converters of CLoader.
#include "engine/db/model_query.h"
#include "engine/io/load_model_full.h"
#include "engine/io/load_steps.h"

using loading::ForEachRow;
using loading::ReadFamilyOnce;

namespace {

// Stored dimensions have ids of 1000 and above; the ids below belong to the system dimensions.
constexpr long kFirstStoredDimension = 1000;
// The running member number starts here: the first system member gets the next key.
constexpr long kSystemMemberBase = 199;

// Columns one to four in this order: ProcessDimMemberParents reads them by position as id, parent
// id, dimension id and level.
const CLoader::PropertyList kMemberProperties = {ePropId, ePropParentId, ePropDimensionId,
                                                 ePropLevelId};
// The column list for the module definitions, opened in query order so that the running member
// keys follow that order.
const CLoader::PropertyList kModuleProperties = {ePropId, ePropType, ePropName};
// Period and scenario definitions: id, parent id, level, reference, name.
const CLoader::PropertyList kDefinitionProperties = {ePropId, ePropParentId, ePropLevelId,
                                                     ePropReference, ePropName};

// The dimension-id list from a query of the dimensions; the count of the open scope.
template <class Row>
void ReadDimensions(CModel& model, const CLoader::PropertyList& properties, Row row)
{
    // Times the whole read. The scope's count is set to the number of rows once they are all read.
    CBenchmark scope("Dimension", true);
    CModelQuery query;
    query.Open(model, eItemDimension, properties, {}, eQryOrder);
    int index = 0;
    // index is the 0-based position of the row in the ordered query. It is passed to the callback
    // before the id is appended, so it equals the id's position in m_vecDimensionIds only when
    // that vector starts empty.
    const unsigned long rows = ForEachRow(query, [&] {
        const long id = query.GetItemId(model, 1, 0);
        row(query, id, index++);
        model.m_vecDimensionIds.push_back(id);
    });
    scope.SetCount(static_cast<double>(rows), "Dimensions");
}

// Members of a system dimension from definition rows (id, parent, level, reference, name): each
// row takes the next key; an existing member under the key keeps its fields but the texts.
// current names the model's own definition, whose key goes to currentKey.
unsigned long ReadDefinitionMembers(CModel& model, CModelQuery& query, long dimension,
                                    long current, long& currentKey, long& number)
{
    // number is advanced before each row is stored. With number at kSystemMemberBase (199), the
    // first row gets key 200, the second 201, and so on.
    return ForEachRow(query, [&] {
        const long id = query.GetItemId(model, 1, 0);
        const long parent = query.GetItemId(model, 2, 0);
        const short level = query.GetSmallItemId(model, 3, 0);
        ++number;
        CDimMember& member =
            model.m_mapDimMembers.try_emplace(number, id, parent, dimension, level).first->second;
        member.SetReference(query.GetWSTR(model, 4).c_str());
        member.SetName(query.GetWSTR(model, 5).c_str());
        // If no row's id equals current, currentKey is left as it was.
        if (id == current)
            currentKey = number;
    });
}

} // namespace

// ---- converters ---------------------------------------------------------------------------------

unsigned long CLoader::ProcessDimMemberParents(const PropertyList&, CModelQuery& query) const
{
    // Members are keyed by their stored id here, not by a running number as the system members
    // are.
    const unsigned long rows = ForEachRow(query, [&] {
        const long id = query.GetItemId(m_model, 1, 0);
        // Assignment replaces any entry under that id with a member built from the four columns.
        m_model.m_mapDimMembers[id] =
            CDimMember(id, query.GetItemId(m_model, 2, 0), query.GetItemId(m_model, 3, 0),
                       query.GetSmallItemId(m_model, 4, 0));
    });
    // Set after all rows, also when the query returned none.
    m_model.m_oState.SetDimMemberParentsLoaded(true);
    return rows;
}

unsigned long CLoader::ProcessModuleDimMembers(const PropertyList&, CModelQuery& query,
                                               long& number) const
{
    // The key the first module member will get: number 199 gives 200. It is set even when no
    // module row follows.
    m_model.m_nModuleMemberBaseKey = number + 1;
    const unsigned long rows = ForEachRow(query, [&] {
        const long id = query.GetItemId(m_model, 1, 0);
        ++number;
        CDimMember& member =
            m_model.m_mapDimMembers.try_emplace(number, id, 0, kModuleDimensionId, short(1))
                .first->second;
        member.SetReference(query.GetWSTR(m_model, 2).c_str());
        member.SetName(query.GetWSTR(m_model, 3).c_str());
    });
    m_model.m_oState.SetModuleMembersLoaded(true);
    return rows;
}

// Keys continue from the number the module read left behind, because number is shared by
// reference.
unsigned long CLoader::ProcessPeriodDimMembers(const PropertyList&, CModelQuery& query,
                                               long& number) const
{
    // The model's own period, m_nPeriod, decides which member key is stored in m_nPeriodMemberKey.
    const unsigned long rows = ReadDefinitionMembers(m_model, query, kPeriodDimensionId,
                                                     m_model.m_nPeriod,
                                                     m_model.m_nPeriodMemberKey, number);
    m_model.m_oState.SetPeriodMembersLoaded(true);
    return rows;
}

unsigned long CLoader::ProcessScenarioDimMembers(const PropertyList&, CModelQuery& query,
                                                 long& number) const
{
    // The same as the period read, with the model's scenario and m_nScenarioMemberKey.
    const unsigned long rows = ReadDefinitionMembers(m_model, query, kScenarioDimensionId,
                                                     m_model.m_nScenario,
                                                     m_model.m_nScenarioMemberKey, number);
    m_model.m_oState.SetScenarioMembersLoaded(true);
    return rows;
}

// ---- stored dimensions ----------------------------------------------------------------------------

void CLoadModelFull::GetDimensionIds()
{
    // Only the id column is read and the callback does nothing, so only m_vecDimensionIds grows.
    ReadDimensions(m_model, {ePropId}, [](CModelQuery&, long, int) {});
}

void CLoadModelFull::GetDimensionIds2() { GetDimensionIds(); }

// Each dimension gets its position in query order as its index, with reference and name from
// columns 2 and 3.
void CLoadModelFull::GetDimensions()
{
    ReadDimensions(m_model, {ePropId, ePropReference, ePropName},
                   [&](CModelQuery& query, long id, int index) {
                       m_model.m_mapDimensions[id] =
                           CDimension(id, index, query.GetWSTR(m_model, 2),
                                      query.GetWSTR(m_model, 3));
                   });
}

void CLoadModelFull::GetSystemDimensions()
{
    // System dimensions get index -1, so they have no position among the stored ones. Their word
    // serves as both reference and name, and assignment replaces any existing entry.
    for (const auto& [id, word] : {std::pair<long, const wchar_t*>{kModuleDimensionId, L"Module"},
                                   {kPeriodDimensionId, L"Period"},
                                   {kScenarioDimensionId, L"Scenario"}})
        m_model.m_mapDimensions[id] = CDimension(id, -1, word, word);
}

void CLoadModelFull::GetModuleDimensions()
{
    CModelState& state = m_model.m_oState;
    // Read once per state: a second call returns without a query until the flag is cleared.
    if (state.ModuleDimensionsLoaded())
        return;
    CBenchmark scope("ModuleDimension", true);
    // Emptied before the read, so a reread does not add the pairs twice.
    m_model.m_mapModuleDimensions.clear();
    CModelQuery query;
    query.Open(m_model, eItemDimViewOrder, {ePropModuleId, ePropDimensionId}, {}, eQryNone);
    const unsigned long rows = ForEachRow(query, [&] {
        const long module = query.GetSmallItemId(m_model, 1, 0);
        // A multimap keeps the entries of one key in the order they were added.
        m_model.m_mapModuleDimensions.emplace(module, query.GetItemId(m_model, 2, 0));
    });
    scope.SetCount(static_cast<double>(rows), "ModuleDimension");
    state.SetModuleDimensionsLoaded(true);
}

void CLoadModelFull::GetDimMemberParents()
{
    // Skipped once the member parents are marked loaded; the converter sets that mark itself.
    ReadFamilyOnce<CModelQuery>(
        m_model.m_oState, &CModelState::DimMemberParentsLoaded,
        &CModelState::SetDimMemberParentsLoaded, "DimMember", "DimMember",
        [&](CModelQuery& query) {
            query.Open(m_model, eItemDimMember, kMemberProperties, {}, eQryNone);
        },
        [&](CModelQuery& query) { return ProcessDimMemberParents(kMemberProperties, query); });
}

// ---- system dimensions ------------------------------------------------------------------------------

void CLoadModelFull::GetSystemDimMembers()
{
    // One counter runs through the three member reads, so the keys are contiguous. For example,
    // with 3 modules and 2 periods the modules take 200–202, the periods 203–204 and the scenarios
    // start at 205.
    long number = kSystemMemberBase;
    GetModuleDimMembers(number);
    GetPeriodDimMembers(number);
    GetScenarioDimMembers(number);
    // The levels come after the members and use no database keys of their own.
    GetModuleLevels();
    GetPeriodLevels();
    GetScenarioLevels();
}

void CLoadModelFull::GetModuleDimMembers(long& number)
{
    ReadFamilyOnce<CModelQuery>(
        m_model.m_oState, &CModelState::ModuleMembersLoaded, &CModelState::SetModuleMembersLoaded,
        "Module Members", "Modules",
        [&](CModelQuery& query) {
            query.Open(m_model, eItemModuleDef, kModuleProperties, {}, eQryOrder);
        },
        [&](CModelQuery& query) {
            return ProcessModuleDimMembers(kModuleProperties, query, number);
        });
}

void CLoadModelFull::GetPeriodDimMembers(long& number)
{
    ReadFamilyOnce<CModelQuery>(
        m_model.m_oState, &CModelState::PeriodMembersLoaded, &CModelState::SetPeriodMembersLoaded,
        "Period Members", "Periods",
        [&](CModelQuery& query) {
            query.Open(m_model, eItemPeriodDef, kDefinitionProperties, {}, eQryNone);
        },
        [&](CModelQuery& query) {
            return ProcessPeriodDimMembers(kDefinitionProperties, query, number);
        });
}

void CLoadModelFull::GetScenarioDimMembers(long& number)
{
    ReadFamilyOnce<CModelQuery>(
        m_model.m_oState, &CModelState::ScenarioMembersLoaded,
        &CModelState::SetScenarioMembersLoaded, "Scenario Members", "Scenarios",
        [&](CModelQuery& query) {
            query.Open(m_model, eItemScenarioDef, kDefinitionProperties, {}, eQryNone);
        },
        [&](CModelQuery& query) {
            return ProcessScenarioDimMembers(kDefinitionProperties, query, number);
        });
}

void CLoadModelFull::GetModuleLevels()
{
    CDimension& dimension = m_model.m_mapDimensions[kModuleDimensionId];
    // Fixed levels: no query backs the module dimension's levels.
    dimension.SetLevel(CDimLevel(0, kModuleDimensionId, L"All"));
    dimension.SetLevel(CDimLevel(1, kModuleDimensionId, L"Module"));
}

void CLoadModelFull::ReadSystemLevels(const char* scopeName, EItemType type, long dimension,
                                      const char* unit)
{
    CBenchmark scope(scopeName, true);
    CModelQuery query;
    query.Open(m_model, type, {ePropLevelId, ePropName}, {}, eQryOrder);
    CDimension& levels = m_model.m_mapDimensions[dimension];
    // Level 0 "All" is set before the stored levels, which come in query order with their id from
    // column 1 and name from column 2.
    levels.SetLevel(CDimLevel(0, dimension, L"All"));
    const unsigned long rows = ForEachRow(query, [&] {
        levels.SetLevel(
            CDimLevel(query.GetItemId(m_model, 1, 0), dimension, query.GetWSTR(m_model, 2)));
    });
    scope.SetCount(static_cast<double>(rows), unit);
}

void CLoadModelFull::GetPeriodLevels()
{
    ReadSystemLevels("PeriodLevel", eItemPeriodLevel, kPeriodDimensionId, "Period Levels");
}

void CLoadModelFull::GetScenarioLevels()
{
    ReadSystemLevels("ScenarioLevel", eItemScenarioLevel, kScenarioDimensionId,
                     "Scenario Levels");
}

// ---- member texts on demand -------------------------------------------------------------------------

template <class Loaded, class Mark, class Set>
void CLoadModelFull::ReadMemberTexts(long dimensionId, EProperty text, Loaded loaded, Mark mark,
                                     Set set)
{
    // Only stored dimensions qualify. System dimensions get their texts from the definition reads.
    if (dimensionId < kFirstStoredDimension)
        return;
    const auto dimension = m_model.m_mapDimensions.find(dimensionId);
    // An unknown dimension, or one whose texts of this kind are marked loaded, costs no query.
    if (dimension == m_model.m_mapDimensions.end() || (dimension->second.*loaded)())
        return;
    CModelQuery query;
    // The query is limited to the members of this one dimension.
    query.Open(m_model, dimensionId, eItemDimMember, {ePropId, text}, {}, eQryNone);
    while (query.MoveNext() == 0) {
        const auto member = m_model.m_mapDimMembers.find(query.GetItemId(m_model, 1, 0));
        // Texts are only attached to members already in the map; rows for other ids are skipped.
        if (member != m_model.m_mapDimMembers.end())
            (member->second.*set)(query.GetWSTR(m_model, 2).c_str());
    }
    (dimension->second.*mark)();
}

void CLoadModelFull::GetDimMemberNames(long dimension)
{
    // Loads names once per dimension; the references have their own mark, so each kind is read
    // independently.
    ReadMemberTexts(dimension, ePropName, &CDimension::MemberNamesLoaded,
                    &CDimension::SetMemberNamesLoaded, &CDimMember::SetName);
}

void CLoadModelFull::GetDimMemberRefs(long dimension)
{
    ReadMemberTexts(dimension, ePropReference, &CDimension::MemberRefsLoaded,
                    &CDimension::SetMemberRefsLoaded, &CDimMember::SetReference);
}

void CLoadModelFull::GetDimMemberAllNoneRefName()
{
    CModelQuery query;
    // The query is opened with dimension 0. No loaded mark is kept, so every call queries again.
    query.Open(m_model, 0L, eItemDimMember, {ePropId, ePropReference, ePropName}, {}, eQryNone);
    while (query.MoveNext() == 0) {
        const auto member = m_model.m_mapDimMembers.find(query.GetItemId(m_model, 1, 0));
        // Ids not already in the member map are skipped, not added.
        if (member == m_model.m_mapDimMembers.end())
            continue;
        member->second.SetReference(query.GetWSTR(m_model, 2).c_str());
        member->second.SetName(query.GetWSTR(m_model, 3).c_str());
    }
}
