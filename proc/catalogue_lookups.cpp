/*
 * Answers the procedure's catalogue questions with generated SQL run through the current view. The
 * questions cover lists of model, period and scenario pairs, id-to-name and name-to-id lookups,
 * calculation and data status, fast-load options, and claims on a pair. Most reads go through
 * WithFirstRow, which opens the query, hands the first row to a lambda and frees the record on
 * every path. Quoted doubles quotes in text placed between single quotes, and Number formats ids.
 * Claims use session locks on MySQL and SQL Server, and a PairClaim releases its claim when it is
 * destroyed.
 */
#include "proc/catalogue_lookups.h"

#include "abi/utf8.h"
#include "proc/host_access.h"
#include "proc/pass_through.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace proc {
namespace {

// The from and where clauses shared by the list queries. Each model-period-scenario row is joined
// to its period, its scenario and the Type 1 workspace object whose default model it is. The count
// query and the row query use this same text so that their results can be compared.
constexpr char kListFrom[] =
    " from perioddefinition pd, scenariodefinition sd, modelperiodscenario mps, workspaceobject wo "
    " where  pd.id = mps.PeriodId and sd.id = mps.ScenarioId and wo.DefaultModelId = mps.modelid and wo.Type=1";
// Separates folders from each other and from the model name in a path.
constexpr char kPathSeparator = '\\';

// A text between single quotes of generated SQL: every quote doubled.
std::string Quoted(const char* text)
{
    std::string out;
    // A null text becomes empty. For example, it's becomes it''s, which a single-quoted SQL
    // literal reads back as it's.
    for (const char* p = text ? text : ""; *p; ++p) {
        out += *p;
        if (*p == '\'')
            out += '\'';
    }
    return out;
}

// A text with one %lld filled.
std::string Number(const char* format, int64_t value)
{
    // The first call passes a null buffer to measure the length. The string gets one extra byte
    // for the terminator, which is then dropped. A format error (a negative count) yields empty
    // text.
    const int needed = std::snprintf(nullptr, 0, format, static_cast<long long>(value));
    std::string text(static_cast<size_t>(needed > 0 ? needed : 0) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, static_cast<long long>(value));
    text.pop_back();
    return text;
}

// Copies a text into a 256-byte field: at most 255 bytes, cut on a character boundary.
void CopyName(const char* text, char* field)
{
    // orvik_utf8_head gives the byte count of the longest whole-character prefix within 255 bytes,
    // so a multibyte character at the edge is dropped whole, not split. text must not be null.
    const size_t n = orvik_utf8_head(text, std::strlen(text), kNameField - 1);
    std::memcpy(field, text, n);
    field[n] = '\0';
}

// The first row of a query handed to `use`, then the record freed and the view closed.
// Returns the query's code: 0 with a row, 2049 without one, or a failure.
template <typename Use>
int WithFirstRow(const std::string& sql, Use use)
{
    DBContext* row = nullptr;
    const int code = FirstRow(sql.c_str(), &row);
    // use runs only when FirstRow returns 0. The record is freed on every path, including failure
    // and end of data.
    if (code == 0)
        use(row);
    FreeContext(&row);
    return code;
}

// The first column of a query's first row as an id; false without a row.
bool IdOf(const std::string& sql, int64_t& id)
{
    // The number is truncated toward zero. id is left untouched when there is no row or the read
    // fails.
    return WithFirstRow(sql, [&](const DBContext* row) { id = static_cast<int64_t>(NumberOf(row, 0)); }) == 0;
}

// The first column of a query's first row as a name into a 256-byte field (emptied without one).
bool NameOf(const std::string& sql, char* name)
{
    // Emptied first, so name is an empty text when there is no row or the query fails.
    name[0] = '\0';
    return WithFirstRow(sql, [&](const DBContext* row) { CopyName(TextOf(row, 0), name); }) == 0;
}

std::string ModelFilter(int64_t modelId)
{
    // An id of 0 or below adds no filter, so the list covers every model. For example, 7 gives "
    // AND wo.DefaultModelId = 7 ".
    return modelId > 0 ? Number(" AND wo.DefaultModelId = %lld ", modelId) : std::string();
}

} // namespace

