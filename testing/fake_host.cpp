/*
 * Implements a scriptable host behind the engine's callback table. The constructor fills a
 * BridgeCallbackTable with static slot functions, and Install registers it with register_funcs and
 * makes this object the one every slot reaches through Current. Each slot counts its call, and
 * most pass through Enter, which can make the call fail with a scripted code. Queries are served
 * from a queue first, then exact scripts, then regex scripts, and rows are handed back as
 * DBContext copies the host owns until they are released. Files live in an in-memory map, bulk
 * inserts are staged into BulkBatch records, and texts are transcoded between UTF-8 and wide
 * characters.
 */
#include "testing/fake_host.h"

#include "abi/utf8.h"
#include "engine/foundation/bridge.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace orvik::test {

namespace {

constexpr const char* kTempDirectory = "/tmp/orvik/";
constexpr const char* kShareDirectory = "\\\\orvik\\share\\";
constexpr int kProcedureCatalogue = 807;
constexpr int kTranscoderFailure = 88;
constexpr size_t kLogFieldBytes = 1023;

// ---- UTF-8 <-> UTF-32, the fake host's session encoding --------------------------------------

bool ValidCodePoint(long c)
{
    // Rejects negative values, values above 0x10FFFF and the surrogate range 0xD800 to 0xDFFF.
    return c >= 0 && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

// Decodes one character at text[pos]; the number of bytes taken, 0 when the bytes are no
// UTF-8 character.
size_t DecodeUtf8(const char* text, size_t length, size_t pos, wchar_t& out)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    const unsigned char lead = byte(0);
    // The length comes from the lead byte: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx gives 3
    // and 11110xxx gives 4. A continuation byte or a byte of 0xF8 and above gives 0. For example
    // 0xE2 >> 4 is 14, so three bytes are taken.
    size_t count = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    // A character cut off by the end of the text counts as undecodable.
    if (count == 0 || pos + count > length)
        return 0;
    long c = count == 1 ? lead : count == 2 ? (lead & 0x1F) : count == 3 ? (lead & 0x0F) : (lead & 0x07);
    for (size_t i = 1; i < count; ++i) {
        // Every continuation byte must have the form 10xxxxxx.
        if ((byte(i) >> 6) != 2)
            return 0;
        c = (c << 6) | (byte(i) & 0x3F);
    }
    // Overlong forms are refused. For example C0 80 decodes to 0, which is below the smallest
    // two-byte value 0x80, so 0 is returned.
    static const long kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kSmallest[count] || !ValidCodePoint(c))
        return 0;
    out = static_cast<wchar_t>(c);
    return count;
}

// The UTF-8 form of a wide text, at most maxBytes bytes of whole characters; false when a
// character could not be encoded (the text up to it is kept).
bool ToUtf8(const wchar_t* text, size_t length, std::string& out,
            size_t maxBytes = std::string::npos)
{
    out.clear();
    for (size_t i = 0; i < length; ++i) {
        unsigned char one[4];
        const int n = orvik_utf8_encode(static_cast<uint32_t>(text[i]), one);
        if (n == 0)
            return false;
        // Stops before a character that would pass maxBytes, so the output always ends on a whole
        // character and the result is still true. For example "aé" with maxBytes 2 keeps only "a".
        if (out.size() + static_cast<size_t>(n) > maxBytes)
            break;
        out.append(reinterpret_cast<const char*>(one), static_cast<size_t>(n));
    }
    return true;
}

std::string Utf8(const std::wstring& text)
{
    std::string out;
    // A failure is ignored, leaving the text up to the character that could not be encoded.
    ToUtf8(text.data(), text.size(), out);
    return out;
}

std::string TrimTrailingBlanks(std::string text)
{
    // For an all-blank text find_last_not_of gives npos, and npos + 1 wraps to 0, so everything is
    // erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

void CopyOut(char* out, const std::string& text)
{
    // Copies the terminator as well, with no bound, so the caller's buffer must hold size + 1
    // bytes. A null buffer is skipped.
    if (out)
        std::memcpy(out, text.c_str(), text.size() + 1);
}

// The error kind of a failing host code (compared as a 32-bit value).
int64_t ErrorKind(int code)
{
    // Switching on the unsigned value lets codes with the high bit set match the hexadecimal
    // cases. Any code not listed and not in the ranges below gives 3262.
    const uint32_t u = static_cast<uint32_t>(code);
    const auto in = [u](uint32_t low, uint32_t high) { return u >= low && u <= high; };
    switch (u) {
    case 2:
        return 3016;
    case 0x8012B801: case 0x8012B803:
        return 3257;
    case 0x8000382D: case 0x8001F83A: case 0x8001F88B: case 0x80403809: case 0x80403827:
    case 0x8041F806: case 0x8041F820: case 0x8041F82A: case 0x8041F898: case 0x0041F848:
    case 0x0041F867:
        return 3258;
    case 0x80000804: case 0x80000807: case 0x80000808: case 0x8000080B: case 0x80001002:
    case 0x80001004: case 0x80001006: case 0x8000100F: case 0x80001011: case 0x80001013:
    case 0x80001019: case 0x8000102F: case 4102: case 4105:
        return 3259;
    case 0x80000803: case 1: case 3260:
        return 3260;
    default:
        break;
    }
    if (in(0x8000100B, 0x8000100D) || in(0x8000101C, 0x8000101F) || in(0x80001021, 0x80001024))
        return 3259;
    return 3262;
}

} // namespace

// ---- Cell, Column, ResultSet -------------------------------------------------------------------

bool Cell::operator==(const Cell& other) const
{
    // Cells of different kinds never compare equal. Two cells of the same kind other than number
    // or text always do.
    if (m_kind != other.m_kind)
        return false;
    switch (m_kind) {
    // Plain == on doubles, so a NaN cell never equals another NaN cell.
    case Kind::Number: return m_number == other.m_number;
    case Kind::Text: return m_text == other.m_text;
    default: return true;
    }
}

void PrintTo(const Cell& cell, std::ostream* out)
{
    if (cell.IsMissing())
        *out << "<missing>";
    else if (cell.IsNumber())
        *out << cell.Number();
    else
        *out << '"' << cell.Text() << '"';
}

// Numeric columns always get width 8.
Column Num(std::string name) { return Column{std::move(name), BRIDGE_COLUMN_NUMERIC, 8}; }

