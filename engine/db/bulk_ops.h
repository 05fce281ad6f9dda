// Bulk insert and update: CBulkIns appends rows to one database table, the model table of an
// item type ("M<model>_<table>") or a table the caller names; CBulkUpd changes columns of existing
// rows of an item type's model table through a temporary table; CBulkOpFactory creates and
// destroys the operations.
//
// Calling order: BeginBulkInsertOp, OpenAll, per row the setters (Reset first where every unset
// column is to be NULL) and Insert, then Commit(true), optionally CloseAll, and
// EndBulkInsertOp. Insert loads the staged rows after every 100000th row; a text row is blanked
// after it is handed on (its unset columns are NULL in the next row), the doubles-only row of
// item type 62 keeps its values.
//
// Each operation owns the fast-load rowset of the command record's database type; the rowset
// maps the table's columns and stages the rows through the host (engine/db/rowset_fast_load.h).
// Failures of the host arrive as CZELTProcException and pass through unchanged; a database type
// other than 1, 2 and 5 and a caller's table name that is no identifier are refused with it.
#ifndef ORVIK_ENGINE_DB_BULK_OPS_H
#define ORVIK_ENGINE_DB_BULK_OPS_H

#include "engine/db/rowset_fast_load.h"
#include "engine/foundation/db_type.h"
#include "engine/foundation/model_types.h"

#include <memory>
#include <string>
#include <vector>

class CModel;

class CBulkIns {
public:
    // Both counts 0; the rowset of the database type (refused unless 1, 2 or 5), given the model,
    // the item type (which chooses the row kind) and the database type.
    CBulkIns(CModel& model, const EItemType type, EDbType dbType);
    // Closes as CloseAll does (a failing close is dropped) and deletes the rowset. Rows handed on
    // since the last commit are not loaded.
    virtual ~CBulkIns();
    CBulkIns(const CBulkIns&) = delete;
    CBulkIns& operator=(const CBulkIns&) = delete;

    // ---- the virtual operations, in table order -------------------------------------------------
    // Opens the model table (null or empty table) or the named table, which must be an
    // identifier: maps its columns and opens the host's staging for it. Returns the rowset's
    // OpenRowset result.
    virtual long OpenAll(const wchar_t* table);
    // The older column mapping, without the system-member flag columns: opens the table and
    // returns the result of opening it.
    virtual long OpenFastLoadRowset();
    // Hands the current row on and, at every 100000th row, loads the batch (Commit(false)).
    // Returns the rowset's negative result, the commit's result, or 0.
    virtual long Insert();
    // Loads the pending rows in the one-line scope "Write to database" (count: the rows, units
    // "rows"); final false keeps the host's staging open for more rows. Returns 0. A failed load
    // leaves both counts as they were.
    virtual long Commit(bool final);
    // The table the operation writes: the named table, else the model table.
    virtual const char* TableName();
    virtual std::wstring TableNameW();
    // Slots 7 to 20 forward to the rowset's operation of the same name.
    virtual long OpenRowset();
    virtual long CloseRowset();
    virtual bool PropExists(const EProperty prop);
    virtual bool StageExists(const EProperty stage);
    virtual bool AttrExists(const EProperty attributeId);
    virtual bool DimExists(const EProperty dimensionId);
    virtual bool SetPropNull(const EProperty prop);
    virtual bool SetStageNull(const short stage);
    virtual bool SetAttrNull(const long attributeId);
    virtual bool SetDimNull(const long dimensionId);
    virtual bool SetStage(const short stage, const long id);
    virtual bool SetAttr(const long attributeId, const double& value);
    virtual bool SetDim(const long dimensionId, const long memberId);
    virtual void Reset();

    // Ends the table access and keeps the operation: closes the column list, empties the
    // property map and the table names, and sets the current row back to NULL.
    void CloseAll();

    // ---- values ---------------------------------------------------------------------------------
    // The property's column of the current row; false when the table has none. A double of
    // 1.618e300 is NULL. Text into a doubles-only row stops the process.
    bool SetProp(const EProperty prop, bool value) { return m_pRowset->SetProp(prop, value); }
    bool SetProp(const EProperty prop, short value) { return m_pRowset->SetProp(prop, value); }
    bool SetProp(const EProperty prop, int value) { return m_pRowset->SetProp(prop, value); }
    bool SetProp(const EProperty prop, long value) { return m_pRowset->SetProp(prop, value); }
    bool SetProp(const EProperty prop, unsigned long value)
    {
        return m_pRowset->SetProp(prop, value);
    }
    bool SetProp(const EProperty prop, const double& value)
    {
        return m_pRowset->SetProp(prop, value);
    }
    bool SetProp(const EProperty prop, const wchar_t* value)
    {
        return m_pRowset->SetProp(prop, value);
    }
    bool SetProp(const EProperty prop, const std::wstring& value)
    {
        return m_pRowset->SetProp(prop, value.c_str());
    }
    // The dimension's system-member flag column of the current row; false without one.
    bool SetIsSystem(const long dimensionId, bool isSystem);

