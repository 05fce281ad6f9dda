// CExplicitQuery: the query object of every hand-written statement of the engine. It adds no
// state to CModelQuery, only one operation per purpose; each builds one fixed statement, fills
// in the caller's values and opens or executes it. Rows are read with CModelQuery's getters.
//
// Names a caller hands in are never trusted: a table name that stands unquoted in a statement
// must be an identifier (CZELTProcException otherwise), and a name placed inside quotes has its
// single quotes doubled.
#ifndef ORVIK_ENGINE_DB_EXPLICIT_QUERY_H
#define ORVIK_ENGINE_DB_EXPLICIT_QUERY_H

#include "engine/db/model_query.h"
#include "engine/foundation/string_util.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

enum EStageFlags : int32_t;

// Ids per reference lookup: an IN list of this many ids always fits one statement.
inline constexpr size_t kIdsPerLookup = 100;

// Calls each(batch) for the ids in consecutive batches of at most kIdsPerLookup ids, in their
// order. A batch is a std::vector<long> or, for ascending ids, a std::set<long>.
template <class Batch = std::vector<long>, class Ids, class Each>
void ForEachIdBatch(const Ids& ids, Each each)
{
    Batch batch;
    for (long id : ids) {
        batch.insert(batch.end(), id);
        if (batch.size() == kIdsPerLookup) {
            each(static_cast<const Batch&>(batch));
            batch.clear();
        }
    }
    if (!batch.empty())
        each(static_cast<const Batch&>(batch));
}

class CExplicitQuery : public CModelQuery {
public:
    CExplicitQuery() = default;

    // ---- schema probes and the stage dimension --------------------------------------------------
    // Adds the column names of the table to the set (which keeps the first spelling of a name).
    void GetColumnNames(CModel& model, const wchar_t* table,
                        std::set<std::wstring, WStringLessNoCase>& columns);
    // The highest n of the table's columns named "Stage<n>" (any case); 0 when there is none.
    unsigned long MaxStageDefined(CModel& model, const wchar_t* table);
    // True when the database's catalogue counts exactly one table of that name. A database kind
    // other than 1, 2 and 5 has no catalogue statement: false, nothing is run.
    bool TableExists(CModel& model, const wchar_t* table);
    // The id of the model dimension whose name equals the text without regard to case; -1 when
    // there is none.
    long GetDimIdByName(CModel& model, const wchar_t* name);
    // Opens (Id, Name) of the top-level members of the dimension, ordered by name.
    void GetFirstLevelNames(CModel& model, const long dimensionId);

    // ---- reference texts of the operation summary -----------------------------------------------
    // Each opens (Id, Name) rows of the listed ids, the ids in one IN list (the callers send at
    // most kIdsPerLookup at a time). The account's name carries its module tag ("[R] ", "[A] ", "[C] ",
    // "[E] "); only drivers of type 6 give rows.
    void GetLogAccountDetail(const long model, const std::vector<long>& ids);
    void GetLogCEDetail(const long model, const std::set<long>& ids);
    void GetLogAttrDetail(const long model, const std::set<long>& ids);
    void GetLogDriverDetail(const long model, const std::set<long>& ids);

    // ---- model verification -----------------------------------------------------------------------
    // Each opens its rows for the caller's MoveNext loop. Unless noted, the rows are those of the
    // model's period and scenario when both are non-zero, of every period and scenario otherwise;
    // a NULL end is never a finding. Every kind of flow and of account row is covered.
    // (Id) of the flows whose source or destination is no account row of the period.
    void GetAssignmentWithoutSrcOrDest(CModel& model);
    // (itemid, attributeId) of the associations naming an item (not 0) that is no account row of
    // the period.
    void GetAttriAssocWithoutItem(CModel& model);
    // (itemid, attributeId) of the associations naming an item (not 0) and an attribute the
    // model does not have.
    void GetAttriAssocWithoutAttribute(CModel& model);
    // (id) of the flows without a destination.
    void GetCEWithoutDest(CModel& model);
    // (id, name) of the attributes of types 29 and 32; attributes have no period.
    void GetAttributeName(CModel& model);
    // (Id) of the centers (Type 2) that are no parent in the module hierarchy, one row per
    // period row of the center.
    void GetNoChildCenters(CModel& model);
    // (PeriodId, ScenarioId, DataStatus, CalcStatus) of the model's pairs: the period and the
    // scenario each restrict the rows when non-zero; with dataStatus0 only pairs of data
    // status 0 (not published).
    void GetPeriodScenarioStatus(CModel& model, const bool dataStatus0);