Column Text(std::string name, long width)
{
    return Column{std::move(name), BRIDGE_COLUMN_CHARACTER, width};
}

ResultSet& ResultSet::Row(std::vector<Cell> cells)
{
    // A row must have exactly one cell per column. Text in a numeric column is refused, but a
    // number in a text column is accepted and later written as text by MakeRecord.
    if (cells.size() != columns.size())
        throw std::invalid_argument("a scripted row needs one cell per column");
    for (size_t i = 0; i < cells.size(); ++i)
        if (cells[i].IsText() && columns[i].type == BRIDGE_COLUMN_NUMERIC)
            throw std::invalid_argument("a text in numeric column " + columns[i].name);
    rows.push_back(std::move(cells));
    return *this;
}

// A failure result has no columns or rows. RunQuery returns its code, and the opening slot then
// passes that code back without opening a view.
ResultSet ResultSet::Failure(int code)
{
    ResultSet result;
    result.code = code;
    return result;
}

// ---- installation ------------------------------------------------------------------------------

FakeHost* FakeHost::s_current = nullptr;

// The table is a member, so the pointer handed to register_funcs stays valid for as long as this
// host lives.
FakeHost::FakeHost()
{
    BridgeCallbackTable& t = m_table;
    t.Open = &SlotOpen;
    t.CloseContext = &SlotCloseContext;
    t.MoveFirst = &SlotMoveFirst;
    t.MoveNext = &SlotMoveNext;
    t.MoveLast = &SlotMoveLast;
    t.GetTableSchema = &SlotGetTableSchema;
    t.ExecuteSQL = &SlotExecuteSQL;
    t.LogText = &SlotLogText;
    t.LogNonFormatMessage = &SlotLogNonFormatMessage;
    t.GetLibName = &SlotGetLibName;
    t.GetLoginId = &SlotGetLoginId;
    t.GetPassword = &SlotGetPassword;
    t.GetDSN = &SlotGetDSN;
    t.CreateFile = &SlotCreateFile;
    t.FileExists = &SlotFileExists;
    t.TempFileCreate = &SlotTempFileCreate;
    t.CloseFile = &SlotCloseFile;
    t.FlushFile = &SlotFlushFile;
    t.DeleteFile = &SlotDeleteFile;
    t.Write = &SlotWrite;
    t.LineWrite = &SlotLineWrite;
    t.GetTempFilePath = &SlotGetTempFilePath;
    t.GetBenchmarkDataPath = &SlotGetBenchmarkDataPath;
    t.Get2TempFilePath = &SlotGet2TempFilePath;
    t.Get2BenchmarkDataPath = &SlotGet2BenchmarkDataPath;
    t.ExecuteCommand = &SlotExecuteCommand;
    t.IsBenchMarkingNeeded = &SlotIsBenchMarkingNeeded;
    t.DoBCP = &SlotDoBCP;
    t.LoadSimulEqnPackage = &SlotLoadSimulEqnPackage;
    t.UnLoadSimulEqnPackage = &SlotUnLoadSimulEqnPackage;
    t.SimulEqnSolve = &SlotSimulEqnSolve;
    t.GetMessage = &SlotGetMessage;
    t.GetMessageWide = &SlotGetMessageWide;
    t.WriteMessageToLog = &SlotWriteMessageToLog;
    t.ConvertStringToWide = &SlotConvertStringToWide;
    t.ConvertStringToNarrow = &SlotConvertStringToNarrow;
    t.IsAlphaString = &SlotIsAlphaString;
    t.GetDatabaseType = &SlotGetDatabaseType;
    t.OpenTableForBI = &SlotOpenTableForBI;
    t.InsertDSRow = &SlotInsertDSRow;
    t.InsertDblDSRow = &SlotInsertDblDSRow;
    t.CommitToDS = &SlotCommitToDS;
    t.AllocMem = &SlotAllocMem;
    t.FreeMem = &SlotFreeMem;
    t.GetErrorInfo = &SlotGetErrorInfo;
    t.CloseDataSet = &SlotCloseDataSet;
    t.GetEnableStatusForFastLoad = &SlotGetEnableStatusForFastLoad;
    t.GetDataSource = &SlotGetDataSource;
    t.GetCatalog = &SlotGetCatalog;
}

FakeHost::~FakeHost()
{
    // Uninstalls first so no slot can reach the host while it is being destroyed. It then frees
    // file handles that were never closed and AllocMem blocks that were never freed.
    Uninstall();
    for (OpenFile* file : m_openFiles)
        delete file;
    for (void* block : m_blocks)
        std::free(block);
}

void FakeHost::Install()
{
    // Installing the same host twice is allowed. Installing a second host while one is installed
    // throws.
    if (s_current && s_current != this)
        throw std::logic_error("another fake host is installed");
    s_current = this;
    register_funcs(&m_table);
}

void FakeHost::Uninstall()
{
    if (s_current != this)
        return;
    register_funcs(nullptr);
    s_current = nullptr;
}

FakeHost& FakeHost::Current()
{
    // With no installed host there is no object to answer the call, so the process stops with a
    // message.
    if (!s_current) {
        std::fputs("orvik test: a callback slot was called with no fake host installed\n", stderr);
        std::abort();
    }
    return *s_current;
}

// ---- scripting, failures, inspection ---------------------------------------------------------------

void FakeHost::Script(const std::string& sql, ResultSet result)
{
    // A second script for the same exact text replaces the first.
    m_exact[sql] = std::move(result);
}

void FakeHost::ScriptMatching(const std::string& pattern, ResultSet result)
{
    // Patterns are kept in the order added. FindScript searches them from the newest, so a later
    // pattern overrides an earlier one that also matches.
    m_patterns.emplace_back(std::regex(pattern, std::regex::ECMAScript), std::move(result));
}

// Queued results are served before any script, one per query, in the order queued and whatever the
// SQL text.
void FakeHost::Queue(ResultSet result) { m_queue.push_back(std::move(result)); }

void FakeHost::DefineTable(const std::string& table, std::vector<Column> columns)
{
    m_tables[table] = std::move(columns);
}

void FakeHost::FailNext(int slotNumber, int code, int times)
{
    // Replaces any failure already set for the slot. The slot fails its next `times` calls through
    // Enter.
    m_failures[slotNumber] = Failure{code, times};
}

