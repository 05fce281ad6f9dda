/*
 * Builds source texts from bounded pieces, submits them through the host's submission services and
 * reads the resulting WORK view. All of this goes through one global view context,
 * gDataSetContext. CreateViewOver closes any open view, submits the view definition and resets the
 * context. OpenDataSet then records the column count and buffer sizes that GetNextRow uses to fill
 * pool-allocated row records. Each record must be released through FreeDBContext, and
 * g_liveRecords counts the records not yet released. The scalar queries wrap FirstRow and always
 * end with FreeContext, so each one leaves no view open.
 */
#include "proc/pass_through.h"

#include "proc/frame.h"
#include "proc/host_access.h"

#include <cstdio>
#include <cstring>

namespace proc {

DataSetContext gDataSetContext = {};
int bColumnsListFlag = 0;

namespace {

// Each login value keeps at most 32 bytes, plus a terminator.
constexpr int kLoginField = 32;
// Serves as the size of the connection field and as the room added to the query length for the
// fixed pieces of a generated text.
constexpr int kSubmitOverhead = 1024;
constexpr int kOracleQuotedField = 64;
// The view number is a zranuni draw scaled by this factor and truncated; a draw of 0.123456 gives
// "BRIXData_12345".
constexpr double kUniformScale = 100000.0;

// Pieces of the generated source.
constexpr char kProcSql[] = " PROC SQL; ";
constexpr char kConnectOdbc[] = " CONNECT TO odbc";
constexpr char kExecuteOpen[] = " EXECUTE ( ";
constexpr char kExecuteClose[] = " ) by odbc;";
constexpr char kDisconnect[] = " DISCONNECT FROM odbc; ";
constexpr char kQuit[] = " QUIT; ";
constexpr char kCreateView[] = "CREATE VIEW ";
constexpr char kAs[] = " as ";
constexpr char kSelectConnection[] = " select * from connection to odbc ";
constexpr char kOpenParen[] = " ( ";
constexpr char kCloseParen[] = " ); ";

// Raised by NewRecord and lowered by FreeDBContext.
int64_t g_liveRecords = 0;

OrvikHostBlock& Host() { return *HostBlock(); }

// Without a procedure state there is no pool, so PoolAlloc gives null and the callers report
// kOutOfMemory.
void* ProcPool()
{
    const ProcState* state = State();
    return state ? state->pool : nullptr;
}

void* PoolAlloc(int64_t size) { return ProcPool() ? Host().memory.wmtpc(ProcPool(), size) : nullptr; }
// Ignores null, so the failure paths can pass members that were never allocated.
void PoolFree(void* block)
{
    if (block)
        Host().memory.xymheap(block);
}

// Rounds down to a multiple of 8 and adds 8, which always leaves at least one byte for the
// terminator: 5 gives 8, 8 gives 16 and 0 gives 8.
int64_t TextSlot(int64_t length) { return length / 8 * 8 + 8; }

// Copies a value of the procedure state into a field of its own, cut to 32 bytes.
void CopyLogin(const char* from, char to[kLoginField + 1])
{
    // strnlen reads at most 32 bytes, so a state value that fills its field needs no terminator
    // within them.
    const size_t n = strnlen(from, kLoginField);
    std::memcpy(to, from, n);
    to[n] = '\0';
}

// The value with every single quote doubled, in a terminated field of `size` bytes; false
// when it does not fit.
bool DoubleQuotes(const char* value, char* out, int size)
{
    // The limit size - 1 keeps a byte for the terminator; with 65 bytes, "a'b" needs 4 characters
    // and fits.
    int used = 0;
    for (const char* p = value; *p; ++p) {
        const int need = *p == '\'' ? 2 : 1;
        if (used + need > size - 1)
            return false;
        out[used++] = *p;
        if (*p == '\'')
            out[used++] = '\'';
    }
    out[used] = '\0';
    return true;
}

// Also clears open, dataSet and pool, so the context then reads as having no view.
void ResetViewContext()
{
    std::memset(&gDataSetContext, 0, sizeof gDataSetContext);
    bColumnsListFlag = 0;
}

// The slot sizes of the open view's variables: the row buffer and the longest text.
bool MeasureView(int64_t count)
{
    // A number takes 8 bytes and a text takes TextSlot of its declared length; variables that
    // xvname cannot describe are skipped. One number and a text of length 10 give 8 + 16 + 1 = 25
    // bytes.
    int64_t bytes = 0;
    int64_t longest = 0;
    for (int32_t i = 1; i <= count; ++i) {
        char name[33];
        int32_t type = 0;
        int32_t length = 0;
        if (Host().dataSet.xvname(gDataSetContext.dataSet, i, name, &type, &length) != 0)
            continue;
        if (type == ORVIK_VARIABLE_NUMBER) {
            bytes += 8;
        } else {
            bytes += TextSlot(length);
            longest = length > longest ? length : longest;
        }
    }
    // The extra byte holds the terminator that FillRow writes after a number placed last in the
    // row.
    gDataSetContext.rowBufferSize = bytes + 1;
    gDataSetContext.longestText = longest;
    return true;
}

// Allocates the record, then the row buffer if one is wanted, then the column array. Each failure
// releases whatever was allocated before it, logs and sets code to 3260.
DBContext* NewRecord(int64_t columns, bool row, int& code)
{
    code = 0;
    auto* record = static_cast<DBContext*>(PoolAlloc(sizeof(DBContext)));
    if (!record) {
        Host().log.xpslog("GetNextRow: Mem alloc err1");
        code = kOutOfMemory;
        return nullptr;
    }
    if (row) {
        record->row = static_cast<char*>(PoolAlloc(gDataSetContext.rowBufferSize));
        if (!record->row) {
            Host().log.xpslog("GetNextRow: Mem alloc err2");
            PoolFree(record);
            code = kOutOfMemory;
            return nullptr;
        }
    }
    if (columns > 0) {
        record->columns = static_cast<DBColumnDesc*>(PoolAlloc(columns * static_cast<int64_t>(sizeof(DBColumnDesc))));
        if (!record->columns) {
            Host().log.xpslog("GetNextRow: Mem alloc err3");
            PoolFree(record->row);
            PoolFree(record);
            code = kOutOfMemory;
            return nullptr;
        }
    }
    // The buffer size is fixed when the record is made, so a later view does not change it.
    record->columnCount = columns;
    record->rowBufferSize = gDataSetContext.rowBufferSize;
    ++g_liveRecords;
    return record;
}

// A positive code for a read that failed (the engine takes anything else for the end).
int ReadFailure(int code) { return code > 0 ? code : ORVIK_RC_READ_FAILED; }

// Reads the current observation's values into the record's row buffer.
int FillRow(DBContext* record, char* scratch)
{
    // Column descriptors are filled even without a row buffer, so an end-of-data record still
    // names its columns. Offsets grow by 8 for numbers and by TextSlot of the trimmed length for
    // texts.
    void* ds = gDataSetContext.dataSet;
    int64_t total = 0;
    for (int32_t i = 1; i <= record->columnCount; ++i) {
        DBColumnDesc& column = record->columns[i - 1];
        int32_t type = 0;
        int32_t length = 0;
        // A column that cannot be described keeps an empty name and takes no space in the row.
        if (Host().dataSet.xvname(ds, i, column.name, &type, &length) != 0) {
            column.name[0] = '\0';
            continue;
        }
        column.offset = total;
        column.type = static_cast<int16_t>(type == ORVIK_VARIABLE_NUMBER ? BRIDGE_COLUMN_NUMERIC : BRIDGE_COLUMN_CHARACTER);
        if (!record->row)
            continue;
        if (type == ORVIK_VARIABLE_NUMBER) {
            double value = 0;
            if (const int32_t code = Host().dataSet.xvget1f(ds, i, &value))
                return ReadFailure(code);
            // A missing value reaches the engine as BRIDGE_NULL_MEASURE.
            if (orvik_is_missing(value))
                value = BRIDGE_NULL_MEASURE;
            std::memcpy(record->row + total, &value, sizeof value);
            record->row[total + 8] = '\0';
            column.length = 8;
            total += 8;
        } else {
            // scratch holds longestText + 1 bytes, and length + 1 leaves room for the terminator.
            if (const int32_t code = Host().dataSet.xvget1c(ds, i, scratch, length + 1))
                return ReadFailure(code);
            // Only the length wzbstrp reports is kept, so a declared width of 20 trimmed to 3
            // takes an 8-byte slot, not 24.
            const int n = wzbstrp(scratch, wzstlen(scratch), ' ');
            std::memcpy(record->row + total, scratch, static_cast<size_t>(n));
            record->row[total + n] = '\0';
            column.length = n;
            total += TextSlot(n);
        }
    }
    record->rowBytesUsed = total;
    return 0;
}

} // namespace

// ---- Text building ------------------------------------------------------------------------------

bool FitText(char* field, int size, const char* what, std::initializer_list<TextPiece> pieces)
{
    // Null or empty pieces add nothing. The sum must stay within size - 1 so the terminator fits,
    // and it is checked before anything is written.
    int64_t total = 0;
    for (const TextPiece& piece : pieces)
        total += piece.text && piece.length > 0 ? piece.length : 0;
    if (total > size - 1) {
        field[0] = '\0';
        Host().log.xpslog("ERROR: The %s would take %lld bytes, more than its field of %d; it is not submitted.",
                          what, static_cast<long long>(total), size - 1);
        return false;
    }
    wzstcat(field, -size, kNoSeparator, pieces);
    return true;
}

// The rejected name is logged cut to 128 characters, and a null name is logged as empty.
bool CheckTableName(const char* table)
{
    if (table && orvik_valid_table_name(table, std::strlen(table)))
        return true;
    Host().log.xpslog("ERROR: \"%.128s\" is not a table name the procedure puts into generated SQL.",
                      table ? table : "");
    return false;
}

// Without a procedure state all three values stay empty.
void LoginOf(char dsn[33], char uid[33], char pwd[33])
{
    dsn[0] = uid[0] = pwd[0] = '\0';
    if (const ProcState* state = State()) {
        CopyLogin(state->dsn, dsn);
        CopyLogin(state->userId, uid);
        CopyLogin(state->password, pwd);
    }
}

bool GetConnectionString(char* out, int size) { return ConnectionStringFor(nullptr, out, size); }

// With dsn X, user u and password p the result is "(dsn=X uid=u pwd=p DBMAX_TEXT=32766); ".
bool ConnectionStringFor(const char* dataSource, char* out, int size)
{
    char dsn[kLoginField + 1];
    char uid[kLoginField + 1];
    char pwd[kLoginField + 1];
    LoginOf(dsn, uid, pwd);
    char maxText[16];
    std::snprintf(maxText, sizeof maxText, "%d", kDbMaxText);
    return FitText(out, size, "connection text",
                   {Piece("(dsn="), Piece(dataSource ? dataSource : dsn), Piece(" uid="), Piece(uid), Piece(" pwd="),
                    Piece(pwd), Piece(" DBMAX_TEXT="), Piece(maxText), Piece("); ")});
}

bool GetOracleConnectionString(char* out, int size)
{
    char dsn[kLoginField + 1];
    char uid[kLoginField + 1];
    char pwd[kLoginField + 1];
    LoginOf(dsn, uid, pwd);
    char quotedUid[kOracleQuotedField + 1];
    char quotedPwd[kOracleQuotedField + 1];
    // Each value is doubled into a 65-byte field, so it may take at most 64 characters after
    // doubling.
    if (!DoubleQuotes(uid, quotedUid, sizeof quotedUid) || !DoubleQuotes(pwd, quotedPwd, sizeof quotedPwd)) {
        out[0] = '\0';
        Host().log.xpslog("ERROR: The quoted user id or password would take more than %d characters; "
                          "the Oracle connection text is not built.",
                          kOracleQuotedField);
        return false;
    }
    return FitText(out, size, "Oracle connection text",
                   {Piece(" path="), Piece(dsn), Piece(" schema="), Piece(uid), Piece(" user='"), Piece(quotedUid),
                    Piece("' password='"), Piece(quotedPwd), Piece("'; ")});
}

// A failed begin returns at once, since there is no session to end. A later failure skips the
// remaining steps, but the session is still ended.
int Submit(const char* text, int length)
{
    OrvikSubmitServices& submit = Host().submit;
    void* session = nullptr;
    int code = submit.xalinit(ProcPool(), &session);
    if (code < 0)
        return code;
    code = submit.xalbufs(session, text, length);
    if (code >= 0)
        code = submit.xalstup(session);
    if (code >= 0)
        code = submit.xalproc(session);
    submit.xalterm(session);
    return code;
}

// ---- Statements and views -----------------------------------------------------------------------

int ExecutePassThroughSQL(const char* sql)
{
    // The text gets the query length plus 1024 bytes; FitText still rejects a text that the
    // connection and fixed pieces push past that.
    const int size = wzstlen(sql) + kSubmitOverhead;
    char connection[kSubmitOverhead];
    if (!GetConnectionString(connection, sizeof connection))
        return ORVIK_RC_TEXT_TOO_LONG;
    auto* text = static_cast<char*>(PoolAlloc(size));
    if (!text)
        return kOutOfMemory;
    // Stays the result when FitText refuses the text, so nothing is submitted.
    int code = ORVIK_RC_TEXT_TOO_LONG;
    if (FitText(text, size, "pass-through statement",
                {Piece(kProcSql), Piece(kConnectOdbc), Piece(connection), Piece(kExecuteOpen), Piece(sql),
                 Piece(kExecuteClose), Piece(kDisconnect), Piece(kQuit)}))
        code = Submit(text, wzstlen(text));
    PoolFree(text);
    return code;
}

int CreateView(const char* sql)
{
    char connection[kSubmitOverhead];
    if (!GetConnectionString(connection, sizeof connection))
        return ORVIK_RC_TEXT_TOO_LONG;
    return CreateViewOver(connection, sql);
}

int CreateViewOver(const char* connection, const char* sql)
{
    // The state supplies the random seed for the view name and the pool the view context records.
    ProcState* state = State();
    if (!state)
        return ORVIK_RC_INVALID;
    // Only one view can be open in the process, so the previous one is closed before a new one is
    // defined.
    if (gDataSetContext.open)
        CloseDataSetContext();
    char name[33];
    std::snprintf(name, sizeof name, "BRIXData_%d", static_cast<int>(zranuni(&state->seed) * kUniformScale));
    const int size = wzstlen(sql) + kSubmitOverhead;
    auto* text = static_cast<char*>(PoolAlloc(size));
    if (!text)
        return kOutOfMemory;
    int code = ORVIK_RC_TEXT_TOO_LONG;
    if (FitText(text, size, "view definition",
                {Piece(kProcSql), Piece(kConnectOdbc), Piece(connection), Piece(kCreateView), Piece(name), Piece(kAs),
                 Piece(kSelectConnection), Piece(kOpenParen), Piece(sql), Piece(kCloseParen), Piece(kDisconnect),
                 Piece(kQuit)}))
        code = Submit(text, wzstlen(text));
    PoolFree(text);
    // A failed submission leaves the new view unopened and the context holding no view.
    if (code != 0)
        return code;
    ResetViewContext();
    // Copies all 33 bytes, terminator included.
    std::memcpy(gDataSetContext.viewName, name, sizeof name);
    gDataSetContext.pool = state->pool;
    return OpenDataSet();
}

int OpenDataSet()
{
    // The view name becomes a member name through vzmp, and the member is opened for input in
    // WORK.
    char member[ORVIK_MEMBER_NAME_MAX];
    vzmp(gDataSetContext.viewName, wzstlen(gDataSetContext.viewName), member, sizeof member);
    void* ds = nullptr;
    OrvikRecordDesc desc{};
    int code = Host().dataSet.xoopen(kWorkLibrary, member, ORVIK_OPEN_INPUT, &ds, &desc);
    if (!ds) {
        Host().log.xprrlog(code);
        Host().log.xpslog("open input dataset error");
        // A host code of 0 with no data set still counts as a failure.
        return code != 0 ? code : ORVIK_RC_INVALID;
    }
    int32_t count = 0;
    OrvikDataSetInfo info{};
    code = Host().dataSet.xvallvr(ds, &count);
    if (code >= 0)
        code = Host().dataSet.xoinfo(ds, &info);
    // A negative variable count or info code closes the data set, and the context stays without a
    // view.
    if (code < 0) {
        Host().dataSet.xoclose(ds);
        return code;
    }
    gDataSetContext.dataSet = ds;
    gDataSetContext.desc = desc;
    gDataSetContext.columnCount = count;
    gDataSetContext.observationLength = info.observationLength;
    MeasureView(count);
    // The view counts as open only after every field is set.
    gDataSetContext.open = 1;
    return 0;
}

// The previous record is always released first, so the caller's old pointer stops being valid on
// every call. Without an open view the result is 2049 and a record with no columns.
int GetNextRow(DBContext** ctx)
{
    if (!ctx)
        return ORVIK_RC_INVALID;
    FreeDBContext(ctx);
    int code = kEndOfData;
    if (gDataSetContext.open) {
        OrvikRecordDesc* desc = &gDataSetContext.desc;
        code = desc->readNext ? desc->readNext(desc) : ORVIK_RC_INVALID;
        // A non-zero read code or the end mark goes to xofprc, whose code then decides the result.
        if (code != 0 || desc->endMark)
            code = Host().dataSet.xofprc(desc, code);
        if (code != 0 && code != kEndOfData)
            return ReadFailure(code);
    }
    // A row buffer is made only for a read that gave 0; the end-of-data record carries descriptors
    // only.
    const bool row = code == 0;
    const int64_t columns = gDataSetContext.open ? gDataSetContext.columnCount : 0;
    int failure = 0;
    DBContext* record = NewRecord(columns, row, failure);
    if (!record)
        return failure;
    char* scratch = nullptr;
    if (row && gDataSetContext.longestText > 0) {
        // The text scratch comes from host memory, not the pool, and is released right after the
        // row is filled.
        scratch = static_cast<char*>(Host().memory.alloc(gDataSetContext.longestText + 1));
        if (!scratch) {
            FreeDBContext(&record);
            return kOutOfMemory;
        }
    }
    const int filled = FillRow(record, scratch);
    if (scratch)
        Host().memory.free(scratch);
    if (filled != 0) {
        FreeDBContext(&record);
        return filled;
    }
    *ctx = record;
    return row ? 0 : kEndOfData;
}

// The first row is simply the next unread row of the view just opened.
int GetFirstRow(DBContext** ctx) { return GetNextRow(ctx); }

// Returns 0 and reads nothing.
int GetLastRow() { return 0; }

int GetTableSchema(DBContext** ctx)
{
    if (!ctx)
        return ORVIK_RC_INVALID;
    FreeDBContext(ctx);
    const int64_t columns = gDataSetContext.open ? gDataSetContext.columnCount : 0;
    int failure = 0;
    DBContext* record = NewRecord(columns, false, failure);
    if (!record)
        return failure;
    int code = 0;
    for (int32_t i = 1; i <= columns; ++i) {
        DBColumnDesc& column = record->columns[i - 1];
        int32_t type = 0;
        int32_t length = 0;
        if (Host().dataSet.xvname(gDataSetContext.dataSet, i, column.name, &type, &length) != 0) {
            column.name[0] = '\0';
            // -1 arises only when the last column fails; a failure on an earlier column leaves the
            // code at 0.
            code = i == columns ? -1 : 0;
            continue;
        }
        column.type = static_cast<int16_t>(type == ORVIK_VARIABLE_NUMBER ? BRIDGE_COLUMN_NUMERIC : BRIDGE_COLUMN_CHARACTER);
    }
    *ctx = record;
    return code;
}

// A null record is a no-op. Only a real record lowers the live count, and the caller's pointer is
// cleared.
int FreeDBContext(DBContext** ctx)
{
    if (!ctx || !*ctx)
        return 0;
    DBContext* record = *ctx;
    PoolFree(record->columns);
    PoolFree(record->row);
    PoolFree(record);
    *ctx = nullptr;
    --g_liveRecords;
    return 0;
}

// Also closes the view, so the next query starts from a reset context.
int FreeContext(DBContext** ctx)
{
    FreeDBContext(ctx);
    CloseDataSetContext();
    return 0;
}

void CloseDataSetContext()
{
    // With no data set open only the reset happens.
    if (gDataSetContext.dataSet)
        Host().dataSet.xoclose(gDataSetContext.dataSet);
    ResetViewContext();
}

int64_t LiveRowRecords() { return g_liveRecords; }

// The column index is zero-based. A null record, a missing row, an index out of range or a text
// column gives 0. The value is copied with memcpy, so the buffer needs no alignment for doubles.
double NumberOf(const DBContext* ctx, int64_t column)
{
    if (!ctx || !ctx->row || column < 0 || column >= ctx->columnCount ||
        ctx->columns[column].type != BRIDGE_COLUMN_NUMERIC)
        return 0;
    double value;
    std::memcpy(&value, ctx->row + ctx->columns[column].offset, sizeof value);
    return value;
}

// The text points into the row buffer and stays valid only until the record is released.
const char* TextOf(const DBContext* ctx, int64_t column)
{
    if (!ctx || !ctx->row || column < 0 || column >= ctx->columnCount ||
        ctx->columns[column].type != BRIDGE_COLUMN_CHARACTER)
        return "";
    return ctx->row + ctx->columns[column].offset;
}

int FirstRow(const char* sql, DBContext** ctx)
{
    if (const int code = CreateView(sql))
        return code;
    return GetNextRow(ctx);
}

// ---- Scalar queries -----------------------------------------------------------------------------

namespace {

// The first column of the first row of a query as a number: 0 without a row or view.
double ScalarNumber(const char* sql)
{
    // FreeContext runs even when the query fails, so no view stays open after this.
    DBContext* row = nullptr;
    double value = 0;
    if (FirstRow(sql, &row) == 0)
        value = NumberOf(row, 0);
    FreeContext(&row);
    return value;
}

} // namespace

int GetDatabaseType()
{
    // A positive type in the state saves a query; otherwise VW_DBTYPE decides, and 0 means no row.
    if (const ProcState* state = State(); state && state->databaseType > 0)
        return state->databaseType;
    return static_cast<int>(ScalarNumber("SELECT DBTYPE FROM VW_DBTYPE"));
}

int GetCurrentDbMajorVersion() { return static_cast<int>(ScalarNumber("Select MAX(MajorVersion) from SCHEMAVERSION")); }
int GetCurrentDbMinorVersion() { return static_cast<int>(ScalarNumber("Select MAX(MinorVersion) from SCHEMAVERSION")); }
// The schema version the procedure expects is 1.108.
int GetExpectedDbMajorVersion() { return kExpectedMajorVersion; }
int GetExpectedDbMinorVersion() { return kExpectedMinorVersion; }

int CheckDatabaseConnection()
{
    DBContext* row = nullptr;
    const int code = FirstRow("Select count(*) Count FROM MODELPERIODSCENARIO", &row);
    FreeContext(&row);
    // 1 only when the count query yields a row; 2049 and failures give 0.
    return code == 0 ? 1 : 0;
}

int ExecuteCommand(const char* command)
{
    // A null command is passed to the host as an empty text.
    return Host().system.wzoscmd(command ? command : "", wzstlen(command));
}

} // namespace proc
