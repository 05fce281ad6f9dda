// The statements through which the fact engine reads a model: the same text for every database
// kind, per-model tables with their aliases, the pair's period and scenario in the WHERE clauses.
#include "engine/fact/db/query.h"

#include "engine/foundation/exceptions.h"

namespace zeltMSCV2 {

namespace {

// The item types and the attribute type written into the statements.
constexpr int kAccountType = 3;
constexpr int kExternalUnitType = 13;
constexpr int kEnteredCostType = 4;
constexpr int kNumericAttrType = 32;

// The ids in list order, each after the separator but the first.
void AppendIds(CALCSTL::StringStream& sql, const std::vector<long>& ids, const char* prefix,
               const char* separator)
{
    // With ids {7, 9}, prefix "Dim" and separator ", " this writes "Dim7, Dim9". An empty list
    // writes nothing.
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i > 0)
            sql << separator;
        sql << prefix << ids[i];
    }
}

// A list of attribute ids that a statement cannot hold whole is refused with its cause, before
// anything is run.
void RequireAllAttributes(const CALCSTL::StringStream& sql, const std::vector<long>& ids)
{
    // Only a stream that reports it dropped text is refused, and the refusal is thrown before
    // OpenRowset can run the cut statement.
    if (!sql.IsCut())
        return;
    const std::wstring text = L"The request names " + std::to_wstring(ids.size()) +
                              L" attributes; their ids do not fit in one statement of " +
                              std::to_wstring(CALCSTL::StringStream::kCapacity) + L" characters";
    throw CZELTProcException(kSqlRefused, text.c_str());
}

} // namespace

// Every dimension of the model, in ascending id order.
void CQuery::SelectDim()
{
    CALCSTL::StringStream sql;
    sql << " SELECT  D.Id, D.refnum, D.name\n"
        << " FROM    " << model_table(*this, "Dimension", "D") << "\n"
        << " ORDER   BY D.ID\n";
    OpenRowset(sql);
}

// All dimension members in one rowset, grouped by dimension and ordered by level within each. A
// stageDim of 0 or less keeps every dimension; a positive one leaves out that dimension's members,
// which SelectStgMem reads on its own.
void CQuery::SelectDMem(const long stageDim)
{
    const std::string level = LevelCol();
    CALCSTL::StringStream sql;
    sql << " SELECT  DM.DimensionId, DM.Id, DM.ParentId, DM.refnum, DM.name, DM." << level.c_str() << "\n"
        << " FROM    " << model_table(*this, "DimMember", "DM") << "\n";
    if (stageDim > 0)
        sql << " WHERE DM.DimensionId <> " << stageDim << "\n";
    sql << " ORDER   BY DM.DimensionId, DM." << level.c_str() << "\n";
    OpenRowset(sql);
}

// The complement of SelectDMem: only stageDim's members, ordered by level and then by name, so
// members on one level come back in a fixed order.
void CQuery::SelectStgMem(const long stageDim)
{
    const std::string level = LevelCol();
    CALCSTL::StringStream sql;
    sql << " SELECT  DM.DimensionId, DM.Id, DM.ParentId, DM.Refnum, DM.Name, DM." << level.c_str() << "\n"
        << " FROM    " << model_table(*this, "DimMember", "DM") << "\n"
        << " WHERE   DM.DimensionId = " << stageDim << "\n"
        << " ORDER   BY DM.DimensionId, DM." << level.c_str() << ", DM.Name\n";
    OpenRowset(sql);
}

// Each module paired with its views' dimensions in sequence order. Rows are grouped by module, so
// one pass collects each module's ordered dimension list.
void CQuery::SelectDefDim()
{
    CALCSTL::StringStream sql;
    sql << " SELECT  DV.moduleId, DVO.dimensionId\n"
        << " FROM    " << model_table(*this, "DimView", "DV") << "\n"
        << "    INNER JOIN " << model_table(*this, "DimViewOrder", "DVO") << " ON DVO.DimViewId=DV.id\n"
        << " ORDER   BY DV.moduleId, DVO.sequenceNo\n";
    OpenRowset(sql);
}

