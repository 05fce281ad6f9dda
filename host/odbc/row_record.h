// Result columns and the row record that the host hands to the engine.
#ifndef ORVIK_HOST_ODBC_ROW_RECORD_H
#define ORVIK_HOST_ODBC_ROW_RECORD_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "abi/bridge.h"

namespace orvik::odbc {

// How a column travels in a row record: numbers as 8-byte doubles, everything else as text.
enum class ColumnKind : int16_t {
    Number = BRIDGE_COLUMN_NUMERIC,
    Text = BRIDGE_COLUMN_CHARACTER,
};

struct ColumnInfo {
    std::string name;  // the column's name or label, as the driver reports it
    ColumnKind kind = ColumnKind::Number;
    int sqlType = 0;          // the driver's SQL data type code
    std::size_t size = 0;     // column size: digits of a number, characters of a text
    std::size_t octets = 0;   // longest value of a text in bytes; 0 when unbounded
    bool nullable = true;
};

// Bytes that a text of `length` bytes occupies in a row buffer: the next multiple of 8
// above it, so that at least one zero byte ends every text.
inline std::size_t TextSlot(std::size_t length) { return length / 8 * 8 + 8; }

// The values of column `column` (0-based) of a record's current row, as a row record lays
// them out: a number column's double, a text column's bytes.
inline double NumberAt(const DBContext& ctx, std::size_t column) {
    double value;
    std::memcpy(&value, ctx.row + ctx.columns[column].offset, sizeof value);
    return value;
}
inline std::string_view TextAt(const DBContext& ctx, std::size_t column) {
    return {ctx.row + ctx.columns[column].offset,
            static_cast<std::size_t>(ctx.columns[column].length)};
}

// A DBContext with its column descriptors and row buffer. Values lie in column order:
// a number as 8 bytes (the null measure for NULL) followed by a zero byte that the next
// value overwrites; a text without its trailing blanks, cut at an embedded zero byte, in
// a slot of TextSlot(n) bytes padded with zero bytes (NULL reads as the empty text).
// Offsets and lengths of the descriptors are those of the current row; without a row
// they are 0 and the row pointer is null. Columns are kept by position, so two columns
// of one name stay two descriptors.
class RowRecord {
public:
    RowRecord() = default;
    RowRecord(const RowRecord&) = delete;
    RowRecord& operator=(const RowRecord&) = delete;

    // Descriptors for `columns` (name, type), no row.
    void SetColumns(const std::vector<ColumnInfo>& columns);
    std::size_t ColumnCount() const { return m_descs.size(); }

    DBContext* Context() { return &m_ctx; }
    const DBContext* Context() const { return &m_ctx; }

    // Row assembly: StartRow, one Put per column in column order, FinishRow.
    void StartRow();
    void PutNumber(double value);
    void PutNull();  // the column's NULL: the null measure or the empty text
    void PutText(const char* text, std::size_t length);
    void FinishRow();

    // No current row: row pointer null, offsets, lengths and bytes in use 0.
    void ClearRow();

private:
    void Reserve(std::size_t bytes);

    std::vector<DBColumnDesc> m_descs;
    std::vector<char> m_buffer;
    std::size_t m_column = 0;  // next column of the row being assembled
    std::size_t m_used = 0;    // bytes of the row being assembled
    DBContext m_ctx{};
};

}  // namespace orvik::odbc

#endif
