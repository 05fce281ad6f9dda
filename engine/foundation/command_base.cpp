/*
 * Reads the rows that the host hands over through a DBContext, caches their column information,
 * and passes file, table, memory and equation-solver requests straight through to the host's cpp
 * functions. Open and OpenTable obtain a context; LoadContext takes its row pointer and column
 * descriptors, and SetupColumns mirrors those descriptors into m_columns. The move methods ask the
 * host for another row and reload. Readers locate a column by 1-based ordinal and read a double,
 * or a text bounded by the column length, at the column's offset in the current row. Writers place
 * values into m_row only for ordinals that have a column. Close resets all of this state, and the
 * destructor calls it.
 */
#include "engine/foundation/command_base.h"

#include "engine/foundation/bridge.h"
#include "engine/foundation/shims.h"
#include "engine/foundation/string_util.h"
#include "engine/foundation/text_conv.h"
#include "engine/foundation/value_conversions.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

namespace ATL {

namespace {

// A column's type is compared with this value to tell numeric columns from text ones.
constexpr short kNumericColumn = BRIDGE_COLUMN_NUMERIC;
// Texts copied into callers' fixed buffers keep at most this many characters.
constexpr size_t kFixedTextLength = 255;

short ToShort(double x)
{
    // Keeps the low 16 bits of the int. Example: 70000 & 0xFFFF is 4464, and -1 gives 0xFFFF,
    // which is -1 again as a short.
    return static_cast<short>(static_cast<uint16_t>(DoubleToInt(x) & 0xFFFF));
}

// Copies at most kFixedTextLength characters of the text into the caller's buffer, terminated.
template <class Char>
void CopyFixed(std::basic_string_view<Char> text, const Char* out)
{
    // The caller's buffer must hold kFixedTextLength + 1 characters, because the terminator is
    // written after up to 255 kept characters.
    auto* buffer = const_cast<Char*>(out);
    const size_t kept = std::min(text.size(), kFixedTextLength);
    std::char_traits<Char>::copy(buffer, text.data(), kept);
    buffer[kept] = Char(0);
}

// The value of a numeric column of the current row as T; zero when there is none.
template <class T>
T ValueOrZero(CCommandBase& command, unsigned long ordinal)
{
    // Value-initialised so zero remains when GetValue writes nothing, which happens when there is
    // no current row or no such column.
    T value{};
    command.GetValue(ordinal, &value);
    return value;
}

} // namespace

CCommandBase::~CCommandBase()
{
    try {
        Close();
    } catch (...) {
        // A destructor never throws; the host keeps what it could not release.
    }
}

// ---- opening, moving, closing ---------------------------------------------------------------

bool CCommandBase::LoadContext()
{
    // m_bEndOfRows follows the row pointer, so a context without a row opens with nothing to read,
    // and the call then returns false.
    if (!m_pContext)
        return false;
    m_pRowData = m_pContext->row;
    m_bEndOfRows = m_pRowData == nullptr;
    m_bOpen = true;
    m_pColumnDescs = m_pContext->columns;
    SetupColumns();
    return !m_bEndOfRows;
}

void CCommandBase::SetupColumns()
{
    if (!m_bOpen || !m_pContext)
        return;
    // With no descriptors the count is 0, so m_columns is emptied.
    const size_t count = m_pContext->columnCount > 0 && m_pColumnDescs
                             ? static_cast<size_t>(m_pContext->columnCount)
                             : 0;
    // A change in column count rebuilds the cache, names included. With the same count only
    // offsets and lengths are refreshed from the new descriptors, and names are kept.
    if (m_columns.size() != count) {
        m_columns.clear();
        m_columns.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            const DBColumnDesc& desc = m_pColumnDescs[i];
            CALC_tagDBCOLUMNINFO info;
            // strnlen is bounded by the name array's size, so a name that fills it needs no
            // terminator.
            info.name = WidenThroughHost(desc.name, strnlen(desc.name, sizeof desc.name));
            // The stored ordinal is the 0-based index, while callers pass 1-based ordinals.
            info.ordinal = static_cast<long>(i);
            info.offset = static_cast<long>(desc.offset);
            info.type = desc.type;
            info.length = static_cast<long>(desc.length);
            m_columns.push_back(std::move(info));
        }
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        m_columns[i].offset = static_cast<long>(m_pColumnDescs[i].offset);
        m_columns[i].length = static_cast<long>(m_pColumnDescs[i].length);
    }
}

