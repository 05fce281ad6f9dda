/*
 * Implements the cycle solver and the functors it applies to flows. CalculateCostFlow checks the
 * size limit, then indexes the members in ascending id. LoadMatrices builds one matrix column and
 * one right-hand side value per member. Solve loads the solver module through the process-wide
 * LUDLL record on first use and calls SolveThroughHost. SaveCostFlowResults splits each member's
 * solution into received and given cost. CalcContributionFactors reuses the matrix but solves once
 * per source with a unit right-hand side. Any engine's destructor unloads the module and drops the
 * record, so the next solve loads the module again.
 */
#include "engine/algo/reciprocal_engine.h"

#include "engine/foundation/bridge.h"
#include "engine/foundation/exceptions.h"
#include "engine/foundation/shims.h"
#include "engine/foundation/value_conversions.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Primary costs at least this large in magnitude make a member a source of contribution.
constexpr double kCostTolerance = 1e-8;

} // namespace

// ---- the flow sums -----------------------------------------------------------------------------------

std::unique_ptr<LUDLL> LUDLL::s_pLU;

void FRecipPct::operator()(const CAllocation& flow)
{
    // A flow counts only when FindCycle finds a cycle for its key, that is, when it lies inside a
    // cycle.
    if (m_model.FindCycle(flow.Key()) != nullptr)
        m_dSum += flow.DrivenPct(m_model);
}

void FIncomingRecipAllocatedCost::operator()(const CAllocation& flow)
{
    if (m_model.FindCycle(flow.Key()) != nullptr)
        AddNonNull(m_dSum, flow.AllocatedCost(m_model));
}

void FBuildContributionMatrix::operator()(const CAllocation& flow)
{
    if (m_model.FindCycle(flow.Key()) == nullptr)
        return;
    const int row = m_index.Find(flow.DestId());
    // A destination outside the member index gives -1, so flows leaving the cycle add nothing to
    // the column.
    if (row < 0)
        return;
    // The inserted flag is true only for a row's first flow. For example, two self-flows of 0.3
    // and 0.2 give 1.0 - 0.3 - 0.2 = 0.5.
    const auto entry = m_mapColumn.try_emplace(row, 0.0);
    // The unit of the diagonal counts once, however many flows lead from the member to itself.
    if (entry.second && row == m_nColumn)
        entry.first->second = 1.0;
    entry.first->second -= flow.DrivenPct(m_model);
}

void FBuildContributionMatrix::AddTo(CCompressedMatrix& matrix) const
{
    // The map iterates in ascending row, so each column reaches the matrix in row order.
    for (const auto& [row, value] : m_mapColumn)
        matrix.Add(m_nColumn, row, value);
}

// ---- CReciprocalEngine ------------------------------------------------------------------------------

CReciprocalEngine::CReciprocalEngine(CModel& model, const CycleSet& cycle)
    : m_model(model), m_cycle(cycle), m_eFlowCost(model.m_eFlowCost),
      m_nSize(static_cast<long>(cycle.size())), m_vecRhs(cycle.size(), 0.0),
      m_vecSolution(cycle.size(), 0.0), m_oMatrix(static_cast<int>(cycle.size()))
{
}

CReciprocalEngine::~CReciprocalEngine()
{
    // Without a record, no engine has loaded the solver since the last release, so there is
    // nothing to unload.
    if (!LUDLL::s_pLU)
        return;
    // The loaded flag is cleared only when the unload returns 0, but the record is dropped either
    // way.
    if (cppUnLoadSimulEqnPackage() == 0)
        LUDLL::s_pLU->loaded = 0;
    LUDLL::s_pLU.reset();
}

int CReciprocalEngine::Index(long id) const
{
    return m_oIndex.Find(id);
}

CAccount* CReciprocalEngine::Member(long id) const
{
    return m_model.FindAccount(id);
}

void CReciprocalEngine::ReportInvalidCycle() const
{
    // An empty cycle passes -1 to FindCycleHandle.
    const long smallest = m_cycle.empty() ? -1 : *m_cycle.begin();
    m_model.m_oContext.m_oReportContext.CycleInvalid(m_model.FindCycleHandle(smallest));
}

