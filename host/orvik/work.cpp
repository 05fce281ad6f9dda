/*
 * Holds the WORK library: data sets staged by procedures and views defined by database
 * submissions, each a Member kept by shared pointer under its MemberKey. Open makes an OpenSet
 * whose address is the handle, recorded in m_handles and in the global LiveHandles. The static
 * ReadNext and AddRecord are reached through the record descriptor. A writer must call
 * BeginDefinitions, then Define once per announced variable, then EndDefinitions, then PutRecord
 * and add for each row. A reader calls readNext and then GetNumber or GetText. Database keeps
 * submission sessions (Begin, Append, SetUp, Run, End) and executes them: statements, view
 * definitions, or inserts of a staged data set that is dropped once inserted.
 */
#include "host/orvik/work.h"

#include "abi/utf8.h"
#include "host/orvik/files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>

namespace orvik::host {

// An open member: the handle of the data-set services.
class OpenSet {
public:
    // Every OpenSet field below is filled by Work::Open and used by the service calls that follow
    // on this handle.
    Work* work = nullptr;
    // Shared with the library, so replacing or dropping the member leaves an open reader on the
    // rows it opened.
    std::shared_ptr<Member> member;
    // ORVIK_OPEN_INPUT or ORVIK_OPEN_OUTPUT; Open refuses any other value.
    int32_t mode = 0;
    // The variables as this handle sees them: a copy of the data set's for input, the view's
    // columns for a view, or those being defined for output.
    std::vector<Variable> variables;
    // True only after a successful ReadNext; GetText and GetNumber refuse to read without it.
    bool hasRow = false;
    // A view read: the connection, and the cursor once the first read ran the query.
    odbc::Connection* connection = nullptr;
    std::unique_ptr<odbc::Cursor> cursor;
    // A data set read: the current and the next observation.
    size_t current = 0;
    // Index of the row the next readNext delivers.
    size_t next = 0;
    // A data set written.
    int32_t expected = -1;       // variables announced by xvputi; -1 before it
    bool defined = false;        // xvpute ended the definitions
    // Sized by EndDefinitions to the byte just past the last variable.
    std::vector<char> record;    // the observation xyvput wrote, not yet added
    bool recordSet = false;
};

namespace {

// Open compares this with the MemberKey of the blank-stripped library field, so "WORK    "
// matches.
constexpr char kLibrary[] = "WORK";
// The greatest length Define accepts for a text variable.
constexpr int32_t kMaxTextLength = 32767;

// Every handle of every library, so that a stale descriptor is refused.
std::set<const void*>& LiveHandles()
{
    // Shared by every Work, because ReadNext and AddRecord get only a descriptor and must check
    // its handle before casting it.
    static std::set<const void*> live;
    return live;
}

// The text without its trailing blanks. Record fields arrive blank-padded to their full width
// (up to 32767 bytes), so whole blocks of blanks are skipped at once.
std::string_view WithoutTrailingBlanks(std::string_view text)
{
    static constexpr char kBlanks[] = "                                                                ";
    // 64 blanks per block: a 130-byte field of "ab" and 128 blanks loses two blocks, then the byte
    // loop finds nothing more.
    constexpr size_t kBlock = sizeof kBlanks - 1;
    while (text.size() >= kBlock &&
           std::memcmp(text.data() + text.size() - kBlock, kBlanks, kBlock) == 0)
        text.remove_suffix(kBlock);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

std::string_view Field(const char* text, size_t width)
{
    // strnlen stops at a NUL inside the fixed width; blanks are then stripped from both ends, so
    // Field("WORK    ", 8) is "WORK".
    std::string_view view = WithoutTrailingBlanks(std::string_view(text, strnlen(text, width)));
    while (!view.empty() && view.front() == ' ')
        view.remove_prefix(1);
    return view;
}

// The longest head of a UTF-8 text of at most `bytes` bytes that ends on a character boundary.
std::string_view CutUtf8(std::string_view text, size_t bytes)
{
    return text.substr(0, orvik_utf8_head(text.data(), text.size(), bytes));
}

std::vector<odbc::ColumnInfo> ColumnsOf(const std::vector<Variable>& variables)
{
    std::vector<odbc::ColumnInfo> columns;
    for (const Variable& v : variables) {
        odbc::ColumnInfo info;
        info.name = v.name;
        // A number column has size 8 and no octet count; a text column has both equal to its
        // length.
        info.kind = v.type == ORVIK_VARIABLE_NUMBER ? odbc::ColumnKind::Number : odbc::ColumnKind::Text;
        info.size = static_cast<size_t>(v.length);
        info.octets = info.kind == odbc::ColumnKind::Text ? static_cast<size_t>(v.length) : 0;
        columns.push_back(std::move(info));
    }
    return columns;
}

// A view's variables from its columns: names cut to 32 bytes, texts as long as the column
// in bytes and at most maxText.
std::vector<Variable> ViewVariables(const std::vector<odbc::ColumnInfo>& columns, int maxText)
{
    std::vector<Variable> variables;
    int32_t offset = 0;
    for (const odbc::ColumnInfo& c : columns) {
        Variable v;
        // Names are cut at a character boundary, so they fit the 33-byte buffer of VariableName.
        v.name = std::string(CutUtf8(c.name, ORVIK_MEMBER_NAME_MAX));
        if (c.kind == odbc::ColumnKind::Number) {
            v.type = ORVIK_VARIABLE_NUMBER;
            v.length = 8;
        } else {
            v.type = ORVIK_VARIABLE_TEXT;
            // A column without an octet count gets maxText; the width is then held between 1 and
            // maxText, e.g. 4000 octets with maxText 100 gives 100.
            const size_t width = c.octets > 0 ? c.octets : static_cast<size_t>(maxText);
            v.length = static_cast<int32_t>(std::clamp<size_t>(width, 1, static_cast<size_t>(maxText)));
        }
        // Offsets are packed one after another, so the observation length is the sum of the
        // lengths.
        v.offset = offset;
        offset += v.length;
        variables.push_back(std::move(v));
    }
    return variables;
}

// The bytes of a UTF-8 text's longest head of at most `characters` characters (0: any) and
// `bytes` bytes (0: any), without the blanks that then end it.
size_t FittedLength(std::string_view text, size_t characters, size_t bytes)
{
    size_t end = 0;
    // With at most 3 characters, "ab  c" stops after "ab " and the blank trim gives 2.
    for (size_t count = 0; end < text.size(); ++count) {
        if (characters != 0 && count == characters)
            break;
        const size_t next = orvik_utf8_char_end(text.data(), text.size(), end);
        // A character that would end past the byte limit is left out whole.
        if (bytes != 0 && next > bytes)
            break;
        end = next;
    }
    while (end > 0 && text[end - 1] == ' ')
        --end;
    return end;
}

std::string CsvText(std::string_view text)
{
    // Only texts holding a comma, quote, CR or LF are quoted, with inner quotes doubled: a,"b"
    // becomes "a,""b""".
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

} // namespace

// ---- Work ---------------------------------------------------------------------------------------

Work::Work(Database& database) : m_database(database) {}

Work::~Work() { Clear(); }

void Work::DefineView(const std::string& name, const Login& login, int maxText, const std::string& sql)
{
    auto member = std::make_shared<Member>();
    member->name = name;
    member->view = true;
    member->login = login;
    member->maxText = maxText;
    member->sql = sql;
    // Replaces any member under the same key, data set or view; e.g. "BRIXData_1" and "brixdata_1"
    // are one member.
    m_members[MemberKey(name)] = std::move(member);
}

std::shared_ptr<const Member> Work::Find(std::string_view name) const
{
    const auto found = m_members.find(MemberKey(name));
    // Finds views as well as data sets; DataSet below returns only data sets.
    return found == m_members.end() ? nullptr : found->second;
}

std::shared_ptr<Member> Work::DataSet(std::string_view name)
{
    const auto found = m_members.find(MemberKey(name));
    return found == m_members.end() || found->second->view ? nullptr : found->second;
}

bool Work::Drop(std::string_view name) { return m_members.erase(MemberKey(name)) != 0; }

std::vector<std::string> Work::Names() const
{
    std::vector<std::string> names;
    // Gives each member's name as stored, not its key.
    for (const auto& [key, member] : m_members)
        names.push_back(member->name);
    return names;
}

OpenSet* Work::HandleOf(void* handle) const
{
    const auto found = m_handles.find(handle);
    return found == m_handles.end() ? nullptr : found->second.get();
}

int32_t Work::Open(const char library[8], const char member[32], int32_t mode, void** handle,
                   OrvikRecordDesc* desc)
{
    // The outputs are reset first, so any refusal leaves a null handle and an empty descriptor.
    if (handle)
        *handle = nullptr;
    if (desc)
        *desc = OrvikRecordDesc{};
    if (!library || !member || !handle || !desc)
        return ORVIK_RC_INVALID;
    if (MemberKey(Field(library, 8)) != kLibrary)
        return ORVIK_RC_NOT_FOUND;
    const std::string name(Field(member, ORVIK_MEMBER_NAME_MAX));
    // A name that fails ValidMemberName is ORVIK_RC_INVALID, before any lookup.
    if (!ValidMemberName(name))
        return ORVIK_RC_INVALID;

    auto set = std::make_unique<OpenSet>();
    set->work = this;
    set->mode = mode;
    if (mode == ORVIK_OPEN_INPUT) {
        const auto found = m_members.find(MemberKey(name));
        if (found == m_members.end())
            return ORVIK_RC_NOT_FOUND;
        set->member = found->second;
        if (set->member->view) {
            // Handles whose connections are lost are dropped before a connection is taken for this
            // view.
            CloseLostHandles();
            if (const int32_t code = m_database.Connect(set->member->login, set->connection))
                return code;
            std::vector<odbc::ColumnInfo> columns;
            // Describe gives the view's columns without fetching; the query itself first runs in
            // ReadNext.
            const odbc::Status status = set->connection->Describe(set->member->sql, columns);
            if (!status.ok())
                return m_database.Failed(status, ORVIK_RC_DB_REJECTED);
            set->variables = ViewVariables(columns, set->member->maxText);
        } else {
            set->variables = set->member->variables;
        }
    } else if (mode == ORVIK_OPEN_OUTPUT) {
        // Output makes a fresh member and puts it in the library at once, so an existing member of
        // that name is replaced now.
        set->member = std::make_shared<Member>();
        set->member->name = name;
        m_members[MemberKey(name)] = set->member;
    } else {
        return ORVIK_RC_INVALID;
    }
    // The OpenSet's address is the handle and the descriptor's dataSet alike; the descriptor also
    // carries the static read and add functions.
    void* key = set.get();
    desc->dataSet = key;
    desc->readNext = &Work::ReadNext;
    desc->add = &Work::AddRecord;
    LiveHandles().insert(key);
    m_handles[key] = std::move(set);
    *handle = key;
    return ORVIK_RC_OK;
}

int32_t Work::Close(void* handle)
{
    // A second Close of the same handle is refused, since the handle is gone from m_handles.
    if (!HandleOf(handle))
        return ORVIK_RC_INVALID;
    LiveHandles().erase(handle);
    m_handles.erase(handle);
    return ORVIK_RC_OK;
}

int32_t Work::Info(void* handle, OrvikDataSetInfo* info)
{
    if (info)
        *info = OrvikDataSetInfo{};
    const OpenSet* set = HandleOf(handle);
    if (!set || !info)
        return ORVIK_RC_INVALID;
    info->variableCount = static_cast<int64_t>(set->variables.size());
    for (const Variable& v : set->variables)
        info->observationLength = std::max<int64_t>(info->observationLength, v.offset + v.length);
    // A view's row count is unknown and reported as -1.
    info->observationCount = set->member->view ? -1 : static_cast<int64_t>(set->member->rows.Rows());
    return ORVIK_RC_OK;
}

int32_t Work::Note(void* handle, int64_t observations)
{
    const OpenSet* set = HandleOf(handle);
    if (!set)
        return ORVIK_RC_INVALID;
    if (m_log) {
        // The logged name is the member's key, not its name as given.
        m_log("NOTE: The data set WORK." + MemberKey(set->member->name) + " has " + std::to_string(observations) +
              " observations and " + std::to_string(set->variables.size()) + " variables.");
    }
    return ORVIK_RC_OK;
}

int32_t Work::VariableCount(void* handle, int32_t* count)
{
    if (count)
        *count = 0;
    const OpenSet* set = HandleOf(handle);
    if (!set || !count)
        return ORVIK_RC_INVALID;
    *count = static_cast<int32_t>(set->variables.size());
    return ORVIK_RC_OK;
}

int32_t Work::VariableName(void* handle, int32_t index, char name[33], int32_t* type, int32_t* length)
{
    if (name)
        name[0] = '\0';
    if (type)
        *type = 0;
    if (length)
        *length = 0;
    const OpenSet* set = HandleOf(handle);
    // Indexes are 1-based; 0 or beyond the count is refused after the outputs are blanked.
    if (!set || !name || index < 1 || static_cast<size_t>(index) > set->variables.size())
        return ORVIK_RC_INVALID;
    const Variable& v = set->variables[static_cast<size_t>(index - 1)];
    std::memcpy(name, v.name.data(), v.name.size());
    name[v.name.size()] = '\0';
    if (type)
        *type = v.type;
    if (length)
        *length = v.length;
    return ORVIK_RC_OK;
}

int32_t Work::GetText(void* handle, int32_t index, char* out, int32_t capacity)
{
    if (out && capacity > 0)
        out[0] = '\0';
    const OpenSet* set = HandleOf(handle);
    // Text needs a delivered row; a closed or stale handle is refused by HandleOf.
    if (!set || !out || capacity <= 0 || !set->hasRow || index < 1 ||
        static_cast<size_t>(index) > set->variables.size())
        return ORVIK_RC_INVALID;
    const size_t column = static_cast<size_t>(index - 1);
    const Variable& v = set->variables[column];
    if (v.type != ORVIK_VARIABLE_TEXT)
        return ORVIK_RC_INVALID;
    std::string_view text;
    if (set->cursor) {
        text = odbc::TextAt(*set->cursor->Record(), column);
    } else {
        const odbc::RowBatch::ColumnValues& values = set->member->rows.Values(column);
        const int64_t length = values.length[set->current];
        // A length of 0 or less is an empty or unset cell and gives an empty text.
        if (length > 0)
            text = std::string_view(values.bytes).substr(values.start[set->current], static_cast<size_t>(length));
    }
    // Cut first to the variable's length, then to capacity - 1 for the NUL, each at a character
    // boundary: "héllo" with capacity 4 gives "hé".
    text = CutUtf8(CutUtf8(text, static_cast<size_t>(v.length)), static_cast<size_t>(capacity - 1));
    if (!text.empty())
        std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    return ORVIK_RC_OK;
}

int32_t Work::GetNumber(void* handle, int32_t index, double* value)
{
    // The output is missing until a value is found, so every refused call leaves the missing
    // number.
    if (value)
        *value = orvik_missing_number();
    const OpenSet* set = HandleOf(handle);
    if (!set || !value || !set->hasRow || index < 1 || static_cast<size_t>(index) > set->variables.size())
        return ORVIK_RC_INVALID;
    const size_t column = static_cast<size_t>(index - 1);
    if (set->variables[column].type != ORVIK_VARIABLE_NUMBER)
        return ORVIK_RC_INVALID;
    const double number = set->cursor ? odbc::NumberAt(*set->cursor->Record(), column)
                                      : set->member->rows.Values(column).numbers[set->current];
    *value = number == BRIDGE_NULL_MEASURE ? orvik_missing_number() : number;
    return ORVIK_RC_OK;
}

int32_t Work::BeginDefinitions(void* handle, int32_t count, void** definitions)
{
    if (definitions)
        *definitions = nullptr;
    OpenSet* set = HandleOf(handle);
    // Allowed once per output handle; the definitions handle is the output handle itself.
    if (!set || !definitions || set->mode != ORVIK_OPEN_OUTPUT || set->expected >= 0 || count < 0)
        return ORVIK_RC_INVALID;
    set->expected = count;
    *definitions = handle;
    return ORVIK_RC_OK;
}

int32_t Work::Define(void* definitions, const char* name, int32_t type, int32_t length, int32_t offset)
{
    OpenSet* set = HandleOf(definitions);
    if (!set || set->defined || set->expected < 0 || !name)
        return ORVIK_RC_INVALID;
    // Counting at most one byte past the limit is enough to find a name too long.
    const size_t nameLength = strnlen(name, ORVIK_MEMBER_NAME_MAX + 1);
    const bool lengthFits = type == ORVIK_VARIABLE_NUMBER ? length == 8
                            : type == ORVIK_VARIABLE_TEXT ? length >= 1 && length <= kMaxTextLength
                                                          : false;
    if (nameLength == 0 || nameLength > ORVIK_MEMBER_NAME_MAX || !lengthFits || offset < 0 ||
        set->variables.size() >= static_cast<size_t>(set->expected))
        return ORVIK_RC_INVALID;
    set->variables.push_back(Variable{std::string(name, nameLength), type, length, offset});
    return ORVIK_RC_OK;
}

int32_t Work::EndDefinitions(void* definitions)
{
    OpenSet* set = HandleOf(definitions);
    // Ending needs exactly the announced count; with 2 announced, one defined is refused.
    if (!set || set->defined || set->expected < 0 || set->variables.size() != static_cast<size_t>(set->expected))
        return ORVIK_RC_INVALID;
    // No two variables may share a byte of the record.
    std::vector<Variable> byOffset = set->variables;
    std::sort(byOffset.begin(), byOffset.end(), [](const Variable& a, const Variable& b) { return a.offset < b.offset; });
    int64_t end = 0;
    for (const Variable& v : byOffset) {
        // Sorted by offset, each variable must start at or after the end of the one before: A at
        // 0..4 and B at 2..10 overlap and are refused.
        if (v.offset < end)
            return ORVIK_RC_INVALID;
        end = static_cast<int64_t>(v.offset) + v.length;
    }
    // Gaps between variables are allowed; the record ends at the furthest variable.
    set->record.assign(static_cast<size_t>(end), '\0');
    set->member->variables = set->variables;
    // The member gets its variables and an empty batch only now, so a reader of it before this
    // sees no rows.
    set->member->rows = odbc::RowBatch(ColumnsOf(set->variables));
    set->defined = true;
    return ORVIK_RC_OK;
}

int32_t Work::FinishWrites(void* handle)
{
    const OpenSet* set = HandleOf(handle);
    return set && set->mode == ORVIK_OPEN_OUTPUT ? ORVIK_RC_OK : ORVIK_RC_INVALID;
}

int32_t Work::PutRecord(void* handle, const void* record)
{
    OpenSet* set = HandleOf(handle);
    if (!set || !record || set->mode != ORVIK_OPEN_OUTPUT || !set->defined)
        return ORVIK_RC_INVALID;
    // Copies the whole record width, so the caller's record must be at least that long.
    std::memcpy(set->record.data(), record, set->record.size());
    set->recordSet = true;
    return ORVIK_RC_OK;
}

int32_t Work::Complete(OrvikRecordDesc* desc, int32_t code)
{
    // Once the end is marked, any code becomes ORVIK_RC_END_OF_DATA; otherwise the code passes
    // unchanged.
    if (desc && desc->endMark)
        return ORVIK_RC_END_OF_DATA;
    return code;
}

int32_t Work::ReadNext(OrvikRecordDesc* desc)
{
    if (!desc || !LiveHandles().count(desc->dataSet))
        return ORVIK_RC_INVALID;
    OpenSet* set = static_cast<OpenSet*>(desc->dataSet);
    if (set->mode != ORVIK_OPEN_INPUT)
        return ORVIK_RC_INVALID;
    // Cleared first, so an ended or failed read leaves no values to get.
    set->hasRow = false;
    // The end mark sticks: reading after the end stays at the end.
    if (desc->endMark)
        return ORVIK_RC_END_OF_DATA;
    const Member& member = *set->member;
    if (!member.view) {
        if (set->next >= member.rows.Rows()) {
            desc->endMark = 1;
            return ORVIK_RC_END_OF_DATA;
        }
        // Data set rows are delivered in order from the batch, with no copying.
        set->current = set->next++;
        set->hasRow = true;
        return ORVIK_RC_OK;
    }
    Database& database = set->work->m_database;
    // The view's query runs at the first read; a column count other than the described one is
    // refused, as the variables no longer match.
    if (!set->cursor) {
        auto cursor = std::make_unique<odbc::Cursor>();
        const odbc::Status status = set->connection->Query(member.sql, *cursor);
        if (!status.ok())
            return database.Failed(status, ORVIK_RC_DB_REJECTED);
        if (cursor->Columns().size() != set->variables.size()) {
            database.Keep(ORVIK_RC_READ_FAILED, "The columns of view WORK." + MemberKey(member.name) +
                                                    " changed between its description and its query.");
            return ORVIK_RC_READ_FAILED;
        }
        set->cursor = std::move(cursor);
    }
    bool row = false;
    const odbc::Status status = set->cursor->Fetch(row);
    if (!status.ok())
        return database.Failed(status, ORVIK_RC_READ_FAILED);
    if (!row) {
        desc->endMark = 1;
        return ORVIK_RC_END_OF_DATA;
    }
    set->hasRow = true;
    return ORVIK_RC_OK;
}

int32_t Work::AddRecord(OrvikRecordDesc* desc)
{
    if (!desc || !LiveHandles().count(desc->dataSet))
        return ORVIK_RC_INVALID;
    OpenSet* set = static_cast<OpenSet*>(desc->dataSet);
    // Each add needs a PutRecord since the last add.
    if (set->mode != ORVIK_OPEN_OUTPUT || !set->recordSet)
        return ORVIK_RC_INVALID;
    odbc::RowBatch& rows = set->member->rows;
    const char* record = set->record.data();
    // The row is added before its cells are set; missing numbers and empty texts stay unset.
    rows.AddRow();
    for (size_t c = 0; c < set->variables.size(); ++c) {
        const Variable& v = set->variables[c];
        const char* at = record + v.offset;
        if (v.type == ORVIK_VARIABLE_NUMBER) {
            double value;
            std::memcpy(&value, at, sizeof value);
            if (!orvik_is_missing(value))
                rows.SetNumber(c, value);
            continue;
        }
        // Only trailing blanks are dropped, so an all-blank text is stored as no value and leading
        // blanks are kept.
        const std::string_view text =
            WithoutTrailingBlanks(std::string_view(at, strnlen(at, static_cast<size_t>(v.length))));
        if (!text.empty())
            rows.SetText(c, text);
    }
    set->recordSet = false;
    return ORVIK_RC_OK;
}

void Work::CloseLostHandles()
{
    for (auto it = m_handles.begin(); it != m_handles.end();) {
        // Only view readers hold a connection; data set handles are never dropped here.
        if (it->second->connection && it->second->connection->Lost()) {
            LiveHandles().erase(it->first);
            it = m_handles.erase(it);
        } else {
            ++it;
        }
    }
}

void Work::EndStep()
{
    // Every handle is closed, data set handles too; views are removed and data sets kept.
    for (const auto& [key, set] : m_handles)
        LiveHandles().erase(key);
    m_handles.clear();
    for (auto it = m_members.begin(); it != m_members.end();)
        it = it->second->view ? m_members.erase(it) : std::next(it);
}

void Work::Clear()
{
    EndStep();
    // The job's end also removes the data sets.
    m_members.clear();
}

bool Work::Dump(const std::string& folder, const std::vector<std::string>& kept, std::string& error) const
{
    for (const auto& [key, member] : m_members) {
        if (member->view)
            continue;
        const std::string path = folder + "/" + member->name + ".csv";
        for (const std::string& file : kept) {
            // A data set whose file would be the job file or its output is not written; Dump stops
            // there, leaving files already written.
            if (!file.empty() && SameFile(path, file)) {
                error = "the data set " + member->name + " is not written: " + path + " is the job file or its output";
                return false;
            }
        }
        std::ofstream out(path, std::ios::binary);
        const odbc::RowBatch& rows = member->rows;
        for (size_t c = 0; c < member->variables.size(); ++c)
            out << (c ? "," : "") << CsvText(member->variables[c].name);
        out << "\n";
        for (size_t r = 0; r < rows.Rows(); ++r) {
            for (size_t c = 0; c < member->variables.size(); ++c) {
                if (c)
                    out << ",";
                const odbc::RowBatch::ColumnValues& values = rows.Values(c);
                if (member->variables[c].type == ORVIK_VARIABLE_NUMBER) {
                    // A missing number and an empty text are written as empty fields.
                    if (values.numbers[r] != BRIDGE_NULL_MEASURE) {
                        char text[32];
                        std::snprintf(text, sizeof text, "%.15g", values.numbers[r]);
                        out << text;
                    }
                } else if (values.length[r] > 0) {
                    out << CsvText(std::string_view(values.bytes).substr(values.start[r],
                                                                          static_cast<size_t>(values.length[r])));
                }
            }
            out << "\n";
        }
        out.close();
        // The stream check after closing also covers a file that could not be opened.
        if (!out) {
            error = "cannot write " + path;
            return false;
        }
    }
    return true;
}

// ---- Database -----------------------------------------------------------------------------------

void Database::FitTexts(const std::vector<odbc::ColumnInfo>& target, Member& staged)
{
    odbc::RowBatch& rows = staged.rows;
    // Fitting is skipped when the target's column count differs from the data set's.
    if (target.size() != staged.variables.size())
        return;
    for (size_t c = 0; c < target.size(); ++c) {
        if (staged.variables[c].type != ORVIK_VARIABLE_TEXT || target[c].kind != odbc::ColumnKind::Text)
            continue;
        const odbc::RowBatch::ColumnValues& values = rows.Values(c);
        for (size_t r = 0; r < rows.Rows(); ++r) {
            if (values.length[r] <= 0)
                continue;
            const std::string_view text(values.bytes.data() + values.start[r], static_cast<size_t>(values.length[r]));
            const size_t fitted = FittedLength(text, target[c].size, target[c].octets);
            // Texts are shortened in place in the staged member; a value left with no bytes is
            // passed as -1.
            if (fitted < text.size())
                rows.ShortenText(c, r, fitted > 0 ? static_cast<int64_t>(fitted) : -1);
        }
    }
}

Database::~Database() = default;

int32_t Database::Begin(void** session)
{
    if (!session)
        return ORVIK_RC_INVALID;
    // The Session's address is the session handle.
    auto created = std::make_unique<Session>();
    *session = created.get();
    m_sessions[created.get()] = std::move(created);
    return ORVIK_RC_OK;
}

int32_t Database::Append(void* session, const char* text, int64_t length)
{
    const auto found = m_sessions.find(session);
    // Text may be added only before SetUp; a null text with length 0 adds nothing.
    if (found == m_sessions.end() || found->second->setUp || length < 0 || (!text && length > 0))
        return ORVIK_RC_INVALID;
    found->second->text.append(text ? text : "", static_cast<size_t>(length));
    return ORVIK_RC_OK;
}

int32_t Database::SetUp(void* session)
{
    const auto found = m_sessions.find(session);
    if (found == m_sessions.end() || found->second->setUp)
        return ORVIK_RC_INVALID;
    Session& s = *found->second;
    std::string reason;
    // A failed parse leaves the session not set up, so more text may be appended and SetUp tried
    // again.
    if (!ParseSubmission(s.text, s.submission, reason)) {
        constexpr size_t kShown = 400;
        std::string shown = MaskSubmission(s.text);
        if (shown.size() > kShown)
            shown = std::string(CutUtf8(shown, kShown)) + "...";
        if (m_log)
            m_log("ERROR: The submitted source was not run (" + reason + "): " + shown);
        return ORVIK_RC_INVALID;
    }
    s.setUp = true;
    return ORVIK_RC_OK;
}

int32_t Database::Run(void* session, Work& work)
{
    const auto found = m_sessions.find(session);
    // Run needs a successful SetUp and may run the same submission again.
    if (found == m_sessions.end() || !found->second->setUp)
        return ORVIK_RC_INVALID;
    return Execute(found->second->submission, work);
}

int32_t Database::End(void* session) { return m_sessions.erase(session) ? ORVIK_RC_OK : ORVIK_RC_INVALID; }

int32_t Database::Execute(const Submission& submission, Work& work)
{
    odbc::Connection* connection = nullptr;
    work.CloseLostHandles();
    // Every form connects first, view definitions included.
    if (const int32_t code = Connect(submission.login, connection))
        return code;
    switch (submission.form) {
    case Submission::Form::Execute:
    case Submission::Form::LibraryExecute: {
        const odbc::Status status = connection->Execute(submission.sql);
        return status.ok() ? ORVIK_RC_OK : Failed(status, ORVIK_RC_DB_REJECTED);
    }
    case Submission::Form::View:
    case Submission::Form::StagingView:
        work.DefineView(submission.member, submission.login, submission.maxText, submission.sql);
        return ORVIK_RC_OK;
    case Submission::Form::Insert:
    case Submission::Form::OracleInsert: {
        const std::shared_ptr<Member> staged = work.DataSet(submission.member);
        if (!staged)
            return ORVIK_RC_NOT_FOUND;
        std::vector<odbc::ColumnInfo> target;
        // The target's columns give the text sizes FitTexts fits the staged rows to.
        odbc::Status status = connection->Describe("SELECT * FROM " + submission.table, target);
        if (!status.ok())
            return Failed(status, ORVIK_RC_DB_REJECTED);
        FitTexts(target, *staged);
        status = connection->InsertRows(submission.table, staged->rows);
        if (!status.ok())
            return Failed(status, ORVIK_RC_DB_REJECTED);
        // The staged data set is dropped only after a successful insert; a failure leaves it in
        // WORK.
        work.Drop(submission.member);
        return ORVIK_RC_OK;
    }
    }
    return ORVIK_RC_INVALID;
}

int32_t Database::Connect(const Login& login, odbc::Connection*& out)
{
    out = nullptr;
    auto key = std::make_tuple(login.dsn, login.uid, login.pwd);
    // A login that timed out once fails again at once with the stored status, without a new
    // attempt.
    if (const auto timedOut = m_loginsTimedOut.find(key); timedOut != m_loginsTimedOut.end())
        return Failed(timedOut->second, ORVIK_RC_DB_UNREACHABLE);
    const odbc::Status status = m_cache.Get(login.dsn, login.uid, login.pwd, out);
    if (status.ok())
        return ORVIK_RC_OK;
    if (status.code == odbc::kConnectFailed && status.timedOut > 0) {
        // Said without the login's values or the driver's text, which may name them.
        if (m_log)
            m_log("ERROR: The database gave no answer within " + std::to_string(status.timedOut) +
                  " s while logging in; this statement does not log in to it again.");
        m_loginsTimedOut.emplace(std::move(key), status);
    }
    return Failed(status, ORVIK_RC_DB_UNREACHABLE);
}

int32_t Database::Failed(const odbc::Status& status, int32_t code)
{
    if (status.code == odbc::kConnectFailed || status.code == odbc::kConnectionLost)
        code = ORVIK_RC_DB_UNREACHABLE;
    // Detail and timeout are kept per code, each newer failure with the same code replacing them.
    m_details[code] = status.Text();
    m_timeouts[code] = status.timedOut;
    return code;
}

int Database::TimedOut(int32_t code) const
{
    const auto found = m_timeouts.find(code);
    // A code with no recorded failure gives 0 seconds.
    return found == m_timeouts.end() ? 0 : found->second;
}

std::string Database::Detail(int32_t code) const
{
    const auto found = m_details.find(code);
    return found == m_details.end() ? std::string() : found->second;
}

} // namespace orvik::host
