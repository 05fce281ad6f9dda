/*
 * Implements the key ordering and lookups of the status registry, and the two cancel-table calls,
 * each of which opens its own query and closes it before returning.
 */
#include "engine/report/cancel.h"

#include "engine/db/explicit_query.h"

std::map<MdlPerSc, ECommandStatus> CCancel::m_mapMdlPerSc;
CCALCComAutoCriticalSection CCancel::m_csMdlPerSc;

bool MdlPerSc::operator<(const MdlPerSc& other) const
{
    // Orders keys by model, then period, then scenario, so (1, 2, 0) sorts before (1, 3, -1).
    if (m_nModel != other.m_nModel)
        return m_nModel < other.m_nModel;
    if (m_nPeriod != other.m_nPeriod)
        return m_nPeriod < other.m_nPeriod;
    return m_nScenario < other.m_nScenario;
}

ECommandStatus CCancel::GetStatus() const
{
    const auto found = m_mapMdlPerSc.find(m_oKey);
    // find leaves the map unchanged for an unknown key, whereas SetStatus uses operator[], which
    // inserts one.
    return found == m_mapMdlPerSc.end() ? eCmdStatusUnknown : found->second;
}

void CCancel::SetStatus(const ECommandStatus status) { m_mapMdlPerSc[m_oKey] = status; }

bool CCancel::IsOperationCancelRequested(const long model, const short period, const short scenario,
                                         const char* operationId, long cubeConfigId) const
{
    CExplicitQuery query;
    const bool requested =
        query.IsOperationCancelRequested(model, period, scenario, operationId, cubeConfigId, false);
    query.Close();
    return requested;
}

void CCancel::SetOperationCancelComplete(const long model, const short period, const short scenario,
                                         const char* operationId, long cubeConfigId) const
{
    CExplicitQuery query;
    query.SetOperationCancelComplete(model, period, scenario, operationId, cubeConfigId, false);
    query.Close();
}
