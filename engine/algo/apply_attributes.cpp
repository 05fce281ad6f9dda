/*
 * Copies inherited attribute values onto accounts and external units. OnInitialize sizes the step
 * targets from the loader's estimates, OnLoadData reads the dimensions, members, parents, items
 * and attribute values, OnCalculate visits each account and external unit, and OnSaveData writes
 * the associations and items back. Each visit runs ApplyAll, which pairs every attributed
 * dimension with each of its attributes. Apply finds the item's member in that dimension,
 * InheritedValue climbs from that member to the nearest stored value, and Apply writes it as a
 * system value or system member unless the user's own is there.
 */
#include "engine/algo/apply_attributes.h"

#include "engine/foundation/log.h"
#include "engine/io/loader.h"
#include "engine/io/saver.h"
#include "engine/model/parent_chain.h"

#include <climits>
#include <optional>
#include <stdexcept>

namespace {

// The number of system marks an item holds, one per dimension index.
constexpr unsigned long kMarks = 128;

} // namespace

CApplyAttributesAlgorithm::CApplyAttributesAlgorithm(CModel& model, CLoader& loader,
                                                     CSaver& saver, CEquationAdaptor& adaptor,
                                                     const long messageId)
    : CAlgorithm(model, loader, saver, adaptor, messageId)
{
}

void CApplyAttributesAlgorithm::OnInitialize()
{
    const CBenchmark scope(std::string("Count elements"), true);
    const auto accounts = static_cast<unsigned long>(m_loader.EstimateNumberOfAccounts());
    const auto units = static_cast<unsigned long>(m_loader.EstimateNumberOfExternalUnits());
    // Example: 10 accounts and 4 units give targets 14 after loading, 28 after calculating and 38
    // after saving; the last becomes the model's progress total.
    m_oStepTargets[eAlgoPhaseLoaded] = accounts + units;
    m_oStepTargets[eAlgoPhaseCalculated] = 2 * (accounts + units);
    m_oStepTargets[eAlgoPhaseSaved] = 3 * accounts + 2 * units;
    m_model.m_nProgressTotal = static_cast<long>(m_oStepTargets[eAlgoPhaseSaved]);
}

void CApplyAttributesAlgorithm::OnLoadData()
{
    m_loader.Initialize(m_model.m_oContext);
    m_loader.GetDimensions();
    m_loader.GetDimLevels();
    m_loader.GetSystemDimensions();
    m_model.BuildIndexDimensionByReference();
    m_loader.GetModuleDimensions();
    m_loader.GetDimMemberParents();
    m_loader.GetSystemDimMembers();
    m_loader.GetDimMemberAllNoneRefName();
    m_loader.GetExternalUnits(
        PropertyIds({ePropId, ePropDriverId, ePropUnitCost, ePropDimensionMemberId}));
    m_loader.GetAccounts(PropertyIds({ePropId, ePropModuleId, ePropDriverId, ePropSoldQuantity,
                                      ePropRevenue, ePropUserTotalDriverQuantity,
                                      ePropUserOutputQuantity, ePropDimensionMemberId}));
    m_loader.GetAttributes();
    m_loader.GetAttriAssoc(eItemAttribute);
    m_model.Heartbeat(static_cast<long>(m_oStepTargets[eAlgoPhaseLoaded]));
}

void CApplyAttributesAlgorithm::OnCalculate()
{
    // Accounts go through ForEachAccount and external units through the map loop; both end in the
    // visit overrides below.
    ForEachAccount(m_model, [this](CAccount& account) { account.Accept(*this); });
    VisitEachMap(m_model.m_mapExtUnits.begin(), m_model.m_mapExtUnits.end(), *this);
}

void CApplyAttributesAlgorithm::OnSaveData()
{
    // Writes the attribute associations, including the system values OnCalculate added or
    // replaced.
    m_saver.PutAttrAssoc(
        PropertyIds({ePropItemId, ePropAttributeId, ePropItemType, ePropAttributeType,
                     ePropTextValue, ePropNumericValue, ePropMemberValue, ePropIsSystem}),
        nullptr);
    m_saver.PutAccounts(PropertyIds({ePropId, ePropEqnError}));
    m_saver.PutExternalUnits(PropertyIds({ePropId}));
    m_model.ReportConsolidatedErrors();
    m_model.Heartbeat(static_cast<long>(m_oStepTargets[eAlgoPhaseSaved]));
}

void CApplyAttributesAlgorithm::VisitAccount(CAccount& account)
{
    ApplyAll(account);
}

void CApplyAttributesAlgorithm::VisitExternalUnit(CExternalUnit& unit)
{
    ApplyAll(unit);
}

