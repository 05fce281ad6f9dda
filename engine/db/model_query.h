// CModelQuery: the engine's query object for the model database. One object runs one statement
// at a time on its own database command object and lets the caller walk the rows and read typed
// column values with a default for NULL.
//
// - Generic reads: Open and its module and dimension forms generate the SELECT of an item type's
//   properties from the property catalogue (BuildSelect, SQLComplete) and open it.
// - Generic deletions: OpenDelete and OpenDelete2 generate and run the DELETE of an item type's
//   rows (BuildDelete, SQLComplete).
// - Text runners: open or execute a statement built elsewhere.
//
// Column numbers are 1-based. A numeric column holding 1.618e300 is NULL; a text column never is.
// Host failures surface as CZELTProcException from the command object; a statement that did not
// fit its buffer is refused with CZELTProcException before anything reaches the host.
#ifndef ORVIK_ENGINE_DB_MODEL_QUERY_H
#define ORVIK_ENGINE_DB_MODEL_QUERY_H

#include "engine/db/string_stream.h"
#include "engine/foundation/command_base.h"
#include "engine/foundation/db_type.h"
#include "engine/foundation/model_types.h"
#include "engine/foundation/variant.h"

#include <string>
#include <vector>

class CModel;

// Statement kinds of SQLComplete.
enum EQryType {
    eQrySelect = 0,
    eQryDelete = 1,
};

class CModelQuery {
public:
    CModelQuery() = default;
    // The command object closes itself on destruction (a failing release is dropped).
    virtual ~CModelQuery() = default;
    CModelQuery(const CModelQuery&) = delete;
    CModelQuery& operator=(const CModelQuery&) = delete;

    // ---- generic reads (the open's result, 0 on success) -----------------------------------------
    // The listed properties of the item type; column i is the i-th property (1167 expands to the
    // dimension columns of the model). Sets the result-column list to the properties.
    long Open(CModel& model, const EItemType type, const std::vector<EProperty>& properties,
              const std::vector<long>& ids, const EQryFlags flags);
    // Only the items of one module (5: every module). The ids and flags are not used.
    long Open(CModel& model, EModule module, const EItemType type,
              const std::vector<EProperty>& properties, const std::vector<long>& ids,
              const EQryFlags flags);
    // Only the members of one dimension. The ids and flags are not used.
    long Open(CModel& model, long dimensionId, const EItemType type,
              const std::vector<EProperty>& properties, const std::vector<long>& ids,
              const EQryFlags flags);

    // ---- generic deletions (0) -----------------------------------------------------------------
    // Deletes the rows of the item type (of the model's period and scenario for a periodic table)
    // whose id is listed; with no ids every such row when all is true, nothing when it is false.
    long OpenDelete(CModel& model, const EItemType type, const std::vector<long>& ids, bool all);
    long OpenDelete2(CModel& model, const EItemType type, const std::vector<long>& ids, bool all);

    // ---- text runners ------------------------------------------------------------------------------
    // Open path: the open's result, the result left ready for MoveNext.
    long OpenSelect(CModel& model, CALCSTL::StringStream& sql);
    long OpenSelect(long model, CALCSTL::StringStream& sql) const;
    long OpenUpdate(CModel& model, CALCSTL::StringStream& sql);
    long OpenUpdate(long model, CALCSTL::StringStream& sql) const;
    long OpenRowset(CALCSTL::StringStream& sql, const bool = false);
    long OpenRowset(const wchar_t* sql, const bool = false);
    // Execute path: 0, the command left closed.
    long OpenDDL(CModel& model, CALCSTL::StringStream& sql);
    long OpenDDL(CModel& model, std::wstring& sql);
    long OpenDDL(long model, CALCSTL::StringStream& sql) const;
    long OpenDDL(long model, std::wstring& sql) const;
    long OpenDelete(CModel& model, CALCSTL::StringStream& sql);
    long OpenDelete(CModel& model, const wchar_t* sql);
    long OpenDelete2(CModel& model, CALCSTL::StringStream& sql);
    long OpenDelete2(CModel& model, const wchar_t* sql);
    long OpenRowsetDelete(CALCSTL::StringStream& sql);
    long OpenRowsetDelete(const wchar_t* sql);
    long OpenRowsetDelete2(CALCSTL::StringStream& sql);
    long OpenRowsetDelete2(const wchar_t* sql);
    long OpenRowsetExecuteSQL(CALCSTL::StringStream& sql, const bool = false);
    long OpenRowsetExecuteSQL(std::wstring& sql, const bool = false);
    long OpenRowsetExecuteSQL(const wchar_t* sql, const bool = false);
    // Executes, then closes once more.
    long Execute(const wchar_t* sql);

