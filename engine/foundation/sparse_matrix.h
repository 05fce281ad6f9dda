// The square sparse matrix of a reciprocal cycle in compressed-column form, as the host's
// equation solver takes it, and the solve through the host (callback slot 30). The calculation's
// and the fact engine's reciprocal engines both build one; each keeps its own rule for which
// values are too small to store (the drop threshold).
//
// Columns are filled in ascending order; within a column the caller gives rows in ascending
// order. A finished matrix (Done) holds a diagonal entry in every column: the unit 1.0, or the
// value added at the diagonal position.
#ifndef ORVIK_ENGINE_FOUNDATION_SPARSE_MATRIX_H
#define ORVIK_ENGINE_FOUNDATION_SPARSE_MATRIX_H

#include <utility>
#include <vector>

class CSparseColumnMatrix {
public:
    // Add drops 0 and every value of magnitude below dropBelow.
    CSparseColumnMatrix(int n, double dropBelow);

    const std::vector<int>& ColStart() const { return m_vecColStart; }
    const std::vector<int>& RowIndex() const { return m_vecRowIndex; }
    const std::vector<double>& A() const { return m_vecA; }
    int size() const { return m_nSize; }
    static double DefaultDiagonal() { return 1.0; }
    // The last row written + 1 (n once done); 0 while nothing is written.
    int NumOfRows() const;
    // The number of values stored.
    int NumOfValues() const { return static_cast<int>(m_vecA.size()); }
    // The column starts written so far (n + 1 once done).
    int NumOfColStarts() const { return static_cast<int>(m_vecColStart.size()); }

    // Stores the value at (row, column), first giving the columns it passes and the column it
    // opens their unit diagonals where they need one. A value the drop threshold covers is
    // dropped.
    void Add(int column, int row, const double& value);
    // Stores the value as it stands; a column beyond the last one is opened (the columns it
    // skips stay empty).
    void Append(int column, int row, const double& value);
    // Completes the columns up to n - 1 with their unit diagonals and closes the column starts.
    void Done();

    // The sum of a column's values, a diagonal of exactly 1.0 left out.
    double SumCol(int column) const;
    // The sum of the values in a row over all columns.
    double SumRow(int row) const;
    // The row through the trace output: " %5.3f" per column, then a line end.
    void DumpRow(unsigned long row) const;

private:
    // The value positions [first, last) of a column; empty for a column not written.
    std::pair<int, int> ColumnRange(int column) const;

    int m_nSize;
    double m_dDropBelow;
    std::vector<int> m_vecColStart;
    std::vector<int> m_vecRowIndex;
    std::vector<double> m_vecA;
    int m_nLastCol = -1;
    int m_nLastRow;
};

// The host's answer when it has no solver module loaded.
constexpr int kSolverNotLoaded = -99;

// Solves the finished matrix against the right-hand side into the solution (n values each)
// with the host's solver: the host's result, 0 when solved. When the host answers
// kSolverNotLoaded, its engine-log line is written here; what a failure means is the caller's.
int SolveThroughHost(const CSparseColumnMatrix& matrix, double tolerance, int iterations,
                     const double* rhs, double* solution);

#endif
