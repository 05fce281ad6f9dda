#include "engine/model/notify.h"

#include "engine/foundation/bridge.h"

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
    if (m_bQuiet || percent % 4 != 0)
        return;
    Progress(percent, std::wstring(m_strMessage));
}

void CNotify::Progress(const long, const std::wstring&)
{
    if (m_bQuiet)
        return;
}

void CNotify::ReportProgress(const long percent, const long messageId)
{
    if (m_bQuiet)
        return;
    wchar_t text[1024] = {};
    int capacity = 1024;
    cppGetMessageWide(static_cast<int>(messageId), text, &capacity);
    text[1023] = L'\0';
    Progress(percent, std::wstring(text));
}

COperationNotifier::COperationNotifier(std::wstring) {}
