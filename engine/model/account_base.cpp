/*
 * Implements the measure storage that accounts and centers share: three primary cells indexed by
 * source, plus a reciprocal block that is made on its first write and reads as null while absent.
 * Reads combine cells per flow path, and writes either add (skipping 0 and null) or overwrite.
 * RollupItem folds a child's measures, revenue and sold quantity into its parent. CommonProp maps
 * the saver's shared properties onto these reads and onto the virtual measure slots, whose base
 * versions return null or do nothing.
 */
#include "engine/model/account_base.h"

#include "engine/foundation/value_conversions.h"
#include "engine/model/model.h"
#include "engine/model/parent_chain.h"

#include <climits>
#include <optional>

CAccountBase::CAccountBase(long id, EModule module) : CRefNameItem(id), m_eModule(module) {}

CAccountBase::CAccountBase(long id, EModule module, const std::vector<long>& parentIds)
    : CRefNameItem(id), m_vecParentIds(parentIds), m_eModule(module)
{
}

double CAccountBase::PrimaryCost(ESOURCE_DIM i) const
{
    if (i == eSrcAssigned || i == eSrcBOC || i == eSrcEntered)
        return m_oPrimary[i];
    return m_oPrimary[eSrcAssigned] + m_oPrimary[eSrcBOC] + m_oPrimary[eSrcEntered];
}

double CAccountBase::PrimaryCost(E_FLOW_COST f) const
{
    // Example with assigned 10, cost-element 5 and entered 2: eFlowCostBOC gives 7,
    // eFlowCostAssignment gives 12 and eFlowCostAll gives 17, since the entered cost counts on
    // both paths.
    switch (f) {
    case eFlowCostAll:
        return m_oPrimary[eSrcAssigned] + m_oPrimary[eSrcBOC] + m_oPrimary[eSrcEntered];
    case eFlowCostBOC:
        return m_oPrimary[eSrcBOC] + m_oPrimary[eSrcEntered];
    case eFlowCostAssignment:
        return m_oPrimary[eSrcAssigned] + m_oPrimary[eSrcEntered];
    default:
        return 0.0;
    }
}

namespace {

double RecipCells(const RecipBlock* block, E_FLOW_COST f, ERECIP_DIM r)
{
    // Returning null here, rather than 0, lets TotalCost and the saver tell an item with no
    // reciprocal history apart from one whose cells sum to 0.
    if (!block)
        return kNullMeasure;
    switch (f) {
    case eFlowCostAll:
        // For all paths, the assigned and cost-element rows of the one column r are summed.
        return (*block)[eRecipAssigned][r] + (*block)[eRecipBOC][r];
    case eFlowCostBOC:
        return (*block)[eRecipBOC][r];
    case eFlowCostAssignment:
        return (*block)[eRecipAssigned][r];
    default:
        return 0.0;
    }
}

} // namespace

double CAccountBase::ReceivedCost(E_FLOW_COST f) const
{
    return RecipCells(m_pRecip.get(), f, eRecipReceived);
}

double CAccountBase::GivenCost(E_FLOW_COST f) const
{
    return RecipCells(m_pRecip.get(), f, eRecipGiven);
}

double CAccountBase::TotalCost(E_FLOW_COST f) const
{
    const double received = ReceivedCost(f);
    const double primary = PrimaryCost(f);
    // Example: a primary of 17 with no block gives 17; with received cells of 3 and 4 on the two
    // rows, eFlowCostAll gives 24.
    return received == kNullMeasure ? primary : primary + received;
}

void CAccountBase::AddMeasure(ESOURCE_DIM i, double value)
{
    // Null and 0 are skipped, so the cell only ever gains real amounts.
    if (!IsNullOrZero(value))
        m_oPrimary[i] += value;
}

void CAccountBase::SetMeasure(ESOURCE_DIM i, double value)
{
    m_oPrimary[i] = value;
}

RecipBlock& CAccountBase::Recip()
{
    return m_pRecip.Make();
}

void CAccountBase::AddMeasure(ESRCRECIP_DIM s, ERECIP_DIM r, double value)
{
    // The test comes before Recip(), so adding 0 or null to an item without a block creates none
    // and its reciprocal reads stay null.
    if (!IsNullOrZero(value))
        Recip()[s][r] += value;
}

