/*
 * Posts progress rows for one operation through an explicit query, using the model, period,
 * scenario, operation id and cube configuration that Initialize stored. A quiet notifier returns
 * before any query or message lookup.
 */
#include "engine/model/notify.h"

#include "engine/db/explicit_query.h"
#include "engine/foundation/bridge.h"
#include "engine/foundation/text_conv.h"

#include <utility>

void CNotify::Initialize(long model, long period, long scenario, std::wstring operationId,
                         long cubeConfigId, bool quiet)
{
    m_nModel = model;
    m_nPeriod = period;
    m_nScenario = scenario;
    m_strOperationId = std::move(operationId);
    m_nCubeConfigId = cubeConfigId;
    m_bQuiet = quiet;
}

void CNotify::Progress(const long percent)
{
    // Only multiples of four pass: 8 is posted and 10 is not.
    if (m_bQuiet || percent % 4 != 0)
        return;
    Progress(percent, m_strMessage);
}

void CNotify::Progress(const long percent, const std::wstring& text)
{
    if (m_bQuiet)
        return;
    CExplicitQuery query;
    // The operation id in the locale's multibyte form, whole or refused.
    const std::string operationId = SqlNarrow(m_strOperationId);
    std::wstring message(text);
    // The query takes period and scenario as short. Each call opens and closes its own query.
    query.PostOperationStatusMessage(m_nModel, static_cast<short>(m_nPeriod),
                                     static_cast<short>(m_nScenario), operationId.c_str(),
                                     message, percent, m_nCubeConfigId);
    query.Close();
}

void CNotify::ReportProgress(const long percent, const long messageId)
{
    if (m_bQuiet)
        return;
    wchar_t text[1024];
    Progress(percent, std::wstring(GetMessageText(static_cast<int>(messageId), text, 1024)));
}

COperationNotifier::COperationNotifier(std::wstring) {}