int GetPeriodScenarioInfo(int64_t modelId, MPSInfo** list, int* count)
{
    *list = nullptr;
    *count = 0;
    const std::string filter = ModelFilter(modelId);
    DBContext* row = nullptr;
    // A failure to open the count view is reported as 2, not as the view's own code; the lists
    // stay null and 0.
    if (CreateView((std::string(" select count(*) Count ") + kListFrom + filter).c_str()) != 0) {
        HostBlock()->log.xpslog("Should not happen... cannot get table count");
        return 2;
    }
    int expected = 0;
    if (GetNextRow(&row) == 0)
        expected = static_cast<int>(NumberOf(row, 0));
    FreeContext(&row);
    // No matching rows is success, with a null list and a count of 0.
    if (expected <= 0)
        return 0;
    // The byte size is computed in 64 bits before allocating from the state's pool.
    auto* entries = static_cast<MPSInfo*>(
        HostBlock()->memory.wmtpc(State()->pool, static_cast<int64_t>(expected) * static_cast<int64_t>(sizeof(MPSInfo))));
    if (!entries)
        return kOutOfMemory;
    // Zeroed so every entry's name fields are terminated before any row is copied in.
    std::memset(entries, 0, static_cast<size_t>(expected) * sizeof(MPSInfo));
    const std::string rows = std::string(" select distinct wo.DefaultModelId, wo.Name, pd. Id, pd.Name, sd.Id, sd.Name ") +
                             kListFrom + filter + " order by wo.DefaultModelId, pd. Id, sd.Id ";
    int filled = 0;
    if (CreateView(rows.c_str()) == 0) {
        // Stops at the counted number even if the row query yields more, so the array is never
        // overrun.
        while (filled < expected && GetNextRow(&row) == 0) {
            MPSInfo& e = entries[filled++];
            e.modelId = static_cast<int64_t>(NumberOf(row, 0));
            CopyName(TextOf(row, 1), e.modelName);
            e.periodId = static_cast<int64_t>(NumberOf(row, 2));
            CopyName(TextOf(row, 3), e.periodName);
            e.scenarioId = static_cast<int64_t>(NumberOf(row, 4));
            CopyName(TextOf(row, 5), e.scenarioName);
        }
    }
    FreeContext(&row);
    // The distinct row query must fill every counted entry. With fewer rows, for instance when
    // distinct drops duplicates that count(*) counted, the array is freed, *list stays null and 1
    // is returned.
    if (filled < expected) {
        HostBlock()->log.xpslog("Initial count and final count differ... This should not happen... exiting list command");
        HostBlock()->memory.xymheap(entries);
        return 1;
    }
    *list = entries;
    *count = expected;
    return 0;
}

// An id of 0 asks for the pairs of every model.
int GetModelPeriodScenarioInfo(MPSInfo** list, int* count) { return GetPeriodScenarioInfo(0, list, count); }

int FreeMPSInfo(MPSInfo* list)
{
    if (list)
        HostBlock()->memory.xymheap(list);
    // The data set context is closed whether or not list is null.
    CloseDataSetContext();
    return 0;
}

// Returns the stored DataStatus, or 0 when the pair has no row. A failed read returns its code
// negated; for example, a read failing with 5 returns -5.
int IsPeriodScenarioPublished(int64_t modelId, int64_t periodId, int64_t scenarioId)
{
    int64_t status = 0;
    const int code = WithFirstRow(
        Number(" select DataStatus FROM modelperiodscenario where ModelId = %lld", modelId) +
            Number(" AND PeriodId = %lld", periodId) + Number(" AND ScenarioId = %lld ", scenarioId),
        [&](const DBContext* row) { status = static_cast<int64_t>(NumberOf(row, 0)); });
    // A pair without a row is not published; one whose row cannot be read may be.
    if (code != 0 && code != kEndOfData)
        return -code;
    return static_cast<int>(status);
}