    // ---- generated assignments ----------------------------------------------------------------------
    // The distinct (Id, SourceId, DestinationId) of every period and kind of flow whose source
    // account has, in any period, a sales-volume driver (kind 7) or, with rules, a driver with a
    // rule formula.
    void GetGenAssignKeyDistinct(CModel& model, const bool rules);
    // (SourceId, DestinationId, FixedQuantity, VariableQuantity, FixedWeight, VariableWeight,
    // UserIdleQuantity, AllocatedCost) of the period's assignments and internal and external cost
    // elements whose source account of the same period has a driver with a rule formula. The
    // period and scenario always restrict the rows, also when they are 0.
    void GetGetAssignUserValues(CModel& model);
    // Deletes the period's flows (of any kind) whose source account of the same period has a
    // sales-volume driver or, with rules, a driver with a rule formula.
    void DeleteGenAssignments(CModel& model, bool rules);

    // ---- schema maintenance ---------------------------------------------------------------------
    // Adds to the table a nullable double column "Attribute<id>" for each id whose column the
    // table lacks (names compared without regard to case), each once, in one ALTER TABLE, in
    // case-insensitive name order (Attribute10 before Attribute9). Existing columns are never
    // altered or dropped. The table name must be an identifier.
    void AddDropAttributeColumns(CModel& model, const wchar_t* table,
                                 const std::vector<long>& attributes);
    // Sets the dimension's column of the account rows of every period to NULL; with
    // deleteMembers deletes the dimension's members as well.
    void ClearDimension(CModel& model, const long dimensionId, const bool deleteMembers);
    // Refreshes the optimiser statistics of the item type's table on SQL Server and Oracle;
    // nothing on MySQL.
    void UpdateTableStatistics(CModel& model, const EItemType type);
    // Deletes the period's attribute associations that the system generated (IsSystem 1).
    void DeleteSystemGeneratedAttrAssoc(CModel& model);

    // ---- contribution tables --------------------------------------------------------------------
    // Each raises CZELTProcException before any statement when the table name is no identifier.
    // Creates the contribution table (with flag 4 the model id leads its key) with the measure
    // columns, an "Attribute<id>" column per id and "Stage1".."Stage<stages>", and its index;
    // an existing table gains the missing attribute columns and the missing stage columns above
    // its highest one, and loses nothing.
    void CreateTableContribution(CModel& model, const unsigned long stages,
                                 const std::vector<long>& attributes, const wchar_t* table,
                                 const EStageFlags flags);
    // Create the dimension-usage table (name + "Dim") or the attribute-usage table (name +
    // "Attr") with its unique index when it does not exist; an existing one is left alone.
    void CreateTableContributionDim(CModel& model, const wchar_t* table);
    void CreateTableContributionAttr(CModel& model, const wchar_t* table);
    // Deletes the (period, scenario) rows of the table (with flag 4 only the model's), and with
    // flag 1 those of the "Dim" table, with flag 2 those of the "Attr" table.
    void DeleteContribution(CModel& model, const long period, const long scenario,
                            const EStageFlags flags, const wchar_t* table);

    // ---- the operation control tables -----------------------------------------------------------
    // The operation id is placed in the statements with its single quotes doubled. With
    // allPeriods the cancel condition names only the status, the cube configuration and the
    // operation id.
    // True when a pending (status 0) cancel request exists; false also when the count cannot be
    // opened.
    bool IsOperationCancelRequested(long model, short period, short scenario,
                                    const char* operationId, long cubeConfigId,
                                    bool allPeriods) const;
    // Sets the pending requests to status 1, then posts message 3175 as a progress row at 100.
    void SetOperationCancelComplete(long model, short period, short scenario,
                                    const char* operationId, long cubeConfigId,
                                    bool allPeriods) const;
    // Inserts one progress row; nothing for an empty text. The text's quotes are doubled in
    // place.
    void PostOperationStatusMessage(long model, short period, short scenario,
                                    const char* operationId, std::wstring& message, long percent,
                                    long cubeConfigId) const;
    // Stores the report in rows of at most 1000 characters (SNO 1, 2, ...), one statement per
    // row; each piece has its single quotes doubled after the cut.
    void SetOperationSummary(long model, short period, short scenario,
                             const std::wstring& operationId, const std::wstring& summary,
                             long errorLevel, long source, long cubeConfigId) const;

private:
    struct UsageLayout;
    // Creates a usage table of the contribution table when it does not exist, with its unique
    // index.
    void CreateUsageTable(CModel& model, const wchar_t* table, const UsageLayout& layout);
    // Opens (Id, Name) of the listed ids of a model table; the condition ends where "Id IN"
    // follows.
    void OpenNameRows(const long model, const wchar_t* table, const char* condition,
                      const std::set<long>& ids);
};

#endif // ORVIK_ENGINE_DB_EXPLICIT_QUERY_H
