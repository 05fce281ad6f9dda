// CReciprocalEngine: the cost that circulates in one cycle of accounts, found by solving
// simultaneous linear equations with the host's sparse equation solver (callback slots 28 to
// 30). Unknown x_i is the cost that member i passes on through its driver:
//
//     x_i - sum over flows s -> i inside the cycle of DrivenPct(s -> i) * x_s = r_i
//
// r_i being the member's primary cost, plus the allocated cost that reaches it by flows inside
// the cycle, less its own allocated cost out. Column j of the matrix holds member j as a
// source, row i member i as a destination.
//
// The engine serves two uses: the cost flow solves each cycle once (CalculateCostFlow) and adds
// each member's received and given reciprocal cost to its reciprocal block; contribution
// analysis solves once per entry account with a unit right-hand side (CalcContributionFactors)
// and reads, at each exit account, how much of one unit entering the cycle arrives there.
//
// The solver is loaded at an engine's first solve and released when the engine is destroyed;
// the load record (LUDLL::s_pLU) is process-wide.
#ifndef ORVIK_ENGINE_ALGO_RECIPROCAL_ENGINE_H
#define ORVIK_ENGINE_ALGO_RECIPROCAL_ENGINE_H

#include "engine/foundation/sparse_matrix.h"
#include "engine/model/model.h"

#include <algorithm>
#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

// The cycle's matrix (engine/foundation/sparse_matrix.h) with the calculation's rule: values of
// magnitude below 1e-30 are not stored.
class CCompressedMatrix : public CSparseColumnMatrix {
public:
    // Values below this in magnitude are dropped by Add.
    static constexpr double kDropBelow = 1e-30;

    explicit CCompressedMatrix(int n) : CSparseColumnMatrix(n, kDropBelow) {}
};

// The process-wide record of the solver module's state: absent until a solve needs the module,
// dropped (and the module released) by every engine that saw it when it is destroyed.
struct LUDLL {
    int32_t loaded = 0;
    void* handle = nullptr;   // stays null
    static std::unique_ptr<LUDLL> s_pLU;
};

// (source account id, sink account id), ordered by source, then sink.
struct AccountPair {
    AccountPair() = default;
    AccountPair(long source, long sink) : m_nSource(source), m_nSink(sink) {}

    long Source() const { return m_nSource; }
    long Sink() const { return m_nSink; }

    bool operator==(const AccountPair&) const = default;
    auto operator<=>(const AccountPair&) const = default;

    long m_nSource = 0;
    long m_nSink = 0;
};

// The sum of DrivenPct over the flows it is applied to that lie inside a cycle; starts at 0.
class FRecipPct {
public:
    explicit FRecipPct(const CModel& model) : m_model(model) {}
    void operator()(const CAllocation& flow);

    double m_dSum = 0.0;

private:
    const CModel& m_model;
};

// The sum of the allocated costs of the flows it is applied to that lie inside a cycle and have
// one; the null measure until the first.
class FIncomingRecipAllocatedCost {
public:
    explicit FIncomingRecipAllocatedCost(const CModel& model) : m_model(model) {}
    void operator()(const CAllocation& flow);

    double m_dSum = kNullMeasure;

private:
    const CModel& m_model;
};

// The members of a cycle in ascending id; a member's index is its position.
class CMemberIndex {
public:
    void Assign(const CycleSet& cycle) { m_vecIds.assign(cycle.begin(), cycle.end()); }
    // -1 for an account that is no member.
    int Find(long id) const
    {
        const auto it = std::lower_bound(m_vecIds.begin(), m_vecIds.end(), id);
        return it != m_vecIds.end() && *it == id ? static_cast<int>(it - m_vecIds.begin()) : -1;
    }
    int Size() const { return static_cast<int>(m_vecIds.size()); }
    long Id(int index) const { return m_vecIds[static_cast<size_t>(index)]; }

private:
    std::vector<long> m_vecIds;
};

// Gathers one matrix column from the flows of its member that lie inside a cycle: minus the
// flow's DrivenPct at the destination's row, entries of one row added up; the diagonal also
// gets 1.0, once, when the member has a flow to itself.
class FBuildContributionMatrix {
public:
    FBuildContributionMatrix(const CModel& model, const CMemberIndex& index, int column)
        : m_model(model), m_index(index), m_nColumn(column)
    {
    }
    void operator()(const CAllocation& flow);
    // Adds the gathered column to the matrix in row order.
    void AddTo(CCompressedMatrix& matrix) const;

private:
    const CModel& m_model;
    const CMemberIndex& m_index;
    int m_nColumn;
    std::map<int, double> m_mapColumn;
};

class CReciprocalEngine {
public:
    // The largest cycle the cost flow solves.
    static constexpr long kCycleLimit = 2000;
    static constexpr double kTolerance = 1e-12;
    static constexpr int kIterations = 1000;
    // The solve result of a host that has no solver module loaded.
    static constexpr int kNoSolverLoaded = kSolverNotLoaded;
    // The exception code of a solver that cannot be had.
    static constexpr long kSolverUnavailable = 3181;

    CReciprocalEngine(CModel& model, const CycleSet& cycle);
    // Releases the solver module when the load record exists.
    ~CReciprocalEngine();
    CReciprocalEngine(const CReciprocalEngine&) = delete;
    CReciprocalEngine& operator=(const CReciprocalEngine&) = delete;

    // Solves the cycle and adds the members' reciprocal blocks; a cycle of more than 2000
    // accounts is reported (3017) and left unchanged.
    void CalculateCostFlow();
    // One solve per source member; factors[(source, sink)] := the solution at each sink. A
    // cycle with cost and no sink is reported (3016) and yields no factors. No size limit.
    void CalcContributionFactors(std::map<AccountPair, double>& factors);

    // ---- the steps -------------------------------------------------------------------------------
    // The members in ascending id get the indexes 0 .. n - 1.
    void BuildIndexAssociations();
    // The matrix and the right-hand side.
    void LoadMatrices();
    // Solves into the solution, which starts at zeros. A solver that cannot be had posts 3267
    // and throws CZELTProcException 3181; any other failure posts 3016 for the cycle.
    void Solve();
    // Adds a reciprocal block to every member.
    void SaveCostFlowResults();

    const CCompressedMatrix& Matrix() const { return m_oMatrix; }
    std::vector<double>& RightHandSide() { return m_vecRhs; }
    const std::vector<double>& Solution() const { return m_vecSolution; }
    // The member's index; -1 for an account that is no member.
    int Index(long id) const;

private:
    // The account stored under the id; null when the model lacks it.
    CAccount* Member(long id) const;
    // Posts 3016 for the cycle that holds the smallest member.
    void ReportInvalidCycle() const;

    CModel& m_model;
    const CycleSet& m_cycle;
    E_FLOW_COST m_eFlowCost;
    long m_nSize;
    CMemberIndex m_oIndex;
    std::vector<double> m_vecRhs;
    std::vector<double> m_vecSolution;
    CCompressedMatrix m_oMatrix;
};

#endif // ORVIK_ENGINE_ALGO_RECIPROCAL_ENGINE_H
