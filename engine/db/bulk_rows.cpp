/*
 * Serves bulk loads through the host, either as staged rows held by the host or as lines of a host
 * text file. CBulkOpDblRow keeps its values in a vector and copies them into a separate array only
 * when PrepareRow runs, and that array is what the host receives. Each writer counts the rows it
 * has passed on. Execute hands that batch to the insert executant and then sets the count back to
 * zero. ExecuteBulkUpdate on either writer goes through the same Merge helper to the update
 * executant. The file writer must be initialized before rows are written, and its file is closed
 * before the load reads it.
 */
#include "engine/db/bulk_rows.h"

#include "abi/bridge.h"
#include "engine/db/bulk_executants.h"
#include "engine/foundation/bridge.h"

#include <cstdlib>

namespace {

// The insert executant's fixed arguments: the batch size and the separator it is told of.
constexpr long kExecutantBatchSize = 10000;

// Prints the condition's text, flushes stderr so the text is not lost, then aborts the process; no
// exception is raised.
[[noreturn]] void ContractFailed(const char* condition)
{
    std::fprintf(stderr, "CBulkOpDblRow: assertion failed: %s\n", condition);
    std::fflush(stderr);
    std::abort();
}

// Stops the process with the condition's text unless it holds.
void Check(bool holds, const char* condition)
{
    if (!holds)
        ContractFailed(condition);
}

// Moves the column list into the executant, so the vector passed here is left moved-from; the
// writers pass their own by-value copies.
void Merge(std::wstring& modelTable, std::wstring& tempTable, std::vector<std::wstring>& columns,
           int keyCount, const CMergeTypeMatch& typeMatch)
{
    BulkUpdateExecutant executant;
    executant.Execute(modelTable.c_str(), tempTable.c_str(), std::move(columns), keyCount,
                      typeMatch);
}

} // namespace

// ---- CBulkOpDblRow ------------------------------------------------------------------------------

void CBulkOpDblRow::SetColumnCount(unsigned long n)
{
    // Replaces any earlier array and values; with n 0 every later column access aborts on the
    // first contract check.
    m_nColumnCount = n;
    m_oRow = std::make_unique<double[]>(n);
    m_vecValues.assign(n, BRIDGE_NULL_MEASURE);
}

// Columns are 1-based: with 3 columns, 1..3 pass and 0 or 4 abort.
void CBulkOpDblRow::CheckColumn(long nColumn) const
{
    Check(0 < m_nColumnCount, "0 < m_nColumnCount");
    Check(nullptr != m_oRow, "NULL != m_oRow");
    Check(0 < nColumn, "0 < nColumn");
    Check(static_cast<unsigned long>(nColumn) <= m_nColumnCount, "nColumn <= m_nColumnCount");
}

void CBulkOpDblRow::SetValue(const double value, long nColumn)
{
    CheckColumn(nColumn);
    // Only the vector changes here; the array sent to the host is unchanged until PrepareRow.
    m_vecValues[static_cast<size_t>(nColumn) - 1] = value;
}

void CBulkOpDblRow::SetValue(const wchar_t*, long) { ContractFailed("false"); }
void CBulkOpDblRow::SetValue(const char*, long) { ContractFailed("false"); }

double CBulkOpDblRow::GetValue(long nColumn) const
{
    CheckColumn(nColumn);
    return m_vecValues[static_cast<size_t>(nColumn) - 1];
}

void CBulkOpDblRow::Reset() { m_vecValues.assign(m_nColumnCount, BRIDGE_NULL_MEASURE); }

void CBulkOpDblRow::PrepareRow()
{
    // Copies as many values as the vector holds, which SetColumnCount and Reset keep equal to the
    // array's length.
    for (size_t i = 0; i < m_vecValues.size(); ++i)
        m_oRow[i] = m_vecValues[i];
}

// ---- CBulkOpsDataSetWriter ----------------------------------------------------------------------

void CBulkOpsDataSetWriter::InsertRow(CBulkOpRow& row)
{
    row.PrepareRow();
    CheckBulkHostCode(cppInsertDSRow(row.GetRowBuffer()));
    // Counted once the host holds the row, so that a refused row leaves the count as it was.
    ++m_nRowCount;
    // The row is emptied only after it has been counted.
    row.Clear();
}