long CCommandBase::Open(const wchar_t* sql)
{
    if (m_bOpen)
        Close();
    const int code = cppOpen(sql, &m_pContext);
    CBridgeCPPProxy::CheckHostCode(code);
    // The first row comes with the context. The flag makes the first MoveNext report it instead of
    // advancing past it.
    if (code == 0 && LoadContext())
        m_bFirstRowPreloaded = true;
    return code;
}

long CCommandBase::OpenTable(const char* table)
{
    Close();
    CBridgeCPPProxy::CheckHostCode(cppCloseContext(&m_pContext));
    CBridgeCPPProxy::CheckHostCode(cppGetTableSchema(table, &m_pContext));
    if (m_pContext) {
        // LoadContext is still called, because it fills the column cache from the schema.
        LoadContext();
        // A schema context has no row; whatever it points at is not a row of this command.
        m_pRowData = nullptr;
        m_bEndOfRows = true;
    }
    return 0;
}

void CCommandBase::ExecuteSQL(const wchar_t* sql)
{
    Close();
    CBridgeCPPProxy::CheckHostCode(cppExecuteSQL(sql));
}

void CCommandBase::DropRow(int code)
{
    // The host has released the previous row whatever the outcome.
    m_pRowData = nullptr;
    m_bEndOfRows = true;
    // The descriptors are re-read because the host may have changed the context. CheckHostCode
    // comes last so the row state is already cleared whatever it does.
    m_pColumnDescs = m_pContext ? m_pContext->columns : nullptr;
    CBridgeCPPProxy::CheckHostCode(code);
}

long CCommandBase::MoveNext()
{
    if (!m_bOpen || m_bEndOfRows)
        return E_FAIL;
    // Consumes the row that Open preloaded without asking the host to move.
    if (m_bFirstRowPreloaded) {
        m_bFirstRowPreloaded = false;
        return S_OK;
    }
    const int code = cppMoveNext(&m_pContext);
    if (code != 0) {
        DropRow(code);
        return E_FAIL;
    }
    return LoadContext() ? S_OK : E_FAIL;
}

long CCommandBase::MoveFirst()
{
    if (!m_bOpen)
        return E_FAIL;
    // Clearing the flag makes the next MoveNext advance past the first row. The result is S_OK
    // even when the host fails; in that case LoadContext reloads whatever the context then holds.
    m_bFirstRowPreloaded = false;
    const int code = cppMoveFirst(&m_pContext);
    if (code != 0)
        DropRow(code);
    LoadContext();
    return S_OK;
}

long CCommandBase::MoveLast()
{
    if (!m_bOpen)
        return E_FAIL;
    // The host's return code is not inspected.
    cppMoveLast(&m_pContext);
    LoadContext();
    return S_OK;
}

void CCommandBase::Close()
{
    // The host releases the context first, then every local pointer, flag and cache is reset,
    // including the m_textBuffer that GetValue(ordinal) returns.
    CBridgeCPPProxy::CheckHostCode(cppCloseContext(&m_pContext));
    m_bOpen = false;
    m_bFirstRowPreloaded = false;
    m_bEndOfRows = true;
    m_textBuffer.clear();
    m_pRowData = nullptr;
    m_pColumnDescs = nullptr;
    m_pContext = nullptr;
    m_columns.clear();
}

long CCommandBase::CloseTable()
{
    Close();
    return 0;
}

// ---- reading --------------------------------------------------------------------------------

const CALC_tagDBCOLUMNINFO* CCommandBase::Column(unsigned long ordinal) const
{
    // Ordinals are 1-based, so 0 and anything past the cached count give null.
    if (ordinal < 1 || ordinal > m_columns.size())
        return nullptr;
    return &m_columns[ordinal - 1];
}

const CALC_tagDBCOLUMNINFO* CCommandBase::RowColumn(unsigned long ordinal) const
{
    // Row reads need an open command that has a current row.
    if (!m_bOpen || m_bEndOfRows || !m_pRowData)
        return nullptr;
    return Column(ordinal);
}

const DBColumnDesc* CCommandBase::Descriptor(unsigned long ordinal) const
{
    // Reads the host's descriptors directly, for the fields that m_columns does not mirror.
    if (!m_bOpen || !m_pContext || !m_pColumnDescs || ordinal < 1 ||
        static_cast<long>(ordinal) > m_pContext->columnCount)
        return nullptr;
    return &m_pColumnDescs[ordinal - 1];
}

