// The database checks of model verification (flows and attribute associations whose ends are
// missing, flows without a destination, attribute names), the rollup check's childless centers
// and the verifier's list of (period, scenario) pairs. The texts are the same on every database.
#include "engine/db/explicit_query.h"

#include "engine/model/model.h"

using CALCSTL::StringStream;

namespace {

// The verification statements restrict their rows to the model's period and scenario only when
// both are non-zero.
bool OnePeriod(const CModel& model) { return model.m_nPeriod != 0 && model.m_nScenario != 0; }

// The period condition of the outer statement, with its line feed, under OnePeriod.
void AppendPeriodLine(StringStream& sql, const CModel& model)
{
    if (OnePeriod(model))
        sql << "AND  PeriodId=" << model.m_nPeriod << " and ScenarioId=" << model.m_nScenario
            << "\n";
}

// The account table, restricted to the period under OnePeriod; where is the keyword in its case.
void AppendAccountTable(StringStream& sql, CModel& model, const char* where)
{
    sql << model_table(model, eItemAccount, false);
    if (OnePeriod(model))
        sql << where << "PeriodId=" << model.m_nPeriod << " and ScenarioId=" << model.m_nScenario;
}

// The attribute associations of a known item (not 0), up to the condition on their ends.
void AppendAssociationHead(StringStream& sql, CModel& model)
{
    sql << "select  itemid, attributeId "
        << "\n"
        << "from  " << model_table(model, eItemAttrAssoc, true) << "\n"
        << "where  itemId<>0"
        << "\n";
}

} // namespace

void CExplicitQuery::GetAssignmentWithoutSrcOrDest(CModel& model)
{
    StringStream accounts;
    accounts << "SELECT id FROM ";
    AppendAccountTable(accounts, model, " WHERE ");

    StringStream sql;
    sql << "select  Id"
        << "\n"
        << "from  " << model_table(model, eItemAssignment, true) << "\n"
        << "where  ((sourceId is not null and sourceid not in ( " << accounts << " )) "
        << " or (destinationid is not null and destinationid not in ( " << accounts << " )))"
        << "\n";
    AppendPeriodLine(sql, model);
    m_vecColumns = {ePropId};
    OpenStatement(sql);
}

void CExplicitQuery::GetAttriAssocWithoutItem(CModel& model)
{
    StringStream sql;
    AppendAssociationHead(sql, model);
    sql << "and  itemId not in "
        << "\n"
        << "      (select id from ";
    AppendAccountTable(sql, model, " where ");
    sql << ")"
        << "\n";
    AppendPeriodLine(sql, model);
    m_vecColumns = {ePropId, ePropAttributeId};
    OpenStatement(sql);
}

void CExplicitQuery::GetAttriAssocWithoutAttribute(CModel& model)
{
    StringStream sql;
    AppendAssociationHead(sql, model);
    sql << "and  attributeId not in "
        << "\n"
        << "    (select id from " << model_table(model, eItemAttribute, false) << ")"
        << "\n";
    AppendPeriodLine(sql, model);
    m_vecColumns = {ePropId, ePropAttributeId};
    OpenStatement(sql);
}

void CExplicitQuery::GetCEWithoutDest(CModel& model)
{
    StringStream sql;
    sql << "select  id"
        << "\n"
        << "from  " << model_table(model, eItemEnteredCE, true) << "\n"
        << "where  destinationId is null "
        << "\n";
    AppendPeriodLine(sql, model);
    m_vecColumns = {ePropId};
    OpenStatement(sql);
}

void CExplicitQuery::GetAttributeName(CModel& model)
{
    StringStream sql;
    sql << "select  id, name"
        << "\n"
        << "from  " << model_table(model, eItemAttribute, true) << "\n"
        << "where  type in (29,32)"
        << "\n";
    m_vecColumns = {ePropId, ePropName};
    OpenStatement(sql);
}

void CExplicitQuery::GetNoChildCenters(CModel& model)
{
    StringStream sql;
    sql << "Select  Id"
        << "\n"
        << "From  " << model_table(model, eItemCenter, true) << "\n"
        << "Where  Type=" << static_cast<int>(eItemCenter) << "\n";
    if (OnePeriod(model))
        sql << "AND  PeriodId=" << model.m_nPeriod << " AND ScenarioId=" << model.m_nScenario
            << "\n";
    sql << "AND  id not in ( select parentId from " << model_table(model, eItemModuleHierarchy, true)
        << " ) "
        << "\n";
    m_vecColumns = {ePropId};
    OpenStatement(sql);
}

void CExplicitQuery::GetPeriodScenarioStatus(CModel& model, const bool dataStatus0)
{
    StringStream sql;
    sql << "Select  PeriodId, ScenarioId, DataStatus, CalcStatus "
        << "\n"
        << "From  ModelPeriodScenario MPS"
        << "\n"
        << "WHERE  MPS.ModelId=" << model.m_nModel << "\n";
    if (model.m_nPeriod != 0)
        sql << "AND  MPS.PeriodId=" << model.m_nPeriod << "\n";
    if (model.m_nScenario != 0)
        sql << " AND  ScenarioId=" << model.m_nScenario << "\n";
    if (dataStatus0)
        sql << "AND   MPS.DataStatus=" << 0 << "\n";
    m_vecColumns = {ePropPeriodId, ePropScenarioId, ePropDataStatus, ePropCalcStatus};
    OpenStatement(sql);
}
