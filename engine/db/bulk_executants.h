// The database-specific last step of a bulk operation.
//
// An insert executant has the host insert the rows staged in its data set into the target table
// (callback slot 41 with the database's code). An update executant merges a loaded temporary
// table into a model table: it indexes the temporary table on its key columns, then updates the
// model table's rows of the period and scenario named in the temporary table's name with one
// UPDATE in the database's dialect. The holders choose the executant of a database type (by
// default the one the host reports) and forward to it.
//
// Failures: the host's code of a staging, insert or merge step is checked strictly, so that a
// negative code of the host's submission machinery is a failure too; every failure arrives as
// CZELTProcException with the host's text. A database type other than 1, 2 and 5 and a key
// count below 1 are refused with CZELTProcException before anything reaches the host.
#ifndef ORVIK_ENGINE_DB_BULK_EXECUTANTS_H
#define ORVIK_ENGINE_DB_BULK_EXECUTANTS_H

#include "engine/db/string_stream.h"
#include "engine/foundation/db_type.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

// Engine message numbers of the bulk layer's refusals.
inline constexpr long kBulkUnsupportedDb = 3089; // no bulk operation for the database
inline constexpr long kBulkInvalidKeys = 0x80070057L; // a merge without key columns

// Throws CZELTProcException(kBulkUnsupportedDb) naming the type unless it is 1, 2 or 5.
void RequireBulkDbType(int type);
// Throws CZELTProcException with the host's text (slot 44) for any code but 0.
void CheckBulkHostCode(int code);

// A new object of the class that belongs to the database type (refused unless 1, 2 or 5).
template <class Base, class Oracle, class SQLServer, class MySQL>
std::unique_ptr<Base> MakeForDbType(int type)
{
    RequireBulkDbType(type);
    if (type == eDbOracle)
        return std::make_unique<Oracle>();
    if (type == eDbSQLServer)
        return std::make_unique<SQLServer>();
    return std::make_unique<MySQL>();
}

// ---- insert executants --------------------------------------------------------------------------

class CBulkInsert2 {
public:
    virtual ~CBulkInsert2() = default;
    // Has the host insert its staged rows into the table; with final false the host opens a new
    // staging for the same table afterwards. The data file, the batch size, the field list and
    // the separator have no effect. Returns 0.
    virtual long Execute(const wchar_t* table, const wchar_t* dataFile, long batchSize,
                         std::vector<std::wstring> fields, const wchar_t* separator,
                         bool final) = 0;

protected:
    // Slot 41 with the database code; any failing code throws.
    static long CommitStaged(EDbType code, const wchar_t* table, bool final);
};

class CBulkInsertSQLServer : public CBulkInsert2 {
public:
    long Execute(const wchar_t* table, const wchar_t* dataFile, long batchSize,
                 std::vector<std::wstring> fields, const wchar_t* separator, bool final) override;
};

class CBulkInsertOracle : public CBulkInsert2 {
public:
    long Execute(const wchar_t* table, const wchar_t* dataFile, long batchSize,
                 std::vector<std::wstring> fields, const wchar_t* separator, bool final) override;
};

class CBulkInsertMySQL : public CBulkInsert2 {
public:
    long Execute(const wchar_t* table, const wchar_t* dataFile, long batchSize,
                 std::vector<std::wstring> fields, const wchar_t* separator, bool final) override;
};

// ---- update executants --------------------------------------------------------------------------

// The statements of a bulk update (the temporary table's CREATE, the index and the merge) are
// built in a text builder sized for the longest column list the savers write: an item's
// properties and a member and a system-member column for each of up to 128 dimensions pass 8195
// characters. A statement that would still be cut is refused, never sent.
inline constexpr size_t kBulkStatementCapacity = 32767;
using BulkStatementStream = CALCSTL::BasicStringStream<kBulkStatementCapacity>;

// A further match of a merge, for a model table that holds several item types under one key:
// assignments and both kinds of cost element share CostElement and are keyed by source and
// destination, so the model table's type column must also hold the update's item type. An empty
// column adds nothing.
struct CMergeTypeMatch {
    std::wstring column;
    long itemType = 0;
};

class CBulkUpdate2 {
public:
    virtual ~CBulkUpdate2() = default;
    // Merges the temporary table into the model table. columns: the temporary table's column
    // names, the first keyCount of them the key columns, the others the value columns. Runs the
    // index statement, then the UPDATE; returns 0.
    long Execute(const wchar_t* modelTable, const wchar_t* tempTable,
                 std::vector<std::wstring> columns, int keyCount)
    {
        return Execute(modelTable, tempTable, std::move(columns), keyCount, CMergeTypeMatch());
    }
    // The same, the model table's rows also matched on their item type.
    virtual long Execute(const wchar_t* modelTable, const wchar_t* tempTable,
                         std::vector<std::wstring> columns, int keyCount,
                         const CMergeTypeMatch& typeMatch) = 0;

