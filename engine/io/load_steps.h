// The steps that every loading operation shares: reading a family under its benchmark scopes,
// and the column plan of a property list. Used by the loaders' own sources only.
#ifndef ORVIK_ENGINE_IO_LOAD_STEPS_H
#define ORVIK_ENGINE_IO_LOAD_STEPS_H

#include "engine/db/model_query.h"
#include "engine/foundation/log.h"
#include "engine/io/loader.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace loading {

// Reads one family: an outer scope with the family's name (none for a null name), the one-line
// "Query Database" scope around open(query) and the one-line "Process Objects" scope around
// convert(query), whose count is the number of rows it returns, with the unit. mark() runs once
// the rows are converted; an exception skips it, and every scope closes on the way out. The
// query is destroyed before the outer scope closes.
template <class Query, class Open, class Convert, class Mark>
unsigned long ReadFamily(const char* family, const char* unit, Open open, Convert convert,
                         Mark mark)
{
    std::optional<CBenchmark> outer;
    if (family)
        outer.emplace(family);
    Query query;
    {
        CBenchmark scope(CLoader::s_szBenchQuery, true);
        open(query);
    }
    unsigned long rows = 0;
    {
        CBenchmark scope(CLoader::s_szBenchObjectCreate, true);
        rows = convert(query);
        scope.SetCount(static_cast<double>(rows), unit);
    }
    mark();
    return rows;
}

// ReadFamily for a family recorded by one flag of the load state: nothing when loaded() holds,
// else the family read and marked with mark(true).
template <class Query, class Open, class Convert>
void ReadFamilyOnce(CModelState& state, bool (CModelState::*loaded)() const,
                    void (CModelState::*mark)(bool), const char* family, const char* unit,
                    Open open, Convert convert)
{
    if ((state.*loaded)())
        return;
    ReadFamily<Query>(family, unit, open, convert, [&] { (state.*mark)(true); });
}

// Calls row() once for every row of the query, in order; the number of rows.
template <class Row>
unsigned long ForEachRow(CModelQuery& query, Row row)
{
    unsigned long rows = 0;
    while (query.MoveNext() == 0) {
        ++rows;
        row();
    }
    return rows;
}

// One listed property that a converter dispatches: its id, its data type in the model's
// catalogue and its 1-based column.
struct ListedColumn {
    EProperty property;
    EDataType type;
    unsigned long column;
};

// The properties of the list from position `first` on, each with its column (position + 1) and
// data type; 1167 occupies no column of its own and is left out.
std::vector<ListedColumn> PlanColumns(const CModel& model, const CLoader::PropertyList& list,
                                      size_t first);

// Appends the value unless the vector holds it already.
template <class T>
void AddOnce(std::vector<T>& values, const T& value)
{
    if (std::find(values.begin(), values.end(), value) == values.end())
        values.push_back(value);
}

} // namespace loading

#endif // ORVIK_ENGINE_IO_LOAD_STEPS_H
