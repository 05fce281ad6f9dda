/*
 * CAttrValue is a tagged union holding a boolean, integer, double or wide text, together with a
 * type byte and flags. Text is either a heap copy owned by the value or the shared s_szEmpty
 * string, which is never deleted. ReleaseText depends on that split to decide whether anything
 * must be freed. Scalar assignments mark the value evaluated, and also modified when the type or
 * value changes, while ChangeTo converts the value in place between the four types. CAttribute
 * pairs an attribute's ids, name, reference, type and formula with a default value.
 */
#include "engine/model/attribute.h"

#include "engine/foundation/multi_value.h"
#include "engine/foundation/string_util.h"
#include "engine/foundation/value_conversions.h"

#include <cstdlib>
#include <cwchar>
#include <string>

wchar_t CAttrValue::s_szEmpty[1] = {L'\0'};

CAttrValue::CAttrValue() : m_nType(static_cast<int8_t>(eAttrDouble))
{
    m_uValue.l = 0;
    m_uValue.d = 0.0;
}

CAttrValue::CAttrValue(EAttributeType type) : m_nType(static_cast<int8_t>(type))
{
    // Integer and unknown types keep the 0 written to l, and text starts on the shared empty
    // string rather than a heap copy.
    m_uValue.l = 0;
    switch (type) {
    case eAttrBoolean:
        m_uValue.b = false;
        break;
    case eAttrText:
        m_uValue.s = s_szEmpty;
        break;
    case eAttrDouble:
        m_uValue.d = 0.0;
        break;
    default:
        break;
    }
}

CAttrValue::CAttrValue(const CAttrValue& other)
    : m_uValue(other.m_uValue), m_nType(other.m_nType), m_nFlags(other.m_nFlags)
{
    // The union copy duplicates only the text pointer, so a text value replaces it with its own
    // copy; otherwise two values would each free the same buffer.
    if (IsText())
        m_uValue.s = CopyItemText(other.m_uValue.s, s_szEmpty);
}

CAttrValue& CAttrValue::operator=(const CAttrValue& other)
{
    if (this != &other) {
        // The copy is taken before this value's text is released, so the value stays intact while
        // CopyItemText runs.
        wchar_t* copy = other.IsText() ? CopyItemText(other.m_uValue.s, s_szEmpty) : nullptr;
        ReleaseText();
        m_uValue = other.m_uValue;
        if (copy)
            m_uValue.s = copy;
        m_nType = other.m_nType;
        m_nFlags = other.m_nFlags;
    }
    return *this;
}

CAttrValue::~CAttrValue()
{
    ReleaseText();
}

void CAttrValue::ReleaseText()
{
    // The shared empty string is never deleted. Pointing a released text back at it means a later
    // release, or the destructor, frees nothing twice.
    if (IsText() && m_uValue.s != s_szEmpty)
        delete[] m_uValue.s;
    if (IsText())
        m_uValue.s = s_szEmpty;
}

template <class V>
CAttrValue& CAttrValue::AssignScalar(EAttributeType type, V value, V& slot)
{
    // Example: assigning 2.0 to a double that already holds 2.0 only marks it evaluated, and its
    // modified flag stays as it was.
    if (m_nType == type && slot == value) {
        SetEvaluated(true);
        return *this;
    }
    // Any old text is freed before the slot and type are overwritten, because afterwards IsText no
    // longer reports it.
    ReleaseText();
    m_uValue.l = 0;
    slot = value;
    m_nType = static_cast<int8_t>(type);
    SetModified(true);
    SetEvaluated(true);
    return *this;
}

CAttrValue& CAttrValue::operator=(const double& value)
{
    return AssignScalar(eAttrDouble, value, m_uValue.d);
}

CAttrValue& CAttrValue::operator=(bool value)
{
    return AssignScalar(eAttrBoolean, value, m_uValue.b);
}

CAttrValue& CAttrValue::operator=(long value)
{
    return AssignScalar(eAttrInteger, value, m_uValue.l);
}

// Text assignment always stores a new copy and leaves the modified and evaluated flags unchanged.
CAttrValue& CAttrValue::operator=(const wchar_t* text)
{
    // Copied before the release: the text may be the value's own.
    wchar_t* copy = CopyItemText(text, s_szEmpty);
    ReleaseText();
    m_uValue.l = 0;
    m_uValue.s = copy;
    m_nType = static_cast<int8_t>(eAttrText);
    return *this;
}