void FakeHost::FailAlways(int slotNumber, int code)
{
    // A remaining count of -1 never reaches zero, so the failure is never removed.
    m_failures[slotNumber] = Failure{code, -1};
}

void FakeHost::FailCall(long call, int code)
{
    // Counts failable calls across all slots since the last ClearRecords. m_failedSlot is reset
    // here and set by Enter when the chosen call fails.
    m_failCall = call;
    m_failCallCode = code;
    m_failedSlot = -1;
}

std::optional<std::string> FakeHost::File(const std::string& path) const
{
    const auto it = m_files.find(path);
    if (it == m_files.end())
        return std::nullopt;
    return it->second;
}

namespace {

// The texts of the records of one slot, or of all of them (-1), in order.
template <class Record>
std::vector<std::string> TextsOf(const std::vector<Record>& records, int slotNumber)
{
    std::vector<std::string> texts;
    for (const Record& record : records)
        if (slotNumber < 0 || record.slot == slotNumber)
            texts.push_back(record.text);
    return texts;
}

} // namespace

std::vector<std::string> FakeHost::Sql(int slotNumber) const { return TextsOf(m_sql, slotNumber); }

std::vector<std::string> FakeHost::LogTexts(int slotNumber) const
{
    return TextsOf(m_log, slotNumber);
}

int FakeHost::Calls(int slotNumber) const
{
    const auto it = m_calls.find(slotNumber);
    return it == m_calls.end() ? 0 : it->second;
}

void FakeHost::ClearRecords()
{
    // Clears only the records and the failable-call count. Scripts, queued results, defined tables
    // and slot failures stay in place.
    m_sql.clear();
    m_log.clear();
    m_commands.clear();
    m_calls.clear();
    m_failableCalls = 0;
}

bool FakeHost::Enter(int slotNumber, int& code)
{
    // The call is counted even when it then fails.
    Count(slotNumber);
    // The count is shared by every slot that calls Enter. For example, FailCall(3) fails the third
    // such call after ClearRecords, whichever slot makes it. The count then passes the chosen
    // number, so the failure does not repeat.
    if (++m_failableCalls == m_failCall) {
        code = m_failCallCode;
        m_failedSlot = slotNumber;
        return true;
    }
    const auto it = m_failures.find(slotNumber);
    if (it == m_failures.end())
        return false;
    code = it->second.code;
    // A positive count is decremented and the entry is removed when it reaches zero. For example,
    // FailNext(slot, code, 2) fails two calls and the third succeeds. A count of zero or below is
    // never removed, so that slot fails on every call.
    if (it->second.remaining > 0 && --it->second.remaining == 0)
        m_failures.erase(it);
    return true;
}

void FakeHost::RecordSql(int slotNumber, const char* text)
{
    // A null SQL text is recorded as empty.
    m_sql.push_back(SqlCall{slotNumber, text ? text : ""});
}

// ---- the serving seam ----------------------------------------------------------------------------

namespace {

bool FindScript(const std::map<std::string, ResultSet>& exact,
                const std::vector<std::pair<std::regex, ResultSet>>& patterns,
                const std::string& sql, ResultSet& result)
{
    // An exact match wins over any pattern. A pattern matches if it is found anywhere in the SQL,
    // because regex_search is used.
    const auto it = exact.find(sql);
    if (it != exact.end()) {
        result = it->second;
        return true;
    }
    for (auto p = patterns.rbegin(); p != patterns.rend(); ++p) {
        if (std::regex_search(sql, p->first)) {
            result = p->second;
            return true;
        }
    }
    return false;
}

} // namespace

int FakeHost::RunQuery(const std::string& sql, ResultSet& result)
{
    // A queued result is consumed by whatever query comes next, even a failing one or a schema
    // query.
    if (!m_queue.empty()) {
        result = std::move(m_queue.front());
        m_queue.pop_front();
        return result.code;
    }
    if (!FindScript(m_exact, m_patterns, sql, result))
        result = ResultSet();
    return result.code;
}

int FakeHost::RunSchemaQuery(const std::string& sql, ResultSet& result)
{
    // Schema queries share RunQuery, so they also take from the queue first.
    return RunQuery(sql, result);
}

// Statements are only recorded by their slot and always succeed.
int FakeHost::RunStatement(const std::string&) { return 0; }

std::string FakeHost::ErrorText(int code)
{
    const auto it = m_errorTexts.find(code);
    // Codes with no registered text read as "host code " followed by the number.
    return it != m_errorTexts.end() ? it->second : "host code " + std::to_string(code);
}

int FakeHost::DescribeTable(const std::string& table, std::vector<Column>& columns)
{
    // A defined table wins. Otherwise the columns come from the script for "SELECT * from " plus
    // the table name; for table T that is "SELECT * from T". The queue is not consulted here.
    const auto it = m_tables.find(table);
    if (it != m_tables.end()) {
        columns = it->second;
        return 0;
    }
    ResultSet result;
    if (!FindScript(m_exact, m_patterns, "SELECT * from " + table, result))
        result = ResultSet();
    columns = result.columns;
    return result.code;
}

int FakeHost::InsertBatch(int, const BulkBatch&) { return 0; }

// ---- row records -------------------------------------------------------------------------------

FakeHost::View::View(std::vector<Column> columnList, std::vector<std::vector<Cell>> rowList,
                     RowSource source)
    : columns(std::move(columnList)), rows(std::move(rowList)), more(std::move(source))
{
    std::vector<odbc::ColumnInfo> infos;
    for (const Column& column : columns) {
        odbc::ColumnInfo info;
        info.name = column.name;
        const bool number = column.type == BRIDGE_COLUMN_NUMERIC;
        info.kind = number ? odbc::ColumnKind::Number : odbc::ColumnKind::Text;
        // Numeric columns get 0 octets and text columns get their declared width.
        info.octets = number ? 0 : static_cast<size_t>(column.width);
        infos.push_back(std::move(info));
    }
    writer.SetColumns(infos);
}

