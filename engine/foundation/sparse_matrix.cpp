/*
 * Builds a compressed-column matrix one entry at a time and reads it back. Add filters small
 * values and supplies unit diagonals, Append stores an entry and opens column starts, and Done
 * adds the final diagonal and the end sentinel. m_nLastCol and m_nLastRow hold the last position
 * written, which is how each call tells continuing the open column from opening a new one. Values
 * and row indices grow in step, column starts index into both, and SolveThroughHost hands all
 * three to the host solver.
 */
#include "engine/foundation/sparse_matrix.h"

#include "engine/foundation/bridge.h"
#include "engine/foundation/shims.h"

#include <algorithm>
#include <climits>

CSparseColumnMatrix::CSparseColumnMatrix(int n, double dropBelow)
    : m_nSize(n), m_dDropBelow(dropBelow), m_nLastRow(INT_MAX)
{
    const auto size = static_cast<double>(std::max(n, 0));
    m_vecColStart.reserve(static_cast<size_t>(size) + 1);
    m_vecRowIndex.reserve(static_cast<unsigned long>(1.2 * size + 1));
    m_vecA.reserve(static_cast<unsigned long>(2.2 * size + 1));
}

int CSparseColumnMatrix::NumOfRows() const
{
    // Nothing written yet: the last row still holds its start value, whose successor no int
    // holds.
    return m_nLastCol < 0 ? 0 : m_nLastRow + 1;
}

void CSparseColumnMatrix::Append(int column, int row, const double& value)
{
    // Pushes the current value count once per column up to this one, so skipped columns get equal
    // starts and stay empty: with two values in column 0, Append(3, ...) turns the starts [0] into
    // [0, 2, 2, 2]. A column not above the last one opens nothing, and the entry joins the open
    // column.
    while (static_cast<int>(m_vecColStart.size()) <= column && column > m_nLastCol)
        m_vecColStart.push_back(static_cast<int>(m_vecA.size()));
    m_vecRowIndex.push_back(row);
    m_vecA.push_back(value);
    m_nLastCol = column;
    m_nLastRow = row;
}

void CSparseColumnMatrix::Add(int column, int row, const double& value)
{
    if (value == 0.0 || (-m_dDropBelow < value && value < m_dDropBelow))
        return;
    // A column whose entries all lie above its diagonal gets the diagonal at its end.
    if (column > m_nLastCol && m_nLastCol >= 0 && m_nLastRow < m_nLastCol)
        Append(m_nLastCol, m_nLastCol, DefaultDiagonal());
    // Columns jumped over get their 1.0 before this entry, because all values lie in one sequence
    // ordered by column; a first Add(2, ...) thus gives columns 0 and 1 their unit diagonals.
    for (int skipped = m_nLastCol + 1; skipped < column; ++skipped)
        Append(skipped, skipped, DefaultDiagonal());
    const bool opens = column > m_nLastCol;
    // An entry below the diagonal needs the diagonal before it: Add(2, 0, a) then Add(2, 5, b)
    // stores rows 0, 2 and 5 with 1.0 at row 2. A row equal to the column is itself the diagonal
    // and inserts nothing.
    if (row > column && (opens || (column == m_nLastCol && m_nLastRow < column)))
        Append(column, column, DefaultDiagonal());
    Append(column, row, value);
}

void CSparseColumnMatrix::Done()
{
    const int last = m_nSize - 1;
    if (m_nLastCol < last || (m_nLastCol == last && m_nLastRow < last))
        Add(last, last, DefaultDiagonal());
    // The sentinel goes in only while exactly n starts exist, so a second Done does not add
    // another; with n = 0 the starts become [0].
    if (m_vecColStart.size() == static_cast<size_t>(std::max(m_nSize, 0)))
        m_vecColStart.push_back(static_cast<int>(m_vecA.size()));
}

std::pair<int, int> CSparseColumnMatrix::ColumnRange(int column) const
{
    const int starts = static_cast<int>(m_vecColStart.size());
    if (column < 0 || column >= starts)
        return {0, 0};
    // Before Done the last written column has no following start, so it runs to the value count:
    // starts [0, 2, 2, 2] with 4 values give column 3 the range [2, 4).
    const int end = column + 1 < starts ? m_vecColStart[static_cast<size_t>(column) + 1]
                                        : static_cast<int>(m_vecA.size());
    return {m_vecColStart[static_cast<size_t>(column)], end};
}

double CSparseColumnMatrix::SumCol(int column) const
{
    const auto [first, last] = ColumnRange(column);
    double sum = 0.0;
    for (int i = first; i < last; ++i) {
        const auto at = static_cast<size_t>(i);
        // Only an entry both on the diagonal and exactly 1.0 is skipped; 1.0 off the diagonal is
        // summed.
        if (!(m_vecRowIndex[at] == column && m_vecA[at] == 1.0))
            sum += m_vecA[at];
    }
    return sum;
}

double CSparseColumnMatrix::SumRow(int row) const
{
    double sum = 0.0;
    for (size_t i = 0; i < m_vecA.size(); ++i)
        if (m_vecRowIndex[i] == row)
            sum += m_vecA[i];
    return sum;
}

void CSparseColumnMatrix::DumpRow(unsigned long row) const
{
    for (int column = 0; column < m_nSize; ++column) {
        const auto [first, last] = ColumnRange(column);
        double value = 0.0;
        for (int i = first; i < last; ++i)
            if (static_cast<unsigned long>(m_vecRowIndex[static_cast<size_t>(i)]) == row)
                value += m_vecA[static_cast<size_t>(i)];
        ATLTRACE(L" %5.3f", value);
    }
    ATLTRACE(L"\n");
}

int SolveThroughHost(const CSparseColumnMatrix& matrix, double tolerance, int iterations,
                     const double* rhs, double* solution)
{
    int report = 0;
    double reportValue = 0.0;
    const int result = CBridgeCPPProxy::SimulEqnSolve(
        tolerance, iterations, matrix.NumOfRows(), matrix.size(), matrix.A().data(),
        matrix.RowIndex().data(), matrix.ColStart().data(), rhs, solution, &report, &reportValue);
    if (result == kSolverNotLoaded)
        cppLogText("%s", "allocore module loaded Simultaneous equation solver module.But Vek "
                         "module has it not loaded.");
    return result;
}
