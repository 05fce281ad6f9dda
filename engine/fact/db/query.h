// zeltMSCV2::CQuery: the fact engine's SQL object, bound to one model, period and scenario. It
// holds one database command (DBHelper), the database kind that the host reports and the
// schema version of the database, and runs the fact engine's statements: the model-reading
// queries, the DDL and indexes of its output tables, the model-state probes and the deletions of
// a pair's rows. Each statement is built as narrow text, widened and run after the previous
// rowset is closed; its rows are read from the command directly.
//
// Statements are composed in fixed buffers of 8195 characters; a statement that does not fit is
// refused (CZELTProcException) and never sent. The fragments below (model_table, col_def,
// create_index, drop_index) compose their pieces the same way.
//
// Output-table names reach the statements unquoted: every operation that takes one refuses a
// name that is not a plain identifier (ASCII letters, digits and "_") of at most 60 characters,
// with CZELTProcException(kSqlInvalidName), before any SQL is built; so "IX_" or "BM_" before
// the name and "Attr" after it still fit the 64 characters that MySQL allows.
#ifndef ORVIK_ENGINE_FACT_DB_QUERY_H
#define ORVIK_ENGINE_FACT_DB_QUERY_H

#include "engine/db/string_stream.h"
#include "engine/foundation/command_base.h"
#include "engine/foundation/db_type.h"
#include "engine/foundation/item_types.h"
#include "engine/report/cancel.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zeltMSCV2 {

// The schema version of the database.
struct DBVersion {
    int32_t major = 0;
    int32_t minor = 0;
};

// The product version that a schema version implies.
struct ProductVersion {
    int32_t major = 0;
    int32_t minor = 0;
};

// The longest output-table name the statements take.
inline constexpr size_t kMaxFactTableName = 60;

// True for a name of 1 to 60 ASCII letters, digits and "_".
bool IsFactTableName(const std::wstring& name);
bool IsFactTableName(const std::string& name);
// Throws CZELTProcException(kSqlInvalidName) unless IsFactTableName(name).
void RequireFactTableName(const std::wstring& name);
void RequireFactTableName(const std::string& name);

// The owner of a query's command object; holders read result rows from it directly.
class DBHelper {
public:
    DBHelper() = default;
    virtual ~DBHelper() = default;
    DBHelper(const DBHelper&) = delete;
    DBHelper& operator=(const DBHelper&) = delete;

    // The text of a column of the current row; the default when the text is empty.
    std::wstring GetWSTR(unsigned long ordinal, const wchar_t* defaultText);

    ATL::CCommandBase m_oCommand;
};

class CQuery : public DBHelper {
public:
    CQuery() = default;
    // Closes the command; a failing release is dropped.
    ~CQuery() override;

    // Keeps the ids, asks the host for the database kind and reads the schema version. The
    // connection text is not used: statements go through the host bridge.
    void Open(const std::wstring& connection, const long model, const short period,
              const short scenario);
    // Does nothing.
    long OpenDataSource(const std::wstring&) { return 0; }
    int64_t ModelId() const { return m_nModelId; }
    short PeriodId() const { return m_nPeriodId; }
    short ScenarioId() const { return m_nScenarioId; }
    EDbType DbType() const { return m_eDbType; }
    DBVersion SchemaVersion() const { return {m_nSchemaMajor, m_nSchemaMinor}; }

    // Both close the current rowset.
    void Close() { m_oCommand.Close(); }
    void CloseSession() { m_oCommand.Close(); }
    // Runs a statement that returns rows; the command's code (the flag has no effect). A cut
    // statement is refused (CZELTProcException), never run.
    int64_t OpenRowset(const CALCSTL::StringStream& sql, bool = false);
    int64_t OpenRowset(const std::wstring& sql, bool = false);
    // Runs a statement without rows; 0 (the flag has no effect).
    int64_t OpenRowsetExecuteSQL(const CALCSTL::StringStream& sql, bool = false);
    int64_t OpenRowsetExecuteSQL(const std::wstring& sql, bool = false);