void CBulkOpsDataSetWriter::InsertRow(CBulkOpDblRow& row)
{
    // PrepareRow must come first, since the host reads the array and not the values set since the
    // last copy.
    row.PrepareRow();
    CheckBulkHostCode(cppInsertDblDSRow(row.GetRow()));
    ++m_nRowCount;
}

void CBulkOpsDataSetWriter::Execute(bool final)
{
    // No staged rows: the host's data set is closed with true and no executant runs.
    if (m_nRowCount <= 0) {
        CBridgeCPPProxy::CloseDataSet(true);
        return;
    }
    BulkInsertExecutant executant;
    // The data-set path names no data file, so nullptr stands where the file writer passes its
    // file name.
    executant.Execute(m_strTableName.c_str(), nullptr, kExecutantBatchSize, m_vecFields,
                      BRIDGE_ROW_SEPARATOR, final);
    // The count is reset only after the executant returns.
    m_nRowCount = 0;
}

void CBulkOpsDataSetWriter::ExecuteBulkUpdate(std::wstring modelTable, std::wstring tempTable,
                                              std::vector<std::wstring> columns, int keyCount,
                                              const CMergeTypeMatch& typeMatch)
{
    Merge(modelTable, tempTable, columns, keyCount, typeMatch);
}

// ---- CBulkOpsFileWriter -------------------------------------------------------------------------

long CBulkOpsFileWriter::m_nFileSuffix = 1;

CBulkOpsFileWriter::CBulkOpsFileWriter()
{
    // snprintf is bounded by the buffer; the first writer gets "CalcSave_1.txt", the next
    // "CalcSave_2.txt".
    std::snprintf(m_szDataFile, sizeof m_szDataFile, "CalcSave_%ld.txt", m_nFileSuffix);
    ++m_nFileSuffix;
}

CBulkOpsFileWriter::~CBulkOpsFileWriter()
{
    try {
        Dispose();
    } catch (...) {
        // A destructor reports nothing; the host has logged what failed.
    }
}

void CBulkOpsFileWriter::Initialize(const long)
{
    // Without a directory from the host, the path is the bare file name; no separator is added
    // between directory and name.
    const char* directory = CBridgeCPPProxy::GetTempFilePath(1);
    const std::string path = std::string(directory ? directory : "") + m_szDataFile;
    CBridgeCPPProxy::TempFileCreate(path.c_str(), &m_pFile);
}

void CBulkOpsFileWriter::InsertRow(CBulkOpRow& row)
{
    // The row is counted before the host writes its line.
    ++m_nRowCount;
    row.PrepareRow();
    CBridgeCPPProxy::LineWrite(NarrowForHost(row.GetRow()).c_str(), &m_pFile);
    row.Clear();
}

void CBulkOpsFileWriter::Execute(bool final)
{
    // With no rows the data file is left open and nothing is loaded.
    if (m_nRowCount <= 0)
        return;
    // The file is closed first so that the executant reads a complete file.
    Dispose();
    // Each byte of the name widens to one wide character; only the name, not the directory, goes
    // to the executant.
    const std::wstring dataFile(m_szDataFile,
                                m_szDataFile + std::char_traits<char>::length(m_szDataFile));
    BulkInsertExecutant executant;
    executant.Execute(m_strTableName.c_str(), dataFile.c_str(), kExecutantBatchSize, m_vecFields,
                      BRIDGE_ROW_SEPARATOR, final);
    m_nRowCount = 0;
}

void CBulkOpsFileWriter::ExecuteBulkUpdate(std::wstring modelTable, std::wstring tempTable,
                                           std::vector<std::wstring> columns, int keyCount,
                                           const CMergeTypeMatch& typeMatch)
{
    Merge(modelTable, tempTable, columns, keyCount, typeMatch);
}

std::wstring CBulkOpsFileWriter::PrepareFields() const
{
    std::wstring text;
    // Fields {"A","B"} give "A, B"; no fields give an empty text.
    for (size_t i = 0; i < m_vecFields.size(); ++i) {
        if (i > 0)
            text += L", ";
        text += m_vecFields[i];
    }
    return text;
}

void CBulkOpsFileWriter::Dispose()
{
    if (!m_pFile)
        return;
    // The member is cleared before the host closes the file, so a later Dispose, such as the
    // destructor's, does nothing.
    __FILE* file = m_pFile;
    m_pFile = nullptr;
    CBridgeCPPProxy::CloseFile(&file);
}