void CAccountBase::SetMeasure(ESRCRECIP_DIM s, ERECIP_DIM r, double value)
{
    // Recip() creates the block even when the value is 0, so from here on ReceivedCost and
    // GivenCost return numbers instead of null.
    Recip()[s][r] = value;
}

void CAccountBase::SetMeasures(const CAccountBase& other)
{
    m_oPrimary = other.m_oPrimary;
    m_pRecip = other.m_pRecip;
}

CAccountBase& CAccountBase::operator+=(const PrimaryMeasures& measures)
{
    m_oPrimary += measures;
    return *this;
}

CAccountBase& CAccountBase::operator+=(const RecipBlock& block)
{
    if (m_pRecip)
        *m_pRecip += block;
    else
        m_pRecip.Make(block);
    return *this;
}

short CAccountBase::Level(const CModel& model) const
{
    // Each step up costs one level; a parent id of 0 is the top. The climb ends within as many
    // steps as the model has centers, so a chain that returns to itself ends (bad data), and
    // the count stops at the largest level a short holds.
    short level = 1;
    ClimbParents(
        *this, model.m_mapCenters,
        [](const CAccountBase& item) {
            const long parent = item.GetParentId();
            return parent == 0 ? std::nullopt : std::optional<long>(parent);
        },
        [&level](const CAccountBase&) { return ++level < SHRT_MAX; });
    return level;
}

bool CAccountBase::CommonProp(const CModel& model, EProperty property, double& value) const
{
    // A true result means value was filled in; on false the account's or center's own accessor
    // handles the property.
    switch (property) {
    case ePropEnteredCost:
        value = PrimaryCost(eSrcEntered);
        return true;
    // Idle, unassigned and allocated costs go through the virtual slots, so an account computes
    // them while a center returns its stored rolled-up values.
    case ePropIdleCost:
        value = IdleCost(model);
        return true;
    case ePropPrimaryAssignedCost:
        value = PrimaryCost(eSrcAssigned);
        return true;
    case ePropCECost:
        value = PrimaryCost(eSrcBOC);
        return true;
    case ePropRecipGivenAsgn:
        value = GivenCost(eFlowCostAssignment);
        return true;
    case ePropRecipGivenCE:
        value = GivenCost(eFlowCostBOC);
        return true;
    case ePropRecipRcvdAsgn:
        value = ReceivedCost(eFlowCostAssignment);
        return true;
    case ePropRecipRcvdCE:
        value = ReceivedCost(eFlowCostBOC);
        return true;
    case ePropSoldQuantity:
        value = Sold();
        return true;
    case ePropRevenue:
        value = Revenue();
        return true;
    case ePropUnassignedCost:
        value = UnassignedCost(model);
        return true;
    // The allocated cost property reads the outgoing side; the received allocated cost reads the
    // incoming side.
    case ePropAllocatedCost:
        value = AllocatedCostOut(model);
        return true;
    case ePropReceivedAllocatedCost:
        value = AllocatedCostIn(model);
        return true;
    default:
        return false;
    }
}

// A plain base item reports every slot as null, and the IdleCost setter discards its value.
double CAccountBase::IdleCost(const CModel&) const { return kNullMeasure; }
double CAccountBase::UnassignedCost(const CModel&) const { return kNullMeasure; }
double CAccountBase::AssignedIdleCost(const CModel&) const { return kNullMeasure; }
double CAccountBase::AllocatedCostIn(const CModel&) const { return kNullMeasure; }
double CAccountBase::AllocatedCostOut(const CModel&) const { return kNullMeasure; }
double CAccountBase::DrivableCost(const CModel&) const { return kNullMeasure; }
void CAccountBase::IdleCost(double) {}
EEqnError CAccountBase::EqnError() const { return eErrNoError; }

void CAccountBase::RollupItem(const CModel&, const CAccountBase& child)
{
    // The primary cells are always added, but the reciprocal block is added only when the child
    // has one, so a parent stays without a block while none of its children has one.
    m_oPrimary += child.m_oPrimary;
    if (child.m_pRecip)
        *this += *child.m_pRecip;
    // A null child value is skipped, and a null parent counts as 0 once a real value arrives: a
    // null parent plus a child's 5 gives 5, and the parent stays null if every child is null.
    if (child.m_dRevenue != kNullMeasure)
        m_dRevenue = DoubleNull2Zero(m_dRevenue) + child.m_dRevenue;
    if (child.m_dSold != kNullMeasure)
        m_dSold = DoubleNull2Zero(m_dSold) + child.m_dSold;
}