template <class Item>
void CApplyAttributesAlgorithm::ApplyAll(Item& item)
{
    const auto& pairs = m_model.m_setDimAttributes;
    // pairs holds ordered (dimension, attribute) pairs; lower_bound with LONG_MIN lands on the
    // dimension's first pair and the loop stops at another dimension's. Example: with
    // {(4,10),(4,12),(7,3)}, dimension 4 applies attributes 10 and 12.
    for (long dimension : m_model.m_vecAttrDimensions)
        for (auto it = pairs.lower_bound({dimension, LONG_MIN});
             it != pairs.end() && it->first == dimension; ++it)
            ApplyAttribute(it->second, dimension, item);
}

// Public entry points for one attribute; both forward to the shared template.
void CApplyAttributesAlgorithm::ApplyAttribute(long attribute, long dimension, CAccount& account)
{
    Apply(attribute, dimension, account);
}

void CApplyAttributesAlgorithm::ApplyAttribute(long attribute, long dimension,
                                               CExternalUnit& unit)
{
    Apply(attribute, dimension, unit);
}

const CAttrValue* CApplyAttributesAlgorithm::InheritedValue(long member, long attribute) const
{
    const AttrAssocMap& values = m_model.m_mapAttrValues;
    // A value stored at the member itself wins without climbing.
    const auto own = values.find(CAttrAssocKey(member, attribute));
    if (own != values.end())
        return &own->second;
    // A member the model does not hold has no parents to climb, so nothing is inherited.
    const auto start = m_model.m_mapDimMembers.find(member);
    if (start == m_model.m_mapDimMembers.end())
        return nullptr;
    // The climb ends at parent 0, at a member that is its own parent, at a parent the model
    // does not hold, and after as many steps as there are members.
    const CAttrValue* found = nullptr;
    ClimbParents(
        start->second, m_model.m_mapDimMembers,
        [](const CDimMember& item) {
            const long parent = item.ParentId();
            return parent == 0 || parent == item.Id() ? std::nullopt : std::optional<long>(parent);
        },
        [&](const CDimMember& item) {
            const auto value = values.find(CAttrAssocKey(item.Id(), attribute));
            if (value == values.end())
                return true;
            found = &value->second;
            return false;
        });
    return found;
}

template <class Item>
void CApplyAttributesAlgorithm::Apply(long attribute, long dimension, Item& item)
{
    // Only the stored dimensions have a place in an item's member vector; the built-in ones
    // (index -1) give nothing to inherit through.
    const auto source = m_model.m_mapDimensions.find(dimension);
    if (source == m_model.m_mapDimensions.end() || source->second.Index() < 0)
        return;
    // 0 means the item has no member in that dimension, or its vector is too short to reach the
    // index.
    const long member = MemberAt(item, source->second.Index());
    if (member == 0)
        return;
    const CAttrValue* found = InheritedValue(member, attribute);
    if (found == nullptr)
        return;

    switch (found->Type()) {
    case eAttrBoolean:
    case eAttrText:
    case eAttrDouble: {
        // A copy: the item's own entry may be the one the value was found in.
        const CAttrValue inherited = *found;
        // try_emplace inserts only when the item has no entry yet; an existing entry is replaced
        // only when it is a system value.
        const auto [own, inserted] =
            m_model.m_mapAttrValues.try_emplace(CAttrAssocKey(item.Id(), attribute), inherited);
        if (!inserted) {
            if (!own->second.IsSystem())
                return;   // a user's value
            own->second = inherited;
        }
        // Flags the copy as system-made, modified and not yet evaluated; the calculated flag
        // follows the source value.
        own->second.SetIsSystem(true);
        own->second.SetModified(true);
        own->second.SetEvaluated(false);
        own->second.SetCalculated(inherited.IsCalculated());
        break;
    }
    case eAttrInteger: {
        // The attribute names the dimension whose member the value is.
        const auto target = m_model.m_mapDimensions.find(attribute);
        if (target == m_model.m_mapDimensions.end())
            return;
        // The cast through unsigned int turns a negative index into a large value (-1 becomes
        // UINT_MAX), so it throws below instead of indexing.
        const auto mark = static_cast<unsigned long>(static_cast<unsigned int>(target->second.Index()));
        if (mark >= kMarks)
            throw std::out_of_range("bitset");
        std::vector<long>& members = item.ParentIdVector();
        // Grows the vector with zeros (no member) so the index is in range.
        if (members.size() <= mark)
            members.resize(mark + 1, 0);
        // A member above 1 that the system flag does not mark is kept; 0 or 1 is always replaced.
        if (members[mark] > 1 && !item.SystemFlags().test(mark))
            return;   // a user's member
        // The value converts to the member id stored in the item's vector.
        members[mark] = static_cast<long>(*found);
        item.SystemFlags().set(mark);
        break;
    }
    // Attribute types other than these four are left alone.
    default:
        break;
    }
}
