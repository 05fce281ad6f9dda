/*
 * Writes fact rows in bulk through a database-specific inserter chosen at run time.
 * CRowsetFastLoadMSCV2 opens the target table and records its column names so columns can be found
 * by name. It fills one row buffer per insert and hands each row to a batch writer sized by
 * kFactBatchSize, which Commit executes. CFactWriter is the front that callers get:
 * CreateBulkWriter picks an inserter by the host's database type and wraps it in a
 * CFactWriterAdaptor, or returns a bare front with no inserter. The adaptor forwards each call,
 * passing values as doubles and nulls as BRIDGE_NULL_MEASURE.
 */
#include "engine/fact/db/bulk_writer.h"

#include "abi/bridge.h"
#include "engine/db/bulk_executants.h"
#include "engine/db/string_stream.h"
#include "engine/foundation/bridge.h"
#include "engine/foundation/string_util.h"

namespace zeltMSCV2 {

// ---- CRowsetFastLoadMSCV2 -------------------------------------------------------------------

CRowsetFastLoadMSCV2::CRowsetFastLoadMSCV2() { m_oWriter.Initialize(static_cast<long>(kFactBatchSize)); }

// The name is stored narrowed and is widened again when it is handed to the host.
void CRowsetFastLoadMSCV2::SetTableName(const std::wstring& name) { m_strTableName = NarrowName(name); }

// The first argument is ignored; only the table name counts.
long CRowsetFastLoadMSCV2::Open(const std::wstring&, const std::wstring& table) { return Open(table); }

long CRowsetFastLoadMSCV2::Open(const std::wstring& table)
{
    // An empty name keeps the table set earlier, so a later Open can reopen the last table.
    if (!table.empty()) {
        // The name reaches "SELECT * FROM " and the host's insert as it stands.
        RequireIdentifier(table.c_str());
        SetTableName(table);
    }
    const long opened = OpenDataSource();
    // A negative code from the data source stops the open before any table is touched.
    if (opened < 0)
        return opened;
    const long result = OpenRowset();
    // When not writing straight into the table, the host is also asked to open it for bulk insert.
    // Its code passes through CheckBulkHostCode before the writer is given the name.
    if (!m_bDirectTable) {
        const std::wstring name(m_strTableName.begin(), m_strTableName.end());
        CheckBulkHostCode(cppOpenTableForBI(name.c_str()));
        m_oWriter.SetTableName(name);
    }
    // The result is OpenRowset's, which is 0 whenever it returns.
    return result;
}

long CRowsetFastLoadMSCV2::OpenRowset()
{
    OpenTable(m_strTableName.c_str());
    // Names are kept in ordinal order from 1, so entry i - 1 holds ordinal i, which is the number
    // ColumnOrdinal returns.
    const unsigned long count = GetColumnCount();
    m_oRow.SetColumnCount(count);
    m_vecColumns.clear();
    for (unsigned long i = 1; i <= count; ++i)
        m_vecColumns.push_back(GetColumnName(i));
    return 0;
}

long CRowsetFastLoadMSCV2::CloseRowset() { return CloseTable(); }

long CRowsetFastLoadMSCV2::Commit(bool final)
{
    // Execute's outcome is not inspected; Commit reports 0 whenever Execute returns.
    m_oWriter.Execute(final);
    return 0;
}

long CRowsetFastLoadMSCV2::InsertRow()
{
    m_bHasRows = true;
    m_oWriter.InsertRow(m_oRow);
    return 0;
}

long CRowsetFastLoadMSCV2::CommitBatch(bool) { return kWriterFailed; }

long CRowsetFastLoadMSCV2::CommitCounted(bool final)
{
    const long result = Commit(final);
    // The rows counted so far move into the running total, and the batch counter starts again from
    // zero.
    m_nTotalCount += m_nBatchCount;
    m_nBatchCount = 0;
    return result;
}

long CRowsetFastLoadMSCV2::Insert(int, bool)
{
    const long result = InsertRow();
    if (result < 0)
        return result;
    // Once kFactBatchSize rows have been counted, the result is that of CommitBatch(false). Only
    // CommitCounted resets the counter.
    if (++m_nBatchCount >= kFactBatchSize)
        return CommitBatch(false);
    return result;
}

unsigned long CRowsetFastLoadMSCV2::ColumnOrdinal(const wchar_t* name) const
{
    // A linear search that ignores case: with columns ID and COST, "cost" gives 2, and a name with
    // no match gives 0.
    for (size_t i = 0; i < m_vecColumns.size(); ++i)
        if (CompareNoCase(m_vecColumns[i], name) == 0)
            return static_cast<unsigned long>(i + 1);
    return 0;
}

void CRowsetFastLoadMSCV2::SetColumn(unsigned long column, double value)
{
    // Column 0, which is the answer for an unknown name, is skipped, so values for absent columns
    // are dropped without notice.
    if (column != 0)
        m_oRow.SetValue(value, static_cast<long>(column));
}

// ---- CFactWriter ----------------------------------------------------------------------------

CFactWriter* CFactWriter::CreateBulkWriter(const std::wstring&)
{
    std::unique_ptr<CRowsetFastLoadMSCV2> inserter;
    // The name argument is ignored; the choice rests on cppGetDatabaseType alone.
    switch (cppGetDatabaseType()) {
    case eDbOracle:
        inserter = std::make_unique<COracleBulkInsMSCV2>();
        break;
    case eDbSQLServer:
        inserter = std::make_unique<CSQLServerBulkInsMSCV2>();
        break;
    case eDbMySQL:
        inserter = std::make_unique<CMySQLBulkInsMSCV2>();
        break;
    default:
        // No inserter: every operation of the front is inert.
        return new CFactWriter(nullptr);
    }
    // The caller owns the returned front and gives it back through DeleteBulkWriter.
    return new CFactWriterAdaptor(std::move(inserter));
}

void CFactWriter::DeleteBulkWriter(CFactWriter* writer) { delete writer; }

CFactWriter::CFactWriter(std::unique_ptr<CRowsetFastLoadMSCV2> inserter) : m_pInserter(std::move(inserter)) {}

CFactWriter::~CFactWriter()
{
    if (m_pInserter)
        m_pInserter->CloseAll();
}

// Without an inserter the front reports type 0 and no column as null.
int CFactWriter::DbType() { return m_pInserter ? m_pInserter->DbType() : 0; }

bool CFactWriter::IsNull(unsigned long column) { return m_pInserter && m_pInserter->IsNull(column); }

// ---- CFactWriterAdaptor ---------------------------------------------------------------------

CFactWriterAdaptor::CFactWriterAdaptor(std::unique_ptr<CRowsetFastLoadMSCV2> inserter)
    : CFactWriter(std::move(inserter))
{
}

CFactWriterAdaptor::~CFactWriterAdaptor()
{
    // This body runs before the base destructor's CloseAll, so the rowset is closed first.
    // Exceptions are caught here because one that left a destructor would end the program.
    try {
        m_pInserter->CloseRowset();
    } catch (...) {
        // The command's own destructor releases what is left.
    }
}

// Reports the host's current database type rather than asking the inserter.
int CFactWriterAdaptor::DbType() { return cppGetDatabaseType(); }
bool CFactWriterAdaptor::IsNull(unsigned long column) { return m_pInserter->IsNull(column); }
void CFactWriterAdaptor::SetNull(unsigned long column) { m_pInserter->SetColumn(column, BRIDGE_NULL_MEASURE); }

template <class T>
void CFactWriterAdaptor::SetNullableValue(unsigned long column, const nullable<T>& value)
{
    // A null is written as BRIDGE_NULL_MEASURE in place of a value, because every column value
    // reaches the inserter as a double.
    m_pInserter->SetColumn(column, value.is_null() ? BRIDGE_NULL_MEASURE : static_cast<double>(value.value()));
}

void CFactWriterAdaptor::SetNullable(unsigned long column, const nullable<short>& value)
{
    SetNullableValue(column, value);
}
void CFactWriterAdaptor::SetNullable(unsigned long column, const nullable<int>& value)
{
    SetNullableValue(column, value);
}
void CFactWriterAdaptor::SetNullable(unsigned long column, const nullable<long>& value)
{
    SetNullableValue(column, value);
}
void CFactWriterAdaptor::SetNullable(unsigned long column, const nullable<double>& value)
{
    SetNullableValue(column, value);
}

void CFactWriterAdaptor::Set(unsigned long column, const short& value) { m_pInserter->SetColumn(column, value); }
void CFactWriterAdaptor::Set(unsigned long column, const int& value) { m_pInserter->SetColumn(column, value); }
void CFactWriterAdaptor::Set(unsigned long column, const long& value)
{
    // long is cast to double explicitly; the other types here convert in the call itself.
    m_pInserter->SetColumn(column, static_cast<double>(value));
}
void CFactWriterAdaptor::Set(unsigned long column, const double& value) { m_pInserter->SetColumn(column, value); }

short CFactWriterAdaptor::GetShort(unsigned long column) { return m_pInserter->GetShort(column); }
int CFactWriterAdaptor::GetInt(unsigned long column) { return m_pInserter->GetInt(column); }
long CFactWriterAdaptor::GetLong(unsigned long column) { return m_pInserter->GetLong(column); }
double CFactWriterAdaptor::GetDouble(unsigned long column) { return m_pInserter->GetDouble(column); }

// Returns 0 for an unknown name, and the setters then write nothing to that column.
unsigned long CFactWriterAdaptor::Ordinal(const wchar_t* name) { return m_pInserter->ColumnOrdinal(name); }

bool CFactWriterAdaptor::SetStatus(unsigned long column, unsigned long status)
{
    // Only the null status is taken; column 0 (absent) takes nothing.
    if (status != 3 || column == 0)
        return false;
    m_pInserter->SetColumn(column, BRIDGE_NULL_MEASURE);
    return true;
}

long CFactWriterAdaptor::Open(const std::wstring&, const std::wstring& table) { return m_pInserter->Open(table); }
long CFactWriterAdaptor::Open(const std::wstring& table) { return m_pInserter->Open(table); }
void CFactWriterAdaptor::CloseAll() { m_pInserter->CloseAll(); }
long CFactWriterAdaptor::CloseRowset() { return m_pInserter->CloseRowset(); }
void CFactWriterAdaptor::Reset() { m_pInserter->Reset(); }
// Batch counting and the commit at kFactBatchSize happen in the inserter's Insert.
long CFactWriterAdaptor::Insert(int n, bool flag) { return m_pInserter->Insert(n, flag); }
long CFactWriterAdaptor::CommitBatch(bool final) { return m_pInserter->CommitBatch(final); }
bool CFactWriterAdaptor::IsTimeToCheckForOpCancels() { return m_pInserter->IsTimeToCheckForOpCancels(); }

} // namespace zeltMSCV2
