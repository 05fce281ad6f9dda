#include "host/odbc/row_record.h"

#include <algorithm>
#include <cstring>

namespace orvik::odbc {

namespace {

constexpr std::size_t kUnboundedTextStart = 256;

}  // namespace

void RowRecord::SetColumns(const std::vector<ColumnInfo>& columns) {
    descs_.assign(columns.size(), DBColumnDesc{});
    std::size_t bytes = 1;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        DBColumnDesc& d = descs_[i];
        std::size_t n = std::min(columns[i].name.size(), sizeof d.name - 1);
        std::memcpy(d.name, columns[i].name.data(), n);
        d.type = static_cast<int16_t>(columns[i].kind);
        if (columns[i].kind == ColumnKind::Number) {
            bytes += 8;
        } else {
            bytes += TextSlot(columns[i].octets ? columns[i].octets : kUnboundedTextStart);
        }
    }
    buffer_.assign(bytes, 0);
    ctx_ = DBContext{};
    ctx_.columnCount = static_cast<int64_t>(descs_.size());
    ctx_.columns = descs_.empty() ? nullptr : descs_.data();
    ClearRow();
}

void RowRecord::Reserve(std::size_t bytes) {
    // `bytes` beyond the row so far, plus the zero byte that may follow the last value.
    std::size_t need = used_ + bytes + 1;
    if (need > buffer_.size()) buffer_.resize(std::max(need, buffer_.size() * 2));
}

void RowRecord::StartRow() {
    column_ = 0;
    used_ = 0;
}

void RowRecord::PutNumber(double value) {
    Reserve(8);
    DBColumnDesc& d = descs_[column_++];
    d.offset = static_cast<int64_t>(used_);
    d.length = 8;
    std::memcpy(buffer_.data() + used_, &value, sizeof value);
    buffer_[used_ + 8] = 0;
    used_ += 8;
}

void RowRecord::PutNull() {
    if (descs_[column_].type == BRIDGE_COLUMN_NUMERIC) {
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
    DBColumnDesc& d = descs_[column_++];
    d.offset = static_cast<int64_t>(used_);
    d.length = static_cast<int64_t>(length);
    char* at = buffer_.data() + used_;
    if (length) std::memcpy(at, text, length);
    std::memset(at + length, 0, slot - length);
    used_ += slot;
}

void RowRecord::FinishRow() {
    ctx_.row = buffer_.data();
    ctx_.rowBufferSize = static_cast<int64_t>(buffer_.size());
    ctx_.rowBytesUsed = static_cast<int64_t>(used_);
}

void RowRecord::ClearRow() {
    for (DBColumnDesc& d : descs_) {
        d.offset = 0;
        d.length = 0;
    }
    column_ = 0;
    used_ = 0;
    ctx_.row = nullptr;
    ctx_.rowBufferSize = static_cast<int64_t>(buffer_.size());
    ctx_.rowBytesUsed = 0;
}

}  // namespace orvik::odbc