    // The member level column: "Level" below schema 1.55, else "LevelId".
    std::string LevelCol() const;
    // The numeric attribute value column: "Value" below schema 1.60, else "NumericValue".
    std::string NumAttrValCol() const;

    // ---- reading the model (each leaves its rowset open for the caller) --------------------
    // Id, refnum, name of every dimension, by id.
    void SelectDim();
    // DimensionId, Id, ParentId, refnum, name, level of the members of every dimension but the
    // stage dimension (all dimensions when the id is 0 or less).
    void SelectDMem(const long stageDim);
    // The same columns for the stage dimension's members, by level and name.
    void SelectStgMem(const long stageDim);
    // moduleId, dimensionId: the dimensions of each module in display order.
    void SelectDefDim();
    // Type, Id, ModuleId, the eight measures and one member column per listed dimension of the
    // accounts and external units; of every period and scenario with the flag, else of the
    // query's pair.
    void SelectAccount(const std::vector<long>& dims, const bool allPeriods);
    // DestinationId and the summed entered cost of the pair.
    void SelectCEE();
    // Type, SourceId, DestinationId, Cost, AllocatedCost of every other cost element.
    void SelectCEA();
    // Id, ItemId of the pair's cycles, by cycle id.
    void SelectCycle();
    // Id, Refnum of the listed numeric attributes.
    void SelectNumAttr(const std::vector<long>& ids);
    // ItemId, AttributeId, value of the listed numeric attributes on accounts and external units.
    void SelectNumAttrAssoc(const std::vector<long>& ids);

    // ---- output tables ---------------------------------------------------------------------
    // Creates the fact table and its index unless the table exists.
    void CreateFactTbl(const std::wstring& table, const std::vector<std::wstring>& keys,
                       const std::vector<long>& attrs);
    // Ensures the usage table (the name followed by "Dim" or "Attr") and returns its name.
    std::wstring CreateDimUsageTbl(const std::wstring& table);
    std::wstring CreateAttrUsageTbl(const std::wstring& table);
    // Creates the fact index: in every database kind with the flag, else only on Oracle.
    void CreateFactIndex(const std::wstring& table, const bool always);
    // Drops the Oracle fact index; sends nothing on the other kinds.
    void DropFactIndex(const std::wstring& table);
    // Runs a composed statement without rows, unchanged.
    void UpdateFactTbl(const std::wstring& sql);
    // Has no effect.
    void CreateDimTbl(const std::wstring&, const std::vector<std::wstring>&, const std::vector<long>&) {}

    // ---- state of the model ----------------------------------------------------------------
    // The pair's calculation status is 1 or 4.
    bool IsCalculated();
    // The model's default output quantity; 0 when none is stored.
    double DefaultOutputQty();
    // The model's options text, "<ModelOptions/>" when empty. A failed open throws
    // algo_db_error(3299). The rowset stays open.
    std::wstring GetModelPropertiesXML();
    // The model's name, empty when not found. The rowset stays open.
    std::wstring GetModelName();
    // The newest SchemaVersion row; (0, 0) when there is none. The rowset stays open.
    DBVersion GetSchemaVersionInternal();
    // The name of the query's period or scenario; empty when there is none. The rowset stays
    // open.
    std::wstring GetPeriodName();
    std::wstring GetScenarioName();
    // (6, 3) from schema 1.48 on, (6, 2) below it, (0, 0) for a major other than 1.
    ProductVersion BrixVersion() const;