DBContext* FakeHost::MakeRecord(const View* view, const std::vector<Cell>* row)
{
    // With no view, the record has no columns (m_noColumns).
    odbc::RowRecord& record = view ? view->writer : m_noColumns;
    const DBContext& laidOut = *record.Context();
    // With no row, the record is cleared and the copy describes the columns with no row data,
    // which marks end of data.
    if (!row) {
        record.ClearRow();
        return CopyRecord(laidOut);
    }
    record.StartRow();
    for (size_t i = 0; i < view->columns.size(); ++i) {
        const Cell& cell = (*row)[i];
        if (view->columns[i].type == BRIDGE_COLUMN_NUMERIC) {
            // A numeric column gets null for a missing cell or a NaN.
            if (cell.IsNumber() && !std::isnan(cell.Number()))
                record.PutNumber(cell.Number());
            else
                record.PutNull();
        } else if (cell.IsText()) {
            record.PutText(cell.Text().data(), cell.Text().size());
        } else {
            // std::to_string prints six decimals, so 2.5 in a text column becomes "2.500000". A
            // missing cell becomes empty text.
            const std::string text = cell.IsNumber() ? std::to_string(cell.Number()) : "";
            record.PutText(text.data(), text.size());
        }
    }
    record.FinishRow();
    // A copy is returned so the shared writer can be reused for the next row without changing
    // contexts already handed out.
    return CopyRecord(laidOut);
}

DBContext* FakeHost::CopyRecord(const DBContext& from)
{
    const size_t columns = static_cast<size_t>(from.columnCount);
    // The row's bytes and the zero byte that may follow its last value.
    const size_t rowBytes = from.row ? static_cast<size_t>(from.rowBytesUsed) + 1 : 0;
    const size_t descBytes = columns * sizeof(DBColumnDesc);
    // One block holds the context, then its column descriptors, then the row bytes. The context's
    // pointers are redirected into the same block, so it does not depend on the writer's buffers.
    auto block = std::make_unique<std::byte[]>(sizeof(DBContext) + descBytes + rowBytes);
    auto* context = new (block.get()) DBContext(from);
    auto* descs = reinterpret_cast<DBColumnDesc*>(block.get() + sizeof(DBContext));
    if (columns)
        std::memcpy(descs, from.columns, descBytes);
    context->columns = columns ? descs : nullptr;
    if (from.row) {
        char* bytes = reinterpret_cast<char*>(block.get() + sizeof(DBContext) + descBytes);
        std::memcpy(bytes, from.row, rowBytes);
        context->row = bytes;
        context->rowBufferSize = static_cast<int64_t>(rowBytes);
    }
    // The map owns the block, keyed by the context pointer, until Release or the host's
    // destruction frees it.
    m_liveContexts.emplace(context, std::move(block));
    return context;
}

void FakeHost::Release(DBContext* record)
{
    // Releasing a pointer the host did not hand out, or null, does nothing.
    m_liveContexts.erase(record);
}

void FakeHost::Release(DBContext** ctx)
{
    if (!ctx)
        return;
    // The caller's pointer is nulled so a freed context cannot be read again.
    Release(*ctx);
    *ctx = nullptr;
}

int FakeHost::NextRow(DBContext** ctx)
{
    // The previous context is always freed before the next row is made. A null ctx gives end of
    // data at once.
    Release(ctx);
    if (!ctx)
        return kEndOfData;
    // Scripted rows are served first, then the view's row source until it returns a nonzero code.
    if (m_view && m_view->next < m_view->rows.size()) {
        *ctx = MakeRecord(&*m_view, &m_view->rows[m_view->next++]);
        return 0;
    }
    if (m_view && m_view->more) {
        const DBContext* record = nullptr;
        // The source fills `record` and its row is copied into a host-owned context.
        const int code = m_view->more(record);
        if (code == 0) {
            *ctx = CopyRecord(*record);
            return 0;
        }
        // The source is dropped on end of data or error, so it is never called again. An error
        // code is returned with *ctx left null.
        m_view->more = nullptr;
        if (code != kEndOfData)
            return code;
    }
    *ctx = MakeRecord(m_view ? &*m_view : nullptr, nullptr);
    return kEndOfData;
}

// ---- slots 0 to 6: the open view ---------------------------------------------------------------

int FakeHost::SlotOpen(const char* sql, DBContext** ctx)
{
    FakeHost& h = Current();
    // The SQL is recorded before the failure check, so failing opens also show up in Sql().
    h.RecordSql(slot::Open, sql);
    int code = 0;
    if (h.Enter(slot::Open, code))
        return code;
    ResultSet result;
    code = h.RunQuery(sql ? sql : "", result);
    if (code != 0)
        return code;
    // The new result replaces any previous view.
    h.m_view.emplace(std::move(result.columns), std::move(result.rows), std::move(result.more));
    code = h.NextRow(ctx);
    // Opening positions on the first row. An empty result still returns 0, with *ctx holding the
    // row-less context.
    return code == kEndOfData ? 0 : code;
}

int FakeHost::SlotCloseContext(DBContext** ctx)
{
    FakeHost& h = Current();
    int code = 0;
    if (h.Enter(slot::CloseContext, code))
        return code;
    h.Release(ctx);
    h.m_view.reset();
    return 0;
}

int FakeHost::SlotMoveFirst(DBContext** ctx)
{
    FakeHost& h = Current();
    int code = 0;
    if (h.Enter(slot::MoveFirst, code)) {
        // A failing move frees the current context and leaves *ctx null.
        h.Release(ctx);
        return code;
    }
    // This does not rewind: it serves the next row like MoveNext, but passes kEndOfData back
    // instead of turning it into 0.
    return h.NextRow(ctx);
}

int FakeHost::SlotMoveNext(DBContext** ctx)
{
    FakeHost& h = Current();
    int code = 0;
    if (h.Enter(slot::MoveNext, code)) {
        h.Release(ctx);
        return code;
    }
    code = h.NextRow(ctx);
    // End of data is reported as 0. The caller sees it through the row-less context placed in
    // *ctx.
    return code == kEndOfData ? 0 : code;
}

int FakeHost::SlotMoveLast(DBContext**)
{
    int code = 0;
    // Beyond counting and scripted failure this does nothing, leaving the context and the view's
    // position as they are.
    return Current().Enter(slot::MoveLast, code) ? code : 0;
}

int FakeHost::SlotGetTableSchema(const char* sql, DBContext** ctx)
{
    FakeHost& h = Current();
    h.RecordSql(slot::GetTableSchema, sql);
    int code = 0;
    if (h.Enter(slot::GetTableSchema, code)) {
        h.Release(ctx);
        return code;
    }
    ResultSet result;
    // The view is replaced only when the schema query succeeds, and a failing query still returns
    // 0. The new view keeps its scripted rows, so later moves serve them.
    if (h.RunSchemaQuery(sql ? sql : "", result) == 0)
        h.m_view.emplace(std::move(result.columns), std::move(result.rows), std::move(result.more));
    h.Release(ctx);
    if (ctx)
        *ctx = h.MakeRecord(h.m_view ? &*h.m_view : nullptr, nullptr);
    return 0;
}

