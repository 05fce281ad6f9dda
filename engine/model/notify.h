// CNotify: turns the progress of a running operation into rows of the model's operation-status
// table, from which a client follows the operation. A command object binds its notifier to its
// model (CModel::Initialize); a quiet command reports nothing.
#ifndef ORVIK_ENGINE_MODEL_NOTIFY_H
#define ORVIK_ENGINE_MODEL_NOTIFY_H

#include <string>

class CNotify {
public:
    CNotify() = default;
    virtual ~CNotify() = default;

    // Stores the six values.
    virtual void Initialize(long model, long period, long scenario, std::wstring operationId,
                            long cubeConfigId, bool quiet);
    // Forwards every fourth percent with the stored text (which is empty, so no row is
    // written).
    virtual void Progress(const long percent);
    // Posts one status row; nothing for an empty text.
    virtual void Progress(const long percent, const std::wstring& text);
    // Posts the text of a message of the engine's catalogue.
    virtual void ReportProgress(const long percent, const long messageId);

protected:
    std::wstring m_strOperationId;
    // A notifier that was never initialised is quiet.
    long m_nModel = 0;
    long m_nPeriod = 0;
    long m_nScenario = 0;
    long m_nCubeConfigId = 0;
    bool m_bQuiet = true;
    std::wstring m_strMessage;
};

// The notifier of the model-metrics, verification and apply-attributes commands; the text it is
// built with is not used.
class COperationNotifier : public CNotify {
public:
    explicit COperationNotifier(std::wstring text);
};

#endif // ORVIK_ENGINE_MODEL_NOTIFY_H
