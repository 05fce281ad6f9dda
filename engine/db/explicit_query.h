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

#include <set>
#include <string>

class CExplicitQuery : public CModelQuery {
public:
    CExplicitQuery() = default;

    // ---- schema probes and the stage dimension ----------------------------------------------------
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
};

#endif // ORVIK_ENGINE_DB_EXPLICIT_QUERY_H
