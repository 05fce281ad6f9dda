// The doubles-only bulk row and the two writers of bulk rows.
//
// CBulkOpDblRow carries one row of an all-numeric table as an array of doubles in column order
// (1.618e300 for NULL); the text row CBulkOpRow (engine/foundation) carries any other row.
// CBulkOpsDataSetWriter hands each row to the host, which stages it in a data set laid out like
// the target table, and on Execute has the host insert the staged rows into the table through
// the insert executant of the host's database type; ExecuteBulkUpdate starts the merge of a
// loaded temporary table. CBulkOpsFileWriter has the same operations over a text file of the
// host; the fast-load rowset builds one beside its data-set writer and never feeds it.
#ifndef ORVIK_ENGINE_DB_BULK_ROWS_H
#define ORVIK_ENGINE_DB_BULK_ROWS_H

#include "engine/db/bulk_executants.h"
#include "engine/foundation/bulk_op_row.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// The rows a bulk operation stages before it has them loaded.
inline constexpr long kBulkBatchSize = 100000;

// The contract of the doubles-only row is checked in every build: a violation stops the process
// with the failed condition's text ("0 < m_nColumnCount", "NULL != m_oRow", "0 < nColumn",
// "nColumn <= m_nColumnCount", "false" for a text). The callers size the row from the opened
// table and address its columns by the table's ordinals, so data never leads there.
class CBulkOpDblRow {
public:
    CBulkOpDblRow() = default;
    ~CBulkOpDblRow() = default;
    CBulkOpDblRow(const CBulkOpDblRow&) = delete;
    CBulkOpDblRow& operator=(const CBulkOpDblRow&) = delete;

    // n columns, every one NULL, and a fresh array of n doubles.
    void SetColumnCount(unsigned long n);
    unsigned long GetColumnCount() const { return m_nColumnCount; }

    // The value of a column 1..n, replacing an earlier one.
    void SetValue(const double value, long nColumn);
    // A doubles-only row takes no text: both stop the process.
    void SetValue(const wchar_t* text, long nColumn);
    void SetValue(const char* text, long nColumn);
    // Every column back to NULL.
    void Reset();
    // No effect: the values stay until Reset or SetValue.
    void Clear() {}
    // Copies the values into the array in column order.
    void PrepareRow();

    // The array as the last PrepareRow left it; null before SetColumnCount.
    double* GetRow() { return m_oRow.get(); }
    // The value set for a column 1..n (the contract as SetValue).
    double GetValue(long nColumn) const;

private:
    void CheckColumn(long nColumn) const;

    std::unique_ptr<double[]> m_oRow;
    unsigned long m_nColumnCount = 0;
    // The values set for the row, column c at index c - 1.
    std::vector<double> m_vecValues;
};

class CBulkOpsDataSetWriter {
public:
    CBulkOpsDataSetWriter() = default;
    CBulkOpsDataSetWriter(const CBulkOpsDataSetWriter&) = delete;
    CBulkOpsDataSetWriter& operator=(const CBulkOpsDataSetWriter&) = delete;

    void SetTableName(const wchar_t* name) { m_strTableName = name ? name : L""; }
    void SetTableName(std::wstring name) { m_strTableName = std::move(name); }
    const wchar_t* GetTableName() const { return m_strTableName.c_str(); }
    // No effect.
    void Initialize(const long) {}

    // Stages one text row (slot 39) and empties its assembled text; its column values stay.
    void InsertRow(CBulkOpRow& row);
    // Stages one doubles-only row (slot 40); the row keeps its values.
    void InsertRow(CBulkOpDblRow& row);
    // With staged rows: has the host insert them into the table (slot 41 through the insert
    // executant); final false has the host open a new staging for the table. Without: ends the
    // host's staging (slot 45) and loads nothing. A failed load leaves the count as it was.
    void Execute(bool final);
    // Indexes the temporary table on its first keyCount columns and merges it into the model
    // table (the update executant of the host's database type), also on the item type when a
    // type column is given.
    void ExecuteBulkUpdate(std::wstring modelTable, std::wstring tempTable,
                           std::vector<std::wstring> columns, int keyCount,
                           const CMergeTypeMatch& typeMatch = CMergeTypeMatch());

    // Rows staged since the last load.
    long GetRowCount() const { return m_nRowCount; }

private:
    std::wstring m_strTableName;
    std::vector<std::wstring> m_vecFields; // nothing fills it; handed on unchanged
    long m_nRowCount = 0;
};

class CBulkOpsFileWriter {
public:
    // Names the data file "CalcSave_<n>.txt" by the process-wide suffix, which it then raises.
    CBulkOpsFileWriter();
    // Closes an open data file through the host; a failure there is dropped.
    ~CBulkOpsFileWriter();
    CBulkOpsFileWriter(const CBulkOpsFileWriter&) = delete;
    CBulkOpsFileWriter& operator=(const CBulkOpsFileWriter&) = delete;

    // Creates the data file at the host's temporary path (kind 1) followed by its name.
    void Initialize(const long);
    // Writes the assembled row as one line of the data file and empties the assembled text.
    void InsertRow(CBulkOpRow& row);
    // When rows were written: closes the data file and has the host insert as the data-set
    // writer does, naming the data file.
    void Execute(bool final);
    void ExecuteBulkUpdate(std::wstring modelTable, std::wstring tempTable,
                           std::vector<std::wstring> columns, int keyCount,
                           const CMergeTypeMatch& typeMatch = CMergeTypeMatch());

    // The field names of the file's rows; nothing sets them.
    void SetFields(std::vector<std::wstring>& fields) { m_vecFields = fields; }
    // The field names joined by ", ".
    std::wstring PrepareFields() const;
    void SetTableName(const wchar_t* name) { m_strTableName = name ? name : L""; }
    void SetTableName(std::wstring name) { m_strTableName = std::move(name); }
    const wchar_t* GetTableName() const { return m_strTableName.c_str(); }
    const char* GetDataFilePath() const { return m_szDataFile; }
    // Closes an open data file through the host.
    void Dispose();

private:
    std::wstring m_strTableName;
    std::vector<std::wstring> m_vecFields;
    __FILE* m_pFile = nullptr;
    long m_nRowCount = 0;
    char m_szDataFile[1024] = {};

    static long m_nFileSuffix;
};

#endif // ORVIK_ENGINE_DB_BULK_ROWS_H
