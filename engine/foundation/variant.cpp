/*
 * Stores every numeric type in one 64-bit word through Read and Write, which copy the first
 * sizeof(T) bytes, so each assignment writes only its own bytes and leaves the rest; the text
 * lives apart in m_strText. Copies go through CopyValue, which copies by the source's type code,
 * and the text follows only for the text type. The conversion operators read their member whatever
 * the type code, except unsigned long. ChangeType converts by printing the current value into text
 * and parsing that text as the target type.
 */
#include "engine/foundation/variant.h"

#include "engine/foundation/shims.h"

#include <cstring>
#include <cwchar>
#include <limits>

template <class T>
T CCALCVariant::Read() const
{
    // Every type read or written must fit in the value word.
    static_assert(sizeof(T) <= sizeof m_value);
    T value;
    // memcpy copies the bytes without reading the word through a pointer of another type.
    std::memcpy(&value, &m_value, sizeof value);
    return value;
}

template <class T>
void CCALCVariant::Write(T value)
{
    static_assert(sizeof(T) <= sizeof m_value);
    std::memcpy(&m_value, &value, sizeof value);
}

// The value word and the text keep their defaults of 0 and empty, which gives each type code its
// zero value.
CCALCVariant::CCALCVariant(VARTYPE t) : m_vt(t) {}
// A bool writes a single byte, 1 or 0.
CCALCVariant::CCALCVariant(bool value) : m_vt(VT_BOOL) { Write<uint8_t>(value ? 1 : 0); }
CCALCVariant::CCALCVariant(short value) : m_vt(VT_SHORT) { Write(value); }
// An int is widened to long and tagged as a long, so 70000 keeps its value.
CCALCVariant::CCALCVariant(int value) : m_vt(VT_LONG) { Write(static_cast<long>(value)); }
CCALCVariant::CCALCVariant(long value) : m_vt(VT_LONG) { Write(value); }

CCALCVariant::CCALCVariant(unsigned int value) : m_vt(VT_ULONG)
{
    Write(static_cast<unsigned long>(value));
}

CCALCVariant::CCALCVariant(unsigned long value) : m_vt(VT_ULONG) { Write(value); }
CCALCVariant::CCALCVariant(float value) : m_vt(VT_FLOAT) { Write(value); }
CCALCVariant::CCALCVariant(double value) : m_vt(VT_DOUBLE) { Write(value); }
CCALCVariant::CCALCVariant(std::wstring text) : m_vt(VT_WSTR), m_strText(std::move(text)) {}
CCALCVariant::CCALCVariant(wchar_t*& text) : m_vt(VT_WSTR), m_strText(text) {}

// The new variant starts with a zero word, so a type that CopyValue does not copy, such as null,
// keeps 0.
CCALCVariant::CCALCVariant(const CCALCVariant& other) : m_vt(other.m_vt)
{
    CopyValue(other);
    if (m_vt == VT_WSTR)
        m_strText = other.m_strText;
}

void CCALCVariant::Init()
{
    m_vt = VT_EMPTY;
    m_value = 0;
    m_strText.clear();
}

// Copies only the bytes of the source's type: a bool copies one byte, a short two; types outside
// the list copy nothing and leave the target's word as it was.
void CCALCVariant::CopyValue(const CCALCVariant& other)
{
    switch (other.m_vt) {
    case VT_SHORT: Write(other.Read<short>()); break;
    case VT_LONG: Write(other.Read<long>()); break;
    case VT_FLOAT: Write(other.Read<float>()); break;
    case VT_DOUBLE: Write(other.Read<double>()); break;
    case VT_BOOL: Write(other.Read<uint8_t>()); break;
    case VT_ULONG: Write(other.Read<unsigned long>()); break;
    default: break;
    }
}

CCALCVariant& CCALCVariant::operator=(const CCALCVariant& other)
{
    // Returns early on self-assignment.
    if (this == &other)
        return *this;
    m_vt = other.m_vt;
    CopyValue(other);
    // A non-text source leaves the target's old text in place.
    if (m_vt == VT_WSTR)
        m_strText = other.m_strText;
    return *this;
}

CCALCVariant& CCALCVariant::operator=(const bool& value)
{
    m_vt = VT_BOOL;
    Write<uint8_t>(value ? 1 : 0);
    return *this;
}

CCALCVariant& CCALCVariant::operator=(const short& value)
{
    m_vt = VT_SHORT;
    Write(value);
    return *this;
}

