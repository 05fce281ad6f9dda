/*
 * Stages rows in a numbered WORK data set, then copies them into a database table with one PROC
 * SQL insert per batch. OpenTableForBI defines the view testView over the table, and
 * WriteDataSetSchema opens BULKLOAD_n for output with the view's variables in the same order.
 * AddRowForBulk or AddDblRowForBulk writes one record per call. CommitToDS closes the data set,
 * submits the insert that reads and drops work.bulkload_n, and opens the next batch unless this is
 * the last one. The globals carry this state between calls, so the calls must come in that order.
 */
#include "proc/bulk_load.h"

#include "proc/engine_services.h"
#include "proc/frame.h"
#include "proc/host_access.h"
#include "proc/kernel.h"
#include "proc/pass_through.h"

#include <cstdio>
#include <cstring>

namespace proc {

// nBulk numbers the staging data sets and is read again by the insert texts, so it must not change
// between WriteDataSetSchema and CommitToDS; nRowCount counts the rows written since then; active
// is 1 while gDSContext.dataSet is an open output handle.
int nBulk = 0;
int nRowCount = 0;
int active = 0;
// Set to 1 by CommitToDS once it tries to open the next batch; CloseDataSetForEngine closes a
// batch only when this is 1.
int bOpenForBatchInsert = 0;
StagingContext gDSContext = {};

namespace {

constexpr char kStagingView[] = "testView";
constexpr int kInnerField = 256;
constexpr int kWholeField = 2048;
constexpr int kLoginField = 128;
constexpr int kOracleLoginField = 512;
constexpr int kInsertField = 1024;
constexpr int32_t kOpenWarningMask = static_cast<int32_t>(0x803FFFFF);
constexpr int32_t kOpenWarning = 0x1F867;
constexpr int kNumberField = 64;
constexpr char kMask[] = "********";

OrvikHostBlock& Host() { return *HostBlock(); }

void* Pool()
{
    const ProcState* state = State();
    return state ? state->pool : nullptr;
}

void MemberField(const char* name, char member[ORVIK_MEMBER_NAME_MAX])
{
    vzmp(name, wzstlen(name), member, ORVIK_MEMBER_NAME_MAX);
}

// The open paths of WriteDataSetSchema accept a nonzero code as success when its bits under
// kOpenWarningMask equal kOpenWarning, and go on with the handle.
bool OpenSucceeded(int32_t code) { return code == 0 || (code & kOpenWarningMask) == kOpenWarning; }

void StoreMissing(char* at)
{
    const double missing = orvik_missing_number();
    std::memcpy(at, &missing, sizeof missing);
}

void StoreNumber(char* at, double value)
{
    // The bridge's null measure becomes the host's missing number instead of being stored as an
    // ordinary value.
    if (value == BRIDGE_NULL_MEASURE)
        StoreMissing(at);
    else
        std::memcpy(at, &value, sizeof value);
}

// A text of n bytes in a column of `width` bytes, blank-padded.
void StoreText(char* at, int64_t width, const char* text, int64_t n)
{
    // Precondition: n is at most width. The rest of the column is blank-padded, so "ab" in a
    // 5-byte column becomes "ab" followed by three blanks.
    std::memcpy(at, text, static_cast<size_t>(n));
    std::memset(at + n, ' ', static_cast<size_t>(width - n));
}

// The longest text column of the staging data set, at least room for a number's text.
int64_t ScratchSize()
{
    // Starting at 64 keeps room for a number field's text. Text columns of 20 and 100 bytes give
    // 101; with no text column above 64 the result is 65.
    int64_t longest = kNumberField;
    for (int64_t c = 0; c < gDSContext.columnCount; ++c) {
        if (gDSContext.columns[c].type == BRIDGE_COLUMN_CHARACTER && gDSContext.columns[c].length > longest)
            longest = gDSContext.columns[c].length;
    }
    return longest + 1;
}

// A number field of a text row; the missing number when it is no number (the host's text for
// the failure goes to the log).
void StoreNumberField(char* at, const wchar_t* field, int length, char* scratch)
{
    // A field of more than 64 characters cannot go into the scratch text, so it is logged as
    // invalid and stored as missing without being converted.
    if (length > kNumberField) {
        Host().log.xprrlog(ORVIK_RC_INVALID);
        StoreMissing(at);
        return;
    }
    // The capacity goes in as 65, and afterwards its value is passed to textToNumber as the text's
    // length.
    int capacity = kNumberField + 1;
    ConvertStringToNarrow(field, length, scratch, &capacity);
    double value = 0;
    // Without the exported handle or its textToNumber entry, every nonempty number field fails
    // with ORVIK_RC_UNSUPPORTED, is logged and is stored as missing.
    const int32_t code = Exported_QuixHandle && Exported_QuixHandle->textToNumber
                             ? Exported_QuixHandle->textToNumber(scratch, capacity, &value)
                             : ORVIK_RC_UNSUPPORTED;
    if (code != 0) {
        Host().log.xprrlog(code);
        StoreMissing(at);
        return;
    }
    std::memcpy(at, &value, sizeof value);
}

// Writes the row to the staging data set: 0, or 3258 with a log line when the host refuses it.
int WriteRow(const char* row)
{
    // The record is put into the data set and then appended by the descriptor's add. A nonzero add
    // code goes to xofprc, and the row is refused only when that also fails.
    if (Host().dataSet.xyvput(gDSContext.dataSet, row) != 0) {
        Host().log.xpslog("add row xvput error");
        return kRowNoMemory;
    }
    OrvikRecordDesc* desc = &gDSContext.desc;
    const int32_t added = desc->add ? desc->add(desc) : ORVIK_RC_INVALID;
    if (added != 0 && Host().dataSet.xofprc(desc, added) != 0) {
        Host().log.xpslog("add row xoadd  error");
        return kRowNoMemory;
    }
    // Only rows that reach the data set are counted; CommitBulkDataToDS skips the insert when the
    // count is 0.
    ++nRowCount;
    return 0;
}

// A staging row buffer followed by its scratch field, or null (3258).
char* NewRow(int64_t& scratchAt)
{
    // The result is null when no batch is open for output, so rows added before WriteDataSetSchema
    // or after a commit are refused with 3258.
    if (!active || !gDSContext.dataSet)
        return nullptr;
    // The scratch field sits right after the row's rowLength bytes in the same block, so one
    // release frees both.
    scratchAt = gDSContext.rowLength;
    ++gDSContext.rowSequence;
    return static_cast<char*>(Pool() ? Host().memory.wmtpc(Pool(), gDSContext.rowLength + ScratchSize()) : nullptr);
}

// The " dsn=%s uid=%s pwd=%s; " text of the ODBC inserts.
bool OdbcLogin(char* out, const char* password)
{
    char dsn[33];
    char uid[33];
    char pwd[33];
    LoginOf(dsn, uid, pwd);
    // A null password means the login's own password is used; the 128-byte field refuses anything
    // longer.
    return FitText(out, kLoginField, "insert's connection text",
                   {Piece(" dsn="), Piece(dsn), Piece(" uid="), Piece(uid), Piece(" pwd="),
                    Piece(password ? password : pwd), Piece("; ")});
}

// The text of an ODBC insert of the current batch; the password masked when `masked`.
bool OdbcInsertText(const char* table, const char* buffer, bool masked, char* text)
{
    char login[kLoginField];
    char insert[kInsertField];
    char member[32];
    // The batch number names work.bulkload_n, the data set WriteDataSetSchema created for this
    // batch.
    std::snprintf(member, sizeof member, "%d", nBulk);
    return OdbcLogin(login, masked ? kMask : nullptr) &&
           FitText(insert, kInsertField, "insert statement",
                   {Piece(" insert into sqlConn."), Piece(table), Piece(" (INSERTBUFF="), Piece(buffer),
                    Piece(") select * from work.bulkload_"), Piece(member),
                    Piece(" ; libname sqlConn CLEAR ;"), Piece(" proc sql; drop table work.bulkload_"),
                    Piece(member), Piece("; ")}) &&
           FitText(text, kWholeField, "insert step", {Piece(" PROC SQL; libname sqlConn odbc "), Piece(login), Piece(insert)});
}

int ExecuteOdbcInsert(const char* table, const char* buffer, bool logged)
{
    char text[kWholeField];
    if (!OdbcInsertText(table, buffer, false, text))
        return ORVIK_RC_TEXT_TOO_LONG;
    // The logged copy is built again with the password shown as eight asterisks. If it does not
    // fit, nothing is logged but the insert still runs.
    if (logged) {
        char shown[kWholeField];
        if (OdbcInsertText(table, buffer, true, shown))
            Host().log.xpslog("SQL query is 3=%s", shown);
    }
    return Submit(text, wzstlen(text));
}

} // namespace

int CreateViewSQL(const char* table)
{
    if (!CheckTableName(table))
        return ORVIK_RC_NAME_REFUSED;
    char inner[kInnerField];
    char connection[kInsertField];
    char text[kWholeField];
    // testView is the view WriteDataSetSchema reads the column layout from; any piece that
    // overflows its field gives ORVIK_RC_TEXT_TOO_LONG.
    if (!FitText(inner, kInnerField, "staging view's query",
                 {Piece(" ( "), Piece(" SELECT * from "), Piece(table), Piece(" ); ")}) ||
        !GetConnectionString(connection, sizeof connection) ||
        !FitText(text, kWholeField, "staging view definition",
                 {Piece(" PROC SQL; CONNECT TO odbc "), Piece(connection),
                  Piece(" CREATE VIEW testView as select * from connection to odbc "), Piece(inner),
                  Piece(" DISCONNECT FROM odbc; QUIT ; ")}))
        return ORVIK_RC_TEXT_TOO_LONG;
    return Submit(text, wzstlen(text));
}

int WriteDataSetSchema(const char* table, DBContext** ctx)
{
    nRowCount = 0;
    // Each schema starts a new batch number, so the first call gives BULKLOAD_1 and the next gives
    // BULKLOAD_2.
    ++nBulk;
    char name[32];
    std::snprintf(name, sizeof name, "BULKLOAD_%d", nBulk);
    FreeDBContext(ctx);
    // A batch still open is closed first, so at most one staging data set is open for output at a
    // time.
    if (active == 1 && gDSContext.dataSet)
        Host().dataSet.xoclose(gDSContext.dataSet);
    gDSContext.dataSet = nullptr;
    active = 1;

    char outMember[ORVIK_MEMBER_NAME_MAX];
    char viewMember[ORVIK_MEMBER_NAME_MAX];
    MemberField(name, outMember);
    MemberField(kStagingView, viewMember);
    void* out = nullptr;
    OrvikRecordDesc outDesc{};
    int32_t code = Host().dataSet.xoopen(kWorkLibrary, outMember, ORVIK_OPEN_OUTPUT, &out, &outDesc);
    if (!OpenSucceeded(code) || !out) {
        if (!OpenSucceeded(code))
            Host().log.xprrlog(code);
        if (!out)
            Host().log.xpslog("open output dataset error");
        active = 0;
        // A warning code that passed the mask but gave no handle is returned unchanged; a zero
        // code without a handle becomes ORVIK_RC_INVALID.
        return code != 0 ? code : ORVIK_RC_INVALID;
    }
    void* view = nullptr;
    OrvikRecordDesc viewDesc{};
    code = Host().dataSet.xoopen(kWorkLibrary, viewMember, ORVIK_OPEN_INPUT, &view, &viewDesc);
    if (!OpenSucceeded(code) || !view) {
        if (!OpenSucceeded(code))
            Host().log.xprrlog(code);
        if (!view)
            Host().log.xpslog("open input dataset error");
        Host().dataSet.xoclose(out);
        active = 0;
        return code != 0 ? code : ORVIK_RC_INVALID;
    }

    // The variables of the view, defined on the output in the same order.
    int32_t count = 0;
    OrvikDataSetInfo info{};
    void* definitions = nullptr;
    DBColumnDesc* columns = nullptr;
    code = Host().dataSet.xvallvr(view, &count);
    if (code == 0)
        code = Host().dataSet.xoinfo(view, &info);
    if (code == 0 && count > 0) {
        // One descriptor per variable, taken from the pool and released on any later failure.
        columns = static_cast<DBColumnDesc*>(Host().memory.wmtpc(Pool(), int64_t{count} * int64_t{sizeof(DBColumnDesc)}));
        if (!columns)
            code = kRowNoMemory;
    }
    if (code == 0)
        code = Host().dataSet.xvputi(out, count, &definitions);
    int32_t offset = 0;
    // Host variable indexes start at 1. Numbers are forced to 8 bytes and offsets accumulate, so a
    // number followed by a 20-byte text gets offsets 0 and 8 and a row length of 28.
    for (int32_t i = 1; code == 0 && i <= count; ++i) {
        DBColumnDesc& column = columns[i - 1];
        int32_t type = 0;
        int32_t length = 0;
        code = Host().dataSet.xvname(view, i, column.name, &type, &length);
        if (code != 0)
            break;
        if (type == ORVIK_VARIABLE_NUMBER)
            length = 8;
        code = Host().dataSet.xvputd(definitions, column.name, type, length, offset);
        column.offset = offset;
        column.length = length;
        column.type = static_cast<int16_t>(type == ORVIK_VARIABLE_NUMBER ? BRIDGE_COLUMN_NUMERIC : BRIDGE_COLUMN_CHARACTER);
        offset += length;
    }
    if (code == 0) {
        code = Host().dataSet.xvpute(definitions);
        if (code != 0)
            Host().log.xprrlog(code);
    }
    if (code != 0) {
        if (columns)
            Host().memory.xymheap(columns);
        Host().dataSet.xoclose(view);
        Host().dataSet.xoclose(out);
        active = 0;
        return code;
    }

    // The previous batch's descriptors are freed only now, once the new ones are complete.
    if (gDSContext.columns)
        Host().memory.xymheap(gDSContext.columns);
    gDSContext.dataSet = out;
    gDSContext.definitions = definitions;
    gDSContext.desc = outDesc;
    gDSContext.columnCount = count;
    gDSContext.rowLength = offset;
    gDSContext.columns = columns;
    wzstmov(table, wzstlen(table), gDSContext.table, -static_cast<int>(sizeof gDSContext.table));
    gDSContext.rowSequence = 0;
    // The view is needed only for its layout and is closed once the output is defined.
    Host().dataSet.xoclose(view);
    return 0;
}

int AddRowForBulk(const wchar_t* row)
{
    int64_t scratchAt = 0;
    char* buffer = NewRow(scratchAt);
    if (!buffer)
        return kRowNoMemory;
    char* scratch = buffer + scratchAt;
    const wchar_t* rest = row ? row : L"";
    // Fields are split on BRIDGE_ROW_SEPARATOR: "12", then the separator, then "ab" gives "12" to
    // the first column and "ab" to the second. The last field has no separator after it.
    int remaining = skStrTLen(rest);
    bool exhausted = false;
    for (int64_t c = 0; c < gDSContext.columnCount && !exhausted; ++c) {
        const DBColumnDesc& column = gDSContext.columns[c];
        const wchar_t* field = rest;
        const int at =
            quixzsndx(rest, remaining, BRIDGE_ROW_SEPARATOR, BRIDGE_ROW_SEPARATOR_LENGTH);
        const int length = at >= 0 ? at : remaining;
        if (at >= 0) {
            rest += at + BRIDGE_ROW_SEPARATOR_LENGTH;
            remaining -= at + BRIDGE_ROW_SEPARATOR_LENGTH;
        } else {
            // When no separator is left this field is the last one, and the loop ends without
            // writing the columns after it.
            exhausted = true;
        }
        char* value = buffer + column.offset;
        if (column.type == BRIDGE_COLUMN_NUMERIC) {
            // An empty number field is stored as missing, not as zero.
            if (length == 0)
                StoreMissing(value);
            else
                StoreNumberField(value, field, length, scratch);
            continue;
        }
        // The field's characters that fit the column's bytes, blank-padded.
        int written = static_cast<int>(column.length) + 1;
        if (length == 0)
            written = 0;
        else
            ConvertStringToNarrow(field, length, scratch, &written);
        StoreText(value, column.length, scratch, written);
    }
    const int code = WriteRow(buffer);
    Host().memory.xymheap(buffer);
    return code;
}

int AddDblRowForBulk(const double* values)
{
    int64_t scratchAt = 0;
    char* buffer = NewRow(scratchAt);
    if (!buffer || !values) {
        if (buffer)
            Host().memory.xymheap(buffer);
        return kRowNoMemory;
    }
    for (int64_t c = 0; c < gDSContext.columnCount; ++c) {
        const DBColumnDesc& column = gDSContext.columns[c];
        char* value = buffer + column.offset;
        if (column.type == BRIDGE_COLUMN_NUMERIC) {
            StoreNumber(value, values[c]);
            continue;
        }
        // A text column takes the number's text; none for the null measure.
        char text[kNumberField];
        // %.15g gives at most 15 significant digits, so 3.5 becomes "3.5"; a longer text is cut to
        // the column's length.
        const int n = values[c] == BRIDGE_NULL_MEASURE ? 0 : std::snprintf(text, sizeof text, "%.15g", values[c]);
        StoreText(value, column.length, text, n < column.length ? n : column.length);
    }
    const int code = WriteRow(buffer);
    Host().memory.xymheap(buffer);
    return code;
}

int CommitBulkDataToDS()
{
    // An open staging data set is finished with xvputt and then closed. The handle and active are
    // reset even when nothing was open.
    if (active && gDSContext.dataSet) {
        Host().dataSet.xvputt(gDSContext.dataSet);
        Host().dataSet.xoclose(gDSContext.dataSet);
    }
    gDSContext.dataSet = nullptr;
    active = 0;
    // Returns 1 for a batch with no rows, which CommitToDS takes as nothing to insert; otherwise
    // it resets the count and returns 0.
    if (nRowCount == 0)
        return 1;
    nRowCount = 0;
    return 0;
}

int CloseDataSet()
{
    const int previous = active;
    if (active && gDSContext.dataSet)
        Host().dataSet.xoclose(gDSContext.dataSet);
    gDSContext.dataSet = nullptr;
    active = 0;
    return previous;
}

int ExecuteBulkInsertToOracle(const char* table)
{
    char login[kOracleLoginField];
    char insert[kInsertField];
    char text[kWholeField];
    char member[32];
    // The insert reads and then drops work.bulkload_n of the current batch, where n is nBulk.
    std::snprintf(member, sizeof member, "%d", nBulk);
    if (!GetOracleConnectionString(login, sizeof login) ||
        !FitText(insert, kInsertField, "insert statement",
                 {Piece(" insert into oraConn."), Piece(table), Piece(" (BULKLOAD=YES) select * from work.bulkload_"),
                  Piece(member), Piece(" ; libname oraConn CLEAR;"), Piece(" proc sql; drop table work.bulkload_"),
                  Piece(member), Piece("; ")}) ||
        !FitText(text, kWholeField, "insert step", {Piece(" proc SQL; libname oraConn oracle "), Piece(login), Piece(insert)}))
        return ORVIK_RC_TEXT_TOO_LONG;
    return Submit(text, wzstlen(text));
}

// This path uses INSERTBUFF=10000; the MySQL path uses 1 and also logs the statement with the
// password masked.
int ExecuteBulkInsertToSQL(const char* table) { return ExecuteOdbcInsert(table, "10000", false); }

int ExecuteBulkInsertToMySQL(const char* table) { return ExecuteOdbcInsert(table, "1", true); }

int OpenTableForBI(const char* table, DBContext** ctx)
{
    // The view must exist before WriteDataSetSchema opens it for its layout.
    if (const int code = CreateViewSQL(table))
        return code;
    return WriteDataSetSchema(table, ctx);
}

int CommitToDS(int dbType, const char* table, int16_t lastBatch)
{
    if (!CheckTableName(table))
        return ORVIK_RC_NAME_REFUSED;
    int result = 0;
    // dbType 1 takes the Oracle path, 2 the SQL ODBC path, and any other value the MySQL path.
    if (CommitBulkDataToDS() != 1) {
        result = dbType == 1   ? ExecuteBulkInsertToOracle(table)
                 : dbType == 2 ? ExecuteBulkInsertToSQL(table)
                               : ExecuteBulkInsertToMySQL(table);
    }
    if (lastBatch == 1)
        return result;
    // The next batch; a batch that cannot be opened fails the commit, so that no later row is
    // lost unnoticed.
    DBContext* local = nullptr;
    // The next batch is opened even when the insert failed, and the insert's failure takes
    // precedence over the reopen's in the returned code.
    int reopened = CreateViewSQL(table);
    if (reopened == 0)
        reopened = WriteDataSetSchema(table, &local);
    bOpenForBatchInsert = 1;
    return result != 0 ? result : reopened;
}

// Returns 1 without closing anything when CommitToDS has not reopened a batch; the argument is not
// used.
int CloseDataSetForEngine(int16_t) { return bOpenForBatchInsert == 1 ? CloseDataSet() : 1; }

} // namespace proc