    // The same setters by 1-based column ordinal, without a lookup; always true.
    bool SetProp(unsigned long ordinal, bool value) { return SetByOrdinal(ordinal, value); }
    bool SetProp(unsigned long ordinal, short value) { return SetByOrdinal(ordinal, value); }
    bool SetProp(unsigned long ordinal, int value) { return SetByOrdinal(ordinal, value); }
    bool SetProp(unsigned long ordinal, long value) { return SetByOrdinal(ordinal, value); }
    bool SetProp(unsigned long ordinal, unsigned long value)
    {
        return SetByOrdinal(ordinal, value);
    }
    bool SetProp(unsigned long ordinal, const double& value)
    {
        return SetByOrdinal(ordinal, value);
    }
    bool SetProp(unsigned long ordinal, const wchar_t* value)
    {
        return SetByOrdinal(ordinal, value);
    }
    bool SetProp(unsigned long ordinal, const std::wstring& value)
    {
        return SetByOrdinal(ordinal, value.c_str());
    }

    // ---- small operations -----------------------------------------------------------------------
    unsigned long BatchSize() const { return kBulkBatchSize; }
    unsigned long PendingRows() const { return m_nPending; }
    unsigned long TotalRows() const { return m_nTotal; }
    CRowsetFastLoad* Rowset() { return m_pRowset.get(); }
    // The 0-based position of the first column of that name (0 when none).
    unsigned long Ordinal(std::wstring name);
    // No effect; true.
    bool SetStatus(unsigned long ordinal, unsigned long status);
    bool SetNull(unsigned long ordinal);
    // The fast-load switch of the operation's interface; nothing calls it, and no database
    // type has a fast load.
    void SetFastLoadEnabled() { m_bFastLoad = true; }
    bool GetFastLoadEnabled() const { return m_bFastLoad; }
    bool IsFastLoadEnabled(EDbType) const { return false; }
    // Creates and keeps the rowset of the database type, as the constructor does.
    void CreateMyBase(EDbType dbType);

protected:
    // Opens the operation on a table: the rowset's data source and column mapping, then, unless
    // fast load is set, the host's staging for the table. Returns OpenRowset's result.
    long OpenOn(const std::wstring& table);
    // Hands the current row to the rowset and blanks a text row. Returns the rowset's result.
    long HandOn();
    template <class T>
    bool SetByOrdinal(unsigned long ordinal, T value)
    {
        m_pRowset->SetValue(value, static_cast<long>(ordinal));
        return true;
    }
    // The steps of CloseAll.
    void Close();

    bool m_bFastLoad = false;
    unsigned long m_nPending = 0;
    unsigned long m_nTotal = 0;
    std::unique_ptr<CRowsetFastLoad> m_pRowset;
};

// Bulk update: its rows are loaded into a temporary table made for the operation
// ("M<model>P<period>S<scenario>_<n>", n unique to the operation), which one index and one UPDATE
// then merge into the item type's model table by its key columns within the model's period and
// scenario; the temporary table is discarded after the merge and dropped, where it still exists,
// when the operation is destroyed (also without a commit or after a failure).
//
// Calling order: BeginBulkUpdateOp, OpenAll, per row the setters and Insert, one Commit(true),
// EndBulkUpdateOp. Every row is staged and all are loaded by the one commit. The property list
// begins with the item type's keys other than PeriodId and ScenarioId (see
// engine/db/rowset_fast_load.h); a list that does not, or a property without a column type, is
// refused with CZELTProcException when the operation is created.
class CBulkUpd : public CBulkIns {
public:
    // The rowset of the database type with the update's properties, in the caller's order, and
    // its dimension ids, ascending; the temporary table's number is drawn.
    CBulkUpd(CModel& model, const EItemType type, EDbType dbType,
             const std::vector<EProperty>& props, const std::vector<long>& dims);
    // Drops the temporary table where it still exists (a failing drop is dropped), then closes
    // as CBulkIns does.
    ~CBulkUpd() override;

    // Creates the temporary table and opens the operation on it; the argument is not used.
    long OpenAll(const wchar_t* table) override;
    // Hands the current row on (a text row is blanked afterwards); nothing is counted or loaded.
    long Insert() override;
    // Loads the rows into the temporary table; when that returns 0, merges them into the model
    // table (only when a row was inserted) and discards the temporary table. Returns the load's
    // result.
    long Commit(bool final) override;
    // The temporary table's name (TableNameW: the same as wide text).
    const char* TableName() override;
    // The item type's model table.
    const char* ModelTableName();
    int TempTableNumber() const { return m_nRandom; }

private:
    int m_nRandom;
};

class CBulkOpFactory {
public:
    // A new operation for the item type's model table, with the database type of the model's
    // command record (refused unless 1, 2 or 5).
    static CBulkIns* BeginBulkInsertOp(CModel& model, const EItemType type);
    // Closes the operation, never throwing (destructors call it), and destroys it; a null pointer
    // is ignored.
    static void EndBulkInsertOp(CBulkIns* op);
    // A new update of the item type's model table with the database type of the model's command
    // record: the properties of the temporary table and the dimensions whose member and
    // system-member columns it carries.
    static CBulkUpd* BeginBulkUpdateOp(CModel& model, const EItemType type,
                                       const std::vector<EProperty>& props,
                                       const std::vector<long>& dims);
    // Destroys the operation, which drops its temporary table; a null pointer is ignored.
    static void EndBulkUpdateOp(CBulkUpd* op);
    // The database type the host reports.
    static int GetDbType();
};

#endif // ORVIK_ENGINE_DB_BULK_OPS_H
