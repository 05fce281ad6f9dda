// Cancellation and command status. A client cancels a running operation by inserting a row into
// the model's operation-cancel table; CCancel asks whether a pending request exists for a model,
// period, scenario, operation id and cube configuration, and acknowledges it once the engine has
// honoured it (status 1 and a progress row with message 3175 at 100 percent). Beside that it
// keeps a process-wide registry of command statuses keyed by (model, period, scenario).
//
// The registry is unprotected: the lock classes here do nothing, one operation runs at a time.
#ifndef ORVIK_ENGINE_REPORT_CANCEL_H
#define ORVIK_ENGINE_REPORT_CANCEL_H

#include <cstdint>
#include <map>

enum ECommandStatus : int32_t {
    eCmdStatusUnknown = -1, // a lookup of a key without a registered status
    eCmdStatusFinished = 0,
    eCmdStatusRunning = 1,
    eCmdStatusCancelRequested = 2,
};

// The command director's own states of a (period, scenario) pair; open 32-bit enumerations.
enum ECalculateStatus : int32_t {};
enum ECubeStatus : int32_t {};
enum ECubeDataStatus : int32_t {};

// The key of the status registry. All -1 when unset; valid when all three are 0 or more.
struct MdlPerSc {
    MdlPerSc() = default;
    MdlPerSc(const long model, const short period, const short scenario)
        : m_nModel(model), m_nPeriod(period), m_nScenario(scenario)
    {
    }
    bool IsValid() const { return m_nModel >= 0 && m_nPeriod >= 0 && m_nScenario >= 0; }
    bool operator==(const MdlPerSc& other) const = default;
    bool operator<(const MdlPerSc& other) const;

    long m_nModel = -1;
    short m_nPeriod = -1;
    short m_nScenario = -1;
};

// The guard object of the registry and its scoped lock; neither does anything.
class CCALCComAutoCriticalSection {};

class CCSLock {
public:
    explicit CCSLock(CCALCComAutoCriticalSection&) {}
    CCSLock(const CCSLock&) = delete;
    CCSLock& operator=(const CCSLock&) = delete;
    ~CCSLock() = default;
};

class CCancel {
public:
    CCancel() = default;
    explicit CCancel(const MdlPerSc& key) : m_oKey(key) {}

    void SetMdlPerSc(const long model, const short period, const short scenario)
    {
        m_oKey = MdlPerSc(model, period, scenario);
    }
    const MdlPerSc& Key() const { return m_oKey; }
    // The registered status of the handle's key; -1 when it has none.
    ECommandStatus GetStatus() const;
    // Registers the handle's key with the status, or replaces its status.
    void SetStatus(const ECommandStatus status);

    // True when the model's operation-cancel table holds a pending request (status 0) of the
    // operation and cube configuration for this period and scenario. The handle's own key is
    // not consulted.
    bool IsOperationCancelRequested(const long model, const short period, const short scenario,
                                    const char* operationId, long cubeConfigId) const;
    // Sets those pending requests to status 1 and posts the acknowledging progress row.
    void SetOperationCancelComplete(const long model, const short period, const short scenario,
                                    const char* operationId, long cubeConfigId) const;

    static std::map<MdlPerSc, ECommandStatus> m_mapMdlPerSc;
    static CCALCComAutoCriticalSection m_csMdlPerSc;

private:
    MdlPerSc m_oKey;
};

// The command director's key of one (period, scenario) pair, ordered by period, then scenario.
struct CPerScKey {
    CPerScKey(const short period, const short scenario) : m_nPeriod(period), m_nScenario(scenario)
    {
    }
    bool operator<(const CPerScKey& other) const
    {
        return m_nPeriod != other.m_nPeriod ? m_nPeriod < other.m_nPeriod
                                            : m_nScenario < other.m_nScenario;
    }

    short m_nPeriod;
    short m_nScenario;
};

// The command director's status record of one (period, scenario) pair.
struct CPerScData {
    CPerScData(ECalculateStatus calculate, const ECubeStatus cube, const ECubeDataStatus cubeData)
        : m_eCalculateStatus(calculate), m_eCubeStatus(cube), m_eCubeDataStatus(cubeData)
    {
    }

    ECalculateStatus m_eCalculateStatus;
    ECubeStatus m_eCubeStatus;
    ECubeDataStatus m_eCubeDataStatus;
};

#endif // ORVIK_ENGINE_REPORT_CANCEL_H
