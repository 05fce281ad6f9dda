// CRowsetFastLoad: the table side of one bulk operation. It names the tables involved (the table
// being loaded, the item type's model table, the temporary table of an update), reads the column
// list of the table being loaded and maps each column to a property, a stage number, an
// attribute id, a dimension id or a dimension's system-member flag, holds the current row (text
// or, for item type 62, doubles only), hands finished rows to its data-set writer and has the
// writer load them on commit.
//
// Column mapping, per column in table order, the first rule that applies:
//   a. the column name is a property's column name (any case): that property;
//   b. "Stage" + number, c. "Attribute" + number, d. "Dim" + number, e. "IsSystemDim" + number
//      (prefixes in any case; the number is the leading digits right after the prefix and must be
//      above 0): that stage, attribute, dimension or dimension's flag;
//   otherwise the column is left unset in every row. A key keeps the first column mapped to it.
//
// The per-database classes carry what differs by database about an update's temporary table:
// its CREATE, its drop, the statement that discards it after the merge, and the hand-over of the
// merge to the update executant (engine/db/bulk_executants.h).
//
// An update's temporary table has one column per property of the update, in the caller's order,
// typed by the catalogue's column type of the property's data type for the database (the data
// type 10, which has none, as a small integer; a property with neither is refused), NOT NULL for
// the item type's key properties; then a member column "Dim<d>" and a system-member column
// "IsSystemDim<d>" per dimension id d, ascending. The property list must begin with the item
// type's keys other than PeriodId and ScenarioId, in any order: the merge matches that many
// leading columns, and period and scenario by the temporary table's name.
#ifndef ORVIK_ENGINE_DB_ROWSET_FAST_LOAD_H
#define ORVIK_ENGINE_DB_ROWSET_FAST_LOAD_H

#include "engine/db/bulk_executants.h"
#include "engine/db/bulk_rows.h"
#include "engine/foundation/command_base.h"
#include "engine/foundation/db_type.h"
#include "engine/foundation/model_types.h"

#include <string>
#include <utility>
#include <vector>

class CModel;
class CPropertyTrait;
struct CTempTableDialect;

// The number of a new temporary table's name: a process-wide sequence from a random start, so
// that no two operations of one process share a name and two processes hardly ever do.
int NextTempTableNumber();

// The prefixes of the numbered columns.
extern const wchar_t szStagePrefix[];
extern const wchar_t szAttrPrefix[];
extern const wchar_t szDimPrefix[];
extern const wchar_t szIsSystemPrefix[];

// Keys (property ids, stage numbers, attribute or dimension ids) to 1-based column ordinals,
// in key order. A key keeps the first column entered for it. Keys that lie close together (the
// usual case) are also indexed directly, so that a row's values cost no search.
class CBulkColumnMap {
public:
    // False, and nothing changes, when the key is present already.
    bool Insert(long key, unsigned long ordinal);
    // The key's ordinal; 0 when the key is absent.
    unsigned long Find(long key) const;
    bool Contains(long key) const { return Find(key) != 0; }
    void clear();
    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    const std::vector<std::pair<long, unsigned long>>& Entries() const { return m_entries; }

private:
    std::vector<std::pair<long, unsigned long>> m_entries;
    // The ordinal of key m_nDenseBase + i at index i (0: none), when the keys span few numbers.
    std::vector<unsigned long> m_vecDense;
    long m_nDenseBase = 0;
};

class CRowsetFastLoad : public ATL::CCommandBase {
public:
    // The writer is told the batch size 100000 (it has no use for it).
    CRowsetFastLoad();
    ~CRowsetFastLoad() override;

    // ---- the virtual operations, in table order -------------------------------------------------
    // No effect.
    virtual void CloseAll() {}
    // The writer's Execute(final): loads the staged rows into the writer's table. Returns 0.
    virtual long Commit(bool final);
    // Return 0 without effect.
    virtual long OpenDataSource() { return 0; }
    virtual long OpenFastLoadRowset() { return 0; }
    // Opens the column list of TableName() (slot 5), sizes the current row to it and maps the
    // columns. Returns 0.
    virtual long OpenRowset();
    // Closes the column list. Returns 0.
    virtual long CloseRowset();
    // Hands the current row to the writer, which stages it in the host. Returns 0.
    virtual long InsertRow();
    // The temporary table of an update: no effect here; the per-database classes act.
    virtual void CreateTempTable() {}
    virtual void DropTempTable() {}
    virtual void UpdateModelTable() {}
    virtual const wchar_t* UpdateSQL() { return m_strUpdateSQL.c_str(); }
    virtual const wchar_t* DeleteSQL() { return m_strDeleteSQL.c_str(); }
    // The table being loaded; when none is named yet, a temporary table name
    // "M<model>P<period>S<scenario>_<n>" is formed and kept, n the rowset's temporary number
    // (drawn by NextTempTableNumber on first use unless the operation set one).
    virtual const char* TableName();
    virtual std::wstring TableNameW();
    // "M<model>_<item type's table>", formed on first use and kept.
    virtual const char* ModelTableName();
    virtual const char* TablePrefix() const { return ""; }
    // The property column's type (5 numeric, 130 text) and length; 0 without a column.
    virtual unsigned short GetPropType(const EProperty prop);
    virtual unsigned long GetPropLength(const EProperty prop);
    // Whether the key has a column. The stage, attribute and dimension tests take their number
    // with the property type.
    virtual bool PropExists(const EProperty prop);
    virtual bool StageExists(const EProperty stage);
    virtual bool AttrExists(const EProperty attributeId);
    virtual bool DimExists(const EProperty dimensionId);
    // The key's column of the current row: false, and nothing stored, without one.
    virtual bool SetPropNull(const EProperty prop);
    virtual bool SetStageNull(const short stage);
    virtual bool SetAttrNull(const long attributeId);
    virtual bool SetDimNull(const long dimensionId);
    virtual bool SetStage(const short stage, const long id);
    virtual bool SetAttr(const long attributeId, const double& value);
    virtual bool SetDim(const long dimensionId, const long memberId);
    // Every column of the current row back to NULL.
    virtual void Reset();
    virtual bool SetIsSystem(const long dimensionId, const bool isSystem);

