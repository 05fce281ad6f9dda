// Generated assignments: the keys and user values that the model loader keeps for them, and the
// deletion of the flows that earlier runs generated. A sales-volume driver (kind 7) generates
// assignments; with driver rules enabled, so does every driver with a rule formula.
#include "engine/db/explicit_query.h"

#include "engine/model/model.h"

using CALCSTL::StringStream;

namespace {

constexpr int kSalesVolumeDriver = 7;

} // namespace

void CExplicitQuery::GetGenAssignKeyDistinct(CModel& model, const bool rules)
{
    StringStream sql;
    sql << "SELECT DISTINCT CEA.Id, CEA.SourceId, CEA.DestinationId "
        << "\n"
        << " FROM  " << model_table(model, eItemAssignment, true) << "\n"
        << "      INNER JOIN " << model_table(model, eItemAccount, true)
        << " ON A.Id=CEA.SourceId "
        << "\n"
        << "      INNER JOIN " << model_table(model, eItemDriver, true) << " ON D.Id=A.DriverId "
        << "\n"
        << " WHERE  D.ImplementationType=" << kSalesVolumeDriver << "\n";
    if (rules)
        sql << " OR  D.UseRuleFormula<>0";
    sql << "\n";
    m_vecColumns = {ePropId, ePropSourceId, ePropDestinationId};
    OpenStatement(sql);
}

void CExplicitQuery::GetGetAssignUserValues(CModel& model)
{
    StringStream sql;
    sql << "SELECT CEA.SourceId, CEA.DestinationId, CEA.FixedQuantity, CEA.VariableQuantity, "
           "CEA.FixedWeight, CEA.VariableWeight, CEA.UserIdleQuantity, CEA.AllocatedCost "
        << "\n"
        << " FROM  " << model_table(model, eItemAssignment, true) << "\n"
        << "      INNER JOIN " << model_table(model, eItemAccount, true)
        << " ON A.Id=CEA.SourceId AND A.PeriodId=CEA.PeriodId and A.ScenarioId=CEA.ScenarioId "
        << "\n"
        << "      INNER JOIN " << model_table(model, eItemDriver, true) << " ON D.Id=A.DriverId "
        << "\n"
        << " WHERE  D.UseRuleFormula<>0"
        << "\n"
        << " AND    CEA.PeriodId=" << model.m_nPeriod << "\n"
        << " AND    CEA.ScenarioId=" << model.m_nScenario << "\n"
        << " AND    CEA.type in (" << static_cast<int>(eItemAssignment) << ","
        << static_cast<int>(eItemIBOC) << "," << static_cast<int>(eItemXBOC) << ")";
    m_vecColumns = {ePropSourceId,      ePropDestinationId,  ePropDriverQuantityFixed,
                    ePropDriverQuantityVariable, ePropDriverWeightFixed, ePropDriverWeightVariable,
                    ePropIdleQuantity,  ePropAllocatedCost};
    OpenStatement(sql);
}

void CExplicitQuery::DeleteGenAssignments(CModel& model, bool rules)
{
    const model_table flows(model, "CostElement", nullptr);
    const short period = model.m_nPeriod;
    const short scenario = model.m_nScenario;
    // The qualifying flows: of the period and scenario, from an account of the period whose
    // driver generates assignments.
    const auto qualifying = [&](StringStream& sql) {
        sql << " FROM  " << model_table(model, "CostElement", "ce") << ","
            << "\n"
            << "      " << model_table(model, "AccountCenter", "ac") << ","
            << "\n"
            << "      " << model_table(model, "Driver", "dvr") << "\n"
            << " WHERE  ce.PeriodId = " << period << "\n"
            << " AND  ce.ScenarioId = " << scenario << "\n"
            << " AND  ac.PeriodId = " << period << "\n"
            << " AND  ac.ScenarioId = " << scenario << "\n"
            << " AND  ce.SourceId = ac.Id"
            << "\n"
            << " AND  ac.DriverId = dvr.Id"
            << "\n"
            << " AND  (dvr.ImplementationType = " << kSalesVolumeDriver;
        if (rules)
            sql << " OR dvr.UseRuleFormula <> 0";
        sql << ")";
    };
    StringStream sql;
    if (GetDbType() == eDbMySQL) {
        // MySQL refuses a subquery on the table it deletes from, and reading the ids from a
        // derived table instead makes it visit every flow of the period: it deletes through the
        // join itself, which starts from the few generating drivers and reaches their flows by
        // the keys on the account's driver and the flow's source.
        sql << "DELETE ce"
            << "\n";
        qualifying(sql);
        sql << "\n";
        OpenRowsetDelete(sql);
        return;
    }
    sql << "DELETE "
        << "\n"
        << " FROM  " << flows << "\n"
        << " WHERE  " << flows << ".PeriodId = " << period << "\n"
        << " AND  " << flows << ".ScenarioId = " << scenario << "\n"
        << " AND " << flows << ".Id IN ("
        << "\n"
        << " SELECT ce.Id "
        << "\n";
    qualifying(sql);
    sql << ")"
        << "\n";
    OpenRowsetDelete(sql);
}