    // ---- probes and maintenance (the host's database kind is asked at each call) ----------
    // The table exists (a count of exactly 1); false for another database kind.
    bool TableExists(const std::wstring& table);
    bool TableExists(const std::string& table);
    // The Oracle fact index exists; false without a statement on the other kinds.
    bool IndexExists(const std::wstring& table);
    bool IndexExists(const std::string& table);
    // Opens a rowset without rows on the table (switch 0) or on its per-model form.
    void SelectNoRows(const std::wstring& table, const long perModel);
    // The columns of the open rowset; 0 when none is open.
    long GetColumnCount();
    std::wstring GetColumnName(unsigned long ordinal);
    // Delete the pair's rows of the fact table, or of its usage tables ("Attr", "Dim" after
    // the name); nothing is sent for another database kind.
    void DeleteFacts(const std::wstring& table);
    void DeleteAttrUsage(const std::wstring& table);
    void DeleteDimUsage(const std::wstring& table);
    // Has no effect.
    void SetMSCFactReady() {}
    // 1 when the database's collation finds the texts equal, else 0 (also without a row).
    int CompareNoCaseDB(const std::wstring& a, const std::wstring& b);

private:
    std::wstring ReadName(const char* statement, short id);
    // The existence probe of a checked name.
    bool ProbeTable(const std::string& table);
    std::wstring CreateUsageTbl(const std::wstring& table, const char* suffix, const char* column);
    void Delete(const std::wstring& table, const char* suffix);
    // One row of the open rowset counts 1.0 exactly.
    bool CountIsOne();

    int64_t m_nModelId = 0;
    short m_nPeriodId = 0;
    short m_nScenarioId = 0;
    int32_t m_nSchemaMajor = 0;
    int32_t m_nSchemaMinor = 0;
    EDbType m_eDbType = EDbType(0);
};

// ---- SQL fragments ------------------------------------------------------------------------

// A piece of SQL text composed when it is constructed, with the statement buffer's capacity and
// append rule; appended to a statement with operator<<.
class sql_fragment {
public:
    const char* c_str() const { return m_text.c_str(); }
    size_t length() const { return m_text.length(); }
    bool IsCut() const { return m_text.IsCut(); }

protected:
    sql_fragment() = default;

    CALCSTL::StringStream m_text;
};

// A table reference. From (query, name[, alias]): "M", the model id, "_", the name and, with an
// alias, a blank and the alias. From (name, database kind): "dbo." before the name on SQL
// Server, the name alone otherwise; the name must be an output-table name.
class model_table : public sql_fragment {
public:
    model_table(const CQuery& query, const std::string& name);
    model_table(const CQuery& query, const std::string& name, const std::string& alias);
    model_table(const std::string& name, const EDbType db);
};

// One column definition: the name (with the number right after it in the numbered form), two
// blanks, the column type of the data type for the query's database kind, two blanks, "NULL"
// or "NOT NULL".
class col_def : public sql_fragment {
public:
    col_def(const CQuery& query, const std::string& name, const EDataType type, const bool nullable);
    col_def(const CQuery& query, const std::wstring& name, const EDataType type, const bool nullable);
    col_def(const CQuery& query, const std::string& name, const int number, const EDataType type,
            const bool nullable);

private:
    void Render(const CQuery& query, const char* name, const EDataType type, const bool nullable);
};

// The CREATE INDEX statement of the fact index ("IX_" or, on Oracle, "BM_" and the table name)
// for the query's database kind; empty for another kind.
class create_index : public sql_fragment {
public:
    create_index(const CQuery& query, const std::string& table, const std::string& columns);
};

// The DROP INDEX statement of the Oracle fact index; empty on every other kind. The column list
// is not used.
class drop_index : public sql_fragment {
public:
    drop_index(const CQuery& query, const std::string& table, const std::string& columns);
};

// Appends a fragment's text (model_table, col_def, create_index, drop_index); a cut fragment
// makes the statement cut.
template <class Stream>
Stream& operator<<(Stream& stream, const sql_fragment& fragment)
{
    stream.Append(fragment.c_str(), fragment.length(), fragment.IsCut());
    return stream;
}

// ---- the cube-data status word --------------------------------------------------------------

inline ECubeDataStatus operator|(const ECubeDataStatus a, const ECubeDataStatus b)
{
    return static_cast<ECubeDataStatus>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}

inline ECubeDataStatus operator&(const ECubeDataStatus a, const ECubeDataStatus b)
{
    return static_cast<ECubeDataStatus>(static_cast<uint32_t>(a) & static_cast<uint32_t>(b));
}

inline ECubeDataStatus operator~(const ECubeDataStatus a)
{
    return static_cast<ECubeDataStatus>(~static_cast<uint32_t>(a));
}

} // namespace zeltMSCV2

#endif // ORVIK_ENGINE_FACT_DB_QUERY_H