    // ---- configuration --------------------------------------------------------------------------
    void SetModel(CModel& model) { m_pModel = &model; }
    CModel* GetModel() { return m_pModel; }
    // Stores the type; item type 62 switches to the doubles-only row. Logs the row kind as the
    // one-line scope "RowsetFastLoad - doubles only " or "RowsetFastLoad - mixed ".
    void SetItemType(EItemType type);
    EItemType GetItemType() const { return m_eItemType; }
    void SetDbType(EDbType type) { m_eDbType = type; }
    // Reads the database type again from the model's command record and keeps it.
    EDbType GetDbType();
    bool IsDoublesOnly() const { return m_bDoublesOnly != 0; }

    // 0 when prefix is a prefix of text without regard to case (C library toupper); otherwise the
    // difference of the first characters that differ (prefix's minus text's).
    int cmplefti(const wchar_t* prefix, const wchar_t* text) const;

    // ---- values by property and by ordinal ------------------------------------------------------
    // The property's column of the current row; false without one. A double equal to 1.618e300
    // is NULL. A doubles-only row takes no text (the process stops).
    template <class T>
    bool SetProp(const EProperty prop, T value)
    {
        const unsigned long ordinal = m_mapProps.Find(prop);
        if (ordinal == 0)
            return false;
        SetValue(value, static_cast<long>(ordinal));
        return true;
    }
    // Into the current row by 1-based ordinal, without a lookup.
    void SetValue(const wchar_t* value, long ordinal);
    void SetValue(const std::wstring& value, long ordinal) { SetValue(value.c_str(), ordinal); }
    void SetValue(double value, long ordinal);
    void SetValue(float value, long ordinal);
    void SetValue(short value, long ordinal);
    void SetValue(int value, long ordinal);
    void SetValue(long value, long ordinal);
    void SetValue(unsigned long value, long ordinal);
    void SetValue(bool value, long ordinal);

    // ---- the columns of an update's temporary table ---------------------------------------------
    // The update's properties in the caller's order and its dimension ids, sorted ascending
    // (duplicates stay).
    void SetUpdateColumns(const std::vector<EProperty>& props, const std::vector<long>& dims);
    const std::vector<long>& UpdateDimensions() const { return m_vecDims; }
    // The temporary table's column names, as CreateTempTable recorded them.
    const std::vector<std::wstring>& TempColumns() const { return m_vecTempColumns; }
    // The number in the temporary table's name.
    void SetTempTableNumber(int number) { m_nTempNumber = number; }
    // The number of key columns the merge matches: the item type's key properties other than
    // PeriodId and ScenarioId. CZELTProcException(kBulkInvalidKeys) unless the update's
    // properties begin with exactly those, in any order.
    int KeyCount() const;
    // Refuses, with CZELTProcException and before any statement, an update whose key columns
    // KeyCount refuses or one of whose properties has no column type.
    void CheckUpdateColumns() const;
    // The match on the item type that a merge into a table of several item types needs
    // (assignments and cost elements); empty for every other item type.
    CMergeTypeMatch MergeTypeMatch() const;

