/*
 * Rolls the values of accounts, external units and balance adjustments up the center hierarchy,
 * then writes the centers back. OnInitialize sizes three progress targets, OnLoadData reads the
 * items and the hierarchy, OnCalculate walks them and OnSaveData saves the centers. In the walk,
 * RollInto counts an item as a ready child of its parent center, adds its values and revisits that
 * center. VisitCenter then rolls a ready center into its own parent. m_setRolled, cleared at each
 * calculation, lets each center roll on only once.
 */
#include "engine/algo/rollup.h"

#include "engine/foundation/log.h"
#include "engine/foundation/shims.h"
#include "engine/io/loader.h"
#include "engine/io/saver.h"

#include <string>

CRollupAlgorithm::CRollupAlgorithm(CModel& model, CLoader& loader, CSaver& saver,
                                   CEquationAdaptor& adaptor, const long messageId)
    : CAlgorithm(model, loader, saver, adaptor, messageId)
{
}

void CRollupAlgorithm::OnInitialize()
{
    const CBenchmark scope(std::string("Count elements"), true);
    // With an estimate of 100 accounts, the loaded, calculated and saved targets are 100, 200 and
    // 300, and the progress total is 300, so each phase's heartbeat reports one more third.
    const auto accounts = static_cast<unsigned long>(m_loader.EstimateNumberOfAccounts());
    m_oStepTargets[eAlgoPhaseLoaded] = accounts;
    m_oStepTargets[eAlgoPhaseCalculated] = 2 * accounts;
    m_oStepTargets[eAlgoPhaseSaved] = 3 * accounts;
    m_model.m_nProgressTotal = static_cast<long>(3 * accounts);
}

void CRollupAlgorithm::OnLoadData()
{
    m_loader.Initialize(m_model.m_oContext);
    m_loader.GetDrivers2();
    m_loader.GetAccounts(PropertyIds(
        {ePropId, ePropDriverId, ePropEnteredCost, ePropPrimaryAssignedCost, ePropCECost,
         ePropRecipRcvdAsgn, ePropRecipRcvdCE, ePropRecipGivenAsgn, ePropRecipGivenCE,
         ePropAssignedIdleQuantity, ePropReceivedAllocatedCost, ePropAllocatedCost, ePropRevenue,
         ePropSoldQuantity, ePropUserTotalDriverQuantity, ePropUserOutputQuantity,
         ePropTDQCalculated, ePropEqnError}));
    m_loader.GetExternalUnits(PropertyIds({ePropId, ePropCECost, ePropAllocatedCost}));
    m_loader.GetAssignments(
        PropertyIds({ePropSourceId, ePropDestinationId, ePropAssignedIdleQuantity}), true);
    m_loader.GetIBOC(PropertyIds({ePropSourceId, ePropDestinationId}), true);
    m_loader.GetXBOC(PropertyIds({ePropSourceId, ePropDestinationId}), true);
    m_loader.GetBalanceAdjustments(
        PropertyIds({ePropSourceId, ePropDestinationId, ePropId, ePropPrimaryAssignedCost,
                     ePropCECost, ePropRecipRcvdAsgn, ePropRecipRcvdCE, ePropReceivedAllocatedCost,
                     ePropAllocatedCost, ePropId}));
    m_loader.GetDimViewHierarchy();
    m_model.Heartbeat(static_cast<long>(m_oStepTargets[eAlgoPhaseLoaded]));
}

void CRollupAlgorithm::OnCalculate()
{
    // Cleared first: a center left in the set from an earlier calculation would fail the insert in
    // VisitCenter and never roll again.
    m_setRolled.clear();
    {
        const CBenchmark scope(std::string("Rollup costs from balance adjustments to centers"),
                               true);
        // Adjustments go first so their values are in their common center before that center rolls
        // on, because VisitCenter lets a center roll into its parent only once.
        VisitEachKeyVal(m_model.m_mapBalAdjs.begin(), m_model.m_mapBalAdjs.end(), *this);
    }
    {
        const CBenchmark scope(std::string("Rollup costs from centers to centers"), true);
        // A visit adds no center, so the walk over the map stays valid.
        for (auto& [id, center] : m_model.m_mapCenters)
            center.Accept(*this);
    }
    {
        const CBenchmark scope(std::string("Rollup costs from accounts to centers"), true);
        VisitEachMap(m_model.m_mapAccounts.begin(), m_model.m_mapAccounts.end(), *this);
    }
    {
        const CBenchmark scope(std::string("Rollup costs from external units to centers"), true);
        VisitEachMap(m_model.m_mapExtUnits.begin(), m_model.m_mapExtUnits.end(), *this);
    }
    for (const auto& [id, center] : m_model.m_mapCenters)
        if (id > 0 && !center.IsReady())
            ATLTRACE(L"Center %d is not ready after rollup\n", static_cast<int>(id));
    m_model.Heartbeat(static_cast<long>(m_oStepTargets[eAlgoPhaseCalculated]));
}

