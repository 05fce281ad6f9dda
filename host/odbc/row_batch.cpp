/*
 * Collects rows column by column, in the shape an array insert binds: numbers in one vector of
 * doubles per column, texts packed into one byte string with a start and a length per row. AddRow
 * appends a NULL to every column, and the setters then overwrite the last row, converting a value
 * whose kind differs from the column's.
 */
#include "host/odbc/row_batch.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace orvik::odbc {

RowBatch::RowBatch(std::vector<ColumnInfo> columns)
    : m_columns(std::move(columns)), m_values(m_columns.size()) {}

void RowBatch::Clear() {
    // The storage stays for the next rows of the same columns.
    for (ColumnValues& v : m_values) {
        v.numbers.clear();
        v.bytes.clear();
        v.start.clear();
        v.length.clear();
    }
    m_rows = 0;
}

void RowBatch::AddRow() {
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        ColumnValues& v = m_values[c];
        if (m_columns[c].kind == ColumnKind::Number) {
            v.numbers.push_back(BRIDGE_NULL_MEASURE);
        } else {
            // The empty text starts at the current end of the bytes; length -1 marks it NULL.
            v.start.push_back(v.bytes.size());
            v.length.push_back(-1);
        }
    }
    ++m_rows;
}

void RowBatch::SetNumber(std::size_t column, double value) {
    ColumnValues& v = m_values[column];
    if (m_columns[column].kind == ColumnKind::Number) {
        // back() is the last row, so AddRow must come before any setter.
        v.numbers.back() = value;
        return;
    }
    if (value == BRIDGE_NULL_MEASURE) {
        SetNull(column);
        return;
    }
    char text[32];
    // Seventeen significant digits read back as the same double: 0.1 becomes
    // "0.10000000000000001".
    int n = std::snprintf(text, sizeof text, "%.17g", value);
    SetText(column, std::string_view(text, static_cast<std::size_t>(n)));
}

bool RowBatch::SetText(std::size_t column, std::string_view text) {
    ColumnValues& v = m_values[column];
    if (m_columns[column].kind == ColumnKind::Text) {
        // Setting a row's text again appends the new bytes; the old ones stay in the string but
        // are no longer referenced.
        v.start.back() = v.bytes.size();
        v.length.back() = static_cast<int64_t>(text.size());
        v.bytes.append(text);
        return true;
    }
    std::string copy(text);
    char* end = nullptr;
    errno = 0;
    double value = std::strtod(copy.c_str(), &end);
    while (end && *end == ' ') ++end;
    // Rejected are blank or empty text, a value out of range, and anything left after the number
    // and its trailing blanks: " 12.5 " gives 12.5, while "12x" leaves NULL and returns false.
    if (copy.find_first_not_of(' ') == std::string::npos || errno == ERANGE || !end || *end) {
        v.numbers.back() = BRIDGE_NULL_MEASURE;
        return false;
    }
    v.numbers.back() = value;
    return true;
}

void RowBatch::SetNull(std::size_t column) {
    ColumnValues& v = m_values[column];
    if (m_columns[column].kind == ColumnKind::Number) {
        v.numbers.back() = BRIDGE_NULL_MEASURE;
    } else {
        v.length.back() = -1;
    }
}

// Only ever shortens, and leaves the bytes alone: length 3 on a text of 5 keeps its first 3 bytes,
// and -1 makes it NULL.
void RowBatch::ShortenText(std::size_t column, std::size_t row, int64_t length) {
    int64_t& current = m_values[column].length[row];
    if (length < current) current = length;
}

void RowBatch::AddNumbers(const double* values) {
    AddRow();
    // `values` must hold one double per column; SetNumber converts each for text columns.
    for (std::size_t c = 0; c < m_columns.size(); ++c) SetNumber(c, values[c]);
}

}  // namespace orvik::odbc