    // ---- row walk ----------------------------------------------------------------------------------
    // 0 when a row is current after the call; the first call after an open keeps the first row.
    long MoveNext();
    void Close();

    // ---- typed getters: the column's value, or the default for NULL ------------------------------
    long GetItemId(CModel& model, unsigned long col, const long def);
    // The 16-bit getters keep the default in a 16-bit slot.
    EItemType GetItemType(CModel& model, unsigned long col, const EItemType def);
    EProperty GetEProperty(CModel& model, unsigned long col, const EProperty def);
    EAttributeType GetAttributeType(CModel& model, unsigned long col, const EItemType def);
    short GetSmallItemId(CModel& model, unsigned long col, const short def);
    double GetDouble(CModel& model, unsigned long col, const double def);
    // False once the rows are exhausted.
    bool GetBool(CModel& model, unsigned long col, const bool def);
    std::wstring GetWSTR(unsigned long col);
    std::wstring GetWSTR(CModel& model, unsigned long col);
    std::wstring GetNText(CModel& model, unsigned long col);
    std::wstring GetNTextBS(CModel& model, unsigned long col);
    // An empty text leaves the destination unchanged; the buffer must hold the text.
    void GetWSTR(unsigned long col, wchar_t* out);
    void GetWSTR(unsigned long col, std::wstring* out);
    bool IsNull(unsigned long col);
    // NULL: type 1; data types 2 and 10: long; 3: long; 5: double; 11: the 16-bit value; any
    // other data type: type 1. Always true.
    bool GetVariant(unsigned long col, const EDataType type, CCALCVariant& value);

    // The fixed set that the generator groups and orders by: 1111, 1057, 1088, 1105, 1068, 1081,
    // 1096, 1089.
    bool IsGroupable(EProperty property) const;
    bool IsOrderable(EProperty property) const;

    // ---- pass-throughs to the command object --------------------------------------------------
    bool GetValue(unsigned long col, std::wstring* out);
    bool GetValue(unsigned long col, std::wstring& out);
    bool GetValue(unsigned long col, wchar_t* out);
    bool GetValue(unsigned long col, bool* out);
    bool GetValue(unsigned long col, short* out);
    bool GetValue(unsigned long col, int* out);
    bool GetValue(unsigned long col, long* out);
    bool GetValue(unsigned long col, double* out);
    // The column's narrow text, at most 255 bytes.
    bool GetValue(unsigned long col, char* out);
    // The column's raw text, valid until the next call of this form or Close.
    char* GetValue(unsigned long col);
    unsigned long GetLength(unsigned long col) const;
    bool GetLength(unsigned long col, unsigned long* length) const;
    bool GetStatus(unsigned long col, unsigned long* status);
    bool SetStatus(unsigned long col, unsigned long status);
    std::wstring GetColumnName(unsigned long col);
    unsigned short GetColumnType(unsigned long col);
    void GetColumnType(unsigned long col, unsigned short* type) const;
    unsigned long GetColumnCount();
    bool TranslateColumnNo(unsigned long& col) const;
    // The database kind the host reports.
    EDbType GetDbType() const;