int GetCalculateStatus(int64_t modelId, int64_t periodId, int64_t scenarioId)
{
    // -1 means no known status: no row, a failed query, or a value outside [0, 1e9), and that
    // range check also keeps the int cast defined.
    int status = -1;
    WithFirstRow(Number(" select CalcStatus FROM modelperiodscenario where ModelId = %lld", modelId) +
                     Number(" AND PeriodId = %lld", periodId) + Number(" AND ScenarioId = %lld ", scenarioId),
                 [&](const DBContext* row) {
                     // An empty value (the null measure) is no status.
                     const double value = NumberOf(row, 0);
                     if (value >= 0 && value < 1e9)
                         status = static_cast<int>(value);
                 });
    return status;
}

int SetCalculateStatus(int64_t modelId, int64_t periodId, int64_t scenarioId, int status)
{
    // status passes through %lld as a 64-bit value. The update's code is returned unchanged, and a
    // pair with no row changes no row.
    const std::string sql = Number(" UPDATE MODELPERIODSCENARIO SET CalcStatus = %lld", status) +
                            Number(" WHERE ModelId=%lld", modelId) + Number(" AND PeriodId=%lld", periodId) +
                            Number(" AND ScenarioId=%lld", scenarioId);
    return ExecutePassThroughSQL(sql.c_str());
}

int GetCalculateStatus(int64_t modelId, int64_t periodId, int64_t scenarioId, int* status)
{
    *status = 0;
    return WithFirstRow(Number(" SELECT CalcStatus FROM MODELPERIODSCENARIO WHERE ModelId=%lld", modelId) +
                            Number(" AND PeriodId=%lld", periodId) + Number(" AND ScenarioId=%lld", scenarioId),
                        [&](const DBContext* row) { *status = static_cast<int>(NumberOf(row, 0)); });
}

int MarkPairRecalculating(int64_t modelId, int64_t periodId, int64_t scenarioId, int* previous)
{
    constexpr int kStatusFailed = 2;
    // *previous receives the old CalcStatus, or 0 when the pair has no row. Only a real read
    // failure skips the write of kStatusFailed.
    const int read = GetCalculateStatus(modelId, periodId, scenarioId, previous);
    if (read != 0 && read != kEndOfData)
        return read;
    return SetCalculateStatus(modelId, periodId, scenarioId, kStatusFailed);
}

namespace {

// Values of GetDatabaseType that select a claim dialect; every other value gets no claim.
constexpr int kDbSqlServer = 2;
constexpr int kDbMySql = 5;
// MySQL takes lock names of at most 64 characters.
constexpr size_t kMySqlLockName = 64;
// The common start of each lock name and resource, followed by the pair's ids.
constexpr char kClaimPrefix[] = "orvik.calc:";

} // namespace

