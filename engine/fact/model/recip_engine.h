// The reciprocal cycle solver: per cycle one sparse linear system whose unknowns are the cycle
// accounts' total costs, solved once per entry account with a unit right-hand side by the
// host's equation solver (reached through the callback table only). The solutions at the exit
// accounts are the cycle's contribution factors.
//
// Column j of the system holds account j as a source, row i account i as a destination: the
// diagonal 1 minus the share that an account passes to itself, every other entry minus the
// share that j passes to i over cyclic edges. Shares of several edges between one pair add up.
#ifndef ORVIK_ENGINE_FACT_MODEL_RECIP_ENGINE_H
#define ORVIK_ENGINE_FACT_MODEL_RECIP_ENGINE_H

#include "engine/fact/model/cycle.h"
#include "engine/foundation/sparse_matrix.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class DotProgressManual;

namespace zeltMSCV2 {

class model;
class xmlcmd;

// The cycle's matrix (engine/foundation/sparse_matrix.h) with the fact engine's rule: zero values
// are never stored, every other value is.
class CCompressedMatrix : public CSparseColumnMatrix {
public:
    explicit CCompressedMatrix(const int n) : CSparseColumnMatrix(n, 0.0) {}
};

// The process-wide state of the host's solver package: absent until a solve needs it, dropped
// (and the package released) by the engine that created it.
struct LUDLL {
    int32_t loaded = 0;
    static std::unique_ptr<LUDLL> s_pLU;
};

// The solver of one cycle.
class CReciprocalEngineMSCV2 {
public:
    // accts: the cycle's accounts; key: its key in the registry.
    CReciprocalEngineMSCV2(model& m, xmlcmd& cmd, const acct_set& accts, const int key);
    // Releases the solver package when it was loaded for a solve.
    ~CReciprocalEngineMSCV2();
    CReciprocalEngineMSCV2(const CReciprocalEngineMSCV2&) = delete;
    CReciprocalEngineMSCV2& operator=(const CReciprocalEngineMSCV2&) = delete;

    // The accounts' positions 0 .. n-1 in the set's order.
    void BuildIndexAssociations();
    // Fills the matrix from the accounts' cyclic out-edges.
    void LoadMatrices();
    // Solves the matrix against the right-hand side into the solution. A package that cannot
    // be had posts 3267 and throws CZELTProcException 3181; an unsolvable system posts 3269
    // and leaves a solution of zeros.
    void Solve();
    // For each entry account, one solve with 1 at its position; the solution at each exit is
    // the factor of (entry, exit). A cycle with entered cost and no exit posts 3269 instead.
    void CalcContributionFactors(cycle::contrib_map& factors, DotProgressManual* progress);
    // One solve with each account's own in-flow as right-hand side; refused (3273) past 2000
    // accounts.
    void CalculateCostFlow();

    static constexpr int kCycleLimit = 2000;

    const CCompressedMatrix& matrix() const { return m_oMatrix; }
    std::vector<double>& rhs() { return m_vecRhs; }
    const std::vector<double>& solution() const { return m_vecSolution; }
    // The account's position; -1 when it has none.
    int position(const acct* a) const;

private:
    model& m_model;
    xmlcmd& m_cmd;
    const acct_set& m_accts;
    int m_nSize;
    int m_nKey;
    std::map<const acct*, int, acct_less> m_mapIndex;
    std::vector<double> m_vecRhs;
    std::vector<double> m_vecSolution;
    CCompressedMatrix m_oMatrix;
};

} // namespace zeltMSCV2

#endif // ORVIK_ENGINE_FACT_MODEL_RECIP_ENGINE_H
