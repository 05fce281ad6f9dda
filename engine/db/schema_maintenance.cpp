// Statements that change model tables rather than read them: clearing a dimension from the
// account rows, optimiser statistics and the deletion of system-generated attribute associations.
#include "engine/db/explicit_query.h"

#include "engine/model/model.h"

using CALCSTL::StringStream;

void CExplicitQuery::ClearDimension(CModel& model, const long dimensionId, const bool deleteMembers)
{
    StringStream update;
    update << "UPDATE " << model_table(model, "AccountCenter", nullptr) << "\n"
           << "SET    Dim" << dimensionId << " = NULL"
           << "\n"
           << "WHERE  Dim" << dimensionId << " IS NOT NULL"
           << "\n";
    // Both statements return no rows: they run on the execute path, since the host's query path
    // refuses a statement without a result (after running it).
    ExecuteStatement(update);
    if (!deleteMembers)
        return;

    // MySQL takes no alias after DELETE.
    StringStream members;
    if (GetDbType() == eDbMySQL)
        members << "DELETE FROM " << model_table(model, eItemDimMember, false);
    else
        members << "DELETE " << model_table(model, eItemDimMember, true);
    members << "\n"
            << "WHERE DimensionId = " << dimensionId << "\n";
    ExecuteStatement(members);
}

void CExplicitQuery::UpdateTableStatistics(CModel& model, const EItemType type)
{
    StringStream sql;
    switch (GetDbType()) {
    case eDbSQLServer:
        sql << "Update Statistics " << model_table(model, type, false) << " WITH FULLSCAN"
            << "\n";
        break;
    case eDbOracle:
        sql << "analyze table " << model_table(model, type, false) << " COMPUTE statistics"
            << "\n";
        break;
    default:
        return;
    }
    ExecuteStatement(sql);
}

void CExplicitQuery::DeleteSystemGeneratedAttrAssoc(CModel& model)
{
    const model_table associations(model, "AttributeAssociation", nullptr);
    StringStream sql;
    sql << "DELETE "
        << "\n"
        << " FROM  " << associations << "\n"
        << " WHERE  " << associations << ".PeriodId = " << model.m_nPeriod << "\n"
        << " AND  " << associations << ".ScenarioId = " << model.m_nScenario << "\n"
        << " AND " << associations
        << (GetDbType() == eDbMySQL ? ".IsSystem = 1" : ".IsSystem=1") << "\n";
    OpenRowsetDelete(sql);
}
