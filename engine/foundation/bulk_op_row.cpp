#include "engine/foundation/bulk_op_row.h"

#include "abi/bridge.h"

#include <cwchar>

namespace {

// Each value is formatted into a buffer of this many wide characters.
constexpr size_t kValueBufferSize = 256;

std::wstring FormatDouble(double value)
{
    wchar_t buffer[kValueBufferSize];
    std::swprintf(buffer, kValueBufferSize, L"%1.20g", value);
    return buffer;
}

} // namespace

void CBulkOpRow::SetValue(const wchar_t* text, long column)
{
    std::wstring value = text ? text : L"";
    // A separator inside a field would shift every later column of the row when the host
    // splits it. The field keeps its characters apart from a blank put between the two.
    for (size_t pos = value.find(kBulkRowSeparator); pos != std::wstring::npos;
         pos = value.find(kBulkRowSeparator, pos + 3))
        value.insert(pos + 1, 1, L' ');
    m_mapColumns[column] = std::move(value);
}

void CBulkOpRow::SetValue(double value, long column)
{
    if (value == BRIDGE_NULL_MEASURE)
        m_mapColumns[column].clear();
    else
        m_mapColumns[column] = FormatDouble(value);
}

void CBulkOpRow::SetValue(float value, long column)
{
    m_mapColumns[column] = FormatDouble(static_cast<double>(value));
}

void CBulkOpRow::SetValue(short value, long column) { m_mapColumns[column] = std::to_wstring(value); }
void CBulkOpRow::SetValue(int value, long column) { m_mapColumns[column] = std::to_wstring(value); }
void CBulkOpRow::SetValue(long value, long column) { m_mapColumns[column] = std::to_wstring(value); }

void CBulkOpRow::SetValue(unsigned long value, long column)
{
    m_mapColumns[column] = std::to_wstring(value);
}

void CBulkOpRow::SetValue(bool value, long column) { m_mapColumns[column] = value ? L"1" : L"0"; }

void CBulkOpRow::PrepareRow()
{
    m_strRow.clear();
    for (unsigned long i = 1; i <= m_nColumnCount; ++i) {
        if (i > 1)
            m_strRow += kBulkRowSeparator;
        const auto it = m_mapColumns.find(static_cast<long>(i));
        if (it != m_mapColumns.end())
            m_strRow += it->second;
    }
}

void CBulkOpRow::Reset()
{
    for (unsigned long i = 1; i <= m_nColumnCount; ++i)
        m_mapColumns[static_cast<long>(i)].clear();
    Clear();
}