PairClaimTexts PairClaimSql(int databaseType, int64_t modelId, int64_t periodId, int64_t scenarioId)
{
    // For example, model 3, period 10 and scenario 20 give ":3:10:20".
    const std::string pair = Number(":%lld", modelId) + Number(":%lld", periodId) + Number(":%lld", scenarioId);
    // MySQL has no separate take statement: the check query takes the lock with GET_LOCK at
    // timeout 0. It answers 1 when the lock is taken or already held by this connection, and 0
    // when another session holds it.
    if (databaseType == kDbMySql) {
        // Names are server-wide: a digest of the database's name tells two databases apart.
        // Ids too long for the readable name go into the digest.
        const std::string database = "COALESCE(DATABASE(), '')";
        // The prefix's 11 bytes plus 16 digest characters plus the pair must fit in 64. With
        // ":3:10:20" that makes 35, so the readable form is used. Longer ids switch to one
        // 32-character digest of the database name and the pair together.
        constexpr size_t kDigest = 16;
        const std::string name =
            sizeof kClaimPrefix - 1 + kDigest + pair.size() <= kMySqlLockName
                ? "CONCAT('" + std::string(kClaimPrefix) + "', LEFT(MD5(" + database + "), 16), '" + pair + "')"
                : "CONCAT('" + std::string(kClaimPrefix) + "', MD5(CONCAT(" + database + ", '" + pair + "')))";
        // A claim this session holds already is not taken again: the server would count it twice
        // (as when a host runs a query once to describe it and once to read it), and one release
        // would leave it held until the job ends.
        return {"",
                "SELECT IF(IS_USED_LOCK(" + name + ") <=> CONNECTION_ID(), 1, GET_LOCK(" + name + ", 0)) Claimed",
                "DO RELEASE_LOCK(" + name + ")"};
    }
    if (databaseType == kDbSqlServer) {
        // substr(1) drops the leading colon, so the resource is N'orvik.calc:3:10:20'.
        // sp_getapplock with timeout 0 does not wait and its result is not read. The check then
        // asks whether this session holds the lock exclusively, answering 1 or 0.
        const std::string resource = "N'" + std::string(kClaimPrefix) + pair.substr(1) + "'";
        return {"EXEC sp_getapplock @Resource = " + resource +
                    ", @LockMode = 'Exclusive', @LockOwner = 'Session', @LockTimeout = 0",
                "SELECT CASE APPLOCK_MODE('public', " + resource +
                    ", 'Session') WHEN 'Exclusive' THEN 1 ELSE 0 END Claimed",
                "EXEC sp_releaseapplock @Resource = " + resource + ", @LockOwner = 'Session'"};
    }
    // With all three texts empty, ClaimPair treats the pair as claimed and ReleasePair does
    // nothing.
    return {}; // Oracle and any other kind: no claim
}

int ClaimPair(int64_t modelId, int64_t periodId, int64_t scenarioId, bool* claimed)
{
    *claimed = false;
    const PairClaimTexts sql = PairClaimSql(GetDatabaseType(), modelId, periodId, scenarioId);
    if (sql.check.empty()) {
        *claimed = true;
        return 0;
    }
    if (!sql.take.empty()) {
        // A failure to run the take statement is returned, with *claimed still false.
        if (const int code = ExecutePassThroughSQL(sql.take.c_str()))
            return code;
    }
    double answer = -1;
    const int code = WithFirstRow(sql.check, [&](const DBContext* row) { answer = NumberOf(row, 0); });
    if (code != 0 && code != kEndOfData)
        return code;
    // answer stays -1 when the check returns no row. So no row, like any value other than 0 or 1,
    // is reported as ORVIK_RC_DB_REJECTED.
    if (answer != 0 && answer != 1)
        return ORVIK_RC_DB_REJECTED;
    *claimed = answer == 1;
    return 0;
}

int ReleasePair(int64_t modelId, int64_t periodId, int64_t scenarioId)
{
    const PairClaimTexts sql = PairClaimSql(GetDatabaseType(), modelId, periodId, scenarioId);
    return sql.release.empty() ? 0 : ExecutePassThroughSQL(sql.release.c_str());
}

PairClaim::PairClaim(int64_t modelId, int64_t periodId, int64_t scenarioId)
    : m_model(modelId), m_period(periodId), m_scenario(scenarioId)
{
    // The claim is taken here: m_code keeps the claim's code and m_held whether the pair is held.
    m_code = ClaimPair(modelId, periodId, scenarioId, &m_held);
}

PairClaim::~PairClaim()
{
    // Nothing is released only when the claim ran cleanly and was refused. After any failed claim
    // a release is still sent, because the take step may have succeeded before the check failed. A
    // failed release is logged only when the pair was held.
    if (m_code == 0 && !m_held)
        return;
    const int released = ReleasePair(m_model, m_period, m_scenario);
    if (Held() && released != 0)
        HostBlock()->log.xprrlog(released);
}