void CReciprocalEngine::BuildIndexAssociations()
{
    m_oIndex.Assign(m_cycle);
}

void CReciprocalEngine::LoadMatrices()
{
    for (int index = 0; index < m_oIndex.Size(); ++index) {
        const long id = m_oIndex.Id(index);
        const CAccount* account = Member(id);
        // A member the model lacks gets r = 0 and no column.
        double r = account ? account->PrimaryCost(eSrcAll) : 0.0;
        // A member in m_setSeqDisabled keeps only its primary cost as r and contributes no column.
        if (account && m_model.m_setSeqDisabled.count(id) == 0) {
            FIncomingRecipAllocatedCost incoming(m_model);
            ForEachFlowInto(m_model, m_model.m_setAssignmentsByDest, m_model.m_mapAssignments, id, incoming);
            ForEachFlowInto(m_model, m_model.m_setIBOCsByDest, m_model.m_mapIBOCs, id, incoming);
            ForEachFlowInto(m_model, m_model.m_setXBOCsByDest, m_model.m_mapXBOCs, id, incoming);
            // kNullMeasure means no in-cycle incoming flow had a cost, so nothing is added.
            if (incoming.m_dSum != kNullMeasure)
                r += incoming.m_dSum;
            const double out = account->AllocatedCostOut(m_model);
            if (out != kNullMeasure)
                r -= out;
            // Both kinds of flow into one column, gathered by row: an assignment and an
            // internal cost element between the same two members give one entry.
            FBuildContributionMatrix column(m_model, m_oIndex, index);
            ForEachFlowFrom(m_model, m_model.m_mapAssignments, id, column);
            ForEachFlowFrom(m_model, m_model.m_mapIBOCs, id, column);
            column.AddTo(m_oMatrix);
        }
        // r = primary + incoming - out. For example, 100 + 30 - 50 = 80.
        m_vecRhs[static_cast<size_t>(index)] = r;
    }
    // Done is called once, after every column has been added in ascending index.
    m_oMatrix.Done();
}

void CReciprocalEngine::Solve()
{
    // A failed solve leaves the solution as the solver found it: zeros, not the values of an
    // earlier solve.
    m_vecSolution.assign(static_cast<size_t>(m_nSize), 0.0);
    if (!LUDLL::s_pLU) {
        LUDLL::s_pLU = std::make_unique<LUDLL>();
        LUDLL::s_pLU->loaded = CBridgeCPPProxy::LoadSimulEqnPackage() ? 1 : 0;
    }
    const CReportContext& report = m_model.m_oContext.m_oReportContext;
    // A failed load stays recorded as loaded = 0, so every later solve posts and throws until some
    // engine's destructor drops the record.
    if (!LUDLL::s_pLU->loaded) {
        report.LoadingSimultaneousEquationSolverFailed();
        throw CZELTProcException(kSolverUnavailable);
    }
    const int rc = SolveThroughHost(m_oMatrix, kTolerance, kIterations, m_vecRhs.data(), m_vecSolution.data());
    if (rc == 0)
        return;
    if (rc == kNoSolverLoaded) {
        report.LoadingSimultaneousEquationSolverFailed();
        throw CZELTProcException(kSolverUnavailable);
    }
    // Any other nonzero code reports the cycle and returns, and SaveCostFlowResults still runs on
    // the solution.
    ReportInvalidCycle();
}