int FakeHost::SlotExecuteSQL(const char* sql)
{
    FakeHost& h = Current();
    h.RecordSql(slot::ExecuteSQL, sql);
    int code = 0;
    if (h.Enter(slot::ExecuteSQL, code))
        return code;
    return h.RunStatement(sql ? sql : "");
}

// ---- slots 7 to 12: log and connection texts ------------------------------------------------------

void FakeHost::SlotLogText(const char* format, ...)
{
    FakeHost& h = Current();
    h.Count(slot::LogText);
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // The first call only measures the length, so it uses a copy of the arguments; the original
    // list stays unread for the second call. A null format measures as empty, and then nothing is
    // formatted.
    const int length = std::vsnprintf(nullptr, 0, format ? format : "", copy);
    va_end(copy);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    h.AddLog(LogLine{slot::LogText, std::move(text)});
}

void FakeHost::SlotLogNonFormatMessage(int catalogue, int message)
{
    FakeHost& h = Current();
    h.Count(slot::LogNonFormatMessage);
    // Only catalogue 806 is looked up in the message table. Other catalogues are logged with empty
    // text but keep their catalogue and message numbers.
    const std::string text = catalogue == 806 ? h.MessageNarrow(message) : std::string();
    h.AddLog(LogLine{slot::LogNonFormatMessage, text, catalogue, message});
}

// The member pointer selects which text is served. The copy is unbounded, and a null buffer is
// returned without any copy.
char* FakeHost::ServeText(int slotNumber, const std::string FakeHost::*text, char* out)
{
    FakeHost& h = Current();
    h.Count(slotNumber);
    CopyOut(out, h.*text);
    return out;
}

char* FakeHost::SlotGetLibName(char* out)
{
    return ServeText(slot::GetLibName, &FakeHost::m_libName, out);
}

char* FakeHost::SlotGetLoginId(char* out)
{
    return ServeText(slot::GetLoginId, &FakeHost::m_loginId, out);
}

char* FakeHost::SlotGetPassword(char* out)
{
    return ServeText(slot::GetPassword, &FakeHost::m_password, out);
}

char* FakeHost::SlotGetDSN(char* out) { return ServeText(slot::GetDSN, &FakeHost::m_dsn, out); }

// ---- slots 13 to 24: files and paths -------------------------------------------------------------

int FakeHost::SlotCreateFile(const char* path, const char* mode, __FILE** out)
{
    FakeHost& h = Current();
    int code = 0;
    const std::string name = path ? path : "";
    const std::string how = mode ? mode : "";
    bool opened = false;
    // A scripted failure is logged with its error text but not returned. The slot still returns 0
    // with a null handle.
    if (h.Enter(slot::CreateFile, code)) {
        h.AddLog(LogLine{slot::CreateFile, h.ErrorText(code)});
    } else if (how == "r" && !h.HasFile(name)) {
        h.AddLog(LogLine{slot::CreateFile, h.ErrorText(kFileNotFound)});
    } else if (how == "r" || how == "w" || how == "a+") {
        // "w" empties the content. "r" and "a+" keep it, and "a+" creates an empty entry for a new
        // path. Writes always append whatever the mode.
        if (how == "w")
            h.m_files[name].clear();
        else
            h.m_files[name];
        opened = true;
    } else {
        // Any mode other than "r", "w" or "a+" is refused with a log line.
        h.AddLog(LogLine{slot::CreateFile, "open mode 0: " + name});
    }
    if (out) {
        *out = nullptr;
        if (opened) {
            auto* file = new OpenFile{name};
            h.m_openFiles.insert(file);
            *out = reinterpret_cast<__FILE*>(file);
        }
    }
    // Always 0, so callers detect failure only by the null handle.
    return 0;
}

int FakeHost::SlotFileExists(const char* path)
{
    FakeHost& h = Current();
    h.Count(slot::FileExists);
    return h.HasFile(path ? path : "") ? 1 : 0;
}

int FakeHost::SlotTempFileCreate(const char* path, __FILE** out)
{
    FakeHost& h = Current();
    const std::string name = path ? path : "";
    // The handle is nulled first so that a failure leaves it null. Unlike CreateFile, this slot
    // returns the failure code.
    if (out)
        *out = nullptr;
    int code = 0;
    if (h.Enter(slot::TempFileCreate, code)) {
        h.AddLog(LogLine{slot::TempFileCreate, "could not open file " + name + " in TempFileCreate"});
        h.AddLog(LogLine{slot::TempFileCreate, h.ErrorText(code)});
        return code;
    }
    // A temp file always starts empty, even if the path already held content.
    h.m_files[name].clear();
    auto* file = new OpenFile{name};
    h.m_openFiles.insert(file);
    if (out)
        *out = reinterpret_cast<__FILE*>(file);
    return 0;
}

int FakeHost::SlotCloseFile(__FILE** file)
{
    FakeHost& h = Current();
    int code = 0;
    if (h.Enter(slot::CloseFile, code))
        return code;
    if (file && *file) {
        // The handle must be one these slots created. Closing keeps the file's content in m_files.
        auto* open = reinterpret_cast<OpenFile*>(*file);
        h.m_openFiles.erase(open);
        delete open;
        *file = nullptr;
    }
    return 0;
}

int FakeHost::SlotFlushFile(__FILE**)
{
    int code = 0;
    return Current().Enter(slot::FlushFile, code) ? code : 0;
}

int FakeHost::SlotDeleteFile(const char* path)
{
    FakeHost& h = Current();
    int code = 0;
    if (h.Enter(slot::DeleteFile, code))
        return code;
    // Deleting a path that does not exist returns kFileNotFound.
    return h.m_files.erase(path ? path : "") ? 0 : kFileNotFound;
}

int FakeHost::WriteFile(int slotNumber, const char* routine, const char* text, const char* ending,
                        __FILE** file)
{
    int code = 0;
    if (Enter(slotNumber, code))
        return code;
    // A null handle is logged but the slot still returns 0.
    if (!file || !*file) {
        AddLog(LogLine{slotNumber, std::string("Fatal error: null file handler returned in ") +
                                       routine + " routine"});
        return 0;
    }
    // Content is looked up by path through operator[], so writing after DeleteFile recreates the
    // file.
    std::string& content = m_files[reinterpret_cast<OpenFile*>(*file)->path];
    content += text ? text : "";
    content += ending;
    return 0;
}

