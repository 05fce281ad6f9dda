/*
 * Computes how cost flows through each cycle of accounts by solving a linear system. Each account
 * of a cycle gets a position, and the matrix holds the identity minus each account's cost shares
 * along its cyclic edges. One shared, lazily loaded solver is used through the bridge.
 * CalcContributionFactors solves once per entry account to find the fraction of its cost reaching
 * each exit account. CalculateCostFlow solves once for the cycle's net amounts. solve_cycles runs
 * the factor step for every cycle, then derives the reverse factors and the non-cyclic outgoing
 * cost.
 */
#include "engine/fact/model/recip_engine.h"

#include "engine/fact/model/model.h"
#include "engine/fact/request/progress.h"
#include "engine/fact/request/xmlcmd.h"
#include "engine/foundation/bridge.h"
#include "engine/foundation/exceptions.h"
#include "engine/foundation/log.h"

#include <algorithm>
#include <limits>

namespace zeltMSCV2 {

namespace {

// Handed to SolveThroughHost as its tolerance and iteration limit.
constexpr double kTolerance = 1e-12;
constexpr int kIterations = 1000;
// The code that CZELTProcException carries when the solver package cannot be used.
constexpr long kSolverFailed = 3181;

} // namespace

// ---- CReciprocalEngineMSCV2 ------------------------------------------------------------------

std::unique_ptr<LUDLL> LUDLL::s_pLU;

// The right-hand side, the solution and the matrix all take the cycle's account count as their
// dimension.
CReciprocalEngineMSCV2::CReciprocalEngineMSCV2(model& m, xmlcmd& cmd, const acct_set& accts, const int key)
    : m_model(m), m_cmd(cmd), m_accts(accts), m_nSize(static_cast<int>(accts.size())), m_nKey(key),
      m_vecRhs(accts.size(), 0.0), m_vecSolution(accts.size(), 0.0), m_oMatrix(m_nSize)
{
}

CReciprocalEngineMSCV2::~CReciprocalEngineMSCV2()
{
    // Unloads the shared package whenever any engine ends, so the next Solve() of any engine loads
    // it again.
    if (LUDLL::s_pLU) {
        cppUnLoadSimulEqnPackage();
        LUDLL::s_pLU.reset();
    }
}

int CReciprocalEngineMSCV2::position(const acct* a) const
{
    // Accounts outside this cycle give -1.
    const auto found = m_mapIndex.find(a);
    return found == m_mapIndex.end() ? -1 : found->second;
}

void CReciprocalEngineMSCV2::BuildIndexAssociations()
{
    m_mapIndex.clear();
    int i = 0;
    // Positions run 0..n-1 in the set's iteration order.
    for (const acct* a : m_accts)
        m_mapIndex[a] = i++;
}

void CReciprocalEngineMSCV2::LoadMatrices()
{
    for (const acct* a : m_accts) {
        const int j = position(a);
        const double cost = a->cost();
        // The shares to each destination of the cycle, in position order; a diagonal that no
        // edge gives stays the matrix's default.
        std::map<int, double> shares;
        for (ce* e = a->first_out(); e; e = e->next_out()) {
            if (!e->cyclic())
                continue;
            const int i = position(e->dst());
            if (i >= 0)
                shares[i] += cost == 0.0 ? 0.0 : e->amount() / cost;
        }
        for (const auto& [i, share] : shares)
            m_oMatrix.Add(j, i, (i == j ? 1.0 : 0.0) - share);
    }
    m_oMatrix.Done();
}

void CReciprocalEngineMSCV2::Solve()
{
    m_vecSolution.assign(static_cast<size_t>(m_nSize), 0.0);
    // The load result is cached, so a failed load is not retried until an engine destructor resets
    // the solver.
    if (!LUDLL::s_pLU) {
        LUDLL::s_pLU = std::make_unique<LUDLL>();
        LUDLL::s_pLU->loaded = CBridgeCPPProxy::LoadSimulEqnPackage() ? 1 : 0;
    }
    if (!LUDLL::s_pLU->loaded) {
        m_cmd.LoadingSimultaneousEquationSolverFailed();
        throw CZELTProcException(kSolverFailed);
    }
    const int result = SolveThroughHost(m_oMatrix, kTolerance, kIterations, m_vecRhs.data(), m_vecSolution.data());
    if (result == 0)
        return;
    if (result == kSolverNotLoaded) {
        m_cmd.LoadingSimultaneousEquationSolverFailed();
        throw CZELTProcException(kSolverFailed);
    }
    // Any other failure zeroes the solution and reports the cycle, identified through its first
    // account, as invalid.
    m_vecSolution.assign(static_cast<size_t>(m_nSize), 0.0);
    m_cmd.CycleInvalid(m_model, m_model.cycles().find_cycle_key(*m_accts.begin()));
}

void CReciprocalEngineMSCV2::CalcContributionFactors(cycle::contrib_map& factors, DotProgressManual* progress)
{
    std::vector<acct*> entries;
    std::vector<acct*> exits;
    bool entered = false;
    for (acct* a : m_accts) {
        // The loop tracks whether any entry actually brings cost into the cycle.
        if (a->HasIncomingNonCyclic()) {
            entries.push_back(a);
            entered = entered || a->cost_non_cyclic_in() != 0.0;
        }
        if (a->HasOutgoingNonZeroNonCyclicCost())
            exits.push_back(a);
    }
    // Cost that enters a cycle with no outgoing cost has nowhere to go, so the cycle is reported
    // invalid and no factors are written.
    if (exits.empty() && entered) {
        m_cmd.CycleInvalid(m_model, m_model.cycles().find_cycle_key(*m_accts.begin()));
        return;
    }
    BuildIndexAssociations();
    LoadMatrices();
    std::fill(m_vecRhs.begin(), m_vecRhs.end(), 0.0);
    for (acct* y : entries) {
        execute_statusMSCV2::check_for_cancel();
        if (progress)
            progress->pulse();
        const auto i = static_cast<size_t>(position(y));
        // A unit vector at the entry's position makes the solution give that entry's share at
        // every position.
        m_vecRhs[i] = 1.0;
        Solve();
        for (acct* x : exits)
            factors[AcctPair(y, x)] = m_vecSolution[static_cast<size_t>(position(x))];
        // Resets the entry, so each solve has exactly one unit in the right-hand side.
        m_vecRhs[i] = 0.0;
    }
}

void CReciprocalEngineMSCV2::CalculateCostFlow()
{
    // An oversized cycle is only reported; the solution keeps the zeros set by the constructor.
    if (m_nSize > kCycleLimit) {
        m_cmd.CycleLimitExceeded();
        return;
    }
    BuildIndexAssociations();
    LoadMatrices();
    for (const acct* a : m_accts)
        m_vecRhs[static_cast<size_t>(position(a))] = a->primary() + a->allocated_in_cyclic() - a->allocated_out();
    Solve();
}

// ---- cycle::solve_cycles ---------------------------------------------------------------------

void cycle::solve_cycles(xmlcmd& cmd)
{
    CBenchmark scope("Reciprocal preprocessing");
    {
        CBenchmark step("Calc contrib factors");
        // Every cycle writes its pairs into the same shared factor map.
        for (auto& [key, accts] : m_mapCycle) {
            CReciprocalEngineMSCV2 engine(m_model, cmd, accts, key);
            engine.CalcContributionFactors(m_mapContribPct, nullptr);
        }
    }
    {
        CBenchmark step("Reverse contrib factors", true);
        // Rebuilt from scratch out of the complete forward map.
        m_mapContribRevPct.clear();
        for (auto it = m_mapContribPct.cbegin(); it != m_mapContribPct.cend(); ++it)
            m_mapContribRevPct[it->first] = dst_pct(it);
    }
    {
        CBenchmark step("Calc non-recip out cost", true);
        calc_non_cyclic_out_cost();
    }
}

} // namespace zeltMSCV2
