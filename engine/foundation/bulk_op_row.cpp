#include "engine/foundation/bulk_op_row.h"

#include "abi/bridge.h"

#include <algorithm>
#include <charconv>
#include <cwchar>
#include <system_error>

namespace {

// Room for any "%1.20g" text (sign, 20 digits, point, exponent) and any integer's digits.
constexpr size_t kNumberTextSize = 32;

// Widens the ASCII text of a number.
size_t Widen(const char* text, const char* end, wchar_t* out)
{
    size_t n = 0;
    for (const char* p = text; p != end; ++p)
        out[n++] = static_cast<wchar_t>(static_cast<unsigned char>(*p));
    return n;
}

template <class Integer>
size_t FormatInteger(Integer value, wchar_t* out)
{
    char text[kNumberTextSize];
    const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
    return Widen(text, result.ptr, out);
}

} // namespace

size_t FormatBulkDouble(double value, wchar_t* out)
{
    // A whole number below 2^53 prints as its digits, as "%1.20g" prints it (not -0).
    constexpr double kExactIntegers = 9007199254740992.0;
    if (value > -kExactIntegers && value < kExactIntegers && value != 0.0) {
        const auto whole = static_cast<long long>(value);
        if (static_cast<double>(whole) == value)
            return FormatInteger(whole, out);
    }
    // to_chars with a precision prints as printf("%.<precision>g") does in the C locale; the
    // field width 1 of "%1.20g" never pads, since every text has at least one character.
    char text[kNumberTextSize];
    const std::to_chars_result result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 20);
    if (result.ec != std::errc())
        return static_cast<size_t>(std::swprintf(out, kNumberTextSize, L"%1.20g", value));
    return Widen(text, result.ptr, out);
}

std::wstring& CBulkOpRow::Column(long column)
{
    if (column >= 1 && static_cast<unsigned long>(column) <= m_vecColumns.size())
        return m_vecColumns[static_cast<size_t>(column) - 1];
    return m_mapOtherColumns[column];
}

void CBulkOpRow::Store(long column, const wchar_t* text, size_t length)
{
    Column(column).assign(text, length);
}

void CBulkOpRow::SetColumnCount(unsigned long n)
{
    m_nColumnCount = n;
    if (n <= m_vecColumns.size())
        return;
    const size_t first = m_vecColumns.size() + 1;
    m_vecColumns.resize(n);
    // Texts set before the count reached their columns move into place.
    auto it = m_mapOtherColumns.lower_bound(static_cast<long>(first));
    while (it != m_mapOtherColumns.end() && static_cast<unsigned long>(it->first) <= n) {
        m_vecColumns[static_cast<size_t>(it->first) - 1] = std::move(it->second);
        it = m_mapOtherColumns.erase(it);
    }
}

void CBulkOpRow::SetValue(const wchar_t* text, long column)
{
    std::wstring& value = Column(column);
    value = text ? text : L"";
    // A separator inside a field would shift every later column of the row when the host
    // splits it. The field keeps its characters apart from a blank put between the two.
    if (value.find(L'|') == std::wstring::npos)
        return;
    for (size_t pos = value.find(BRIDGE_ROW_SEPARATOR); pos != std::wstring::npos;
         pos = value.find(BRIDGE_ROW_SEPARATOR, pos + 3))
        value.insert(pos + 1, 1, L' ');
}

void CBulkOpRow::SetValue(double value, long column)
{
    if (value == BRIDGE_NULL_MEASURE) {
        Column(column).clear();
        return;
    }
    wchar_t text[kNumberTextSize];
    Store(column, text, FormatBulkDouble(value, text));
}

void CBulkOpRow::SetValue(float value, long column)
{
    wchar_t text[kNumberTextSize];
    Store(column, text, FormatBulkDouble(static_cast<double>(value), text));
}

void CBulkOpRow::SetValue(short value, long column) { SetValue(static_cast<long>(value), column); }
void CBulkOpRow::SetValue(int value, long column) { SetValue(static_cast<long>(value), column); }

void CBulkOpRow::SetValue(long value, long column)
{
    wchar_t text[kNumberTextSize];
    Store(column, text, FormatInteger(value, text));
}

void CBulkOpRow::SetValue(unsigned long value, long column)
{
    wchar_t text[kNumberTextSize];
    Store(column, text, FormatInteger(value, text));
}

void CBulkOpRow::SetValue(bool value, long column) { Store(column, value ? L"1" : L"0", 1); }

void CBulkOpRow::PrepareRow()
{
    // Columns 1 to n are always in the vector (SetColumnCount). The text is sized once and the
    // fields copied into place.
    if (m_nColumnCount == 0) {
        m_strRow.clear();
        return;
    }
    size_t length = BRIDGE_ROW_SEPARATOR_LENGTH * (m_nColumnCount - 1);
    for (unsigned long i = 0; i < m_nColumnCount; ++i)
        length += m_vecColumns[i].size();
    m_strRow.resize(length);
    wchar_t* out = m_strRow.data();
    for (unsigned long i = 0; i < m_nColumnCount; ++i) {
        if (i > 0) {
            *out++ = BRIDGE_ROW_SEPARATOR[0];
            *out++ = BRIDGE_ROW_SEPARATOR[1];
        }
        const std::wstring& field = m_vecColumns[i];
        out = std::copy(field.begin(), field.end(), out);
    }
}

void CBulkOpRow::Reset()
{
    for (unsigned long i = 0; i < m_nColumnCount; ++i)
        m_vecColumns[i].clear();
    Clear();
}