int FakeHost::SlotWrite(const char* text, __FILE** file)
{
    return Current().WriteFile(slot::Write, "Write", text, "", file);
}

int FakeHost::SlotLineWrite(const char* text, __FILE** file)
{
    // LineWrite appends the text followed by "\r\n".
    return Current().WriteFile(slot::LineWrite, "LineWrite", text, "\r\n", file);
}

const char* FakeHost::SlotGetTempFilePath(int kind)
{
    FakeHost& h = Current();
    h.Count(slot::GetTempFilePath);
    // The paths come from m_request. Null is returned when no request is set or when kind is not
    // 1, 2 or 3.
    if (!h.m_request)
        return nullptr;
    switch (kind) {
    case 1: return h.m_request->tempPath1;
    case 2: return h.m_request->tempPath2;
    case 3: return h.m_request->parserFileDir;
    default: return nullptr;
    }
}

const char* FakeHost::SlotGetBenchmarkDataPath(int kind)
{
    FakeHost& h = Current();
    h.Count(slot::GetBenchmarkDataPath);
    if (!h.m_request)
        return nullptr;
    switch (kind) {
    case 1: return h.m_request->benchmarkFile;
    case 2: return h.m_request->traceFile;
    case 3: return h.m_request->memoryStatsFile;
    default: return nullptr;
    }
}

const char* FakeHost::SlotGet2TempFilePath(int16_t flag)
{
    Current().Count(slot::Get2TempFilePath);
    // A nonzero flag selects the share directory and zero the temp directory.
    return flag ? kShareDirectory : kTempDirectory;
}

const char* FakeHost::SlotGet2BenchmarkDataPath(int16_t flag)
{
    Current().Count(slot::Get2BenchmarkDataPath);
    return flag ? kShareDirectory : kTempDirectory;
}

// ---- slots 25 to 37: commands, solver, messages, transcoding ----------------------------------------

int FakeHost::SlotExecuteCommand(const char* command)
{
    FakeHost& h = Current();
    int code = 0;
    if (h.Enter(slot::ExecuteCommand, code))
        return code;
    h.m_commands.push_back(command ? command : "");
    return 0;
}

int FakeHost::SlotIsBenchMarkingNeeded()
{
    Current().Count(slot::IsBenchMarkingNeeded);
    // Always reports that benchmarking is not needed.
    return 0;
}

int FakeHost::SlotDoBCP(const char*, const char*)
{
    int code = 0;
    return Current().Enter(slot::DoBCP, code) ? code : 0;
}

namespace {

// Adds the time of the scope to a sum of seconds.
class SolverClock {
public:
    // The destructor adds the elapsed time, so each solver slot's time is summed on every return
    // path, failures included.
    explicit SolverClock(double& seconds)
        : m_seconds(seconds), m_start(std::chrono::steady_clock::now())
    {
    }
    ~SolverClock()
    {
        m_seconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    }

private:
    double& m_seconds;
    std::chrono::steady_clock::time_point m_start;
};

} // namespace

int FakeHost::SlotLoadSimulEqnPackage()
{
    FakeHost& h = Current();
    const SolverClock clock(h.m_solverSeconds);
    int code = 0;
    // A scripted failure reports "not loaded" (0) rather than the code.
    if (h.Enter(slot::LoadSimulEqnPackage, code))
        return 0;
    // An already loaded module reports 1 without loading again. Otherwise it loads only when
    // m_solverLoadable is set.
    if (h.m_solverModule.HasObject())
        return 1;
    return h.m_solverLoadable && h.m_solverModule.Load() ? 1 : 0;
}

int FakeHost::SlotUnLoadSimulEqnPackage()
{
    FakeHost& h = Current();
    const SolverClock clock(h.m_solverSeconds);
    int code = 0;
    if (h.Enter(slot::UnLoadSimulEqnPackage, code))
        return code;
    h.m_solverModule.Release();
    return 0;
}

int FakeHost::SlotSimulEqnSolve(double tolerance, int iterations, int rows, int columns,
                                const double* values, const int* rowIndexes,
                                const int* columnStarts, const double* rhs, double* solution,
                                int* report, double* reportValue)
{
    FakeHost& h = Current();
    const SolverClock clock(h.m_solverSeconds);
    int code = 0;
    if (h.Enter(slot::SimulEqnSolve, code))
        return code;
    // Solving before a successful load logs a message and returns -99.
    if (!h.m_solverModule.HasObject()) {
        h.AddLog(LogLine{slot::SimulEqnSolve,
                         "Should not happen.... the simultaneous equation code was not loaded "
                         "when it should have been."});
        return -99;
    }
    // Only solves that reach a solver function are counted.
    ++h.m_solverSolves;
    const BridgeSimulEqnSolveFn module = h.m_solverModule.Object().solve;
    // When m_solver is set it is called instead of the loaded module's solve function, with the
    // same arguments.
    return h.m_solver ? h.m_solver(tolerance, iterations, rows, columns, values, rowIndexes,
                                   columnStarts, rhs, solution, report, reportValue)
                      : module(tolerance, iterations, rows, columns, values, rowIndexes,
                               columnStarts, rhs, solution, report, reportValue);
}

std::string FakeHost::MessageNarrow(int id) const
{
    const auto it = m_messages.find(id);
    // Messages are stored as wide text and served as UTF-8. An unknown id gives empty text.
    return it == m_messages.end() ? std::string() : Utf8(it->second);
}

const char* FakeHost::SlotGetMessage(int id, int* length)
{
    FakeHost& h = Current();
    h.Count(slot::GetMessage);
    // The text is kept in a member, so the returned pointer stays valid until the next GetMessage
    // call.
    h.m_messageNarrow = h.MessageNarrow(id);
    if (length)
        *length = static_cast<int>(h.m_messageNarrow.size());
    return h.m_messageNarrow.c_str();
}

