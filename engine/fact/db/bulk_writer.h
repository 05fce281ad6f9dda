// The fact engine's bulk fact writers: every row of its fact and usage tables reaches the
// database through one of them.
//
// CFactWriter is the front the writers use (through CFactWriterAdaptor, the only kind the
// factory returns for a known database type): open it on a table, reset the row, set values by
// 1-based column ordinal, insert, repeat, commit the final batch, delete it. It owns one bulk
// inserter (CRowsetFastLoadMSCV2 of the host's database type), which learns the table's
// columns, keeps one all-double row, stages each inserted row in the host through the bulk
// layer's data-set writer and has the host load the staged rows every 100000 rows and at the
// end. Every value travels as a double; NULL is 1.618e300.
//
// Values stay in the row after an insert: a caller sets what changes between rows and nulls or
// resets what must not carry over. A column that the table lacks is absent: Ordinal gives 0, and
// every setter ignores column 0.
#ifndef ORVIK_ENGINE_FACT_DB_BULK_WRITER_H
#define ORVIK_ENGINE_FACT_DB_BULK_WRITER_H

#include "engine/db/bulk_rows.h"
#include "engine/foundation/command_base.h"
#include "engine/foundation/db_type.h"

#include <climits>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace zeltMSCV2 {

// The status of an operation of the writer that cannot be done: 0x80004005 as a 32-bit status.
inline constexpr long kWriterFailed = static_cast<int32_t>(0x80004005u);
// Rows staged before the host loads them.
inline constexpr uint64_t kFactBatchSize = 100000;

// The in-band null marker of a value type.
template <class T>
struct nullable_traits;
template <>
struct nullable_traits<short> {
    static constexpr short null() { return std::numeric_limits<short>::min(); }
};
template <>
struct nullable_traits<int> {
    static constexpr int null() { return std::numeric_limits<int>::min(); }
};
template <>
struct nullable_traits<long> {
    static constexpr long null() { return std::numeric_limits<long>::min(); }
};
template <>
struct nullable_traits<double> {
    static constexpr double null() { return std::numeric_limits<double>::infinity(); }
};

// A value that carries its own null marker: null when it holds the marker of its type.
template <class T>
class nullable {
public:
    nullable() : m_value(nullable_traits<T>::null()) {}
    nullable(const T& value) : m_value(value) {}
    nullable& operator=(const T& value)
    {
        m_value = value;
        return *this;
    }

    bool is_null() const { return m_value == nullable_traits<T>::null(); }
    const T& value() const { return m_value; }
    operator const T&() const { return m_value; }

private:
    T m_value;
};

// The bulk inserter of one open table.
class CRowsetFastLoadMSCV2 : public ATL::CCommandBase {
public:
    // The data-set writer is told the batch size (it has no use for it).
    CRowsetFastLoadMSCV2();
    ~CRowsetFastLoadMSCV2() override = default;

    // Names the table (when the text is not empty), reads its columns, sizes the row to them
    // (every column NULL) and starts the host's staged load of the table. Returns 0; a host
    // failure throws CZELTProcException. The connection text is not used. A table name that is
    // not an identifier is refused (CZELTProcException(kSqlInvalidName)).
    virtual long Open(const std::wstring& connection, const std::wstring& table);
    virtual long Open(const std::wstring& table);
    // Returns 0.
    virtual long OpenDataSource() { return 0; }
    // Closes the column list.
    virtual long CloseRowset();
    // No effect.
    virtual void CloseAll() {}
    // Has the host load the rows staged since the last commit (with none staged it only closes
    // the host's data set). Returns 0.
    virtual long Commit(bool final);
    // Stages the row in the host. Returns 0.
    virtual long InsertRow();
    virtual const char* GetTableName() const { return m_strTableName.c_str(); }
    virtual void SetTableName(const std::string& name) { m_strTableName = name; }
    virtual void SetTableName(const std::wstring& name);
    // 0 here; the database classes answer their kind.
    virtual int GetDbType() const { return 0; }
    virtual int DbType() const { return 0; }
    // The commit of the database classes; kWriterFailed here.
    virtual long CommitBatch(bool final);
    // Stages the row; the 100000th row since the last commit commits with final false.
    virtual long Insert(int, bool);
    // Every column of the row back to NULL.
    virtual void Reset() { m_oRow.Reset(); }
    // False.
    virtual bool IsTimeToCheckForOpCancels() { return false; }

    // The 1-based position of the column of that name (any case); 0 when the table lacks it.
    unsigned long ColumnOrdinal(const wchar_t* name) const;
    // Stores a value into a column of the row; column 0 is ignored.
    void SetColumn(unsigned long column, double value);

protected:
    // Commits and moves the batch count into the total.
    long CommitCounted(bool final);

private:
    long OpenRowset();

    CBulkOpDblRow m_oRow;
    CBulkOpsDataSetWriter m_oWriter;
    std::string m_strTableName;
    bool m_bDirectTable = false;
    bool m_bHasRows = false;
    std::vector<std::wstring> m_vecColumns;
    uint64_t m_nBatchCount = 0;
    uint64_t m_nTotalCount = 0;
};