bool CCommandBase::ReadNumber(unsigned long ordinal, double& value) const
{
    const CALC_tagDBCOLUMNINFO* column = RowColumn(ordinal);
    if (!column)
        return false;
    // memcpy reads the double from the row bytes without assuming the offset is aligned for a
    // double.
    std::memcpy(&value, m_pRowData + column->offset, sizeof value);
    return true;
}

bool CCommandBase::ReadText(unsigned long ordinal, std::string_view& text) const
{
    const CALC_tagDBCOLUMNINFO* column = RowColumn(ordinal);
    if (!column)
        return false;
    // A negative length counts as 0. strnlen stops at the column width, so a text that fills its
    // column needs no terminator.
    const size_t length = column->length > 0 ? static_cast<size_t>(column->length) : 0;
    const char* start = m_pRowData + column->offset;
    text = std::string_view(start, strnlen(start, length));
    return true;
}

template <class T, class Convert>
long CCommandBase::ReadNumberAs(unsigned long ordinal, T* out, Convert convert) const
{
    // out is left unchanged when there is no row or no such column, and the result is S_OK either
    // way.
    double x;
    if (ReadNumber(ordinal, x))
        *out = convert(x);
    return S_OK;
}

long CCommandBase::GetValue(unsigned long ordinal, bool* out)
{
    return ReadNumberAs(ordinal, out, [](double x) { return x != 0.0; });
}

long CCommandBase::GetValue(unsigned long ordinal, short* out)
{
    return ReadNumberAs(ordinal, out, ToShort);
}

long CCommandBase::GetValue(unsigned long ordinal, int* out) { return ReadNumberAs(ordinal, out, DoubleToInt); }
long CCommandBase::GetValue(unsigned long ordinal, long* out) { return ReadNumberAs(ordinal, out, DoubleToLong); }

long CCommandBase::GetValue(unsigned long ordinal, double* out)
{
    ReadNumber(ordinal, *out);
    return S_OK;
}

long CCommandBase::GetValue(unsigned long ordinal, wchar_t* out)
{
    std::string_view text;
    // A missing or empty text leaves out unchanged; otherwise the widened text and its terminator
    // are copied.
    if (ReadText(ordinal, text) && !text.empty()) {
        const std::wstring wide = WidenThroughHost(text.data(), text.size());
        std::wmemcpy(out, wide.c_str(), wide.size() + 1);
    }
    return S_OK;
}

long CCommandBase::GetValue(unsigned long ordinal, std::wstring* out)
{
    return GetValue(ordinal, *out);
}

long CCommandBase::GetValue(unsigned long ordinal, std::wstring& out)
{
    std::string_view text;
    if (ReadText(ordinal, text) && !text.empty())
        out = WidenThroughHost(text.data(), text.size());
    return S_OK;
}

long CCommandBase::GetValue(unsigned long ordinal, const wchar_t* out)
{
    std::string_view text;
    // Unlike the wchar_t* overload, an empty text writes an empty string, and the text is cut at
    // kFixedTextLength characters.
    if (ReadText(ordinal, text))
        CopyFixed<wchar_t>(WidenThroughHost(text.data(), text.size()), out);
    return S_OK;
}

long CCommandBase::GetValue(unsigned long ordinal, const char* out)
{
    std::string_view text;
    if (ReadText(ordinal, text))
        CopyFixed<char>(text, out);
    return S_OK;
}

char* CCommandBase::GetValue(unsigned long ordinal)
{
    // Gives an empty text when there is no column. Otherwise the full column width is copied raw,
    // including any zeros inside it, with a terminator after. The pointer stays usable until the
    // next call of this method, AllocateColumnBuffer, FreeColumnBuffer or Close.
    m_textBuffer.assign(1, '\0');
    const CALC_tagDBCOLUMNINFO* column = RowColumn(ordinal);
    if (column && column->length > 0) {
        const char* start = m_pRowData + column->offset;
        m_textBuffer.assign(start, start + column->length);
        m_textBuffer.push_back('\0');
    }
    return m_textBuffer.data();
}

bool CCommandBase::GetBool(unsigned long ordinal) { return ValueOrZero<bool>(*this, ordinal); }
short CCommandBase::GetShort(unsigned long ordinal) { return ValueOrZero<short>(*this, ordinal); }
int CCommandBase::GetInt(unsigned long ordinal) { return ValueOrZero<int>(*this, ordinal); }
long CCommandBase::GetLong(unsigned long ordinal) { return ValueOrZero<long>(*this, ordinal); }
double CCommandBase::GetDouble(unsigned long ordinal) { return ValueOrZero<double>(*this, ordinal); }