void FakeHost::SlotGetMessageWide(int id, wchar_t* buffer, int* capacity)
{
    FakeHost& h = Current();
    h.Count(slot::GetMessageWide);
    if (!buffer || !capacity || *capacity <= 0)
        return;
    const auto it = h.m_messages.find(id);
    const std::wstring text = it == h.m_messages.end() ? std::wstring() : it->second;
    // The capacity counts wide characters including the terminator. With capacity 4, "hello"
    // becomes "hel".
    const size_t kept = std::min(text.size(), static_cast<size_t>(*capacity) - 1);
    std::copy_n(text.data(), kept, buffer);
    buffer[kept] = L'\0';
}

void FakeHost::TranscoderFailure(int slotNumber)
{
    AddLog(LogLine{slotNumber, "transcoder failure", kProcedureCatalogue, kTranscoderFailure});
}

void FakeHost::SlotWriteMessageToLog(int level, const wchar_t* text, int length)
{
    FakeHost& h = Current();
    h.Count(slot::WriteMessageToLog);
    std::string narrow;
    // Log text is capped at kLogFieldBytes bytes of whole characters. A transcoding failure logs a
    // transcoder failure and drops the text.
    if (text && length > 0 &&
        !ToUtf8(text, static_cast<size_t>(length), narrow, kLogFieldBytes)) {
        h.TranscoderFailure(slot::WriteMessageToLog);
        narrow.clear();
    }
    // Levels outside 0 to 4 are dropped after transcoding, so a transcoder failure is still logged
    // for them.
    if (level < 0 || level > 4)
        return;
    // Each level indents by two blanks; level 2 gives four.
    h.AddLog(LogLine{slot::WriteMessageToLog, std::string(2 * static_cast<size_t>(level), ' ') + narrow,
                     0, 0, level});
}

void FakeHost::SlotConvertStringToWide(const char* text, int length, wchar_t* out, int* capacity)
{
    FakeHost& h = Current();
    h.Count(slot::ConvertStringToWide);
    if (!out || !capacity || *capacity <= 0)
        return;
    // The capacity comes in as wide characters including the terminator and goes out as bytes
    // written. For example, three characters with a 4-byte wchar_t give 12.
    const size_t room = static_cast<size_t>(*capacity) - 1;
    const size_t bytes = text && length > 0 ? static_cast<size_t>(length) : 0;
    size_t written = 0;
    for (size_t pos = 0; pos < bytes && written < room;) {
        wchar_t c = 0;
        const size_t taken = DecodeUtf8(text, bytes, pos, c);
        // Decoding stops at the first bad byte, keeps the characters decoded before it and logs a
        // transcoder failure.
        if (taken == 0) {
            h.TranscoderFailure(slot::ConvertStringToWide);
            break;
        }
        out[written++] = c;
        pos += taken;
    }
    out[written] = L'\0';
    *capacity = static_cast<int>(written * sizeof(wchar_t));
}

void FakeHost::SlotConvertStringToNarrow(const wchar_t* text, int length, char* out, int* capacity)
{
    FakeHost& h = Current();
    h.Count(slot::ConvertStringToNarrow);
    if (!out || !capacity || *capacity <= 0)
        return;
    std::string narrow;
    if (text && length > 0 &&
        !ToUtf8(text, static_cast<size_t>(length), narrow, static_cast<size_t>(*capacity) - 1))
        h.TranscoderFailure(slot::ConvertStringToNarrow);
    // The capacity comes in as bytes including the terminator and goes out as bytes excluding it.
    // With capacity 4, "abcd" becomes "abc" and *capacity is set to 3.
    std::memcpy(out, narrow.c_str(), narrow.size() + 1);
    *capacity = static_cast<int>(narrow.size());
}

int FakeHost::SlotIsAlphaString(const char* text, int length)
{
    Current().Count(slot::IsAlphaString);
    // A null or empty text counts as alphabetic.
    if (!text || length <= 0)
        return 1;
    for (int i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // ASCII letters and every byte of 0x80 or above count as letters. Digits, blanks and
        // punctuation do not.
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80;
        if (!letter)
            return 0;
    }
    return 1;
}

int FakeHost::SlotGetDatabaseType()
{
    FakeHost& h = Current();
    h.Count(slot::GetDatabaseType);
    return h.DatabaseType();
}

// ---- slots 38 to 41 and 45: staged bulk rows -------------------------------------------------------

BulkBatch* FakeHost::ActiveBatch()
{
    // A batch is active only from StartBatch until it is committed or closed by CloseDataSet.
    return m_batchActive && !m_batches.empty() ? &m_batches.back() : nullptr;
}

int FakeHost::StartBatch(const std::string& table)
{
    std::vector<Column> columns;
    // When the table cannot be described, no batch is added and the active state is left as it
    // was.
    const int code = DescribeTable(table, columns);
    if (code != 0)
        return code;
    BulkBatch batch;
    // Batches are numbered from 1 in the order they are started.
    batch.number = ++m_bulkCount;
    batch.table = table;
    batch.columns = std::move(columns);
    m_batches.push_back(std::move(batch));
    m_batchActive = true;
    return 0;
}

std::vector<Cell> FakeHost::StageTextRow(const BulkBatch& batch, const std::wstring& row)
{
    std::vector<Cell> cells;
    std::wstring rest = row;
    bool exhausted = false;
    for (const Column& column : batch.columns) {
        const bool numeric = column.type == BRIDGE_COLUMN_NUMERIC;
        if (exhausted) {
            // The host leaves the columns after the last field as zero bytes.
            cells.push_back(numeric ? Cell(0.0) : Cell(""));
            continue;
        }
        std::wstring field;
        // Each field runs up to the next separator, and the last field takes the rest of the text.
        // When the row has more fields than the table has columns, the extra fields are dropped.
        const size_t separator = rest.find(BRIDGE_ROW_SEPARATOR);
        if (separator == std::wstring::npos) {
            field.swap(rest);
            exhausted = true;
        } else {
            field = rest.substr(0, separator);
            rest.erase(0, separator + BRIDGE_ROW_SEPARATOR_LENGTH);
        }
        std::string narrow;
        if (!numeric) {
            // Text is cut to the column width in bytes of whole characters, then trailing blanks
            // are trimmed.
            ToUtf8(field.data(), field.size(), narrow, static_cast<size_t>(column.width));
            cells.push_back(Cell(TrimTrailingBlanks(narrow)));
            continue;
        }
        // An empty numeric field is missing.
        if (field.empty()) {
            cells.push_back(Cell::Missing());
            continue;
        }
        ToUtf8(field.data(), field.size(), narrow);
        char* end = nullptr;
        const double value = std::strtod(narrow.c_str(), &end);
        // The whole field must parse as a number. "12x" or "12 " is logged and stored as missing,
        // while leading blanks are skipped by strtod.
        if (end == narrow.c_str() || *end != '\0') {
            AddLog(LogLine{slot::InsertDSRow, "not a number: " + narrow});
            cells.push_back(Cell::Missing());
        } else {
            cells.push_back(Cell(value));
        }
    }
    return cells;
}