CAttrValue& CAttrValue::operator=(const std::wstring& text)
{
    return *this = text.c_str();
}

bool CAttrValue::operator==(const wchar_t* text) const
{
    // The comparison ignores case, and a value that is not text equals no text.
    return IsText() && CompareNoCase(m_uValue.s, text) == 0;
}

namespace {

EDataType DataTypeOf(int type)
{
    switch (type) {
    case eAttrBoolean:
        return eDtBoolean;
    case eAttrText:
        return eDtWString;
    case eAttrDouble:
        return eDtDouble;
    case eAttrInteger:
        return eDtInteger;
    default:
        return eDtEmpty;
    }
}

} // namespace

EDataType CAttrValue::DataType() const
{
    return DataTypeOf(m_nType);
}

bool CAttrValue::IsNull() const
{
    // Only a double holding the null marker counts as null; empty text and an integer 0 do not.
    return m_nType == eAttrDouble && m_uValue.d == kNullMeasure;
}

namespace {

bool TextIsTrue(const wchar_t* text)
{
    return CompareNoCase(text, L"1") == 0 || CompareNoCase(text, L"yes") == 0 ||
           CompareNoCase(text, L"true") == 0;
}

} // namespace

void CAttrValue::ChangeTo(EAttributeType type)
{
    // Converting to the same type returns at once, so no text is copied or released.
    if (type == m_nType)
        return;
    auto value = m_uValue;
    value.l = 0;
    switch (m_nType) {
    case eAttrBoolean: {
        const bool b = m_uValue.b;
        if (type == eAttrText)
            value.s = CopyItemText(b ? L"1" : L"0", s_szEmpty);
        else if (type == eAttrDouble)
            value.d = b ? 1.0 : 0.0;
        else if (type == eAttrInteger)
            value.l = b ? 1 : 0;
        break;
    }
    case eAttrText: {
        const wchar_t* text = m_uValue.s;
        // Empty or null text becomes false, a null double, or 0. Otherwise wcstod and wcstol read
        // the leading number, so "12abc" gives 12 and "abc" gives 0. Only "1", "yes" and "true",
        // in any case, give true, so "2" gives false.
        const bool empty = text == nullptr || text[0] == L'\0';
        if (type == eAttrBoolean)
            value.b = !empty && TextIsTrue(text);
        else if (type == eAttrDouble)
            value.d = empty ? kNullMeasure : std::wcstod(text, nullptr);
        else if (type == eAttrInteger)
            value.l = empty ? 0 : std::wcstol(text, nullptr, 10);
        // The text is released only after parsing, because the converted value no longer refers to
        // it.
        ReleaseText();
        break;
    }
    case eAttrDouble: {
        const double d = m_uValue.d;
        if (type == eAttrBoolean) {
            value.b = d != 0.0;
        } else if (type == eAttrText) {
            wchar_t buffer[41];
            // With 17 significant digits a double reads back to the same value; for example 0.1
            // becomes "0.10000000000000001".
            std::swprintf(buffer, 41, L"%1.17g", d);
            value.s = CopyItemText(buffer, s_szEmpty);
        } else if (type == eAttrInteger) {
            value.l = DoubleToLong(d);
        }
        break;
    }
    case eAttrInteger: {
        const long l = m_uValue.l;
        if (type == eAttrBoolean)
            value.b = l != 0;
        else if (type == eAttrText)
            value.s = CopyItemText(std::to_wstring(l).c_str(), s_szEmpty);
        else if (type == eAttrDouble)
            value.d = static_cast<double>(l);
        break;
    }
    default:
        // A value of no known type has nothing to convert; as text it becomes empty.
        value = m_uValue;
        if (type == eAttrText)
            value.s = s_szEmpty;
        break;
    }
    m_uValue = value;
    m_nType = static_cast<int8_t>(type);
}

CAttribute::CAttribute() = default;

CAttribute::CAttribute(long id, long secondId, const std::wstring& name,
                       const std::wstring& reference, EAttributeType type,
                       const std::wstring& formula, const CAttrValue& defaultValue)
    : CRefNameItem(id, reference, name), m_nSecondId(secondId), m_eType(type),
      m_strFormula(formula), m_oDefault(defaultValue)
{
}

EDataType CAttribute::DataType() const
{
    // An integer attribute has no column type of its own.
    return m_eType == eAttrInteger ? eDtEmpty : DataTypeOf(m_eType);
}