template <class Roll>
void CRollupAlgorithm::RollInto(long parent, Roll roll)
{
    if (parent == 0)
        return;
    const auto found = m_model.m_mapCenters.find(parent);
    if (found == m_model.m_mapCenters.end())
        return;
    CCenter& center = found->second;
    // The child is counted before its values are added, and the revisit comes last, so VisitCenter
    // sees this child included and can roll the center on at once.
    center.AddReadyChild();
    roll(center);
    center.Accept(*this);
}

void CRollupAlgorithm::VisitAccount(CAccount& account)
{
    RollInto(account.GetParentId(),
             [&](CCenter& center) { center.RollupItem(m_model, account); });
}

void CRollupAlgorithm::VisitExternalUnit(CExternalUnit& unit)
{
    RollInto(unit.GetParentId(),
             [&](CCenter& center) { center.RollupExternalUnit(m_model, unit); });
}

// The insert is the last test, so a center is marked only once it is ready; a later visit of a
// marked center finds its id present and returns.
void CRollupAlgorithm::VisitCenter(CCenter& center)
{
    // Center 0 gathers the top-level items; it has no parent and is never rolled.
    if (center.Id() == 0 || !center.IsReady() || !m_setRolled.insert(center.Id()).second)
        return;
    RollInto(center.GetParentId(), [&](CCenter& parent) { parent.RollupItem(m_model, center); });
}

void CRollupAlgorithm::VisitBalanceAdjustment(CBalanceAdjustment& adjustment,
                                              const BalAdjKey& key)
{
    // Zero means an account is missing or the two share no center, and the adjustment is dropped;
    // a common center the map lacks drops it too.
    const long common = CommonHierarchyAncestor(key.m_nFirst, key.m_nSecond);
    if (common == 0)
        return;
    const auto found = m_model.m_mapCenters.find(common);
    if (found != m_model.m_mapCenters.end())
        found->second.RollupBalAdj(adjustment);
}

long CRollupAlgorithm::ParentOfCenter(long center) const
{
    const auto found = m_model.m_mapCenters.find(center);
    return found != m_model.m_mapCenters.end() ? found->second.GetParentId() : 0;
}

// Lifts the deeper account's parent until both stand at the same Level, then climbs both in step.
// Example: account 1 at level 3 under center 10, account 2 at level 2 under center 20; one step
// turns 10 into its parent, and if that is 20 the answer is 20.
long CRollupAlgorithm::CommonHierarchyAncestor(long first, long second) const
{
    const auto a = m_model.m_mapAccounts.find(first);
    const auto b = m_model.m_mapAccounts.find(second);
    if (a == m_model.m_mapAccounts.end() || b == m_model.m_mapAccounts.end())
        return 0;
    long pa = a->second.GetParentId();
    long pb = b->second.GetParentId();
    long la = a->second.Level(m_model);
    long lb = b->second.Level(m_model);
    for (; la > lb; --la)
        pa = ParentOfCenter(pa);
    for (; lb > la; --lb)
        pb = ParentOfCenter(pb);
    // k bounds the joint climb to la steps, so chains that never meet end the loop and give 0
    // unless both reached the same id.
    for (long k = la; pa != pb && k > 0; --k) {
        pa = ParentOfCenter(pa);
        pb = ParentOfCenter(pb);
    }
    return pa == pb ? pa : 0;
}

// Only the centers are written; the heartbeat after the write reaches the progress total set in
// OnInitialize.
void CRollupAlgorithm::OnSaveData()
{
    m_saver.PutCenters(
        PropertyIds({ePropId, ePropEnteredCost, ePropPrimaryAssignedCost, ePropCECost,
                     ePropRecipRcvdAsgn, ePropRecipRcvdCE, ePropRecipGivenAsgn, ePropRecipGivenCE,
                     ePropRevenue, ePropSoldQuantity, ePropIdleCost, ePropReceivedAllocatedCost,
                     ePropAllocatedCost, ePropUnassignedCost, ePropEqnError}));
    m_model.Heartbeat(static_cast<long>(m_oStepTargets[eAlgoPhaseSaved]));
}