bool CCommandBase::IsNull(unsigned long ordinal)
{
    const CALC_tagDBCOLUMNINFO* column = RowColumn(ordinal);
    double x = 0.0;
    // Only a numeric column whose value equals the null measure counts as null; a text column
    // never does.
    return column && column->type == kNumericColumn && ReadNumber(ordinal, x) &&
           x == BRIDGE_NULL_MEASURE;
}

void CCommandBase::GetStatus(unsigned long ordinal, unsigned long* status)
{
    // A closed command leaves *status unchanged; otherwise a null gives 3 and anything else 0.
    if (!m_bOpen)
        return;
    *status = IsNull(ordinal) ? 3 : 0;
}

bool CCommandBase::SetStatus(unsigned long, unsigned long) { return true; }
bool CCommandBase::SetNull(unsigned long) { return true; }

// ---- column information -----------------------------------------------------------------

unsigned long CCommandBase::GetColumnCount() const { return m_bOpen ? m_columns.size() : 0; }

std::wstring CCommandBase::GetColumnName(unsigned long ordinal) const
{
    const CALC_tagDBCOLUMNINFO* column = m_bOpen ? Column(ordinal) : nullptr;
    return column ? column->name : std::wstring();
}

unsigned short CCommandBase::GetColumnType(unsigned long ordinal) const
{
    if (!m_bOpen)
        return 1;
    // Starting at the numeric type means an ordinal with no column reports 5.
    unsigned short type = kNumericColumn;
    GetColumnType(ordinal, &type);
    return type;
}

bool CCommandBase::GetColumnType(unsigned long ordinal, unsigned short* type) const
{
    // When closed, *type is left as passed. When the ordinal has no column, the caller's own value
    // is mapped: the numeric type becomes 5 and anything else 130.
    if (!m_bOpen)
        return true;
    if (const CALC_tagDBCOLUMNINFO* column = Column(ordinal))
        *type = static_cast<unsigned short>(column->type);
    *type = *type == kNumericColumn ? 5 : 130;
    return true;
}

unsigned long CCommandBase::GetLength(unsigned long ordinal) const
{
    const CALC_tagDBCOLUMNINFO* column = m_bOpen ? Column(ordinal) : nullptr;
    return column ? static_cast<unsigned long>(column->length) : 0;
}

unsigned long CCommandBase::GetColumnLength(unsigned long ordinal) const
{
    return GetLength(ordinal);
}

bool CCommandBase::GetLength(unsigned long ordinal, unsigned long* length) const
{
    *length = GetLength(ordinal);
    return true;
}

unsigned char CCommandBase::GetPrecision(unsigned long ordinal) const
{
    const DBColumnDesc* desc = Descriptor(ordinal);
    return desc ? desc->precision : 0;
}

unsigned char CCommandBase::GetScale(unsigned long ordinal) const
{
    const DBColumnDesc* desc = Descriptor(ordinal);
    return desc ? desc->scale : 0;
}

void CCommandBase::SetLength(unsigned long ordinal, unsigned long length)
{
    // The cached length is the width that ReadText and GetValue(ordinal) use. A later SetupColumns
    // with an unchanged count overwrites it from the descriptors.
    if (m_bOpen && Column(ordinal))
        m_columns[ordinal - 1].length = static_cast<long>(length);
}

unsigned long CCommandBase::GetOrdinal(const wchar_t* name) const
{
    // Names are matched case-insensitively in column order, and the first match's stored ordinal
    // field is returned. The result is 0 when nothing matches.
    for (const CALC_tagDBCOLUMNINFO& column : m_columns)
        if (CompareNoCase(column.name, name) == 0)
            return static_cast<unsigned long>(column.ordinal);
    return 0;
}

bool CCommandBase::TranslateColumnNo(unsigned long& ordinal) const
{
    // Turns a 1-based ordinal into a 0-based index, always reporting success.
    --ordinal;
    return true;
}

// ---- writing into the row buffer ---------------------------------------------------------

template <class T>
long CCommandBase::SetRowValue(unsigned long ordinal, T value)
{
    // An ordinal with no cached column is ignored, yet S_OK is returned.
    if (Column(ordinal))
        m_row.SetValue(value, static_cast<long>(ordinal));
    return S_OK;
}