void CReciprocalEngine::SaveCostFlowResults()
{
    if (m_nSize == 1) {
        CAccount* account = Member(*m_cycle.begin());
        if (account && account->NumDest(m_model) == 1 &&
            !account->HasOutgoingAllocationNonCyclic(m_model)) {
            // A cycle of one account that only passes cost to itself: what it holds goes round.
            const double primary = account->PrimaryCost(eSrcAll);
            // One assignment out of the account is enough to book the circulating cost as
            // assigned; otherwise it is booked as an internal cost element.
            const bool assigned = AnyFlowFrom(m_model, m_model.m_mapAssignments, account->Id(),
                                              [](const auto&) { return true; });
            RecipBlock block;
            RecipPair& cell = block[assigned ? eRecipAssigned : eRecipBOC];
            cell[eRecipReceived] = primary;
            cell[eRecipGiven] = primary;
            *account += block;
            return;
        }
    }
    for (int index = 0; index < m_oIndex.Size(); ++index) {
        const long id = m_oIndex.Id(index);
        CAccount* account = Member(id);
        if (!account)
            continue;
        const double x = m_vecSolution[static_cast<size_t>(index)];
        const double primary = account->PrimaryCost(eSrcAll);
        const double out = DoubleNull2Zero(account->AllocatedCostOut(m_model));
        // For example, x = 150, primary = 100 and out = 50 give received = 100.
        const double received = x - primary + out;

        FRecipPct outA(m_model);
        ForEachFlowFrom(m_model, m_model.m_mapAssignments, id, outA);
        FRecipPct outB(m_model);
        ForEachFlowFrom(m_model, m_model.m_mapIBOCs, id, outB);
        FRecipPct inB(m_model);
        ForEachFlowInto(m_model, m_model.m_setIBOCsByDest, m_model.m_mapIBOCs, id, inB);

        RecipBlock block;
        // Received cost is split by the magnitude of the in-cycle IBOC percentages into the
        // account: an inB sum of 0.4 on 100 gives 40 BOC and 60 assigned.
        block[eRecipBOC][eRecipReceived] = received * std::fabs(inB.m_dSum);
        block[eRecipBOC][eRecipGiven] = x * std::fabs(outB.m_dSum);
        block[eRecipAssigned][eRecipReceived] = received - received * std::fabs(inB.m_dSum);
        // For example, x = 150, outA = 0.3 and outB = 0.2 give BOC given = 30 and assigned given =
        // 75 - 30 = 45.
        block[eRecipAssigned][eRecipGiven] =
            x * std::fabs(outA.m_dSum + outB.m_dSum) - x * std::fabs(outB.m_dSum);
        *account += block;
    }
}

void CReciprocalEngine::CalculateCostFlow()
{
    // The check comes before indexing, so an oversized cycle leaves the matrix empty and the
    // members unchanged.
    if (m_nSize > kCycleLimit) {
        m_model.m_oContext.m_oReportContext.CycleLimitExceeded();
        return;
    }
    BuildIndexAssociations();
    LoadMatrices();
    Solve();
    SaveCostFlowResults();
}

void CReciprocalEngine::CalcContributionFactors(std::map<AccountPair, double>& factors)
{
    std::vector<long> sources;
    std::vector<long> sinks;
    bool cost = false;
    for (long id : m_cycle) {
        const CAccount* account = Member(id);
        const double primary = account ? std::fabs(account->PrimaryCost(eSrcAll)) : 0.0;
        cost = cost || primary >= kCostTolerance;
        // Sources are members with non-cyclic incoming allocation or primary cost of at least
        // 1e-8; sinks are members with non-zero non-cyclic outgoing allocation.
        if (m_model.HasIncomingAllocationNonCyclic(id) || primary >= kCostTolerance)
            sources.push_back(id);
        if (m_model.HasOutgoingAllocationNonZeroNonCyclic(id))
            sinks.push_back(id);
    }
    if (sinks.empty() && cost) {
        ReportInvalidCycle();
        return;
    }
    BuildIndexAssociations();
    LoadMatrices();
    // The right-hand side built by LoadMatrices is discarded; only the matrix is kept.
    std::fill(m_vecRhs.begin(), m_vecRhs.end(), 0.0);
    for (long source : sources) {
        const auto at = static_cast<size_t>(Index(source));
        m_vecRhs[at] = 1.0;
        Solve();
        for (long sink : sinks)
            factors[AccountPair(source, sink)] = m_vecSolution[static_cast<size_t>(Index(sink))];
        // Restoring 0 leaves exactly one unit in the right-hand side for the next source's solve.
        m_vecRhs[at] = 0.0;
    }
}