// Accounts and external units with their measures, plus one column per entry in dims; dims {2, 5}
// appends "Dim2, Dim5" to the select list. allPeriods true drops the period and scenario filters,
// so rows for every pair of the model come back.
void CQuery::SelectAccount(const std::vector<long>& dims, const bool allPeriods)
{
    CALCSTL::StringStream sql;
    sql << " SELECT  A.Type, A.Id, A.ModuleId, A.Cost, A.CostPrimaryEntered, A.UnassignedCost,\n"
        << "    A.Revenue, A.SoldQuantity, A.TotalDriverQuantityCalculated, A.UserTotalDriverQuantity, "
           "A.UserOutputQuantity";
    // Without dimensions the select list ends with the last measure.
    if (!dims.empty()) {
        sql << ",\n    ";
        AppendIds(sql, dims, "Dim", ", ");
    }
    sql << "\n"
        << " FROM    " << model_table(*this, "ViewAccount", "A") << "\n"
        << " WHERE   A.Type in (" << kAccountType << "," << kExternalUnitType << ")\n";
    if (!allPeriods) {
        sql << " AND     A.PeriodId = " << static_cast<int>(m_nPeriodId) << "\n"
            << " AND     A.ScenarioId = " << static_cast<int>(m_nScenarioId) << "\n";
    }
    sql << " ORDER   BY A.ModuleId, A.Id\n";
    OpenRowset(sql);
}

// Entered cost elements of the current pair, summed per destination, so each destination yields
// one row.
void CQuery::SelectCEE()
{
    CALCSTL::StringStream sql;
    sql << " SELECT  CEE.DestinationId, SUM(CEE.Cost) Cost\n"
        << " FROM    " << model_table(*this, "ViewCostElement", "CEE") << "\n"
        << " WHERE   CEE.PeriodId = " << static_cast<int>(m_nPeriodId) << "\n"
        << " AND     CEE.ScenarioId = " << static_cast<int>(m_nScenarioId) << "\n"
        << " AND     CEE.Type = " << kEnteredCostType << "\n"
        << " GROUP   BY CEE.DestinationId\n";
    OpenRowset(sql);
}

// Every other cost element type of the pair, row by row and unsorted. SelectCEE covers the entered
// type.
void CQuery::SelectCEA()
{
    CALCSTL::StringStream sql;
    sql << " SELECT  CEA.Type, CEA.SourceId, CEA.DestinationId, CEA.Cost, CEA.AllocatedCost\n"
        << " FROM    " << model_table(*this, "ViewCostElement", "CEA") << "\n"
        << " WHERE   CEA.PeriodId = " << static_cast<int>(m_nPeriodId) << "\n"
        << " AND     CEA.ScenarioId = " << static_cast<int>(m_nScenarioId) << "\n"
        << " AND     CEA.Type <> " << kEnteredCostType << "\n";
    OpenRowset(sql);
}

// Stored cycle rows of the current pair, ordered by cycle id so that all items of one cycle arrive
// together.
void CQuery::SelectCycle()
{
    CALCSTL::StringStream sql;
    sql << " SELECT  Cy.Id, Cy.ItemId\n"
        << " FROM    " << model_table(*this, "Cycle", "Cy") << "\n"
        << " WHERE   Cy.PeriodId = " << static_cast<int>(m_nPeriodId) << "\n"
        << " AND     Cy.ScenarioId = " << static_cast<int>(m_nScenarioId) << "\n"
        << " ORDER   BY Cy.Id\n";
    OpenRowset(sql);
}

// Numeric attributes named in ids. The whole statement, ORDER BY included, is built before the
// length check, so a cut anywhere in it is refused.
void CQuery::SelectNumAttr(const std::vector<long>& ids)
{
    CALCSTL::StringStream sql;
    sql << " SELECT  At.Id, At.Refnum\n"
        << " FROM    " << model_table(*this, "Attribute", "At") << "\n"
        << " WHERE   At.Type=" << kNumericAttrType << "\n"
        << " AND At.Id in (";
    AppendIds(sql, ids, "", ",");
    sql << ")\n"
        << " ORDER   BY At.Id\n";
    RequireAllAttributes(sql, ids);
    OpenRowset(sql);
}

// Numeric attribute values in ids for the pair's accounts and external units, ordered by item.
// NumAttrValCol supplies the value column expression.
void CQuery::SelectNumAttrAssoc(const std::vector<long>& ids)
{
    CALCSTL::StringStream sql;
    sql << " SELECT  AA.ItemId, AA.AttributeId, " << NumAttrValCol().c_str() << "\n"
        << " FROM    " << model_table(*this, "AttributeAssociation", "AA") << "\n"
        << " WHERE   AA.PeriodId = " << static_cast<int>(m_nPeriodId) << "\n"
        << " AND AA.ScenarioId = " << static_cast<int>(m_nScenarioId) << "\n"
        << " AND AA.AttributeType=" << kNumericAttrType << "\n"
        << " AND AA.ItemType in (" << kAccountType << "," << kExternalUnitType << ")\n"
        << " AND AA.AttributeId in (";
    AppendIds(sql, ids, "", ",");
    sql << ")\n"
        << " ORDER   BY AA.ItemId\n";
    RequireAllAttributes(sql, ids);
    OpenRowset(sql);
}

} // namespace zeltMSCV2
