#include "host/odbc/bulk_stage.h"

#include "abi/bridge.h"
#include "abi/utf8.h"

#include <charconv>
#include <cstdint>
#include <system_error>
#include <utility>
#include <vector>

namespace orvik::odbc {

namespace {

// Appends the UTF-8 form of a character; false, and nothing appended, for a code that is no
// character.
bool AppendUtf8(std::string& out, wchar_t c) {
    unsigned char bytes[4];
    const int n = orvik_utf8_encode(static_cast<uint32_t>(c), bytes);
    out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n));
    return n > 0;
}

// The UTF-8 form of [begin, end) in out: at most maxChars characters and maxBytes bytes of
// whole characters (0: no bound); it stops before a code that is no character.
void ToUtf8(const wchar_t* begin, const wchar_t* end, std::size_t maxChars, std::size_t maxBytes,
            std::string& out) {
    out.clear();
    if (maxChars != 0 && static_cast<std::size_t>(end - begin) > maxChars) end = begin + maxChars;
    for (const wchar_t* p = begin; p != end; ++p) {
        const std::size_t before = out.size();
        if (!AppendUtf8(out, *p)) return;
        if (maxBytes != 0 && out.size() > maxBytes) {
            out.resize(before);
            return;
        }
    }
}

// A decimal number with blanks around it, read straight from the wide text; false for
// anything else. Whole numbers of up to 15 digits are read exactly without a conversion call.
bool ReadNumber(const wchar_t* begin, const wchar_t* end, double& value) {
    while (begin != end && *begin == L' ') ++begin;
    while (end != begin && end[-1] == L' ') --end;
    const bool plus = begin != end && *begin == L'+';
    if (plus) ++begin;
    if (begin == end || (plus && *begin == L'-')) return false;
    const bool negative = *begin == L'-';
    const wchar_t* digits = negative ? begin + 1 : begin;
    if (digits != end && end - digits <= 15) {
        int64_t whole = 0;
        const wchar_t* p = digits;
        for (; p != end && *p >= L'0' && *p <= L'9'; ++p) whole = whole * 10 + (*p - L'0');
        if (p == end) {
            value = negative ? -static_cast<double>(whole) : static_cast<double>(whole);
            return true;
        }
    }
    char text[64];
    if (end - begin >= static_cast<std::ptrdiff_t>(sizeof text)) return false;
    std::size_t n = 0;
    for (const wchar_t* p = begin; p != end; ++p) {
        if (static_cast<uint32_t>(*p) >= 0x80) return false;
        text[n++] = static_cast<char>(*p);
    }
    const std::from_chars_result result = std::from_chars(text, text + n, value);
    return result.ec == std::errc() && result.ptr == text + n;
}

// The end of the field that starts at p: the next separator, or the end of the text.
const wchar_t* FieldEnd(const wchar_t* p) {
    for (; *p; ++p) {
        if (p[0] == BRIDGE_ROW_SEPARATOR[0] && p[1] == BRIDGE_ROW_SEPARATOR[1]) return p;
    }
    return p;
}

}  // namespace

Status BulkStage::Open(Connection& db, const std::string& table) {
    Close();
    std::vector<ColumnInfo> columns;
    Status status = db.Describe("SELECT * FROM " + table, columns);
    if (!status.ok()) return status;
    m_table = table;
    m_rows = RowBatch(std::move(columns));
    m_open = true;
    return {};
}

bool BulkStage::AddTextRow(const wchar_t* row) {
    const std::vector<ColumnInfo>& columns = m_rows.Columns();
    m_rows.AddRow();
    bool numbersRead = true;
    const wchar_t* p = row ? row : L"";
    bool exhausted = false;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const bool number = columns[c].kind == ColumnKind::Number;
        if (exhausted) {
            if (number) m_rows.SetNumber(c, 0.0);  // the host's zero bytes
            continue;
        }
        const wchar_t* begin = p;
        const wchar_t* end = FieldEnd(p);
        if (*end) {
            p = end + BRIDGE_ROW_SEPARATOR_LENGTH;
        } else {
            exhausted = true;
        }
        if (number) {
            double value = 0.0;
            if (begin == end) continue;
            if (ReadNumber(begin, end, value)) {
                m_rows.SetNumber(c, value);
            } else if (numbersRead) {
                ToUtf8(begin, end, 0, 0, m_badField);
                numbersRead = false;
            }
            continue;
        }
        ToUtf8(begin, end, columns[c].size, columns[c].octets, m_field);
        const std::size_t last = m_field.find_last_not_of(' ');
        if (last != std::string::npos) m_rows.SetText(c, std::string_view(m_field.data(), last + 1));
    }
    return numbersRead;
}

void BulkStage::AddNumberRow(const double* values) { m_rows.AddNumbers(values); }

Status BulkStage::Insert(Connection& db, bool next) {
    Status status;
    if (m_open) status = db.InsertRows(m_table, m_rows);
    if (m_open && next) {
        m_rows.Clear();
    } else {
        Close();
    }
    return status;
}

void BulkStage::Close() {
    m_open = false;
    m_rows = RowBatch();
}

}  // namespace orvik::odbc