// Both report 0 and neither reads nor writes the database.
int GetCubeDataStatus(int64_t, int64_t, int64_t) { return 0; }
int SetCubeDataStatus(int64_t, int64_t, int64_t, int) { return 0; }

double GetDefaultOutputQuantity(int64_t modelId)
{
    // Stays 0 when the model has no options row or the read fails.
    double quantity = 0;
    WithFirstRow(Number(" SELECT DefaultOutputQty FROM MODELOPTIONSINTERNAL WHERE ModelId=%lld", modelId),
                 [&](const DBContext* row) { quantity = NumberOf(row, 0); });
    return quantity;
}

int GetModelIdByName(const char* path, int64_t* id)
{
    *id = 0;
    const std::string text = path ? path : "";
    // A name with no separator is looked up across all folders and must be unique. A second
    // matching row gives kModelNameNotUnique and leaves *id at 0.
    if (text.find(kPathSeparator) == std::string::npos) {
        DBContext* row = nullptr;
        int code = FirstRow(("select obj.defaultmodelid from workspacenode node, workspaceobject obj where "
                             "node.objectid = obj.id and obj.Type = 1 and node.name = '" +
                             Quoted(text.c_str()) + "'")
                                .c_str(),
                            &row);
        int result = kModelNotFound;
        if (code == 0) {
            const int64_t found = static_cast<int64_t>(NumberOf(row, 0));
            // The extra GetNextRow only probes for a second match; the first row's id was already
            // saved.
            result = GetNextRow(&row) == 0 ? kModelNameNotUnique : 0;
            *id = result == 0 ? found : 0;
        }
        FreeContext(&row);
        return result;
    }
    // A path is walked folder by folder from parent 0. For example, A\B\M finds A under 0, then B
    // under A's id, then M under B's id. An empty segment, as from a leading or doubled separator,
    // ends as not found.
    std::string parent = "0";
    size_t start = 0;
    for (size_t separator = text.find(kPathSeparator); separator != std::string::npos;
         separator = text.find(kPathSeparator, start)) {
        const std::string folder = text.substr(start, separator - start);
        int64_t node = 0;
        if (folder.empty() ||
            !IdOf("SELECT Node.id FROM WorkspaceNode Node where node.parentid = " + parent + " and Node.name = '" +
                      Quoted(folder.c_str()) + "'",
                  node))
            return kModelNotFound;
        char number[48];
        // The node id is written in %f form, so 42 becomes 42.000000, and that text is compared
        // with parentid.
        std::snprintf(number, sizeof number, "%f", static_cast<double>(node));
        parent = number;
        start = separator + 1;
    }
    int64_t found = 0;
    // Only the first column is read as the id. A trailing separator leaves an empty last segment,
    // which is then looked up as an empty name.
    if (!IdOf("select obj.defaultmodelid, node.objectid from workspacenode node, workspaceobject obj where "
              "node.objectid = obj.id and obj.Type = 1 and node.parentid = " +
                  parent + " and Node.name = '" + Quoted(text.substr(start).c_str()) + "'",
              found))
        return kModelNotFound;
    *id = found;
    return 0;
}