int FakeHost::OnOpenTableForBI(const std::string& table) { return StartBatch(table); }

int FakeHost::OnInsertDSRow(const wchar_t* row)
{
    BulkBatch* batch = ActiveBatch();
    if (!batch) {
        AddLog(LogLine{slot::InsertDSRow, "add row xvput error"});
        // With no active batch the row is logged and dropped, and the slot still returns 0.
        return 0;
    }
    const std::wstring text = row ? row : L"";
    // The raw text row is kept beside its parsed cells.
    batch->textRows.push_back(text);
    std::vector<Cell> cells = StageTextRow(*batch, text);
    batch->rows.push_back(std::move(cells));
    return 0;
}

int FakeHost::OnInsertDblDSRow(const double* values)
{
    BulkBatch* batch = ActiveBatch();
    if (!batch) {
        AddLog(LogLine{slot::InsertDblDSRow, "add row xvput error"});
        return 0;
    }
    std::vector<Cell> cells;
    for (size_t i = 0; i < batch->columns.size(); ++i)
        cells.push_back(values[i] == BRIDGE_NULL_MEASURE ? Cell::Missing() : Cell(values[i]));
    batch->rows.push_back(std::move(cells));
    return 0;
}

int FakeHost::OnCommitToDS(int dbType, const std::string& table, int16_t lastBatch)
{
    int result = 0;
    // Committing ends the active batch. InsertBatch runs only when the batch has rows, and its
    // code becomes the result.
    if (BulkBatch* batch = ActiveBatch()) {
        m_batchActive = false;
        batch->committed = true;
        batch->dbType = dbType;
        if (!batch->rows.empty()) {
            batch->inserted = true;
            result = InsertBatch(dbType, *batch);
        }
    }
    // Any lastBatch other than 1 starts a new batch for the given table. That start's failure code
    // is ignored, and the table is marked as open for batch insert.
    if (lastBatch != 1) {
        StartBatch(table);
        m_openForBatchInsert = true;
    }
    return result;
}

int FakeHost::OnCloseDataSet()
{
    // Returns 1 without changes unless a commit has marked the table as open for batch insert.
    // Returns 0 when marked but no batch is active.
    if (!m_openForBatchInsert)
        return 1;
    BulkBatch* batch = ActiveBatch();
    if (!batch)
        return 0;
    batch->closedByCloseDataSet = true;
    m_batchActive = false;
    return 1;
}

int FakeHost::SlotOpenTableForBI(const char* table, DBContext** ctx)
{
    FakeHost& h = Current();
    int code = 0;
    if (h.Enter(slot::OpenTableForBI, code))
        return code;
    // Any context the caller holds is freed before the batch starts. *ctx is nulled and no new
    // context is given.
    h.Release(ctx);
    return h.OnOpenTableForBI(table ? table : "");
}

int FakeHost::SlotInsertDSRow(const wchar_t* row)
{
    FakeHost& h = Current();
    int code = 0;
    if (h.Enter(slot::InsertDSRow, code))
        return code;
    return h.OnInsertDSRow(row);
}

int FakeHost::SlotInsertDblDSRow(double* values)
{
    FakeHost& h = Current();
    int code = 0;
    if (h.Enter(slot::InsertDblDSRow, code))
        return code;
    return h.OnInsertDblDSRow(values);
}

int FakeHost::SlotCommitToDS(int dbType, const char* table, int16_t lastBatch)
{
    FakeHost& h = Current();
    int code = 0;
    if (h.Enter(slot::CommitToDS, code))
        return code;
    return h.OnCommitToDS(dbType, table ? table : "", lastBatch);
}

int FakeHost::SlotCloseDataSet(int16_t)
{
    FakeHost& h = Current();
    h.Count(slot::CloseDataSet);
    return h.OnCloseDataSet();
}

// ---- slots 42 to 48 ---------------------------------------------------------------------------------

void* FakeHost::SlotAllocMem(void*, int size)
{
    FakeHost& h = Current();
    h.Count(slot::AllocMem);
    // A size of zero or below still allocates one byte. Each block is tracked so the destructor
    // can free any that are left.
    void* block = std::malloc(size > 0 ? static_cast<size_t>(size) : 1);
    h.m_blocks.insert(block);
    return block;
}

int FakeHost::SlotFreeMem(void* block)
{
    FakeHost& h = Current();
    int code = 0;
    if (h.Enter(slot::FreeMem, code))
        return code;
    // Only blocks from AllocMem are freed. Any other pointer is ignored and the slot still returns
    // 0.
    if (h.m_blocks.erase(block))
        std::free(block);
    return 0;
}

int FakeHost::SlotGetErrorInfo(int code, BRIXErrInfo* info)
{
    FakeHost& h = Current();
    h.Count(slot::GetErrorInfo);
    if (!info)
        return 0;
    // Zeroing first guarantees the text field ends with a terminator after the truncated copy.
    std::memset(info, 0, sizeof *info);
    info->kind = ErrorKind(code);
    // The source is 1 for codes of zero and above and 2 for negative codes.
    info->source = static_cast<int16_t>(code >= 0 ? 1 : 2);
    const std::string text = h.ErrorText(code);
    std::memcpy(info->text, text.c_str(), std::min(text.size(), sizeof info->text - 1));
    return 0;
}

int FakeHost::SlotGetEnableStatusForFastLoad()
{
    Current().Count(slot::GetEnableStatusForFastLoad);
    return 0;
}

int FakeHost::SlotGetDataSource(char* out)
{
    // Always returns 0. The text is copied only when the buffer is not null.
    ServeText(slot::GetDataSource, &FakeHost::m_dataSource, out);
    return 0;
}

int FakeHost::SlotGetCatalog(char* out)
{
    ServeText(slot::GetCatalog, &FakeHost::m_catalog, out);
    return 0;
}

} // namespace orvik::test