CCALCVariant& CCALCVariant::operator=(const int& value)
{
    m_vt = VT_SHORT;
    // Only the low 16 bits are kept, tagged as a short: 70000 becomes 4464.
    Write(static_cast<short>(static_cast<uint16_t>(value & 0xFFFF)));
    return *this;
}

CCALCVariant& CCALCVariant::operator=(const long& value)
{
    m_vt = VT_LONG;
    Write(value);
    return *this;
}

CCALCVariant& CCALCVariant::operator=(const float& value)
{
    m_vt = VT_FLOAT;
    Write(value);
    return *this;
}

CCALCVariant& CCALCVariant::operator=(const double& value)
{
    m_vt = VT_DOUBLE;
    Write(value);
    return *this;
}

// Sets the text and the type; the value word keeps its bytes.
CCALCVariant& CCALCVariant::operator=(const std::wstring& text)
{
    m_vt = VT_WSTR;
    m_strText = text;
    return *this;
}

CCALCVariant::operator short() const { return Read<short>(); }
// int reads only the short member, so a long 70000 would read as its first two bytes.
CCALCVariant::operator int() const { return Read<short>(); }
CCALCVariant::operator unsigned short() const { return Read<unsigned short>(); }
// unsigned int also reads only two bytes: a short -1 reads as 65535.
CCALCVariant::operator unsigned int() const { return Read<unsigned short>(); }
CCALCVariant::operator long() const { return Read<long>(); }
CCALCVariant::operator float() const { return Read<float>(); }
CCALCVariant::operator double() const { return Read<double>(); }

CCALCVariant::operator unsigned long() const
{
    // Only a type-19 variant reads the unsigned member directly.
    if (m_vt == VT_ULONG)
        return Read<unsigned long>();
    // Doubles outside the range of unsigned long saturate instead of being undefined.
    const double value = Read<double>();
    // The negated comparison also sends NaN to 0, along with zero and negative values: -7.9 gives
    // 0.
    if (!(value > 0.0))
        return 0;
    // 2^64 and beyond saturate: 1e30 gives the largest unsigned long.
    if (value >= 18446744073709551616.0)
        return std::numeric_limits<unsigned long>::max();
    return static_cast<unsigned long>(value);
}

void CCALCVariant::ChangeType(VARTYPE target)
{
    // Same type: nothing changes, the text included.
    if (m_vt == target)
        return;

    std::wstring text;
    wchar_t buffer[128];
    switch (m_vt) {
    case VT_SHORT:
        std::swprintf(buffer, 128, L"%d", static_cast<int>(Read<short>()));
        text = buffer;
        break;
    case VT_LONG:
        std::swprintf(buffer, 128, L"%ld", Read<long>());
        text = buffer;
        break;
    case VT_FLOAT:
        // to_wstring prints with six decimals: 1.5f gives 1.500000.
        text = std::to_wstring(static_cast<double>(Read<float>()));  // "%f"
        break;
    case VT_DOUBLE:
        // Twenty significant digits: 0.5 gives 0.5, 1e21 gives 1e+21, which a long parse reads
        // only up to the e, giving 1.
        std::swprintf(buffer, 128, L"%1.20g", Read<double>());
        text = buffer;
        break;
    case VT_WSTR:
        text = m_strText;
        break;
    // Other source types leave the text empty, which each numeric target parses as 0.
    default:
        break;
    }

    switch (target) {
    // Empty and null zero the word and clear the text, so no old value can be read afterwards.
    case VT_EMPTY:
    case VT_NULL:
        m_vt = target;
        m_value = 0;
        m_strText.clear();
        break;
    // Numeric targets leave m_strText as it was, so a text source keeps its text.
    case VT_SHORT:
        m_vt = VT_SHORT;
        Write(static_cast<short>(_wtoi(text.c_str())));
        break;
    case VT_LONG:
        m_vt = VT_LONG;
        // The parse stops at the first character that is no digit: 3.7 gives 3.
        Write(_wtol(text.c_str()));
        break;
    case VT_FLOAT:
        m_vt = VT_FLOAT;
        Write(static_cast<float>(_wtod(text.c_str())));
        break;
    case VT_DOUBLE:
        m_vt = VT_DOUBLE;
        Write(_wtod(text.c_str()));
        break;
    case VT_WSTR:
        m_vt = VT_WSTR;
        m_strText = text;
        break;
    // Any other target, such as bool or unsigned long, leaves the type and the value unchanged.
    default:
        break;
    }
}