    // ---- what the bulk operations reach ---------------------------------------------------------
    // Maps the columns of TableName(): with isSystem false the system-member flag columns stay
    // unmapped. Returns the result of opening the column list.
    long MapTableColumns(bool isSystem);
    void SetTableName(const char* name) { m_strTableName = name ? name : ""; }
    bool HasTableName() const { return !m_strTableName.empty(); }
    // Empties the property map, leaving the numbered maps.
    void ClearPropertyMap() { m_mapProps.clear(); }
    // Empties the table name and the model table name, so that they are formed again.
    void ClearTableNames();
    CBulkOpsDataSetWriter& DataSetWriter() { return m_oDataSetWriter; }
    const CBulkColumnMap& PropertyMap() const { return m_mapProps; }
    const CBulkColumnMap& StageMap() const { return m_mapStages; }
    const CBulkColumnMap& AttributeMap() const { return m_mapAttrs; }
    const CBulkColumnMap& DimensionMap() const { return m_mapDims; }
    const CBulkColumnMap& IsSystemMap() const { return m_mapIsSystem; }
    bool MergePending() const { return m_bMergePending; }

protected:
    // Stores into the key's column of the current row: false without one.
    template <class T>
    bool SetByKey(const CBulkColumnMap& map, long key, T value)
    {
        const unsigned long ordinal = map.Find(key);
        if (ordinal == 0)
            return false;
        SetValue(value, static_cast<long>(ordinal));
        return true;
    }
    // NULL into the key's column of the current row: false without one.
    bool SetNullByKey(const CBulkColumnMap& map, long key);
    // The numbered family of a column name and its number; null when the name has none.
    CBulkColumnMap* NumberedColumn(const std::wstring& name, bool isSystem, long& number);

    // ---- the temporary table's steps, told once for the three databases -------------------------
    // The type text of a property's temporary column (with its leading blank); refused with
    // CZELTProcException when the property has none.
    std::string TempColumnType(EProperty prop, const CTempTableDialect& dialect) const;
    void CreateTempTableAs(const CTempTableDialect& dialect);
    void MergeIntoModelTable();
    const wchar_t* DeleteSQLAs(const CTempTableDialect& dialect);
    // Runs a statement without rows on a query object made for it.
    void RunStatement(const std::wstring& sql);
    // True when the temporary table exists (the database's catalogue asked).
    bool TempTableExists();

    CBulkOpsFileWriter m_oFileWriter;
    CBulkOpsDataSetWriter m_oDataSetWriter;
    EDbType m_eDbType = EDbType(0);
    bool m_bRowInserted = false;
    bool m_bMergePending = false;
    CModel* m_pModel = nullptr;
    EItemType m_eItemType = EItemType(0);
    CBulkColumnMap m_mapProps;
    CBulkColumnMap m_mapStages;
    CBulkColumnMap m_mapAttrs;
    CBulkColumnMap m_mapDims;
    CBulkColumnMap m_mapIsSystem;
    std::string m_strTableName;
    std::vector<std::wstring> m_vecTempColumns;
    std::vector<EProperty> m_vecProps;
    std::vector<long> m_vecDims;
    std::string m_strModelTableName;
    std::wstring m_strUpdateSQL;
    std::wstring m_strDeleteSQL;
    CBulkOpRow m_oTextRow;
    CBulkOpDblRow m_oDblRow;
    short m_bDoublesOnly = 0;
    int m_nTempNumber = -1; // none drawn yet
};

// The fast-load rowsets of the three database types. Each creates, drops and discards an update's
// temporary table in its database's dialect:
//   Oracle:     CREATE TABLE <name>(<columns>) NOLOGGING; dropped with CASCADE CONSTRAINTS when
//               the catalogue has it; discarded by DROP TABLE.
//   SQL Server: CREATE TABLE dbo.<name> ([<columns>]) ON [PRIMARY]; dropped by a statement that
//               tests for the table itself; discarded by DELETE (the drop follows at the end).
//   MySQL:      CREATE TABLE <name> (`<columns>`) ; dropped when the catalogue has it; discarded
//               by DROP TABLE.
// Destroying a rowset never drops its table: the bulk update does that first.
class CRowsetFastLoadOracle : public CRowsetFastLoad {
public:
    // Drops a table of the temporary name, then creates the temporary table and records its
    // column names. A refused column list sends nothing.
    void CreateTempTable() override;
    // Drops the temporary table when it exists.
    void DropTempTable() override;
    // When a row was inserted, merges the temporary table into the model table through the
    // writer; then, in the one-line scope "Delete Temp Data", runs DeleteSQL.
    void UpdateModelTable() override;
    // The discard statement, formed on the first call and kept.
    const wchar_t* DeleteSQL() override;
};

class CRowsetFastLoadSQLServer : public CRowsetFastLoad {
public:
    void CreateTempTable() override;
    void DropTempTable() override;
    void UpdateModelTable() override;
    // The update executant's UPDATE of the model table from the temporary table, formed on the
    // first call and kept. Nothing runs it.
    const wchar_t* UpdateSQL() override;
    const wchar_t* DeleteSQL() override;
    const char* TablePrefix() const override { return "dbo."; }
};

class CRowsetFastLoadMySQL : public CRowsetFastLoad {
public:
    void CreateTempTable() override;
    void DropTempTable() override;
    void UpdateModelTable() override;
    const wchar_t* UpdateSQL() override;
    const wchar_t* DeleteSQL() override;
};

#endif // ORVIK_ENGINE_DB_ROWSET_FAST_LOAD_H
