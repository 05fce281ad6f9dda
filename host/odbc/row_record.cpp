/*
 * Lays out one row at a time in a byte buffer that the engine's DBContext points at, with an
 * offset and a length per column descriptor. SetColumns sizes the buffer for a typical row; a row
 * is then built by StartRow, one Put call per column in column order, and FinishRow, which
 * publishes the buffer to the context. ClearRow leaves the descriptors with no row.
 */
#include "host/odbc/row_record.h"

#include <algorithm>
#include <cstring>

namespace orvik::odbc {

namespace {

constexpr std::size_t kUnboundedTextStart = 256;

}  // namespace

void RowRecord::SetColumns(const std::vector<ColumnInfo>& columns) {
    m_descs.assign(columns.size(), DBColumnDesc{});
    // The count starts at 1 for the zero byte that may follow the last value.
    std::size_t bytes = 1;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        DBColumnDesc& d = m_descs[i];
        std::size_t n = std::min(columns[i].name.size(), sizeof d.name - 1);
        std::memcpy(d.name, columns[i].name.data(), n);
        d.type = static_cast<int16_t>(columns[i].kind);
        if (columns[i].kind == ColumnKind::Number) {
            bytes += 8;
        } else {
            // A text column without a declared size (octets 0) starts with room for 256 bytes;
            // longer rows grow the buffer.
            bytes += TextSlot(columns[i].octets ? columns[i].octets : kUnboundedTextStart);
        }
    }
    m_buffer.assign(bytes, 0);
    m_ctx = DBContext{};
    m_ctx.columnCount = static_cast<int64_t>(m_descs.size());
    m_ctx.columns = m_descs.empty() ? nullptr : m_descs.data();
    ClearRow();
}

void RowRecord::Reserve(std::size_t bytes) {
    // `bytes` beyond the row so far, plus the zero byte that may follow the last value.
    std::size_t need = m_used + bytes + 1;
    // Growth at least doubles the buffer; its data may then move, which is why the row pointer is
    // set only in FinishRow.
    if (need > m_buffer.size()) m_buffer.resize(std::max(need, m_buffer.size() * 2));
}

void RowRecord::StartRow() {
    m_column = 0;
    m_used = 0;
}

void RowRecord::PutNumber(double value) {
    Reserve(8);
    DBColumnDesc& d = m_descs[m_column++];
    d.offset = static_cast<int64_t>(m_used);
    d.length = 8;
    std::memcpy(m_buffer.data() + m_used, &value, sizeof value);
    // Reserve left room for this zero byte after the eight bytes of the number.
    m_buffer[m_used + 8] = 0;
    m_used += 8;
}

void RowRecord::PutNull() {
    // A NULL number is the null measure; a NULL text is an empty text of length 0.
    if (m_descs[m_column].type == BRIDGE_COLUMN_NUMERIC) {
        PutNumber(BRIDGE_NULL_MEASURE);
    } else {
        PutText("", 0);
    }
}

void RowRecord::PutText(const char* text, std::size_t length) {
    while (length > 0 && text[length - 1] == ' ') --length;
    const void* zero = length ? std::memchr(text, 0, length) : nullptr;
    if (zero) length = static_cast<std::size_t>(static_cast<const char*>(zero) - text);
    std::size_t slot = TextSlot(length);
    Reserve(slot);
    DBColumnDesc& d = m_descs[m_column++];
    d.offset = static_cast<int64_t>(m_used);
    d.length = static_cast<int64_t>(length);
    char* at = m_buffer.data() + m_used;
    if (length) std::memcpy(at, text, length);
    // The rest of the slot is zero-filled, so the text is always followed by a zero byte.
    std::memset(at + length, 0, slot - length);
    m_used += slot;
}

void RowRecord::FinishRow() {
    m_ctx.row = m_buffer.data();
    m_ctx.rowBufferSize = static_cast<int64_t>(m_buffer.size());
    m_ctx.rowBytesUsed = static_cast<int64_t>(m_used);
}

// Called by SetColumns as well, so a freshly set record has its columns and no row.
void RowRecord::ClearRow() {
    for (DBColumnDesc& d : m_descs) {
        d.offset = 0;
        d.length = 0;
    }
    m_column = 0;
    m_used = 0;
    m_ctx.row = nullptr;
    m_ctx.rowBufferSize = static_cast<int64_t>(m_buffer.size());
    m_ctx.rowBytesUsed = 0;
}

}  // namespace orvik::odbc