    // ---- the statement generator -----------------------------------------------------------------
    // Renders the SELECT of the properties into the five parts (select, from, where, order by,
    // group by).
    virtual void BuildSelect(CALCSTL::StringStream& select, CALCSTL::StringStream& from,
                             CALCSTL::StringStream& where, CALCSTL::StringStream& orderBy,
                             CALCSTL::StringStream& groupBy, CModel& model, EItemType type,
                             const std::vector<EProperty>& properties, const EQryFlags flags,
                             const std::vector<long>& ids);
    // The table name into the select part and the conditions into the where part.
    void BuildDelete(CALCSTL::StringStream& select, CALCSTL::StringStream& from,
                     CALCSTL::StringStream& where, CModel& model, const EItemType type,
                     const std::vector<long>& ids);
    // Joins the parts into out with the statement's keywords.
    void SQLComplete(EQryType kind, CALCSTL::StringStream& out, CALCSTL::StringStream& select,
                     CALCSTL::StringStream& from, CALCSTL::StringStream& where,
                     CALCSTL::StringStream& orderBy, CALCSTL::StringStream& groupBy,
                     const EQryFlags flags) const;
    // Appends the member and system-mark columns of every dimension of the model (a query of its
    // own finds them).
    void FormDimFieldList(CALCSTL::StringStream& select, CModel& model, const char* alias);
    // The SELECT that Open runs for the same arguments, without running it.
    void BuildStatement(CALCSTL::StringStream& out, CModel& model, const EItemType type,
                        const std::vector<EProperty>& properties, const EQryFlags flags,
                        const std::vector<long>& ids);

protected:
    // Opens (execute path: runs) a finished statement after closing the current result.
    long OpenStatement(const CALCSTL::StringStream& sql) const;
    long OpenStatement(const wchar_t* sql) const;
    // A statement built as a wide string: refused (RequireSqlText) when it holds a zero
    // character, where the host would take it to end, or a character the locale cannot convert.
    long OpenStatement(const std::wstring& sql) const;
    void ExecuteStatement(const CALCSTL::StringStream& sql) const;
    void ExecuteStatement(const wchar_t* sql) const;
    void ExecuteStatement(const std::wstring& sql) const;
    // Opens a SELECT of five parts whose where part the caller may have extended.
    long OpenParts(CALCSTL::StringStream& select, CALCSTL::StringStream& from,
                   CALCSTL::StringStream& where, CALCSTL::StringStream& orderBy,
                   CALCSTL::StringStream& groupBy, const EQryFlags flags);
    // Opens the SELECT of the item type's properties (no flags, no ids) once filter(from, where)
    // has extended its from and where parts.
    template <class Filter>
    long OpenFiltered(CModel& model, EItemType type, const std::vector<EProperty>& properties,
                      Filter filter)
    {
        CALCSTL::StringStream select, from, where, orderBy, groupBy;
        BuildSelect(select, from, where, orderBy, groupBy, model, type, properties, eQryNone, {});
        filter(from, where);
        return OpenParts(select, from, where, orderBy, groupBy, eQryNone);
    }

    // The column's value read into a slot holding the default; the default for NULL.
    template <class T>
    T ValueOr(unsigned long col, T def);
    template <class T>
    bool PassValue(unsigned long col, T out);

    // The properties of the result columns of the last item-type open, in column order.
    std::vector<EProperty> m_vecColumns;
    mutable ATL::CCommandBase m_oCommand;
};

// Appends the connective of a further condition ("\nAND\t") when the where part holds text.
void AndCondition(CALCSTL::StringStream& where);
// Appends the ids in their order, separated by the separator ("," by default: no blanks).
template <class Ids>
void AppendIdList(CALCSTL::StringStream& stream, const Ids& ids, const char* separator = ",")
{
    const char* before = "";
    for (long id : ids) {
        stream << before << id;
        before = separator;
    }
}
// The narrow alias of an item type.
std::string ItemAlias(CModel& model, EItemType type);

#endif // ORVIK_ENGINE_DB_MODEL_QUERY_H
