// The model catalogue: names users type resolved to ids, the model/period/scenario list,
// the published check, the default output quantity, the calculation status write and the
// fast-load option. Each is one generated SQL text, read through a view or run as a
// pass-through statement; every view is closed before the call returns. Names and references
// enter the SQL between single quotes with each quote doubled.
#ifndef ORVIK_PROC_CATALOGUE_LOOKUPS_H
#define ORVIK_PROC_CATALOGUE_LOOKUPS_H

#include "proc/frame.h"

#include <cstdint>
#include <string>

namespace proc {

// Codes of the lookups.
inline constexpr int kNoSuchModel = 3263;
inline constexpr int kModelNotFound = 3264;
inline constexpr int kPeriodNotFound = 3265;
inline constexpr int kScenarioNotFound = 3266;
inline constexpr int kModelNameNotUnique = 3268;

inline constexpr int kNameField = 256;

using MPSInfo = ModelPeriodScenario;

// The (model, period, scenario) list of one model (every model for 0 or less): 0 and a block
// of count entries from the procedure's pool (null for none); 2 when the count cannot be read,
// 1 when fewer rows came than counted.
int GetPeriodScenarioInfo(int64_t modelId, MPSInfo** list, int* count);
int GetModelPeriodScenarioInfo(MPSInfo** list, int* count);
int FreeMPSInfo(MPSInfo* list);

// The pair's DataStatus; 0 without a row, the host code negated when its row cannot be read.
int IsPeriodScenarioPublished(int64_t modelId, int64_t periodId, int64_t scenarioId);
// The pair's CalcStatus; -1 without a row or when its row cannot be read.
int GetCalculateStatus(int64_t modelId, int64_t periodId, int64_t scenarioId);
// Writes the pair's CalcStatus: the pass-through code.
int SetCalculateStatus(int64_t modelId, int64_t periodId, int64_t scenarioId, int status);
// The pair's CalcStatus into *status (0 without a row): the query's code, 0 or 2049 when it was
// read.
int GetCalculateStatus(int64_t modelId, int64_t periodId, int64_t scenarioId, int* status);
// Marks a pair that is about to be rewritten as failed (CalcStatus 2), so that a job that dies
// while saving leaves "failed" and not the status of the previous results; *previous receives
// the status it had. The host's code of the read or the write, 0 when both succeeded.
int MarkPairRecalculating(int64_t modelId, int64_t periodId, int64_t scenarioId, int* previous);

// A pair's claim: a named lock held by the procedure's database session, so that one job at a
// time calculates a (model, period, scenario) pair. It is taken without waiting and belongs to
// the session: a job that dies loses it when its connection closes. MySQL takes it with
// GET_LOCK (server-wide names, so the name holds a digest of the database's name), SQL Server
// with sp_getapplock owned by the session; Oracle is left unguarded (its session lock needs a
// privilege that is not granted by default), and so is any other kind.
struct PairClaimTexts {
    std::string take;    // a statement run first (SQL Server); empty for none
    std::string check;   // a query whose first column reads 1 claimed, 0 held by another session
    std::string release; // empty for a kind without claims
};
PairClaimTexts PairClaimSql(int databaseType, int64_t modelId, int64_t periodId, int64_t scenarioId);

// Claims a pair on the connection's database: 0 with *claimed true when this session holds it
// now (or the kind has no claims), false when another session holds it; otherwise the host's
// code (ORVIK_RC_DB_REJECTED for an answer other than 0 or 1).
int ClaimPair(int64_t modelId, int64_t periodId, int64_t scenarioId, bool* claimed);
// Gives a claim up: the pass-through code.
int ReleasePair(int64_t modelId, int64_t periodId, int64_t scenarioId);

// A pair claimed for the length of a scope: given up at its end, whichever way the scope is
// left. A claim whose answer could not be read is given up too (it may have been granted); a
// claim that another session holds is left alone.
class PairClaim {
public:
    PairClaim(int64_t modelId, int64_t periodId, int64_t scenarioId);
    ~PairClaim();
    PairClaim(const PairClaim&) = delete;
    PairClaim& operator=(const PairClaim&) = delete;

    // 0 when the claim was answered (Held tells how), else the host's code.
    int Code() const { return m_code; }
    bool Held() const { return m_code == 0 && m_held; }

private:
    int64_t m_model, m_period, m_scenario;
    int m_code = 0;
    bool m_held = false;
};

int GetCubeDataStatus(int64_t modelId, int64_t periodId, int64_t scenarioId);
int SetCubeDataStatus(int64_t modelId, int64_t periodId, int64_t scenarioId, int status);
// The model's DefaultOutputQty; 0 without a row.
double GetDefaultOutputQuantity(int64_t modelId);

// A model by its name or by a folder path ("Folder\Sub\Model"): 0; 3264 not found (also for
// a path with an empty folder name); 3268 when the plain name names more than one model.
int GetModelIdByName(const char* path, int64_t* id);
// The folder path of a model ("Folder\Sub\Model", the form GetModelIdByName takes) from its
// workspace node up to the root, into a field of `capacity` bytes: 0; 3263 when the model has
// no node or its chain of parents breaks off or loops; ORVIK_RC_TEXT_TOO_LONG when the path
// does not fit (the field emptied).
int GetModelNameById(int64_t modelId, char* path, int capacity);
// Names into 256-byte fields (at most 255 bytes); the field is emptied when there is none.
int GetModelShortNameById(int64_t modelId, char* name);
int GetPeriodIdByName(const char* reference, int64_t* id);
int GetPeriodNameById(int64_t periodId, char* name);
int GetScenarioIdByName(const char* reference, int64_t* id);
int GetScenarioNameById(int64_t scenarioId, char* name);

// The fast-load option: its Enable value (0 without a row); the server and database names
// copied into the buffer (left as it is without a row). Each value goes to the log.
int GetEnableStatusForFastLoad();
int GetDataSource(char* buffer);
int GetCatalog(char* buffer);

} // namespace proc

#endif // ORVIK_PROC_CATALOGUE_LOOKUPS_H