long CCommandBase::SetValue(unsigned long ordinal, bool value) { return SetRowValue(ordinal, value); }
long CCommandBase::SetValue(unsigned long ordinal, int value) { return SetRowValue(ordinal, value); }
long CCommandBase::SetValue(unsigned long ordinal, long value) { return SetRowValue(ordinal, value); }

long CCommandBase::SetValue(unsigned long ordinal, unsigned long value)
{
    return SetRowValue(ordinal, value);
}

long CCommandBase::SetValue(unsigned long ordinal, double value)
{
    return SetRowValue(ordinal, value);
}

long CCommandBase::SetValue(unsigned long ordinal, const wchar_t* value)
{
    return SetRowValue(ordinal, value);
}

long CCommandBase::SetValue(unsigned long ordinal, const char* value)
{
    // The narrow text is converted with the locale and then stored through the wide overload.
    std::wstring wide;
    LocaleToWide(value, wide);
    return SetValue(ordinal, wide.c_str());
}

// ---- pass-through operations -------------------------------------------------------------

namespace {

long Checked(int code)
{
    // The host's code goes to CheckHostCode and is also returned unchanged to the caller.
    CBridgeCPPProxy::CheckHostCode(code);
    return code;
}

} // namespace

long CCommandBase::CreateFile(const char* path, const char* mode, __FILE** out)
{
    return Checked(cppCreateFile(path, mode, out));
}

long CCommandBase::TempFileCreate(const char* path, __FILE** out)
{
    return Checked(cppTempFileCreate(path, out));
}

long CCommandBase::CloseFile(__FILE** file) { return Checked(cppCloseFile(file)); }
long CCommandBase::DeleteFile(const char* path) { return Checked(cppDeleteFile(path)); }
long CCommandBase::Write(const char* text, __FILE** file) { return Checked(cppWrite(text, file)); }

long CCommandBase::LineWrite(const char* text, __FILE** file)
{
    return Checked(cppLineWrite(text, file));
}

bool CCommandBase::LoadSimulEqnPackage() { return CBridgeCPPProxy::LoadSimulEqnPackage(); }
long CCommandBase::UnLoadSimulEqnPackage() { return Checked(cppUnLoadSimulEqnPackage()); }

long CCommandBase::SimulEqnSolve(const double tolerance, const int iterations, const int rows,
                                 const int columns, const double* values, const int* rowIndexes,
                                 const int* columnStarts, const double* rhs, double* solution,
                                 int* report, double* reportValue)
{
    return Checked(cppSimulEqnSolve(tolerance, iterations, rows, columns, values, rowIndexes,
                                    columnStarts, rhs, solution, report, reportValue));
}

long CCommandBase::OpenTableForBI(const wchar_t* table)
{
    // Each of these table openings closes the current context first, so no row stays readable
    // afterwards.
    Close();
    return Checked(cppOpenTableForBI(table));
}

long CCommandBase::OpenTableForBI2(const wchar_t* table, DBContext** ctx)
{
    Close();
    return Checked(cppOpenTableForBI2(table, ctx));
}

long CCommandBase::InsertDSRow(wchar_t* row) { return Checked(cppInsertDSRow(row)); }

long CCommandBase::CommitToDS(int dbType, const wchar_t* table, bool lastBatch)
{
    return Checked(cppCommitToDS(dbType, table, lastBatch));
}

void* CCommandBase::AllocMem(void* p, int size) { return cppAllocMem(p, size); }
long CCommandBase::FreeMem(void* p) { return Checked(cppFreeMem(p)); }
int CCommandBase::GetDatabaseType() { return cppGetDatabaseType(); }
int CCommandBase::GetErrorInfo(int code, BRIXErrInfo* info) { return cppGetErrorInfo(code, info); }

void CCommandBase::AllocateColumnBuffer(size_t n)
{
    // This buffer is the same one GetValue(ordinal) fills, so each overwrites the other's
    // contents.
    m_textBuffer.assign(n, '\0');
}

void CCommandBase::FreeColumnBuffer() { m_textBuffer.clear(); }
// Neither looks anything up; both return 0 and leave the output untouched.
long CCommandBase::GetValueByOrdinal(unsigned long, void*) { return 0; }
long CCommandBase::GetValueByName(const wchar_t*, void*) { return 0; }

} // namespace ATL