int GetModelNameById(int64_t modelId, char* path, int capacity)
{
    if (capacity > 0)
        path[0] = '\0';
    // A node's parent id as a whole number; a missing one (NULL) is the root.
    const auto parentOf = [](const DBContext* row) {
        const double value = NumberOf(row, 0);
        // Values outside the int64 range become 0, which keeps the cast defined and ends the walk
        // at the root.
        return value > -9.2e18 && value < 9.2e18 ? static_cast<int64_t>(value) : int64_t{0};
    };
    std::string text;
    int64_t parent = 0;
    if (WithFirstRow(Number("SELECT Node.ParentId , Node.Name FROM WorkspaceNode Node , WorkspaceObject Obj where "
                            "Node.ObjectId = Obj.Id and obj.defaultmodelid =%lld",
                            modelId),
                     [&](const DBContext* row) {
                         parent = parentOf(row);
                         text = TextOf(row, 1);
                     }) != 0)
        return kNoSuchModel;
    // Up to the root; a chain that breaks off or returns to a node names no folder path.
    std::set<int64_t> seen;
    while (parent != 0) {
        // A repeated id ends the walk with kNoSuchModel, so a cycle in the parent chain cannot
        // loop forever.
        if (!seen.insert(parent).second)
            return kNoSuchModel;
        std::string folder;
        if (WithFirstRow(Number("select parentid, name from workspacenode where id =%lld", parent),
                         [&](const DBContext* row) {
                             parent = parentOf(row);
                             folder = TextOf(row, 1);
                         }) != 0)
            return kNoSuchModel;
        // Each folder is put in front of the path so far, so model M under B under A becomes
        // A\B\M.
        text = folder + kPathSeparator + text;
    }
    // capacity counts the terminator, so a 10-byte path needs a capacity of 11. A path that does
    // not fit leaves path empty (when capacity > 0).
    if (capacity <= 0 || text.size() > static_cast<size_t>(capacity) - 1)
        return ORVIK_RC_TEXT_TOO_LONG;
    std::memcpy(path, text.c_str(), text.size() + 1);
    return 0;
}

int GetModelShortNameById(int64_t modelId, char* name)
{
    // Only the object's own name is returned, without folders, and only for Type 1 objects.
    return NameOf(Number("SELECT name FROM WorkspaceObject Obj where obj.defaultmodelid =%lld and obj.type=1", modelId),
                  name)
               ? 0
               : kNoSuchModel;
}

int GetPeriodIdByName(const char* reference, int64_t* id)
{
    // On a row, *id gets the first column. Without a row or on failure it is set to -1.
    if (IdOf("Select id from PeriodDefinition where Refnum='" + Quoted(reference) + "'", *id))
        return 0;
    *id = -1;
    return kPeriodNotFound;
}

int GetPeriodNameById(int64_t periodId, char* name)
{
    return NameOf(Number("Select name from PeriodDefinition where id=%lld", periodId), name) ? 0 : kPeriodNotFound;
}

int GetScenarioIdByName(const char* reference, int64_t* id)
{
    // Follows the same rule as GetPeriodIdByName, using the scenario table and kScenarioNotFound.
    if (IdOf("Select id from ScenarioDefinition where Refnum='" + Quoted(reference) + "'", *id))
        return 0;
    *id = -1;
    return kScenarioNotFound;
}

int GetScenarioNameById(int64_t scenarioId, char* name)
{
    return NameOf(Number("Select name from ScenarioDefinition where id=%lld", scenarioId), name) ? 0
                                                                                                 : kScenarioNotFound;
}

int GetEnableStatusForFastLoad()
{
    int enable = 0;
    // 0 when FastLoadOption has no row or the read fails. The value is logged in either case.
    WithFirstRow("Select Enable from FastLoadOption",
                 [&](const DBContext* row) { enable = static_cast<int>(NumberOf(row, 0)); });
    HostBlock()->log.xpslog("Fast Load Enable option  is : %d", enable);
    return enable;
}

namespace {

int FastLoadText(const char* sql, const char* line, char* buffer)
{
    // Copies the first column whole, with its terminator, so buffer must hold the longest stored
    // value. Without a row nothing is logged or copied, and the result is 0 in every case.
    WithFirstRow(sql, [&](const DBContext* row) {
        const char* text = TextOf(row, 0);
        HostBlock()->log.xpslog(line, text);
        if (buffer)
            std::memcpy(buffer, text, std::strlen(text) + 1);
    });
    return 0;
}

} // namespace

int GetDataSource(char* buffer)
{
    return FastLoadText("Select ServerName from FastLoadOption", "Fast Load ServerName is : %s", buffer);
}

int GetCatalog(char* buffer)
{
    return FastLoadText("Select DatabaseName from FastLoadOption", "Fast Load  Database Name is : %s", buffer);
}

} // namespace proc