// The inserters of the three database kinds.
class COracleBulkInsMSCV2 : public CRowsetFastLoadMSCV2 {
public:
    int DbType() const override { return eDbOracle; }
    long CommitBatch(bool final) override { return CommitCounted(final); }
};

class CSQLServerBulkInsMSCV2 : public CRowsetFastLoadMSCV2 {
public:
    int DbType() const override { return eDbSQLServer; }
    long CommitBatch(bool final) override { return CommitCounted(final); }
};

class CMySQLBulkInsMSCV2 : public CRowsetFastLoadMSCV2 {
public:
    int DbType() const override { return eDbMySQL; }
    long CommitBatch(bool final) override { return CommitCounted(final); }
};

// The front. Its own bodies are inert: the operations that return a status give kWriterFailed,
// the others do nothing or answer 0 or false. It is what the factory gives for a database type
// other than 1, 2 or 5, so that opening fails and nothing is written.
class CFactWriter {
public:
    // A writer of the host's database type (the connection text is not used); the caller owns
    // it and deletes it with DeleteBulkWriter.
    static CFactWriter* CreateBulkWriter(const std::wstring& connection);
    // Destroys the writer and its inserter; nothing for a null pointer.
    static void DeleteBulkWriter(CFactWriter* writer);

    CFactWriter(const CFactWriter&) = delete;
    CFactWriter& operator=(const CFactWriter&) = delete;
    // Calls the inserter's CloseAll and destroys it.
    virtual ~CFactWriter();

    // The inserter's kind; 0 without one.
    virtual int DbType();
    // Whether the inserter's command holds NULL in the column; false without one.
    virtual bool IsNull(unsigned long column);
    virtual void SetNull(unsigned long) {}
    virtual void SetNullable(unsigned long, const nullable<short>&) {}
    virtual void SetNullable(unsigned long, const nullable<int>&) {}
    virtual void SetNullable(unsigned long, const nullable<long>&) {}
    virtual void SetNullable(unsigned long, const nullable<double>&) {}
    virtual void Set(unsigned long, const short&) {}
    virtual void Set(unsigned long, const int&) {}
    virtual void Set(unsigned long, const long&) {}
    virtual void Set(unsigned long, const double&) {}
    virtual short GetShort(unsigned long) { return 0; }
    virtual int GetInt(unsigned long) { return 0; }
    virtual long GetLong(unsigned long) { return 0; }
    virtual double GetDouble(unsigned long) { return 0.0; }
    virtual unsigned long Ordinal(const wchar_t*) { return 0; }
    virtual bool SetStatus(unsigned long, unsigned long) { return false; }
    virtual long Open(const std::wstring&, const std::wstring&) { return kWriterFailed; }
    virtual long Open(const std::wstring&) { return kWriterFailed; }
    virtual void CloseAll() {}
    virtual long CloseRowset() { return kWriterFailed; }
    virtual void Reset() {}
    virtual long Insert(int, bool) { return kWriterFailed; }
    virtual long CommitBatch(bool) { return kWriterFailed; }
    virtual bool IsTimeToCheckForOpCancels() { return false; }

protected:
    explicit CFactWriter(std::unique_ptr<CRowsetFastLoadMSCV2> inserter);

    std::unique_ptr<CRowsetFastLoadMSCV2> m_pInserter;
};

// The front over an inserter: every operation forwards to it.
class CFactWriterAdaptor : public CFactWriter {
public:
    explicit CFactWriterAdaptor(std::unique_ptr<CRowsetFastLoadMSCV2> inserter);
    // Closes the inserter's rowset first.
    ~CFactWriterAdaptor() override;

    // The host's database type.
    int DbType() override;
    bool IsNull(unsigned long column) override;
    void SetNull(unsigned long column) override;
    // NULL for a value holding its null marker, else the value.
    void SetNullable(unsigned long column, const nullable<short>& value) override;
    void SetNullable(unsigned long column, const nullable<int>& value) override;
    void SetNullable(unsigned long column, const nullable<long>& value) override;
    void SetNullable(unsigned long column, const nullable<double>& value) override;
    void Set(unsigned long column, const short& value) override;
    void Set(unsigned long column, const int& value) override;
    void Set(unsigned long column, const long& value) override;
    void Set(unsigned long column, const double& value) override;
    short GetShort(unsigned long column) override;
    int GetInt(unsigned long column) override;
    long GetLong(unsigned long column) override;
    double GetDouble(unsigned long column) override;
    // The 1-based column of that name (any case); 0 when the table lacks it.
    unsigned long Ordinal(const wchar_t* name) override;
    // Status 3 (null) nulls the column and answers true; any other status changes nothing.
    bool SetStatus(unsigned long column, unsigned long status) override;
    long Open(const std::wstring& connection, const std::wstring& table) override;
    long Open(const std::wstring& table) override;
    void CloseAll() override;
    long CloseRowset() override;
    void Reset() override;
    long Insert(int n, bool flag) override;
    long CommitBatch(bool final) override;
    bool IsTimeToCheckForOpCancels() override;

private:
    template <class T>
    void SetNullableValue(unsigned long column, const nullable<T>& value);
};

} // namespace zeltMSCV2

#endif // ORVIK_ENGINE_FACT_DB_BULK_WRITER_H
