// The calculation's passes as they ran over the model's ordered maps, kept unchanged beside the
// flow-graph passes so that the tests can compare the two bit for bit.
#include "engine/algo/tests/reference/cost_flow.h"

#include "engine/foundation/log.h"
#include "engine/foundation/value_conversions.h"
#include "engine/io/loader.h"
#include "engine/model/key_copy.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>

namespace reference {

namespace {

// Quantities and costs within this of 0 count as 0.
constexpr double kTolerance = 1e-8;
// An assignment's source TDQ at most this large in magnitude (0 and every encoded equation
// error) gives the rate 0.
constexpr double kErrorBandTop = 2e-129;

// Builds the account that FindOrInsert is given for an id the account map lacks: id -1 in module
// -1.
CAccount MissingAccount()
{
    return CAccount(-1, EModule(-1));
}

// The calculated quantity pair times the rate, part by part (a null part as 0).
FixVarValue CostAtRate(const CAllocation& flow, double rate)
{
    // A null part of the quantity prices as 0. For example, fixed 10, variable null and rate 2.5
    // give (25, 0).
    const FixVarValue& quantity = flow.CalculatedQuantity();
    return FixVarValue(DoubleNull2Zero(quantity.Fixed()) * rate,
                       DoubleNull2Zero(quantity.Variable()) * rate);
}

void SetZeroCost(CModel& model, CAllocation& flow)
{
    // Zero fixed and variable cost at rate 0, passed with eIdleFlowRemove rather than the
    // eIdleFlowSet of a priced flow.
    flow.SetCalculatedCosts(model, FixVarValue(0.0, 0.0), 0.0, eIdleFlowRemove);
}

} // namespace

// ---- function objects ----------------------------------------------------------------------------------

bool FIsAccountReady::operator()(long id) const
{
    // Looks at one key only: the first pending key at or after (LONG_MIN, id). The account counts
    // as ready when there is no such key, or when that key ends at another account. This finds a
    // pending flow into id only if the set's order puts such flows at that point.
    const auto it = m_pending.lower_bound(CAllocKey(LONG_MIN, id));
    return it == m_pending.end() || it->m_nDestId != id;
}

void FCalculateReadyCostFlowAccount::operator()(long id) const
{
    // A handle of -1 means the account is in no cycle.
    const long handle = m_model.FindCycleHandle(id);
    // A cycle member starts the walk only while it is still in the working copy of its cycle. A
    // member already taken out of the copy is skipped here.
    if (handle != -1) {
        const auto copy = m_cycles.find(handle);
        if (copy == m_cycles.end() || copy->second.count(id) == 0)
            return;
    }
    // An id the account map lacks gets the MissingAccount value before it is visited.
    FindOrInsert(m_model.m_mapAccounts, id, MissingAccount).Accept(m_visitor);
}

// ---- the algorithm -------------------------------------------------------------------------------------

CCostFlowAlgorithm::CCostFlowAlgorithm(CModel& model, CLoader& loader, CSaver& saver,
                                       CEquationAdaptor& adaptor, const long messageId)
    : CAlgorithm(model, loader, saver, adaptor, messageId)
{
}

CAccount& CCostFlowAlgorithm::AccountAt(long id)
{
    return FindOrInsert(m_model.m_mapAccounts, id, MissingAccount);
}

bool CCostFlowAlgorithm::NonCyclicDependanciesExist(long id) const
{
    // True while some flow into the account is still waiting to be priced.
    return !FIsAccountReady(m_setPendingFlows)(id);
}

// ---- phases --------------------------------------------------------------------------------------------

void CCostFlowAlgorithm::OnInitialize()
{
    const CBenchmark scope(std::string("Count elements"));
    // Each loader estimate is widened to unsigned long before the estimates are summed.
    const auto count = [](long n) { return static_cast<unsigned long>(n); };
    const unsigned long accounts = count(m_loader.EstimateNumberOfAccounts());
    const unsigned long units = count(m_loader.EstimateNumberOfExternalUnits());
    const unsigned long ibocs = count(m_loader.EstimateNumberOfIBOCs());
    const unsigned long assignments = count(m_loader.EstimateNumberOfAssignments());
    const unsigned long xbocs = count(m_loader.EstimateNumberOfXBOCs());
    const unsigned long entered = count(m_loader.EstimateNumberOfEnteredCEs());
    // The targets build on each other. With 10 accounts, 2 units, 3 IBOCs, 5 assignments, 4 XBOCs
    // and 6 entered CEs, loaded is 30, calculated is 30+10+2 = 42, and saved is 42+10+3+5+4 = 64.
    m_oStepTargets[eAlgoPhaseLoaded] = accounts + units + ibocs + assignments + xbocs + entered;
    m_oStepTargets[eAlgoPhaseCalculated] = m_oStepTargets[eAlgoPhaseLoaded] + accounts + units;
    m_oStepTargets[eAlgoPhaseSaved] =
        m_oStepTargets[eAlgoPhaseCalculated] + accounts + ibocs + assignments + xbocs;
    // The saved target is the whole run, so it becomes the model's progress total.
    m_model.m_nProgressTotal = static_cast<long>(m_oStepTargets[eAlgoPhaseSaved]);
}

void CCostFlowAlgorithm::OnPreCalculate()
{
    {
        const CBenchmark scope(std::string("Build non-cyclic dependant list"));
        // The same FBuildDependants object runs over the assignments and then the IBOCs, filling
        // m_setPendingFlows. TryFinishAccount later checks that set.
        const FBuildDependants build(m_model, m_setPendingFlows);
        std::for_each(m_model.m_mapAssignments.begin(), m_model.m_mapAssignments.end(), build);
        std::for_each(m_model.m_mapIBOCs.begin(), m_model.m_mapIBOCs.end(), build);
    }
    {
        const CBenchmark scope(std::string("Build cyclic dependant list"));
        // A working copy of the cycles. TryFinishAccount takes members out of the copy as they
        // become ready, while m_mapCycles stays whole for the reciprocal engine.
        m_mapCycleCopy = m_model.m_mapCycles;
    }
    {
        const CBenchmark scope(std::string("Build reverse indexes"));
        m_model.BuildIndexAssignmentsByDest();
        m_model.BuildIndexIBOCByDest();
        m_model.BuildIndexXBOCByDest();
    }
    {
        const CBenchmark scope(std::string("Create list of starting accounts"));
        const FIsAccountReady ready(m_setPendingFlows);
        // The accounts with no pending flow into them start the walk. They go into an ordered set,
        // so they are taken in ascending id.
        copy_key_if(m_model.m_mapAccounts.begin(), m_model.m_mapAccounts.end(),
                    std::inserter(m_setStartingAccounts, m_setStartingAccounts.end()),
                    [&ready](const AccountMap::value_type& entry) { return ready(entry.first); });
    }
}

void CCostFlowAlgorithm::OnCalculate()
{
    {
        const CBenchmark scope(std::string("Flow costs from External Units to Accounts"));
        // External units go first, so that the XBOC costs reach their destination accounts before
        // any account is finished.
        VisitEachMap(m_model.m_mapExtUnits.begin(), m_model.m_mapExtUnits.end(), *this);
    }
    const CBenchmark scope(std::string("Flow Module Costs"), false);
    g_log.printf("%s%i accounts, %i allocations, %i cycles, %i starting accounts\n",
                 g_log.IndentStr(), static_cast<int>(m_model.m_mapAccounts.size()),
                 static_cast<int>(m_model.m_mapAssignments.size() + m_model.m_mapIBOCs.size()),
                 static_cast<int>(m_model.m_mapCycles.size()),
                 static_cast<int>(m_setStartingAccounts.size()));
    // One walk from each starting account. Accounts that become ready during a walk are reached
    // through the flows priced in it.
    std::for_each(m_setStartingAccounts.begin(), m_setStartingAccounts.end(),
                  FCalculateReadyCostFlowAccount(m_model, *this, m_mapCycleCopy));
}

void CCostFlowAlgorithm::OnPostCalculate()
{
    const CLoader::PropertyList accounts{
        ePropEnteredCost,   ePropPrimaryAssignedCost, ePropCECost,       ePropRecipRcvdAsgn,
        ePropRecipRcvdCE,   ePropRecipGivenAsgn,      ePropRecipGivenCE, ePropIdleCost};
    const CLoader::PropertyList flows{ePropCostFixed, ePropCostVariable};
    CModelState& state = m_model.m_oState;
    // Marks the cost properties this pass computed as loaded, so they need not be read again.
    state.SetAccountsLoaded(accounts, true);
    state.SetAssignmentsLoaded(flows, true);
    state.SetIBOCLoaded(flows, true);
    state.SetXBOCLoaded(flows, true);
    // Progress jumps to the calculated target whatever count the walk reached.
    m_model.Heartbeat(static_cast<long>(m_oStepTargets[eAlgoPhaseCalculated]));
}

// ---- external units ------------------------------------------------------------------------------------

void CCostFlowAlgorithm::VisitExternalUnit(CExternalUnit& unit)
{
    const long id = unit.Id();
    const CReportContext& report = m_model.m_oContext.m_oReportContext;
    // This relies on the XBOC map ordering keys by source first. The loop then spans every XBOC
    // whose source is this unit.
    const auto first = m_model.m_mapXBOCs.lower_bound(CAllocKey(id, LONG_MIN));
    auto last = first;
    while (last != m_model.m_mapXBOCs.end() && last->first.m_nSrcId == id)
        ++last;
    // A unit with no XBOC gets no cost. It is reported as unused only on the final pass.
    if (first == last) {
        if (FinalPass())
            report.NotUsedExternalUnit(id);
        return;
    }
    if (FinalPass() && std::fabs(unit.UnitCost()) < kTolerance)
        report.ZeroCostExternalUnit(id);
    // A unit whose id is in the disabled-sequence set prices at 0 everywhere, its XBOCs included.
    const double cost = m_model.m_setSeqDisabled.count(id) != 0 ? 0.0 : unit.UnitCost();
    const double tdq = unit.TDQ(m_model);
    // A null TDQ drives nothing. For example, TDQ 4 at unit cost 2.5 drives 10, and the XBOCs'
    // allocated costs (null ones skipped) are added on top.
    const double driven = tdq == kNullMeasure ? 0.0 : tdq * cost;
    double allocated = 0.0;
    for (auto it = first; it != last; ++it)
        AddNonNull(allocated, it->second.AllocatedCost(m_model));
    unit.AssignedCost(driven + allocated);
    unit.AllocatedCostOut(allocated);
    // Each of the unit's XBOCs is visited and priced in turn.
    VisitEachMap(first, last, *this);
    m_model.Heartbeat(++m_nFinished);
}

void CCostFlowAlgorithm::VisitXBOC(CXBOC& flow)
{
    // The quantity-zero report appears only on the final pass. The flow is still priced at the
    // unit's cost, so a zero quantity gives a zero cost.
    if (FinalPass() && std::fabs(flow.GetDriverQuantityCalculated()) < kTolerance)
        m_model.m_oContext.m_oReportContext.ZeroQtyXBOC(flow.SrcId(), flow.DestId());
    const auto unit = m_model.m_mapExtUnits.find(flow.SrcId());
    // A missing or disabled source unit leaves the flow at zero cost.
    if (unit == m_model.m_mapExtUnits.end() || m_model.m_setSeqDisabled.count(flow.SrcId()) != 0) {
        SetZeroCost(m_model, flow);
    } else {
        const double rate = unit->second.UnitCost();
        flow.SetCalculatedCosts(m_model, CostAtRate(flow, rate), rate, eIdleFlowRemove);
    }
    const auto destination = m_model.m_mapAccounts.find(flow.DestId());
    // find rather than AccountAt: an XBOC into an unknown account is priced but adds to no
    // account.
    if (destination != m_model.m_mapAccounts.end())
        destination->second.AddMeasure(eSrcBOC, static_cast<double>(flow.TotalCost(m_model)));
}

// ---- the walk ------------------------------------------------------------------------------------------

void CCostFlowAlgorithm::VisitAccount(CAccount& account)
{
    // A visit made while a walk is running only queues the account. Flows priced inside the walk
    // therefore call back here without starting a second walk.
    if (m_oWalk.Walking()) {
        m_oWalk.Request(account);
        return;
    }
    // The outermost visit starts the walk with this account and gives TakeStep as the action for
    // each step.
    m_oWalk.Run(WalkStep(WalkStep::eTryAccount, &account),
                [this] { TakeStep(); });
}

void CCostFlowAlgorithm::TakeStep()
{
    WalkStep& step = m_oWalk.Top();
    switch (step.kind) {
    case WalkStep::eTryAccount: {
        // The account is taken from the step before Pop, since the step itself goes away with the
        // Pop.
        CAccount& next = *step.account;
        m_oWalk.Pop();
        if (TryFinishAccount(next)) {
            WalkStep outgoing(WalkStep::eOutgoing, &next);
            // Flow-cost mode decides which outgoing flows are priced. Starting at the map's end
            // skips the assignments.
            const bool assignments = m_model.m_eFlowCost == eFlowCostAll ||
                                     m_model.m_eFlowCost == eFlowCostAssignment;
            outgoing.assignment =
                assignments ? m_model.m_mapAssignments.lower_bound(CAllocKey(next.Id(), LONG_MIN))
                            : m_model.m_mapAssignments.end();
            // Only a finished account prices its outgoing flows. A waiting account is visited
            // again when its last pending flow, or its cycle, is settled.
            m_oWalk.Push(std::move(outgoing));
        }
        // Accounts queued during the step are pushed on top, so they run before this account's
        // remaining flows.
        PushRequestedVisits();
        break;
    }
    case WalkStep::eOutgoing:
        // Prices one outgoing flow per step. When none is left, the step is popped and the account
        // counts toward progress.
        if (PriceNextOutgoing(step)) {
            PushRequestedVisits();
        } else {
            m_oWalk.Pop();
            m_model.Heartbeat(++m_nFinished);
        }
        break;
    case WalkStep::eCycleMembers:
        if (step.member == step.cycle->end()) {
            m_oWalk.Pop();   // releases the engine
            break;
        }
        // One cycle member per step, in the cycle set's order. The iterator moves on before any
        // queued visits are pushed.
        VisitEachId(step.member, std::next(step.member));
        ++step.member;
        PushRequestedVisits();
        break;
    }
}

void CCostFlowAlgorithm::PushRequestedVisits()
{
    m_oWalk.PushRequested([](CAccount& account) {
        return WalkStep(WalkStep::eTryAccount, &account);
    });
}

bool CCostFlowAlgorithm::PriceNextOutgoing(WalkStep& step)
{
    const long id = step.account->Id();
    if (!step.ibocs) {
        const auto assignment = step.assignment;
        // This relies on the assignment map ordering by source first. The iterator is advanced
        // before pricing, so the next step resumes after this flow.
        if (assignment != m_model.m_mapAssignments.end() && assignment->first.m_nSrcId == id) {
            ++step.assignment;
            assignment->second.Accept(*this);
            return true;
        }
        // Set once, after the last assignment, so that the IBOC position is computed a single time
        // for each account.
        step.ibocs = true;
        const bool ibocs =
            m_model.m_eFlowCost == eFlowCostAll || m_model.m_eFlowCost == eFlowCostBOC;
        step.iboc = ibocs ? m_model.m_mapIBOCs.lower_bound(CAllocKey(id, LONG_MIN))
                          : m_model.m_mapIBOCs.end();
    }
    const auto iboc = step.iboc;
    // False only after both kinds of flow are used up, and the caller then pops the step.
    if (iboc == m_model.m_mapIBOCs.end() || iboc->first.m_nSrcId != id)
        return false;
    ++step.iboc;
    iboc->second.Accept(*this);
    return true;
}

bool CCostFlowAlgorithm::TryFinishAccount(CAccount& account)
{
    const long id = account.Id();
    // The account waits while any flow into it is still pending. VisitFlow visits it again after
    // clearing its last pending flow.
    if (NonCyclicDependanciesExist(id))
        return false;

    // The cycle gate: a member waits until every member is ready; the last one has the cycle
    // solved and every member finished, in ascending id. The engine lives until the members'
    // walks are done.
    const long handle = m_model.FindCycleHandle(id);
    if (handle != -1) {
        const auto copy = m_mapCycleCopy.find(handle);
        if (copy != m_mapCycleCopy.end() && !copy->second.empty()) {
            // Erase returns 0 for a second visit of a member that was already taken out. For
            // example, with cycle {3, 7}, visiting 3 leaves {7} and waits, and visiting 7 empties
            // the copy and solves the cycle.
            if (copy->second.erase(id) == 0 || !copy->second.empty())
                return false;
            // If the model has no cycle under the handle, nothing is pushed.
            const auto cycle = m_model.m_mapCycles.find(handle);
            if (cycle != m_model.m_mapCycles.end()) {
                WalkStep members(WalkStep::eCycleMembers);
                members.engine = std::make_unique<CReciprocalEngine>(m_model, cycle->second);
                // The cycle is solved as a whole before any member is finished. The members step
                // then visits each member, and each one passes the gate because the copy is now
                // empty.
                members.engine->CalculateCostFlow();
                members.cycle = &cycle->second;
                members.member = cycle->second.begin();
                m_oWalk.Push(std::move(members));
            }
            // The last member to arrive still returns false here; it is finished by the members
            // step.
            return false;
        }
    }

    // Any flow will do; only whether the account has outgoing assignments or IBOCs matters.
    const auto any = [](const auto&) { return true; };
    const bool assignments = AnyFlowFrom(m_model.m_mapAssignments, id, any);
    const bool ibocs = AnyFlowFrom(m_model.m_mapIBOCs, id, any);
    if (FinalPass())
        CheckAccount(account, assignments, ibocs);

    // The allocated costs are computed afresh from the flows and kept.
    account.ResetFlagsIn();
    account.ResetFlagsOut();
    account.AllocatedCostIn(m_model);
    // Only the outgoing total is used, for the overdriven test. The incoming total is computed for
    // its effect on the account.
    const double out = account.AllocatedCostOut(m_model);

    // These reports run only on the final pass, and only for an account that has outgoing flows
    // and a nonzero assigned cost.
    if (FinalPass() && (assignments || ibocs) &&
        std::fabs(DoubleNull2Zero(account.AssignedCost(m_model))) > kTolerance) {
        const CReportContext& report = m_model.m_oContext.m_oReportContext;
        // Gap is TDQ minus driven quantity. For example, a percentage driver with TDQ 100 and
        // driven 120 gives a gap of -20, which is over 100 percent.
        const double gap = account.TDQ(m_model) - account.DrivenQuantity(m_model);
        if (account.DriverType() == eDriverPercentage) {
            if (gap < -kTolerance)
                report.Over100Percent(id);
            else if (gap > kTolerance)
                report.Under100Percent(id);
        } else if (gap < -kTolerance ||
                   (out != kNullMeasure && out != 0.0 &&
                    out > account.TotalCost(eFlowCostAll) + kTolerance)) {
            // Other driver types count as overdriven when they drive more than their TDQ or pass
            // out more than their total cost.
            report.AccountOverdriven(id);
        }
    }
    return true;
}

void CCostFlowAlgorithm::CheckAccount(const CAccount& account, bool hasAssignments,
                                      bool hasIBOCs)
{
    const long id = account.Id();
    const CReportContext& report = m_model.m_oContext.m_oReportContext;
    const double userTDQ = account.UserTDQ();
    // A null user TDQ is not checked. A value within tolerance of 0 counts as zero, not as
    // negative.
    if (userTDQ != kNullMeasure) {
        if (std::fabs(userTDQ) <= kTolerance)
            report.AccountWithZeroUserTDQ(id);
        else if (userTDQ < 0.0)
            report.AccountWithNegUserTDQ(id);
    }
    if (std::fabs(account.UserOutput()) <= kTolerance)
        report.AccountWithZeroUserOutputQty(id);

    std::vector<CAllocKey> both;
    // Keys common to the account's assignment range and its IBOC range are destinations the
    // account reaches by both methods.
    set_intersection_key(m_model.m_mapAssignments.lower_bound(CAllocKey(id, LONG_MIN)),
                         m_model.m_mapAssignments.upper_bound(CAllocKey(id, LONG_MAX)),
                         m_model.m_mapIBOCs.lower_bound(CAllocKey(id, LONG_MIN)),
                         m_model.m_mapIBOCs.upper_bound(CAllocKey(id, LONG_MAX)),
                         std::back_inserter(both));
    if (!both.empty())
        report.MultipleMethods(id);

    if (!hasAssignments && !hasIBOCs) {
        // An account with no outgoing flows is not reported as unused when it is a cost object.
        if (account.ModuleId() != eModuleCostObject)
            report.NotUsedAccount(id);
    } else if (account.DriverType() == eDriverUnknown) {
        report.AccountWithNoDriver(id);
    }
    if (std::fabs(account.TotalCost(eFlowCostAll)) <= kTolerance)
        report.ZeroCostAccount(id);
}

// ---- flows between accounts ------------------------------------------------------------------------------

void CCostFlowAlgorithm::VisitAssignment(CAssignment& flow)
{
    VisitFlow(flow, true);
}

void CCostFlowAlgorithm::VisitIBOC(CIBOC& flow)
{
    VisitFlow(flow, false);
}

void CCostFlowAlgorithm::VisitFlow(CAllocation& flow, bool assignment)
{
    const auto destination = m_model.m_mapAccounts.find(flow.DestId());
    // A flow into an unknown account is neither priced nor removed from the pending set.
    if (destination == m_model.m_mapAccounts.end())
        return;
    CAccount& target = destination->second;
    // The source account, an AccountAt entry for an unknown source id included.
    CAccount& source = AccountAt(flow.SrcId());
    const CReportContext& report = m_model.m_oContext.m_oReportContext;

    // The zero test.
    const double quantity = flow.GetDriverQuantityCalculated();
    bool zero = false;
    if (assignment) {
        const double idle = flow.AssignedIdleQty(m_model);
        // A quantity in the equation-error band makes an assignment zero without a report. A
        // near-zero quantity makes it zero only when the idle quantity is also non-null and near
        // 0.
        if (InEqnErrorBand(quantity)) {
            zero = true;
        } else if (std::fabs(quantity) < kTolerance && idle != kNullMeasure &&
                   std::fabs(idle) < kTolerance) {
            if (FinalPass())
                report.ZeroQtyAssignment(flow.SrcId(), flow.DestId());
            zero = true;
        }
    } else if (std::fabs(quantity) < kTolerance) {
        if (FinalPass())
            report.ZeroQtyIBOC(flow.SrcId(), flow.DestId());
        zero = true;
    }

    // Pricing at the source's driver rate.
    if (zero || m_model.m_setSeqDisabled.count(flow.SrcId()) != 0) {
        SetZeroCost(m_model, flow);
    } else {
        const double tdq = source.TDQ(m_model);
        // An encoded equation error in an internal cost element's source TDQ gives the rate 0
        // as it does for an assignment: dividing by it would price the flow near 1e129.
        const bool noRate = assignment ? std::fabs(tdq) <= kErrorBandTop
                                       : tdq == 0.0 || InEqnErrorBand(tdq);
        // The source's driver rate. For example, drivable cost 500 over TDQ 200 gives 2.5, so a
        // flow of (40, 8) costs (100, 20).
        const double rate = noRate ? 0.0 : source.DrivableCost(m_model) / tdq;
        flow.SetCalculatedCosts(m_model, CostAtRate(flow, rate), rate, eIdleFlowSet);
    }

    // A flow inside a cycle is priced here but not added to its destination, and it does not move
    // the walk on; the cycle step finishes the members.
    const CycleSet* cycle = m_model.FindCycle(flow.Key());
    if (cycle != nullptr) {
        // A cycle of one account whose only flow goes to itself passes its whole primary cost.
        if (cycle->size() == 1 && source.NumDest(m_model) == 1 &&
            !source.HasOutgoingAllocationNonCyclic(m_model))
            flow.SetCalculatedCosts(m_model, FixVarValue(source.PrimaryCost(eSrcAll), 0.0), 0.0,
                                    eIdleFlowRemove);
        return;
    }
    // A zero flow adds nothing to its destination, but it still clears its pending entry and
    // visits the destination.
    if (!zero)
        target.AddMeasure(assignment ? eSrcAssigned : eSrcBOC,
                          static_cast<double>(flow.TotalCost(m_model)));
    const auto pending = m_setPendingFlows.find(flow.Key());
    if (pending != m_setPendingFlows.end())
        m_setPendingFlows.erase(pending);
    // Visiting the destination lets it try to finish again once this flow is no longer pending.
    target.Accept(*this);
}

} // namespace reference