    // The period and the scenario of a temporary table named "M<model>P<period>S<scenario>_<n>":
    // the numbers (as atoi reads them) right after the first "P" and after the first "S" that
    // follows it; 0 where there is none.
    void ExtractPS(const wchar_t* tempTable, short& period, short& scenario);

protected:
    // What every dialect needs of the arguments: the narrow table names, the key and value
    // columns, and the period and scenario of the temporary table. A key count below 1 is
    // refused; a count beyond the list makes every column a key.
    struct Merge {
        std::string modelTable;
        std::string tempTable;
        std::vector<std::string> keys;
        std::vector<std::string> values;
        short period = 0;
        short scenario = 0;
        std::string typeColumn; // empty: no match on the item type
        long itemType = 0;
    };
    Merge Prepare(const wchar_t* modelTable, const wchar_t* tempTable,
                  const std::vector<std::wstring>& columns, int keyCount,
                  const CMergeTypeMatch& typeMatch);
    // "CREATE INDEX IX_<temp> ON <temp>( <keys joined by ", "> )".
    static std::wstring IndexStatement(const std::string& tempTable,
                                       const std::vector<std::string>& keys);
    // The SQL Server or MySQL UPDATE: every column assigned from the temporary table, the rows
    // joined on the keys within the period and scenario (and on the item type when asked).
    static std::wstring JoinedUpdateStatement(const Merge& merge, EDbType type);
    // The index statement, then the SQL Server or MySQL UPDATE; returns 0.
    long MergeJoined(const wchar_t* modelTable, const wchar_t* tempTable,
                     const std::vector<std::wstring>& columns, int keyCount,
                     const CMergeTypeMatch& typeMatch, EDbType type);
    // The UPDATE of MergeJoined, without running anything.
    std::wstring JoinedUpdate(const wchar_t* modelTable, const wchar_t* tempTable,
                              const std::vector<std::wstring>& columns, int keyCount,
                              const CMergeTypeMatch& typeMatch, EDbType type);
    // Runs a statement through slot 6; any failing code throws.
    static void Run(const std::wstring& sql);
};

// The dialects that join the two tables (SQL Server, MySQL): every column assigned, keys included.
template <EDbType Db>
class CBulkUpdateJoined : public CBulkUpdate2 {
public:
    using CBulkUpdate2::Execute;
    long Execute(const wchar_t* modelTable, const wchar_t* tempTable,
                 std::vector<std::wstring> columns, int keyCount,
                 const CMergeTypeMatch& typeMatch) override
    {
        return MergeJoined(modelTable, tempTable, columns, keyCount, typeMatch, Db);
    }
    // The UPDATE that Execute runs after the index statement.
    std::wstring UpdateStatement(const wchar_t* modelTable, const wchar_t* tempTable,
                                 const std::vector<std::wstring>& columns, int keyCount,
                                 const CMergeTypeMatch& typeMatch)
    {
        return JoinedUpdate(modelTable, tempTable, columns, keyCount, typeMatch, Db);
    }
};

class CBulkUpdateSQLServer : public CBulkUpdateJoined<eDbSQLServer> {};

class CBulkUpdateMySQL : public CBulkUpdateJoined<eDbMySQL> {};

class CBulkUpdateOracle : public CBulkUpdate2 {
public:
    using CBulkUpdate2::Execute;
    // Runs nothing when the list holds no value column.
    long Execute(const wchar_t* modelTable, const wchar_t* tempTable,
                 std::vector<std::wstring> columns, int keyCount,
                 const CMergeTypeMatch& typeMatch) override;
};

// ---- holders ------------------------------------------------------------------------------------

class BulkInsertExecutant {
public:
    // The executant of the database type the host reports (slot 37).
    BulkInsertExecutant();
    explicit BulkInsertExecutant(EDbType type);
    ~BulkInsertExecutant();
    BulkInsertExecutant(const BulkInsertExecutant&) = delete;
    BulkInsertExecutant& operator=(const BulkInsertExecutant&) = delete;

    // Creates the executant of the type when the holder has none.
    void Create(EDbType type);
    long Execute(const wchar_t* table, const wchar_t* dataFile, long batchSize,
                 std::vector<std::wstring> fields, const wchar_t* separator, bool final);

private:
    std::unique_ptr<CBulkInsert2> m_pExecutant;
};

class BulkUpdateExecutant {
public:
    // The executant of the database type the host reports (slot 37).
    BulkUpdateExecutant();
    explicit BulkUpdateExecutant(EDbType type);
    ~BulkUpdateExecutant();
    BulkUpdateExecutant(const BulkUpdateExecutant&) = delete;
    BulkUpdateExecutant& operator=(const BulkUpdateExecutant&) = delete;

    // Creates the executant of the type when the holder has none.
    void Create(EDbType type);
    long Execute(const wchar_t* modelTable, const wchar_t* tempTable,
                 std::vector<std::wstring> columns, long keyCount);
    long Execute(const wchar_t* modelTable, const wchar_t* tempTable,
                 std::vector<std::wstring> columns, long keyCount,
                 const CMergeTypeMatch& typeMatch);

private:
    std::unique_ptr<CBulkUpdate2> m_pExecutant;
};

#endif // ORVIK_ENGINE_DB_BULK_EXECUTANTS_H
