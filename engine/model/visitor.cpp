/*
 * Routes each flow that enters an account or leaves an external unit back to this visitor through
 * the flow's own Accept, so the flow's type picks the Visit method that runs. The incoming walks
 * hand ForEachFlowInto the kind's destination index together with its flow map. The outgoing walk
 * hands ForEachFlowFrom the external cost element map alone.
 */
#include "engine/model/visitor.h"

#include "engine/model/model.h"

void CVisitor::VisitIncoming(CModel& model, CAccount& account)
{
    VisitIncomingAssignments(model, account);
    VisitIncomingIBOCs(model, account);
    VisitIncomingXBOCs(model, account);
}

void CVisitor::VisitIncomingAssignments(CModel& model, CAccount& account)
{
    ForEachFlowInto(model, model.m_setAssignmentsByDest, model.m_mapAssignments, account.Id(),
                    [this](CAssignment& flow) { flow.Accept(*this); });
}

void CVisitor::VisitIncomingIBOCs(CModel& model, CAccount& account)
{
    ForEachFlowInto(model, model.m_setIBOCsByDest, model.m_mapIBOCs, account.Id(),
                    [this](CIBOC& flow) { flow.Accept(*this); });
}

void CVisitor::VisitIncomingXBOCs(CModel& model, CAccount& account)
{
    ForEachFlowInto(model, model.m_setXBOCsByDest, model.m_mapXBOCs, account.Id(),
                    [this](CXBOC& flow) { flow.Accept(*this); });
}

void CVisitor::VisitOutgoing(CModel& model, CExternalUnit& unit)
{
    // Only external cost elements are walked out of a unit; assignments and internal ones never
    // reach this method.
    ForEachFlowFrom(model, model.m_mapXBOCs, unit.Id(), [this](CXBOC& flow) { flow.Accept(*this); });
}
