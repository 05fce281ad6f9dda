// CLoader's own loading operations (cycles and dimension levels) and the column plan.
#include "engine/io/loader.h"

#include "engine/db/model_query.h"
#include "engine/io/load_steps.h"

using loading::ForEachRow;

const wchar_t CLoader::s_szBenchQuery[] = L"Query Database";
const wchar_t CLoader::s_szBenchObjectCreate[] = L"Process Objects";

namespace loading {

// Each position keeps its own column even when an earlier entry is left out. Because 1167 stands
// last, no later column shifts. Example: {1111, 1008, 1167} planned from position 1 gives one
// entry, 1008 at column 2.
std::vector<ListedColumn> PlanColumns(const CModel& model, const CLoader::PropertyList& list,
                                      size_t first)
{
    std::vector<ListedColumn> columns;
    for (size_t p = first; p < list.size(); ++p) {
        if (list[p] == ePropDimensionMemberId)
            continue;
        columns.push_back({list[p], model.m_oPropMngr.Property(list[p]).DataType(),
                           static_cast<unsigned long>(p + 1)});
    }
    return columns;
}

} // namespace loading

void CLoader::GetCycles(const PropertyList& properties)
{
    // This test comes before any query, so a repeated call sends no SQL. The mark is set only
    // after ProcessCycles returns, so a throwing statement leaves the cycles to be read again.
    if (m_model.m_oState.CyclesLoaded())
        return;
    loading::ReadFamily<CModelQuery>(
        "Cycles", "Cycle Accounts",
        [&](CModelQuery& query) {
            query.Open(m_model, eItemCycle, properties, {}, eQryOrder);
        },
        [&](CModelQuery& query) { return ProcessCycles(properties, query); },
        [&] { m_model.m_oState.SetCyclesLoaded(true); });
}

unsigned long CLoader::ProcessCycles(const PropertyList&, CModelQuery& query) const
{
    // current starts at -1, so the first row switches groups and its store() writes nothing. A
    // cycle's set is assigned, not merged, so the ordered query must bring each cycle's rows
    // together. Example: rows (5,10), (5,11), (7,12) give 5 → {10,11} and 7 → {12}.
    long current = -1;
    CycleSet accounts;
    const auto store = [&] {
        if (current >= 0)
            m_model.m_mapCycles[current] = accounts;
        accounts.clear();
    };
    const unsigned long rows = ForEachRow(query, [&] {
        m_model.Heartbeat(0);
        const long cycle = query.GetItemId(m_model, 1, 0);
        const long account = query.GetItemId(m_model, 2, 0);
        if (cycle != current) {
            store();
            current = cycle;
        }
        accounts.insert(account);
    });
    // Flushes the last cycle; on an empty query nothing is written.
    store();
    return rows;
}

void CLoader::GetDimLevels()
{
    CBenchmark scope("DimLevel", true);
    CModelQuery query;
    query.Open(m_model, eItemDimLevel, {ePropDimensionId, ePropLevelId, ePropName}, {},
               eQryOrder);
    // previous holds the dimension of the last row. The query is ordered, so each dimension's rows
    // come together and its "All" level is set once, before its stored levels.
    long previous = -1;
    const unsigned long rows = ForEachRow(query, [&] {
        const long dimension = query.GetItemId(m_model, 1, 0);
        const long number = query.GetItemId(m_model, 2, 0);
        const std::wstring name = query.GetWSTR(m_model, 3);
        // A level of a dimension that the model does not hold makes a placeholder dimension.
        if (dimension != previous)
            m_model.m_mapDimensions[dimension].SetLevel(CDimLevel(0, dimension, L"All"));
        m_model.m_mapDimensions[dimension].SetLevel(CDimLevel(number, dimension, name));
        previous = dimension;
    });
    // The count covers only the stored levels; the added "All" levels are not in it.
    scope.SetCount(static_cast<double>(rows), "Dimension Levels");
}
